// Writing a store file whole through a safe output file: the bytes go to a temporary beside it (unnamed,
// or ".NAME.RANDOM.part" locked while it is written), synced and renamed onto the store, so the store is
// either the old file or the new one. A writer killed on the way may leave a named temporary; the next run
// that uses the folder removes those no writer holds.
#pragma once

#include <filesystem>
#include <string_view>

// False, leaving the store as it was, when the temporary cannot be made, written or renamed.
bool WriteStoreFile(const std::filesystem::path &path, std::string_view bytes);
// Removes the temporaries of the store `store` that no live writer holds (XSafeOutputFile's sweep);
// returns how many went.
int RemoveStaleStoreTemporaries(const std::filesystem::path &store);
// The same, the first time this process uses the store.
void RemoveStaleStoreTemporariesOnce(const std::filesystem::path &store);
