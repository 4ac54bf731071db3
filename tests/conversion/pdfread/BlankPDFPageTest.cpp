/*
 * Builds a five-page PDF with cairo, reads it back with poppler and checks IsBlankPDFPage page by
 * page. Each page holds white text, which only text extraction can see, and some pages also hold a
 * small grey square. Per the cases, "Hello" (five characters) is blank but "Hello!" (six) is not.
 * A single visible grey pixel makes a page non-blank whether or not it has text.
 */
#include "pdfread/BlankPDFPage.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>

TEST(BlankPDFPage, FewCharactersAndAWhiteRenderAreBlank) {
    struct Case {
        const char *text; // drawn in white, so only the text extraction sees it
        bool greyDot;     // a 2 x 2 point grey square: one pixel at half scale
        bool blank;
    };
    const Case cases[] = {
        {"", false, true},        {"Hello", false, true}, {"Hello", true, false},
        {"Hello!", false, false}, {"", true, false},
    };
    // Pages are written in case order, so page index i matches cases[i] in the checks below.
    ScratchFolder folder;
    const std::string path = (folder / "pages.pdf").string();
    cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), 300, 200);
    cairo_t *cr = cairo_create(surface);
    for (const Case &c : cases) {
        // White is set again at the start of each page, because the grey square leaves grey as the
        // current source for the next page.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 20);
        cairo_move_to(cr, 40, 100);
        cairo_show_text(cr, c.text);
        if (c.greyDot) {
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_rectangle(cr, 150, 50, 2, 2);
            cairo_fill(cr);
        }
        // cairo_show_page ends the current page; the next loop pass draws onto a new one.
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Destroying the surface finishes the PDF file, so poppler can load the complete document
    // below.
    cairo_surface_destroy(surface);

    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pages(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < document->pages(); ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        ASSERT_TRUE(page);
        EXPECT_EQ(IsBlankPDFPage(*page), cases[i].blank) << "page " << i + 1;
    }
}
