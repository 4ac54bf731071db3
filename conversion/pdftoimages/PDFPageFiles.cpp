/*
 * Copies single PDF pages whole through PDFAssembly, either to a given path or, via
 * XSafeOutputFile, under a new unused name.
 */
#include "pdftoimages/PDFPageFiles.h"

#include "pdfwrite/PDFAssembly.h"
#include "stream/XSafeOutputFile.h"

#include <vector>

bool WritePDFPageFile(const std::shared_ptr<PDFSource> &source, int64_t pageIndex,
                      const std::filesystem::path &url) {
    if (!source || pageIndex < 0 || pageIndex >= source->PageCount())
        return false;
    // Only the chosen page is kept (e.g. index 2 of 4 gives false, false, true, false); exactly
    // one inserted page counts as success.
    std::vector<bool> keep(static_cast<size_t>(source->PageCount()), false);
    keep[static_cast<size_t>(pageIndex)] = true;
    PDFAssembly document;
    return document.InsertPages(source, 0, 0, keep) == 1 && document.Write(url, {});
}

bool WriteNewPDFPageFile(const std::shared_ptr<PDFSource> &source, int64_t pageIndex,
                         const std::filesystem::path &folder, std::string_view baseName,
                         std::string_view extension) {
    XSafeOutputFile output;
    // Short-circuits, so the new file is committed only after the page was written to the output's
    // write path.
    return output.TryOpenNew(folder, baseName, extension) &&
           WritePDFPageFile(source, pageIndex, output.WritePath()) && output.Commit();
}
