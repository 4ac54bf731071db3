// The ZIP level of an XPS package: the stream of one open document and its central directory, read
// once when the document opens. The readers that hand out its parts are in XPSPackageInternal.h.
#pragma once

#include "XException.h"
#include "package/XPSZipEntry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class XStream;

// Thrown by the readers of a package, and the walk of its parts, once its cancel flag is set.
inline constexpr int kXPSCancelled = -192;

// The archive of one open document; used by one thread at a time (reads share the stream position).
struct XPSPackage {
    XPSPackage();
    ~XPSPackage();
    XPSPackage(const XPSPackage &) = delete;
    XPSPackage &operator=(const XPSPackage &) = delete;

    // Adopts a stream the caller opened.
    void SetStream(std::unique_ptr<XStream> stream);

    uint64_t reserved = 0;
    std::unique_ptr<XStream> stream;
    std::vector<XPSZipEntry> entries; // sorted by name, ASCII case ignored
    int64_t entryCount = 0;
    int64_t archiveSize = -1; // length of the stream, measured on first need
    // Non-zero once the conversion reading the package is cancelled; null when it cannot be.
    const std::atomic<int32_t> *cancelFlag = nullptr;
};

// Throws kXPSCancelled once the package's cancel flag is set.
inline void ThrowIfXPSCancelled(const XPSPackage &package) {
    if (package.cancelFlag && package.cancelFlag->load(std::memory_order_relaxed) != 0)
        XThrow(kXPSCancelled);
}
