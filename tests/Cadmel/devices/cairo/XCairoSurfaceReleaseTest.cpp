#include "cairo/XCairoSurfaceRelease.h"
#include "ScratchFolder.h"
#include "pixmap/XSampleMemory.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>

// An image drawn on a PDF surface is copied by cairo when it goes: without memory for that copy it is kept,
// and it goes at a later release that finds the memory.
TEST(XCairoSurfaceRelease, AnImageWhoseCopyCannotBeHadIsKeptUntilItCan) {
    ScratchFolder folder;
    cairo_surface_t *pdf = cairo_pdf_surface_create(folder.File("out.pdf").c_str(), 100, 100);
    cairo_t *cairo = cairo_create(pdf);
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 60);
    cairo_set_source_surface(cairo, image, 0, 0);
    cairo_paint(cairo);
    cairo_set_source_rgb(cairo, 0, 0, 0);
    cairo_show_page(cairo);
    ASSERT_EQ(cairo_status(cairo), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cairo);
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);

    const size_t kept = XCairoSurfacesKeptForMemory();
    // The copy takes the image's 100 x 60 four-byte pixels.
    XFailSampleAllocationsOf(100 * 60 * 4);
    cairo_surface_t *other = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    XReleaseCairoSurface(image);
    XReleaseCairoSurface(other);
    EXPECT_EQ(XCairoSurfacesKeptForMemory(), kept + 1);
    XFailSampleAllocationsOf(0);
    XReleaseCairoSurface(nullptr);
    EXPECT_EQ(XCairoSurfacesKeptForMemory(), kept);
}

// A pattern that holds the last reference to its image lets the image go the same way.
TEST(XCairoSurfaceRelease, APatternsImageGoesThroughTheRelease) {
    const size_t kept = XCairoSurfacesKeptForMemory();
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 20);
    cairo_pattern_t *pattern = cairo_pattern_create_for_surface(image);
    cairo_surface_destroy(image);
    XFailSampleAllocationsOf(30 * 20 * 4);
    XReleaseCairoPattern(pattern);
    EXPECT_EQ(XCairoSurfacesKeptForMemory(), kept + 1);
    XFailSampleAllocationsOf(0);
    XReleaseCairoSurface(nullptr);
    EXPECT_EQ(XCairoSurfacesKeptForMemory(), kept);
}
