// Test helpers for written PDFs: the independent tools qpdf and pdfinfo run on a file, with qpdf's JSON
// view of the objects and its named destinations.
#pragma once

#include "FileBytes.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cairo.h>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Runs `tool` on the file (standard error included in the output). Paths come from ScratchFolder, so they
// hold no quote.
inline ToolResult RunTool(const std::string &tool, const std::string &path) {
    if (path.find('\'') != std::string::npos)
        throw std::runtime_error("unexpected path");
    return RunCommandWithStatus(tool + " '" + path + "' 2>&1");
}

// qpdf finds nothing to warn about: exit code 0 and no warning.
inline ::testing::AssertionResult QpdfCheckIsClean(const std::string &path) {
    ToolResult check = RunTool("qpdf --check", path);
    if (check.exitCode == 0 && check.output.find("WARNING") == std::string::npos &&
        check.output.find("No syntax or stream encoding errors found") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "qpdf --check: exit " << check.exitCode << "\n" << check.output;
}

// The bytes of a PDF string as qpdf's JSON shows it: "b:" and hex digits, or "u:" and the text as UTF-8
// (characters above U+00FF, which need PDFDocEncoding's special range, are not expected and fail).
inline std::string PDFStringBytes(const nlohmann::json &value) {
    const std::string text = value.get<std::string>();
    std::string bytes;
    if (text.rfind("b:", 0) == 0) {
        for (size_t i = 2; i + 1 < text.size(); i += 2)
            bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
        return bytes;
    }
    if (text.rfind("u:", 0) != 0)
        throw std::runtime_error("not a string: " + text);
    for (size_t i = 2; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if ((c & 0xE0) == 0xC0 && c <= 0xC3 && i + 1 < text.size()) {
            bytes += static_cast<char>(((c & 0x1F) << 6) | (static_cast<uint8_t>(text[++i]) & 0x3F));
        } else {
            throw std::runtime_error("unexpected character in " + text);
        }
    }
    return bytes;
}

// The document as qpdf sees it: outlines and all objects.
class QpdfView {
public:
    explicit QpdfView(const std::string &path) {
        ToolResult json = RunTool("qpdf --json=2 --json-key=outlines --json-key=qpdf", path);
        m_JSON = nlohmann::json::parse(json.output);
    }

    const nlohmann::json &Outlines() const { return m_JSON.at("outlines"); }
    const nlohmann::json &Trailer() const { return m_JSON.at("qpdf").at(1).at("trailer").at("value"); }
    // The value of an object given as "12 0 R"; other values are given back as they are.
    const nlohmann::json &Resolve(const nlohmann::json &value) const {
        if (value.is_string()) {
            const std::string &text = value.get_ref<const std::string &>();
            if (text.size() > 2 && text.compare(text.size() - 2, 2, " R") == 0)
                return m_JSON.at("qpdf").at(1).at("obj:" + text).at("value");
        }
        return value;
    }
    const nlohmann::json &Info() const { return Resolve(Trailer().at("/Info")); }
    const nlohmann::json &Catalog() const { return Resolve(Trailer().at("/Root")); }
    const nlohmann::json &Page(size_t index) const {
        return Resolve(Resolve(Catalog().at("/Pages")).at("/Kids").at(index));
    }
    const std::string &PageReference(size_t index) const {
        return Resolve(Catalog().at("/Pages")).at("/Kids").at(index).get_ref<const std::string &>();
    }

private:
    nlohmann::json m_JSON;
};

// The file as `qpdf --qdf` rewrites it: streams uncompressed and taken out of object streams, so that
// content operators can be read. `options` go to qpdf as well.
inline std::string UncompressedPDF(const std::string &pdf, const std::string &options = {}) {
    const std::string qdf = pdf + ".qdf";
    RunTool("qpdf --qdf --object-streams=disable " + options + " '" + pdf + "'", qdf);
    return ReadFileBytes(qdf);
}

// What two conversions of one source at different moments have in common: the uncompressed file with
// qpdf's fixed /ID and every date the same. Some cairo releases derive the /ID and compressed object
// streams from the time.
inline std::string ComparablePDF(const std::string &pdf) {
    return std::regex_replace(UncompressedPDF(pdf, "--static-id"), std::regex("D:[0-9]{14}"),
                              "D:00000000000000");
}

// Every stream of the PDF's last revision, as qpdf reads it, is compressed with FlateDecode.
inline ::testing::AssertionResult EveryStreamIsFlateDecoded(const std::string &pdf) {
    const ToolResult json = RunTool("qpdf --json=2 --json-key=qpdf", pdf);
    const nlohmann::json objects = nlohmann::json::parse(json.output, nullptr, false);
    if (objects.is_discarded())
        return ::testing::AssertionFailure() << "qpdf --json: " << json.output;
    int streams = 0;
    for (const auto &[key, object] : objects.at("qpdf").at(1).items()) {
        if (!object.contains("stream"))
            continue;
        ++streams;
        const nlohmann::json &dictionary = object.at("stream").at("dict");
        if (dictionary.value("/Filter", nlohmann::json()) != "/FlateDecode")
            return ::testing::AssertionFailure() << key << " is not FlateDecode: " << dictionary.dump();
    }
    if (streams == 0)
        return ::testing::AssertionFailure() << "no stream";
    return ::testing::AssertionSuccess();
}

// Names and values (as qpdf shows them; null for a name without one) of a name tree, in tree order.
inline void CollectNameTree(const QpdfView &view, const nlohmann::json &node,
                            std::vector<std::pair<std::string, nlohmann::json>> &out) {
    if (node.contains("/Names")) {
        const nlohmann::json &names = node.at("/Names");
        for (size_t i = 0; i < names.size(); i += 2)
            out.emplace_back(names.at(i).get<std::string>(),
                             i + 1 < names.size() ? view.Resolve(names.at(i + 1)) : nlohmann::json());
    }
    if (node.contains("/Kids"))
        for (const nlohmann::json &kid : node.at("/Kids"))
            CollectNameTree(view, view.Resolve(kid), out);
}

// The document's named destinations with their values, in name-tree order.
inline std::vector<std::pair<std::string, nlohmann::json>> NamedDestinations(const QpdfView &view) {
    std::vector<std::pair<std::string, nlohmann::json>> out;
    const nlohmann::json &catalog = view.Catalog();
    if (catalog.contains("/Names"))
        CollectNameTree(view, view.Resolve(view.Resolve(catalog.at("/Names")).at("/Dests")), out);
    return out;
}

// Just the names of the document's named destinations.
inline std::set<std::string> NamedDestinationNames(const QpdfView &view) {
    std::set<std::string> names;
    for (const auto &[name, value] : NamedDestinations(view))
        names.insert(name);
    return names;
}

// Something visible, so that cairo keeps the page's link tags.
inline void DrawMark(cairo_t *cr) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 10, 10, 20, 20);
    cairo_fill(cr);
}

// Titles and other texts that spell PDF syntax: keywords, comments, dictionary ends, and parentheses and
// backslashes that balance only once escaped. Each is printable ASCII, which cairo writes as a literal
// string.
inline const std::vector<std::string> &TextsThatSpellPDFSyntax() {
    static const std::vector<std::string> texts = {
        "endobj",
        "7.3.10 Indirect objects: obj and endobj",
        "Live streaming video",
        "The stream",
        "Data>stream handling",
        "Main stream",
        "stream",
        "endstream",
        "obj",
        "1 0 obj",
        "xref",
        "trailer",
        "startxref",
        "%%EOF",
        "% endobj",
        ">>",
        "<< /Type /Catalog >> endobj",
        "<hex> endobj",
        "/stream",
        "closing ) endobj",
        "opening ( stream",
        "\\",
        "back\\slash\\ endobj",
        "\\) endobj (\\",
        "((nested) stream)",
    };
    return texts;
}
