/*
 * Names a new PDF after the source's base name; success means WriteNewFile returned a non-empty
 * path.
 */
#include "kit/NewPDFFile.h"

#include "FVUtil.h"
#include "stream/WriteNewFile.h"

bool WriteNewPDFNamedAfter(const std::filesystem::path &folder, const std::filesystem::path &source,
                           const std::function<bool(const std::filesystem::path &)> &write) {
    return !WriteNewFile(folder, GetBaseNameStringFromURL(source), "pdf", write).empty();
}
