#include "platform/StoreFile.h"

#include "DescriptorTransfer.h"
#include "stream/XSafeOutputFile.h"

#include <mutex>
#include <set>

bool WriteStoreFile(const std::filesystem::path &path, std::string_view bytes) {
    XSafeOutputFile output;
    // A store is a regular file; anything else is not written in place.
    if (!output.TryOpen(path) || output.InPlace())
        return false;
    return WriteToDescriptor(output.Descriptor(), bytes.data(), bytes.size()) && output.Commit();
}

int RemoveStaleStoreTemporaries(const std::filesystem::path &store) {
    return XSafeOutputFile::RemoveStaleTemporaries(store.parent_path(), store.filename().string());
}

void RemoveStaleStoreTemporariesOnce(const std::filesystem::path &store) {
    static std::mutex lock;
    static std::set<std::filesystem::path> swept;
    const std::lock_guard<std::mutex> guard(lock);
    if (swept.insert(store).second)
        RemoveStaleStoreTemporaries(store);
}
