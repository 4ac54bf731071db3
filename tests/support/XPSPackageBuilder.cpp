#include "XPSPackageBuilder.h"

#include "XPSPackageMarkup.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <set>
#include <stdexcept>

namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string_view WithoutLeadingSlash(std::string_view name) {
    return !name.empty() && name.front() == '/' ? name.substr(1) : name;
}

std::string LowerExtension(std::string_view partName) {
    const std::string_view file = partName.substr(partName.find_last_of('/') + 1);
    const size_t dot = file.find_last_of('.');
    if (dot == std::string_view::npos)
        return {};
    std::string ext(file.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string_view ContentTypeOf(std::string_view ext) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"fdseq", "application/vnd.ms-package.xps-fixeddocumentsequence+xml"},
        {"fdoc", "application/vnd.ms-package.xps-fixeddocument+xml"},
        {"fpage", "application/vnd.ms-package.xps-fixedpage+xml"},
        {"dict", "application/vnd.ms-package.xps-resourcedictionary+xml"},
        {"struct", "application/vnd.ms-package.xps-documentstructure+xml"},
        {"frag", "application/vnd.ms-package.xps-storyfragments+xml"},
        {"odttf", "application/vnd.ms-package.obfuscated-opentype"},
        {"ttf", "application/vnd.ms-opentype"},
        {"otf", "application/vnd.ms-opentype"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"wdp", "image/vnd.ms-photo"},
        {"jxr", "image/vnd.ms-photo"},
        {"icc", "application/vnd.ms-color.iccprofile"},
        {"icm", "application/vnd.ms-color.iccprofile"},
        {"xml", "application/xml"},
    };
    for (const auto &[e, type] : kTypes) {
        if (e == ext)
            return type;
    }
    return "application/octet-stream";
}

// A part's markup behind the XML declaration.
std::string Declared(const std::string &markup) {
    return std::string(kXmlDeclaration) + markup + "\n";
}

std::string DocumentFolder(size_t document) {
    return "/Documents/" + std::to_string(document + 1);
}

} // namespace

std::string_view XPSPackageBuilder::Namespace(XPSFlavor flavor) {
    return flavor == XPSFlavor::XPS ? "http://schemas.microsoft.com/xps/2005/06"
                                    : "http://schemas.openxps.org/oxps/v1.0";
}

std::string_view XPSPackageBuilder::FixedRepresentationType(XPSFlavor flavor) {
    return flavor == XPSFlavor::XPS ? "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation"
                                    : "http://schemas.openxps.org/oxps/v1.0/fixedrepresentation";
}

std::string_view XPSPackageBuilder::DocumentStructureType(XPSFlavor flavor) {
    return flavor == XPSFlavor::XPS ? "http://schemas.microsoft.com/xps/2005/06/documentstructure"
                                    : "http://schemas.openxps.org/oxps/v1.0/documentstructure";
}

std::string XPSPackageBuilder::DocumentPartName(size_t document) {
    return DocumentFolder(document) + "/FixedDocument.fdoc";
}

std::string XPSPackageBuilder::PagePartName(size_t index, size_t document) {
    return DocumentFolder(document) + "/Pages/" + std::to_string(index + 1) + ".fpage";
}

std::string XPSPackageBuilder::FixedPage(XPSFlavor flavor, std::string_view content, std::string_view width,
                                         std::string_view height) {
    return std::string(kXmlDeclaration) + "<FixedPage xmlns=\"" + std::string(Namespace(flavor)) +
           "\" xml:lang=\"en-US\" Width=\"" + std::string(width) + "\" Height=\"" + std::string(height) +
           "\">" + std::string(content) + "</FixedPage>\n";
}

XPSDocumentParts XPSPackageBuilder::SamePages(XPSFlavor flavor, int count, std::string_view content,
                                              std::string_view width, std::string_view height) {
    XPSDocumentParts parts;
    parts.flavor = flavor;
    XPSFixedDocumentParts &document = parts.documents.emplace_back();
    for (int i = 0; i < count; ++i)
        document.pages.emplace_back(FixedPage(flavor, content, width, height));
    return parts;
}

void XPSPackageBuilder::AddPart(std::string_view partName, std::span<const uint8_t> data,
                                XPSPartOptions options) {
    if (options.pieces < 0)
        throw std::invalid_argument("negative piece count");
    parts_.push_back({std::string(partName), {data.begin(), data.end()}, std::move(options)});
}

void XPSPackageBuilder::AddPart(std::string_view partName, std::string_view text, XPSPartOptions options) {
    AddPart(partName, std::span(reinterpret_cast<const uint8_t *>(text.data()), text.size()),
            std::move(options));
}

ZipArchive XPSPackageBuilder::Package(const XPSDocumentParts &document, const XPSPartOptions &options) {
    XPSPackageBuilder builder;
    builder.AddDocument(document, options);
    return builder.Build();
}

void XPSPackageBuilder::AddDocument(const XPSDocumentParts &document, const XPSPartOptions &options) {
    contentTypes_ = true;

    const std::string_view fixedRepresentation = FixedRepresentationType(document.flavor);
    AddPart(kRootRelationshipsPart,
            Declared(document.coreProperties.empty()
                         ? RelationshipsMarkup({{fixedRepresentation, kSequencePart}})
                         : RelationshipsMarkup({{fixedRepresentation, kSequencePart},
                                                {kCorePropertiesType, kCorePropertiesPart}})),
            options);

    std::vector<std::string> sources;
    for (size_t d = 0; d < document.documents.size(); ++d)
        sources.push_back(DocumentPartName(d));
    AddPart(kSequencePart, Declared(SequenceMarkup(document.flavor, sources)), options);

    for (size_t d = 0; d < document.documents.size(); ++d)
        AddFixedDocument(document.flavor, d, document.documents[d], options);
    if (!document.coreProperties.empty())
        AddPart(kCorePropertiesPart, document.coreProperties, options);
    for (const auto &[name, content] : document.resources)
        AddPart(name, content, options);
}

void XPSPackageBuilder::AddFixedDocument(XPSFlavor flavor, size_t index,
                                         const XPSFixedDocumentParts &document,
                                         const XPSPartOptions &options) {
    std::string body;
    for (size_t i = 0; i < document.pages.size(); ++i) {
        const XPSPageParts &page = document.pages[i];
        const std::string width = page.width.value_or(document.pageWidth);
        const std::string height = page.height.value_or(document.pageHeight);
        std::string attributes;
        if (!width.empty())
            attributes += "Width=\"" + XMLEscaped(width) + "\"";
        if (!height.empty())
            attributes +=
                std::string(attributes.empty() ? "" : " ") + "Height=\"" + XMLEscaped(height) + "\"";
        body += PageContentMarkup("Pages/" + std::to_string(i + 1) + ".fpage", page.linkTargets, attributes);
    }
    const std::string folder = DocumentFolder(index);
    AddPart(DocumentPartName(index), Declared(FixedDocumentMarkup(flavor, body)), options);

    if (document.documentStructure) {
        const std::string structurePart = folder + "/Structure/DocStructure.struct";
        const std::string_view target =
            document.structureTarget.empty() ? std::string_view(structurePart) : document.structureTarget;
        AddPart(folder + "/_rels/FixedDocument.fdoc.rels",
                Declared(RelationshipsMarkup({{DocumentStructureType(flavor), target}})), options);
        AddPart(structurePart, *document.documentStructure, options);
    }
    for (size_t i = 0; i < document.pages.size(); ++i) {
        if (document.pages[i].markup)
            AddPart(PagePartName(i, index), *document.pages[i].markup, options);
    }
}

std::string XPSPackageBuilder::ContentTypes() const {
    std::set<std::string> extensions;
    std::vector<std::string_view> overrides;
    for (const Part &part : parts_) {
        const std::string ext = LowerExtension(part.name);
        if (part.name == kCorePropertiesPart || ext.empty())
            overrides.push_back(part.name);
        else
            extensions.insert(ext);
    }
    std::string xml(kXmlDeclaration);
    xml += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n";
    for (const std::string &ext : extensions)
        xml += "  <Default Extension=\"" + XMLEscaped(ext) + "\" ContentType=\"" +
               std::string(ContentTypeOf(ext)) + "\"/>\n";
    for (std::string_view name : overrides) {
        const std::string_view type = name == kCorePropertiesPart
                                          ? "application/vnd.openxmlformats-package.core-properties+xml"
                                          : "application/octet-stream";
        xml +=
            "  <Override PartName=\"" + XMLEscaped(name) + "\" ContentType=\"" + std::string(type) + "\"/>\n";
    }
    xml += "</Types>\n";
    return xml;
}

ZipArchive XPSPackageBuilder::Build() const {
    struct Piece {
        size_t part;
        int index; // -1: the whole part as one entry
    };
    std::vector<std::vector<Piece>> byPart(parts_.size());
    for (size_t p = 0; p < parts_.size(); ++p) {
        const XPSPartOptions &o = parts_[p].options;
        if (o.pieces == 0) {
            byPart[p].push_back({p, -1});
            continue;
        }
        for (int i = 0; i < o.pieces; ++i) {
            if (std::find(o.missingPieces.begin(), o.missingPieces.end(), i) == o.missingPieces.end())
                byPart[p].push_back({p, i});
        }
    }

    std::vector<Piece> order;
    if (order_ == XPSEntryOrder::Interleaved) {
        for (size_t round = 0;; ++round) {
            const size_t before = order.size();
            for (const std::vector<Piece> &pieces : byPart) {
                if (round < pieces.size())
                    order.push_back(pieces[round]);
            }
            if (order.size() == before)
                break;
        }
    } else {
        for (const std::vector<Piece> &pieces : byPart)
            order.insert(order.end(), pieces.begin(), pieces.end());
        if (order_ == XPSEntryOrder::Shuffled) {
            // Fisher-Yates over the engine's raw output, so the order depends on the seed alone.
            std::mt19937 random(seed_);
            for (size_t i = order.size(); i > 1; --i)
                std::swap(order[i - 1], order[random() % i]);
        }
    }

    ZipWriter zip;
    zip.SetZip64(zip64_);
    zip.SetDataDescriptors(dataDescriptors_);
    zip.SetComment(comment_);
    if (contentTypes_)
        zip.Add(kContentTypesEntry, ContentTypes());
    for (const Piece &piece : order) {
        const Part &part = parts_[piece.part];
        const std::string_view entryName = WithoutLeadingSlash(part.name);
        if (piece.index < 0) {
            zip.Add(entryName, part.data, part.options.method);
            continue;
        }
        const size_t count = static_cast<size_t>(part.options.pieces);
        const size_t index = static_cast<size_t>(piece.index);
        const size_t begin = part.data.size() * index / count;
        const size_t end = part.data.size() * (index + 1) / count;
        const std::string name = std::string(entryName) + "/[" + std::to_string(index) + "]." +
                                 (index + 1 == count ? "last.piece" : "piece");
        zip.Add(name, std::span(part.data).subspan(begin, end - begin), part.options.method);
    }
    return zip.Build();
}
