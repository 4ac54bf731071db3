// The JPEG XR decoder program: decodes the file on standard input with jxrlib and writes the answer
// (JPEGXRDecoderProtocol) to standard output, reduced to at most MAX-PIXELS pixels when given. Usage:
// folivo-jpegxr-decoder CPU-SECONDS MEMORY-BYTES [MAX-PIXELS].
// The limits are set before anything is read; whatever the codec prints goes nowhere.
#include "DescriptorTransfer.h"
#include "XException.h"
#include "image/JPEGXRCodec.h"
#include "image/JPEGXRDecoderProtocol.h"
#include "pixmap/XPixelMap.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Largest file taken.
constexpr int64_t kMaxInput = (int64_t{1} << 31) - 1;

bool ParseLimit(const char *text, rlim_t &value) {
    const char *end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end && value > 0;
}

bool SetLimit(int resource, rlim_t value) {
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer's shadow memory alone takes terabytes of address space.
    if (resource == RLIMIT_AS)
        return true;
#endif
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

} // namespace

int main(int argc, char **argv) {
    rlim_t cpuSeconds = 0;
    rlim_t memoryBytes = 0;
    rlim_t maxPixels = std::numeric_limits<int64_t>::max();
    if (argc < 3 || argc > 4 || !ParseLimit(argv[1], cpuSeconds) || !ParseLimit(argv[2], memoryBytes) ||
        (argc == 4 && !ParseLimit(argv[3], maxPixels)) || !SetLimit(RLIMIT_CPU, cpuSeconds) ||
        !SetLimit(RLIMIT_AS, memoryBytes) || !SetLimit(RLIMIT_CORE, 0))
        return 2;

    const int answer = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (answer < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0)
        return 2;

    struct stat input {};
    if (fstat(STDIN_FILENO, &input) != 0 || input.st_size < 8 || input.st_size > kMaxInput)
        return WriteJPEGXRDecoderAnswer(answer, nullptr, 0) ? 0 : 1;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(input.st_size)]);
    if (!bytes || !ReadFromDescriptor(STDIN_FILENO, bytes.get(), static_cast<size_t>(input.st_size)))
        return 1;

    int32_t code = 0;
    XPixelMapPtr map;
    try {
        map.reset(DecodeJPEGXRWithCodec(
            bytes.get(), input.st_size,
            static_cast<int64_t>(std::min<rlim_t>(maxPixels, std::numeric_limits<int64_t>::max()))));
    } catch (const XException &error) {
        code = error.code;
    }
    return WriteJPEGXRDecoderAnswer(answer, map.get(), code) ? 0 : 1;
}
