// Markup builders and an in-memory opener for the document tests.
#pragma once

#include "document/XPSDocument.h"
#include "XPSPackageBuilder.h"
#include "stream/XMemoryStream.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DocumentFixtures {

inline std::string
RelationshipsMarkup(std::initializer_list<std::pair<std::string_view, std::string_view>> typeTargets) {
    std::string xml =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    int id = 0;
    for (const auto &[type, target] : typeTargets)
        xml += "<Relationship Id=\"R" + std::to_string(id++) + "\" Type=\"" + std::string(type) +
               "\" Target=\"" + std::string(target) + "\"/>";
    return xml + "</Relationships>";
}

inline std::string RootRelationships(XPSFlavor flavor, std::string_view sequence) {
    return RelationshipsMarkup({{XPSPackageBuilder::FixedRepresentationType(flavor), sequence}});
}

inline std::string SequenceMarkup(XPSFlavor flavor, std::initializer_list<std::string_view> sources) {
    std::string xml =
        "<FixedDocumentSequence xmlns=\"" + std::string(XPSPackageBuilder::Namespace(flavor)) + "\">";
    for (std::string_view source : sources)
        xml += "<DocumentReference Source=\"" + std::string(source) + "\"/>";
    return xml + "</FixedDocumentSequence>";
}

inline std::string FixedDocumentMarkup(XPSFlavor flavor, std::string_view body) {
    return "<FixedDocument xmlns=\"" + std::string(XPSPackageBuilder::Namespace(flavor)) + "\">" +
           std::string(body) + "</FixedDocument>";
}

// A PageContent with the given source, optional extra attributes and link target names.
inline std::string PageContentMarkup(std::string_view source,
                                     std::initializer_list<std::string_view> targets = {},
                                     std::string_view attributes = "Width=\"816\" Height=\"1056\"") {
    std::string xml = "<PageContent Source=\"" + std::string(source) + "\" " + std::string(attributes);
    if (targets.size() == 0)
        return xml + "/>";
    xml += "><PageContent.LinkTargets>";
    for (std::string_view name : targets)
        xml += "<LinkTarget Name=\"" + std::string(name) + "\"/>";
    return xml + "</PageContent.LinkTargets></PageContent>";
}

// A package of one sequence at /seq.fdseq naming the given fixed documents, each a (name, body) pair.
inline XPSPackageBuilder
SequenceOf(XPSFlavor flavor, std::initializer_list<std::pair<std::string_view, std::string_view>> documents) {
    XPSPackageBuilder builder;
    builder.AddPart("/_rels/.rels", RootRelationships(flavor, "/seq.fdseq"));
    std::string sequence =
        "<FixedDocumentSequence xmlns=\"" + std::string(XPSPackageBuilder::Namespace(flavor)) + "\">";
    for (const auto &[name, body] : documents) {
        sequence += "<DocumentReference Source=\"" + std::string(name) + "\"/>";
        builder.AddPart(name, FixedDocumentMarkup(flavor, body));
    }
    builder.AddPart("/seq.fdseq", sequence + "</FixedDocumentSequence>");
    return builder;
}

// A document opened from archive bytes held alongside it, with what the open printed.
struct OpenedDocument {
    std::vector<uint8_t> bytes;
    XPSDocument document;
    bool opened = false;
    std::string output;
};

inline std::unique_ptr<OpenedDocument> OpenArchive(const ZipArchive &archive) {
    auto result = std::make_unique<OpenedDocument>();
    result->bytes = archive.bytes;
    auto stream =
        std::make_unique<XMemoryStream>(result->bytes.data(), static_cast<int64_t>(result->bytes.size()));
    testing::internal::CaptureStdout();
    result->opened = OpenXPSDocumentFromStream(result->document, std::move(stream));
    result->output = testing::internal::GetCapturedStdout();
    return result;
}

inline std::unique_ptr<OpenedDocument> OpenBuilt(const XPSPackageBuilder &builder) {
    return OpenArchive(builder.Build());
}

inline std::vector<std::string> PageNames(const XPSDocument &document) {
    std::vector<std::string> names;
    for (const XPSPage *page = document.pages.get(); page; page = page->next.get())
        names.push_back(page->name);
    return names;
}

inline std::vector<std::string> ReferenceNames(const XPSDocument &document) {
    std::vector<std::string> names;
    for (const XPSDocumentReference *r = document.documentReferences.get(); r; r = r->next.get())
        names.push_back(r->name);
    return names;
}

// Each link target as "name@pageIndex".
inline std::vector<std::string> LinkTargets(const XPSDocument &document) {
    std::vector<std::string> targets;
    for (const XPSLinkTarget *t = document.linkTargets.get(); t; t = t->next.get())
        targets.push_back(t->name + "@" + std::to_string(t->pageIndex));
    return targets;
}

} // namespace DocumentFixtures
