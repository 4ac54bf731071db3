// Printing a laid-out text document into a PDF file: pages of the paper size, the text in the area inside
// the margins, broken into pages at the area's height.
#pragma once

#include "TextPageLayout.h"

#include <QTextDocument>

#include <filesystem>
#include <functional>

// Lays `document` out at the text area's width and writes one PDF page per area height into `path`
// (created or replaced). False when the paper leaves no text area, the file cannot be written, or `stopped`
// (asked before each page) answers true.
bool PrintTextDocument(QTextDocument &document, const TextPaper &paper, const std::filesystem::path &path,
                       const std::function<bool()> &stopped);
