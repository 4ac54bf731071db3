/*
 * Opens an XPS package from a file path or from a stream the caller supplies. The ZIP end of
 * central directory is found first, then the document structure is read. A failure prints its code
 * with %d and gives false; a cancelled read prints nothing, and running out of memory also sets
 * memoryExhausted. The setters only record their values, and the progress record's cancel flag is
 * shared with the package.
 */
#include "document/XPSDocument.h"

#include "XException.h"
#include "document/XPSCoreProperties.h"
#include "document/XPSDocumentInternal.h"
#include "document/XProgressInfo.h"
#include "outline/XOutlineNode.h"
#include "package/XPSPackageInternal.h"
#include "render/XPSImageCache.h"
#include "stream/XStream.h"

#include <cstdio>
#include <new>

namespace {

// An open that stopped for want of memory fails as for any other code.
bool MemoryExhausted(XPSDocument &document) {
    document.memoryExhausted = true;
    std::printf("%d", kAllocationFailed);
    return false;
}

bool ReadPackage(XPSDocument &document) {
    try {
        FindZipEndOfCentralDirectory(document.package);
        ReadXPSDocumentStructure(document);
    } catch (const XException &e) {
        // A cancelled open says nothing.
        if (e.code != kXPSCancelled)
            std::printf("%d", e.code);
        return false;
    } catch (const std::bad_alloc &) {
        return MemoryExhausted(document);
    }
    return true;
}

} // namespace

XPSDocument::XPSDocument() : fontLocks(std::make_shared<XFontLocks>()) {}

XPSDocument::XPSDocument(std::filesystem::path fileURL)
    : fontLocks(std::make_shared<XFontLocks>()), fileURL(std::move(fileURL)) {}

XPSDocument::~XPSDocument() {
    // These two are owned through raw pointers; the unique_ptr members free themselves.
    delete coreProperties;
    delete outline;
}

bool OpenXPSDocument(XPSDocument &document, const std::filesystem::path &fileURL) {
    document.fileURL = fileURL;
    document.reserved = 0;
    document.path = fileURL.string();
    // A path that is empty or holds a NUL names no file that can be opened.
    if (document.path.empty() || document.path.find('\0') != std::string::npos)
        return false;
    try {
        // Errors while opening the file are printed even when their code is kXPSCancelled, unlike
        // those in ReadPackage.
        OpenXPSPackageFile(document.package, document.path.c_str());
    } catch (const XException &e) {
        std::printf("%d", e.code);
        return false;
    } catch (const std::bad_alloc &) {
        return MemoryExhausted(document);
    }
    return ReadPackage(document);
}

bool OpenXPSDocumentFromStream(XPSDocument &document, std::unique_ptr<XStream> stream) {
    document.reserved = 0;
    if (!stream)
        return false;
    // The raw pointer is taken before the move, which leaves stream empty.
    document.sourceStream = stream.get();
    document.package.SetStream(std::move(stream));
    return ReadPackage(document);
}

void SetXPSImageCompression(XPSDocument &document, int32_t compression, double quality) {
    document.imageCompression = compression;
    document.imageQuality = quality;
}

void SetXPSResolution(XPSDocument &document, double resolution) {
    document.resolution = resolution;
}

void SetXPSProgressInfo(XPSDocument &document, XProgressInfo *progressInfo) {
    document.progressInfo = progressInfo;
    // The package reads the cancel request from inside the progress record, so that record must
    // outlive its use by the package. Null clears the flag.
    document.package.cancelFlag = progressInfo ? &progressInfo->cancelRequested : nullptr;
}
