// The record of one page render: the device and the levels opened on it, the opacity stack, the colour
// set last, the document's fonts and link targets, and the dictionary parts read for the page.
#pragma once

#include "document/XPSLinkTarget.h"
#include "draw/XDeviceLevels.h"
#include "geometry/XMatrix.h"
#include "render/XPSLoadedDictionaries.h"
#include "render/XPSRenderProfile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class XColorSpace;
class XDrawingContext;
class XFontLocks;
class XFontRegistryEntry;
class XFreeTypeLibrary;
class XXMLElement;
struct XPSDocument;
struct XPSPackage;

struct XPSRenderContext {
    static constexpr int32_t kOpacityStackSize = 64;
    static constexpr size_t kMaxColorComponents = 8;

    // The device, reached only through the levels, which record what is open on it.
    XDeviceLevels levels;
    XPSLoadedDictionaries loadedDictionaries;
    XPSPackage *package = nullptr;
    // Entry 0 is 1; entry opacityDepth is the opacity in force.
    std::array<double, kOpacityStackSize> opacityStack{};
    int32_t opacityDepth = 0;
    // The solid colour set last: its space (not owned), components and alpha with the opacity applied.
    const XColorSpace *colorSpace = nullptr;
    std::array<double, kMaxColorComponents> colorValues{};
    double colorAlpha = 0;
    // The document's font list and FreeType library slots; fonts made for the page outlive it.
    std::unique_ptr<XFontRegistryEntry> *fontCache = nullptr;
    std::shared_ptr<XFreeTypeLibrary> *fontLibrary = nullptr;
    XFontLocks *locks = nullptr;
    XPSDocument *document = nullptr;
    // The document's cancel flag, or null.
    const std::atomic<int32_t> *cancelFlag = nullptr;
    // Cursor into the document's link targets: the first target of this page or a later one.
    XPSLinkTarget **linkTargets = nullptr;
    // This page's targets by name, made at the first named element.
    XPSLinkTargetIndex pageTargets;
    bool pageTargetsIndexed = false;
    int32_t pageIndex = 0;
    // Elements being drawn, one inside the other.
    int32_t elementDepth = 0;
    // Brushes being painted, one inside the other, outermost first.
    std::vector<const XXMLElement *> brushes;
    // Elements of visual-brush content drawn so far on this page.
    int64_t visualBrushElements = 0;
    // The page's base matrix, mapping page units to output units.
    XMatrix pageMatrix;
    // Where the device wants a sequence of its own.
    XPSRenderProfile profile;

    double Opacity() const { return opacityStack[size_t(opacityDepth)]; }
    bool IsCancelled() const { return cancelFlag && cancelFlag->load(std::memory_order_relaxed) != 0; }
};
