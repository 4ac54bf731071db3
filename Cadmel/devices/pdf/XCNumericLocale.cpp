#include "pdf/XCNumericLocale.h"

XCNumericLocale::XCNumericLocale() {
    const locale_t base = duplocale(uselocale(locale_t(0)));
    if (!base)
        return;
    m_Numeric = newlocale(LC_NUMERIC_MASK, "C", base);
    if (!m_Numeric) {
        freelocale(base);
        return;
    }
    m_Previous = uselocale(m_Numeric);
}

XCNumericLocale::~XCNumericLocale() {
    if (!m_Numeric)
        return;
    if (m_Previous)
        uselocale(m_Previous);
    freelocale(m_Numeric);
}
