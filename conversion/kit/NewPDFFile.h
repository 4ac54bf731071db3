// The separate PDFs the kit writes, one per source file.
#pragma once

#include <filesystem>
#include <functional>

// Has `write` make a PDF at the path it is given and names it after `source` in `folder`: the source's name
// without its extension, ".pdf", else "name N.pdf" with the first N from 1 that is free (WriteNewFile).
// The name is taken only once the file is whole and nothing is replaced. False when it was not made.
bool WriteNewPDFNamedAfter(const std::filesystem::path &folder, const std::filesystem::path &source,
                           const std::function<bool(const std::filesystem::path &)> &write);
