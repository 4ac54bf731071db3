// PDF documents made in code for the tests that stop the kit's harnesses on the way.
#pragma once

#include "FileBytes.h"
#include "HandWrittenPDF.h"

#include <cairo-pdf.h>

#include <cstdint>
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

// A PDF of `pages` pages, each showing `images` small images of noise: many image objects to extract.
inline void WriteImagesPDF(const std::filesystem::path &path, int pages, int images) {
    cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t *cr = cairo_create(surface);
    uint32_t state = 1;
    for (int page = 0; page < pages; ++page) {
        for (int i = 0; i < images; ++i) {
            cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 48, 48);
            auto *pixels = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(image));
            const int stride = cairo_image_surface_get_stride(image) / 4;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 48; ++x) {
                    state = state * 1664525u + 1013904223u;
                    pixels[y * stride + x] = state >> 8;
                }
            cairo_surface_mark_dirty(image);
            cairo_set_source_surface(cr, image, 50 * (i % 10), 50 * (i / 10));
            cairo_paint(cr);
            cairo_surface_destroy(image);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
