// Which files are XPS documents, and their page count asked of the XPS engine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// "xps", "XPS", "oxps", "OXPS".
const std::vector<std::string> &GetXPSFileTypes();

// Whether an extension, without its dot, is an XPS type, in any case.
bool IsXPSFileExtension(std::string extension);

// The page count of an XPS file; 0 when its extension is not an XPS type, or the engine cannot open it.
// Runs on the calling thread and takes no lock.
int32_t GetXPSPageCount(const std::filesystem::path &fileURL);
