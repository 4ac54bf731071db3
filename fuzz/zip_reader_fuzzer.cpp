// Fuzz target of the package reader: the bytes as a ZIP archive, its central directory read and every
// part it names read whole, pieces joined.

#include "XException.h"
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"
#include "stream/XMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Entries read per input; an archive may name many more.
constexpr size_t kMaxEntries = 64;

// The part an entry belongs to: its name with a leading '/', less any "/[n].piece" suffix.
std::string PartOfEntry(std::string_view entry) {
    if (entry.ends_with("].piece") || entry.ends_with("].last.piece")) {
        if (const size_t open = entry.rfind("/["); open != std::string_view::npos)
            entry = entry.substr(0, open);
    }
    return "/" + std::string(entry);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    XPSPackage package;
    package.SetStream(std::make_unique<XMemoryStream>(data, int64_t(size)));
    try {
        FindZipEndOfCentralDirectory(package);
    } catch (const XException &) {
        return 0;
    }
    for (size_t i = 0; i < package.entries.size() && i < kMaxEntries; ++i) {
        const std::string part = PartOfEntry(package.entries[i].name);
        if (!XPSPartExists(package, part))
            continue;
        try {
            const std::unique_ptr<XPSPart> read = ReadXPSPart(package, part, XPSPartKind::Markup);
            if (read->data[read->length] != 0)
                __builtin_trap();
        } catch (const XException &) {
        }
    }
    return 0;
}
