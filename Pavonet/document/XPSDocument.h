// One opened XPS or OpenXPS package: its ZIP reader, the fixed documents and pages found through its
// relationships, the named link targets, and what a conversion hands to its pages (output settings,
// progress record, fonts and their locks).
#pragma once

#include "document/XPSDocumentReference.h"
#include "document/XPSLinkTarget.h"
#include "document/XPSPage.h"
#include "font/XFontLocks.h"
#include "font/XFontRegistryEntry.h"
#include "package/XPSPackage.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct XOutlineNode;
class XPSImageCache;
class XStream;
struct XPSCoreProperties;
struct XPStoPDFConversionSettings;
struct XProgressInfo;

// Used by one thread at a time; it holds no lock of its own.
struct XPSDocument {
    XPSDocument();
    explicit XPSDocument(std::filesystem::path fileURL);
    ~XPSDocument();
    XPSDocument(const XPSDocument &) = delete;
    XPSDocument &operator=(const XPSDocument &) = delete;

    std::shared_ptr<XFontLocks> fontLocks; // shared by the document's fonts, which may outlive it
    uint64_t reserved = 0;
    std::filesystem::path fileURL;   // the file given to OpenXPSDocument
    XStream *sourceStream = nullptr; // the stream given to OpenXPSDocumentFromStream; the package owns it
    std::string path;                // UTF-8 file-system path of fileURL
    XPSPackage package;

    // While a part is walked: the directory its relative references resolve against, and its name.
    const char *walkBase = nullptr;
    const char *walkPartName = nullptr;

    int32_t pageCount = 0;
    std::unique_ptr<XPSDocumentReference> documentReferences; // in the order of the sequence
    XPSDocumentReference *lastDocumentReference = nullptr;
    std::unique_ptr<XPSPage> pages; // all pages of all fixed documents, in reading order
    XPSPage *lastPage = nullptr;
    std::string startPartName;                   // the fixed document sequence; empty until found
    std::unique_ptr<XPSLinkTarget> linkTargets;  // in document order
    // The first target of each name, as a search along the list finds it.
    XPSLinkTargetIndex linkTargetsByName;
    XPSPage *currentPage = nullptr;              // the page a driver is rendering
    XPSCoreProperties *coreProperties = nullptr; // null until the core properties are read
    std::unique_ptr<XFontRegistryEntry> fontCache;
    std::unique_ptr<XPSImageCache> imageCache; // made at the first image painted
    std::vector<std::string> imagesLeftOut;    // image parts refused for their size, each once
    bool memoryExhausted = false;              // a step stopped because memory could not be had
    double resolution = 96.0;                  // output units per inch
    double imageQuality = 1.0;                 // lossy quality handed to the drawing device
    int32_t imageCompression = 0;
    std::vector<uint8_t> linkedPages; // one byte per page once made; 1 where a page-number link points
    XPStoPDFConversionSettings *settings = nullptr;
    XOutlineNode *outline = nullptr; // null until the outline is built
    XProgressInfo *progressInfo = nullptr;

    // Lookups of the names already listed, and the page whose link targets are being read; used while
    // the document is opened.
    std::unordered_map<std::string, XPSDocumentReference *> referencesByName;
    std::unordered_map<std::string, XPSPage *> pagesByName;
    XPSPage *walkPage = nullptr;
};

// Opens the file and reads its document structure. Any code thrown on the way is printed with "%d"
// and gives false; a document that failed to open is still destroyed normally.
bool OpenXPSDocument(XPSDocument &document, const std::filesystem::path &fileURL);

// The same over a stream the caller opened; the package adopts it.
bool OpenXPSDocumentFromStream(XPSDocument &document, std::unique_ptr<XStream> stream);

// Image re-encoding for the drawing device (0 none, 1 JPEG, 2 JPEG 2000, 3 PNG) and its lossy quality.
void SetXPSImageCompression(XPSDocument &document, int32_t compression, double quality);
void SetXPSResolution(XPSDocument &document, double resolution);
void SetXPSProgressInfo(XPSDocument &document, XProgressInfo *progressInfo);
