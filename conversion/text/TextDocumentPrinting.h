// Printing a laid-out text document into a PDF file: pages of the paper size, the text in the area inside
// the margins, broken into pages at the area's height.
#pragma once

#include "TextPageLayout.h"

#include <QTextDocument>

#include <filesystem>

// Lays `document` out at the text area's width and writes one PDF page per area height into `path`
// (created or replaced). False when the paper leaves no text area or the file cannot be written.
bool PrintTextDocument(QTextDocument &document, const TextPaper &paper, const std::filesystem::path &path);
