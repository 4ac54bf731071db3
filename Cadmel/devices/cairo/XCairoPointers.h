// Owners of cairo objects: each drops its one reference when it goes out of scope (surfaces and patterns
// through XCairoSurfaceRelease.h).
#pragma once

#include "cairo/XCairoSurfaceRelease.h"

#include <cairo.h>

#include <memory>

struct XCairoPatternDeleter {
    void operator()(cairo_pattern_t *pattern) const { XReleaseCairoPattern(pattern); }
};
using XCairoPatternPtr = std::unique_ptr<cairo_pattern_t, XCairoPatternDeleter>;

struct XCairoPathDeleter {
    void operator()(cairo_path_t *path) const { cairo_path_destroy(path); }
};
using XCairoPathPtr = std::unique_ptr<cairo_path_t, XCairoPathDeleter>;

struct XCairoSurfaceDeleter {
    void operator()(cairo_surface_t *surface) const { XReleaseCairoSurface(surface); }
};
using XCairoSurfacePtr = std::unique_ptr<cairo_surface_t, XCairoSurfaceDeleter>;

struct XCairoScaledFontDeleter {
    void operator()(cairo_scaled_font_t *font) const { cairo_scaled_font_destroy(font); }
};
using XCairoScaledFontPtr = std::unique_ptr<cairo_scaled_font_t, XCairoScaledFontDeleter>;

struct XCairoFontOptionsDeleter {
    void operator()(cairo_font_options_t *options) const { cairo_font_options_destroy(options); }
};
using XCairoFontOptionsPtr = std::unique_ptr<cairo_font_options_t, XCairoFontOptionsDeleter>;
