#include "image/JPEGXRDecoderProtocol.h"

#include "DescriptorTransfer.h"
#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"

#include <cmath>

namespace {

using Answer = JPEGXRDecoderAnswer;
constexpr int32_t kAnswerMap = Answer::kMap;
constexpr int32_t kAnswerNone = Answer::kNone;
constexpr int32_t kAnswerCode = Answer::kCode;

double UsableResolution(double value) {
    return std::isfinite(value) && value > 0 ? value : 96.0;
}

} // namespace

bool WriteJPEGXRDecoderAnswer(int fd, const XPixelMap *map, int32_t code) {
    Answer answer{kAnswerNone, 0, 0, 0, 0, 0, 0};
    if (code != 0)
        answer = {kAnswerCode, code, 0, 0, 0, 0, 0};
    else if (map)
        answer = {kAnswerMap,        0, map->m_Width, map->m_Height, map->m_Channels, map->m_XResolution,
                  map->m_YResolution};
    if (!WriteToDescriptor(fd, &answer, sizeof answer))
        return false;
    return answer.kind != kAnswerMap ||
           WriteToDescriptor(fd, map->m_Samples,
                             static_cast<size_t>(int64_t{map->m_Width} * map->m_Height * map->m_Channels));
}

XPixelMap *ReadJPEGXRDecoderAnswer(int fd, int32_t &code) {
    Answer answer{};
    if (!ReadFromDescriptor(fd, &answer, sizeof answer))
        return nullptr;
    if (answer.kind == kAnswerCode) {
        code = answer.code;
        return nullptr;
    }
    if (answer.kind != kAnswerMap)
        return nullptr;
    XColorSpace *space = answer.channels == 2   ? GetDeviceGray()
                         : answer.channels == 4 ? GetDeviceRGB()
                         : answer.channels == 5 ? GetDeviceCMYK()
                                                : nullptr;
    if (!space || answer.width <= 0 || answer.height <= 0)
        return nullptr;
    XPixelBudgetCheck(answer.width, answer.height, answer.channels, kAllocationFailed);
    XPixelMapPtr map(new XPixelMap(space, answer.width, answer.height, nullptr));
    map->m_XResolution = UsableResolution(answer.xResolution);
    map->m_YResolution = UsableResolution(answer.yResolution);
    if (!ReadFromDescriptor(fd, map->m_Samples,
                            static_cast<size_t>(int64_t{answer.width} * answer.height * answer.channels)))
        return nullptr;
    return map.release();
}
