// The PDF format of the page exports: each page copied whole, its text and drawing kept, into a PDF file
// of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

class PDFSource;

// Writes page `pageIndex` (from 0) of `source` to `url`, replacing a file there only once the new one is
// whole. False when the page cannot be copied or the file written.
bool WritePDFPageFile(const std::shared_ptr<PDFSource> &source, int64_t pageIndex,
                      const std::filesystem::path &url);
// The same into a new file of `folder` named "base.ext", else "base N.ext" with the first N free; nothing
// is replaced.
bool WriteNewPDFPageFile(const std::shared_ptr<PDFSource> &source, int64_t pageIndex,
                         const std::filesystem::path &folder, std::string_view baseName,
                         std::string_view extension);
