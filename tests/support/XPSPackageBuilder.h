// Builds XPS and OpenXPS packages in memory for tests and benchmarks: parts stored whole or split into
// interleaved pieces, the skeleton of a document around its pages, and the ZIP options the package reader
// must handle.
#pragma once

#include "stream/ZipWriter.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class XPSFlavor { XPS, OpenXPS };

struct XPSPartOptions {
    XPSPartOptions(ZipMethod method = ZipMethod::Deflated, int pieces = 0,
                   std::vector<int> missingPieces = {})
        : method(method), pieces(pieces), missingPieces(std::move(missingPieces)) {}

    ZipMethod method;
    // 0 stores the part as one entry; n >= 1 splits it into n pieces "name/[0].piece" ...
    // "name/[n-1].last.piece".
    int pieces;
    // Piece indices left out of the archive, for broken packages.
    std::vector<int> missingPieces;
};

enum class XPSEntryOrder {
    AsAdded,     // parts in the order added, pieces of a part together and in index order
    Interleaved, // piece 0 of every part, then piece 1 of every part, ...
    Shuffled,    // a fixed pseudo-random order given by the seed
};

// One page of a fixed document: its FixedPage part and what its PageContent declares.
struct XPSPageParts {
    // A PageContent with no part behind it.
    XPSPageParts() = default;
    XPSPageParts(std::string markup, std::vector<std::string> linkTargets = {})
        : markup(std::move(markup)), linkTargets(std::move(linkTargets)) {}

    std::optional<std::string> markup; // the page part
    std::vector<std::string> linkTargets;
    // Width and Height of its PageContent; unset: the document's. An empty value leaves the attribute out.
    std::optional<std::string> width;
    std::optional<std::string> height;
};

// One fixed document of the sequence, with its pages and optional structure part.
struct XPSFixedDocumentParts {
    std::vector<XPSPageParts> pages; // in reading order
    // Declared on every PageContent that does not set its own; an empty value leaves the attribute out.
    std::string pageWidth = "816";
    std::string pageHeight = "1056";
    std::optional<std::string> documentStructure; // markup of the DocumentStructure part; unset: none
    std::string structureTarget; // target of the structure relationship; empty: the part's name
};

// A whole document: a fixed document sequence of fixed documents, core properties and further parts.
struct XPSDocumentParts {
    XPSFlavor flavor = XPSFlavor::XPS;
    std::vector<XPSFixedDocumentParts> documents;
    std::string coreProperties; // markup of the core properties part; empty: no such part
    std::vector<std::pair<std::string, std::string>> resources; // further parts, (name, content)
};

class XPSPackageBuilder {
public:
    static constexpr std::string_view kContentTypesEntry = "[Content_Types].xml";
    static constexpr std::string_view kRootRelationshipsPart = "/_rels/.rels";
    static constexpr std::string_view kSequencePart = "/FixedDocumentSequence.fdseq";
    static constexpr std::string_view kDocumentPart = "/Documents/1/FixedDocument.fdoc";
    static constexpr std::string_view kDocumentStructurePart = "/Documents/1/Structure/DocStructure.struct";
    static constexpr std::string_view kCorePropertiesPart = "/docProps/core.xml";
    static constexpr std::string_view kCorePropertiesType =
        "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

    static std::string_view Namespace(XPSFlavor flavor);
    static std::string_view FixedRepresentationType(XPSFlavor flavor);
    static std::string_view DocumentStructureType(XPSFlavor flavor);
    // Part names of the fixed document at a 0-based index (the first is kDocumentPart), and of the page at
    // a 0-based index in it, in the document AddDocument makes.
    static std::string DocumentPartName(size_t document);
    static std::string PagePartName(size_t index, size_t document = 0);
    // A FixedPage element around the given content.
    static std::string FixedPage(XPSFlavor flavor, std::string_view content, std::string_view width = "816",
                                 std::string_view height = "1056");
    // A document of one fixed document with `count` pages, each holding the same content.
    static XPSDocumentParts SamePages(XPSFlavor flavor, int count, std::string_view content,
                                      std::string_view width = "816", std::string_view height = "1056");
    // The archive of a document made as AddDocument makes it, in one call.
    static ZipArchive Package(const XPSDocumentParts &document, const XPSPartOptions &options = {});

    // Part names are given with their leading '/', which the entry names leave out. Adding a name twice
    // makes two entries.
    void AddPart(std::string_view partName, std::span<const uint8_t> data, XPSPartOptions options = {});
    void AddPart(std::string_view partName, std::string_view text, XPSPartOptions options = {});

    // Adds /_rels/.rels, the sequence, each fixed document (with its relationships when it has a structure
    // part) followed by its pages, the core properties and the resources; the options apply to each of
    // them. A package with a document also gets a [Content_Types].xml entry, first in the archive,
    // covering every part added.
    void AddDocument(const XPSDocumentParts &document, const XPSPartOptions &options = {});

    void SetEntryOrder(XPSEntryOrder order, uint32_t seed = 1) {
        order_ = order;
        seed_ = seed;
    }
    void SetZip64(bool on) { zip64_ = on; }
    void SetDataDescriptors(bool on) { dataDescriptors_ = on; }
    void SetComment(std::string_view comment) { comment_ = comment; }

    ZipArchive Build() const;
    void WriteTo(const std::string &path) const { Build().WriteTo(path); }

private:
    struct Part {
        std::string name;
        std::vector<uint8_t> data;
        XPSPartOptions options;
    };

    void AddFixedDocument(XPSFlavor flavor, size_t index, const XPSFixedDocumentParts &document,
                          const XPSPartOptions &options);
    std::string ContentTypes() const;

    std::vector<Part> parts_;
    bool contentTypes_ = false;
    XPSEntryOrder order_ = XPSEntryOrder::AsAdded;
    uint32_t seed_ = 1;
    bool zip64_ = false;
    bool dataDescriptors_ = false;
    std::string comment_;
};
