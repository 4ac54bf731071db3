// Printing a laid-out text document into a PDF file: pages of the paper size, the text in the area inside
// the margins, broken into pages at the area's height.
#pragma once

#include "TextPageLayout.h"

#include <QTextDocument>

#include <filesystem>
#include <functional>

enum class PrintOutcome {
    Printed,
    // The paper leaves no text area, or the file cannot be written.
    Failed,
    // `stopped` answered true.
    Stopped,
    // A paragraph is too tall for Qt's layout (its positions wrap around past 2^31 / 64 device units), or
    // a text in frames (tables) is, which cannot be cut into parts.
    TooLong,
};

// Lays `document` out at the text area's width and writes one PDF page per area height into `path`
// (created or replaced). A text too tall to lay out at once is laid out and printed in parts, each going on
// from where the one before ended on its page. `stopped` is asked between steps of the layout and before
// each page.
PrintOutcome PrintTextDocument(QTextDocument &document, const TextPaper &paper,
                               const std::filesystem::path &path, const std::function<bool()> &stopped);
