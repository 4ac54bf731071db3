// A package of raw fixed documents, an in-memory opener and the names an opened document lists, for the
// document tests.
#pragma once

#include "XPSPackageBuilder.h"
#include "XPSPackageMarkup.h"
#include "document/XPSDocument.h"
#include "stream/XMemoryStream.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DocumentFixtures {

// A package of one sequence at /seq.fdseq naming the given fixed documents, each a (name, body) pair.
inline XPSPackageBuilder
SequenceOf(XPSFlavor flavor, std::initializer_list<std::pair<std::string_view, std::string_view>> documents) {
    XPSPackageBuilder builder;
    builder.AddPart("/_rels/.rels", RootRelationships(flavor, "/seq.fdseq"));
    std::vector<std::string> sources;
    for (const auto &[name, body] : documents) {
        sources.emplace_back(name);
        builder.AddPart(name, FixedDocumentMarkup(flavor, body));
    }
    builder.AddPart("/seq.fdseq", SequenceMarkup(flavor, sources));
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
