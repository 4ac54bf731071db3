/*
 * Wraps one XSafeOutputFile around a writer that works on a path, and commits the hidden file
 * under a new name only once writing succeeded.
 */
#include "stream/WriteNewFile.h"

#include "stream/XSafeOutputFile.h"

namespace fs = std::filesystem;

fs::path WriteNewFile(const fs::path &folder, std::string_view baseName, std::string_view extension,
                      const std::function<bool(const fs::path &)> &write) {
    XSafeOutputFile output;
    if (!output.TryOpenNew(folder, baseName, extension) || !write(output.WritePath()) || !output.Commit())
        return {};
    return output.CommittedPath();
}
