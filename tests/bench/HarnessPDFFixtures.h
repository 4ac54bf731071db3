// PDF documents made in code for the tests that stop the kit's harnesses on the way.
#pragma once

#include "FileBytes.h"
#include "HandWrittenPDF.h"

#include <cairo-pdf.h>

#include <filesystem>
#include <string>
#include <vector>

// A PDF of `pages` pages full of fine lines: slow enough to render that a signal arrives during the run.
inline void WriteBusyPDF(const std::filesystem::path &path, int pages) {
    cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t *cr = cairo_create(surface);
    for (int page = 0; page < pages; ++page) {
        for (int i = 0; i < 400; ++i) {
            cairo_move_to(cr, (i * 7 + page) % 612, 0);
            cairo_line_to(cr, (i * 13) % 612, 792);
        }
        cairo_set_line_width(cr, 0.3);
        cairo_stroke(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// A PDF of `pages` pages, each holding a few lines of text in a standard font (written by hand: cairo's text
// would bring in fontconfig, whose caches stay until the process ends).
inline void WriteTextPDF(const std::filesystem::path &path, int pages) {
    std::vector<HandWrittenPage> written;
    for (int page = 0; page < pages; ++page) {
        std::string text = "BT /F1 12 Tf 72 720 Td 16 TL\n";
        for (int line = 0; line < 40; ++line)
            text += "(Line " + std::to_string(line) + " of page " + std::to_string(page) + ") '\n";
        written.push_back({612, 792, text + "ET"});
    }
    WriteFileBytes(path, HandWrittenPDF(written));
}

