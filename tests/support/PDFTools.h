// Test helpers for written PDFs: a scratch folder, and the independent tools qpdf and pdfinfo run on a
// file, with qpdf's JSON view of the objects.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

class PDFScratchFolder {
public:
    PDFScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pdfnav-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_Path = pattern;
    }
    ~PDFScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
    }
    PDFScratchFolder(const PDFScratchFolder &) = delete;
    PDFScratchFolder &operator=(const PDFScratchFolder &) = delete;

    std::string File(const char *name) const { return (m_Path / name).string(); }

private:
    std::filesystem::path m_Path;
};

struct ToolResult {
    int exitCode = -1;
    std::string output;
};

// Runs `tool` on the file (standard error included in the output). Paths come from PDFScratchFolder, so
// they hold no quote.
inline ToolResult RunTool(const std::string &tool, const std::string &path) {
    if (path.find('\'') != std::string::npos)
        throw std::runtime_error("unexpected path");
    std::string command = tool + " '" + path + "' 2>&1";
    ToolResult result;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// qpdf finds nothing to warn about: exit code 0 and no warning.
inline ::testing::AssertionResult QpdfCheckIsClean(const std::string &path) {
    ToolResult check = RunTool("qpdf --check", path);
    if (check.exitCode == 0 && check.output.find("WARNING") == std::string::npos &&
        check.output.find("No syntax or stream encoding errors found") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "qpdf --check: exit " << check.exitCode << "\n" << check.output;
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

inline std::string ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Something visible, so that cairo keeps the page's link tags.
inline void DrawMark(cairo_t *cr) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 10, 10, 20, 20);
    cairo_fill(cr);
}
