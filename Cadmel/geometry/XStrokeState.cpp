#include "geometry/XStrokeState.h"

#include "XException.h"

#include <algorithm>
#include <limits>
#include <new>

void XStrokeState::SetDashes(std::span<const double> dashes) {
    if (dashes.empty()) {
        m_DashArray.reset();
        m_DashCount = 0;
        return;
    }
    if (dashes.size() > size_t(std::numeric_limits<int>::max()))
        XThrow(kAllocationFailed);
    std::unique_ptr<double[]> array(new (std::nothrow) double[dashes.size()]);
    if (!array)
        XThrow(kAllocationFailed);
    std::copy(dashes.begin(), dashes.end(), array.get());
    m_DashArray = std::move(array);
    m_DashCount = static_cast<int>(dashes.size());
}
