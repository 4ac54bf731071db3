// The render layer's entry points: the element renderer and its parts (transforms, geometry, resources,
// colours, opacity, clips, brushes, tiles, glyphs and fonts, links) and the page renderer.
#pragma once

#include "document/XPSLinkTarget.h"
#include "draw/XMaskKind.h"
#include "draw/XTileMode.h"
#include "font/XFont.h"
#include "geometry/XMatrix.h"
#include "geometry/XPath.h"
#include "geometry/XRect.h"
#include "package/XPSPart.h"
#include "render/XPSColor.h"
#include "render/XPSCommonProperties.h"
#include "render/XPSFillRule.h"
#include "render/XPSGeometryMode.h"
#include "render/XPSGlyphCluster.h"
#include "render/XPSGlyphMetrics.h"
#include "render/XPSGlyphPlacement.h"
#include "render/XPSGlyphRun.h"
#include "render/XPSGradientStop.h"
#include "render/XPSOpacityLevel.h"
#include "render/XPSPaint.h"
#include "render/XPSTileContent.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class XDrawingContext;
class XFontLocks;
class XFontRegistryEntry;
class XFreeTypeLibrary;
class XPSResourceLookup;
class XXMLElement;
class XXPSImage;
struct XPSDocument;
struct XPSLoadedDictionaries;
struct XPSPackage;
struct XPSPage;
struct XPSRenderContext;
struct XPSRenderProfile;
struct XPSResourceScope;
struct XProgressInfo;
struct XStrokeState;

// Transforms: the matrix syntax "a,b,c,d,e,f" of "RenderTransform", "Transform" and "Matrix" attributes,
// and the `MatrixTransform` element.

// Whether `m` can be handed to a device: its values, its determinant and its inverse are finite and the
// determinant is not zero. Content under a matrix that is not is drawn nowhere.
bool IsXPSMatrixInvertible(const XMatrix &m);

// Reads up to six comma-separated values in the order a, b, c, d, e, f into `m`, which starts as the
// identity; values after the end of the text keep the identity's. Returns IsXPSMatrixInvertible (m).
bool ParseXPSMatrix(std::string_view text, XMatrix &m);

// The identity, unless `element` is a "MatrixTransform" with a "Matrix" attribute, which ParseXPSMatrix
// reads. Returns IsXPSMatrixInvertible (m).
bool ParseMatrixTransform(const XXMLElement &element, XMatrix &m);

// The local matrix of an element from its transform text (an attribute) and its transform element (the
// content of a property element), each may be null and each already resolved when a resource: the
// element's (ParseMatrixTransform) when given, else the text's (ParseXPSMatrix), else the identity. The
// matrix is returned whether or not it can be inverted; callers concatenate it with their parent's.
XMatrix ReadXPSTransform(const char *text, const XXMLElement *element);

// Abbreviated geometry: the path syntax of "Data", "Clip" and "Figures" attributes, one-letter commands,
// each followed by its numbers and repeated while numbers follow.

// The path of `text` in page units. An "F" command sets `fillRule` (the last one wins); otherwise it keeps
// the caller's value. Commands whose coordinates come out non-finite are left out. Returns null when the
// text is too long to tokenise or the path cannot be allocated.
std::unique_ptr<XPath> ParseAbbreviatedGeometry(std::string_view text, XPSFillRule &fillRule);

// Path geometry: the `PathGeometry` element tree, `PathFigure` elements holding arc, Bezier, quadratic
// Bezier and polyline segments, turned into an XPath in page units.

// The path of a `PathGeometry` element: its "Figures" text, then a "Figures" resource and its `PathFigure`
// children, all mapped by its transform. `resources` resolves "Figures" and "Transform" references and may
// be null. "FillRule" and "F" commands set `fillRule`; otherwise it keeps the caller's value. A geometry
// that its transform carries out of the double range comes out empty. Returns null when the path cannot
// be allocated.
std::unique_ptr<XPath> ParsePathGeometry(const XPSResourceLookup *resources, const XXMLElement &geometry,
                                         XPSGeometryMode mode, XPSFillRule &fillRule);
// Appends the figure of a `PathFigure` element.
void ParsePathFigure(XPath &path, const XXMLElement &figure, XPSGeometryMode mode);

// Each appends one segment element and sets `notStroked` when the segment says "IsStroked" "false".
void ParseArcSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode, bool &notStroked);
void ParsePolyBezierSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode, bool &notStroked);
void ParsePolyQuadraticBezierSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode,
                                     bool &notStroked);
void ParsePolyLineSegment(XPath &path, const XXMLElement &segment, XPSGeometryMode mode, bool &notStroked);

// Stroke attributes: caps, join, miter limit, thickness and dashes of a Path

// Fills `stroke` from the element's attributes. A thickness of 0 or less gives width 0 and sets
// `zeroThickness`; an absent one is 1. The miter limit is at least 1 (10 when absent). Dash lengths and
// the dash offset are multiples of the width; a pattern with a negative length, or with no length above
// 0, makes the stroke solid.
void ParseXPSStrokeState(const XXMLElement &element, XStrokeState &stroke, bool &zeroThickness);

// Common properties: what Canvas, Path and Glyphs share

// Reads the shared attributes of `element`.
void ReadXPSCommonAttributes(const XXMLElement &element, XPSCommonProperties &properties);

// When `child` is a shared property element of an element named `owner` (`owner`.RenderTransform,
// `owner`.Clip or `owner`.OpacityMask), keeps its content and returns true.
bool ReadXPSCommonPropertyElement(const XXMLElement &child, std::string_view owner,
                                  XPSCommonProperties &properties);

// Render context

// Clears the record and stores the arguments. With a current page in the document, the page index is
// taken from it and the cursor moved past the targets of earlier pages.
void InitXPSRenderContext(XPSRenderContext &context, XPSPackage *package,
                          std::unique_ptr<XFontRegistryEntry> *fontCache,
                          std::shared_ptr<XFreeTypeLibrary> *fontLibrary, XFontLocks *locks,
                          XPSDocument *document, XPSLinkTarget **linkTargets);

void SetXPSRenderDevice(XPSRenderContext &context, XDrawingContext *device);

// Makes the renderer address its device as `profile` says.
void SetXPSRenderProfile(XPSRenderContext &context, const XPSRenderProfile &profile);

// Frees the dictionary parts read for the page. Fonts, the library and the device are not touched.
void FreeXPSRenderContext(XPSRenderContext &context);

// Resources: scopes built from ResourceDictionary markup and the lookup of "{StaticResource key}"
// references along their chain

// Thrown when a dictionary part's root is not a ResourceDictionary.
inline constexpr int kXPSNotResourceDictionary = -191;

// Longest chain of dictionaries naming one another by "Source"; a longer chain yields no dictionary.
inline constexpr int kXPSMaxDictionarySourceChain = 8;

// Frees every dictionary part read.
void FreeLoadedDictionaries(XPSLoadedDictionaries &loader);

// The scope of a dictionary element: the part its "Source" names, or else its children with an "x:Key"
// (children without one are skipped). Null when nothing is keyed. The caller sets `parent`.
std::unique_ptr<XPSResourceScope> ParseResourceDictionary(XPSLoadedDictionaries &loader,
                                                          std::string_view baseUri,
                                                          const XXMLElement &dictionary);

// The scope of the dictionary part that `source` names relative to `baseUri`. Null when the part holds
// no element or nothing keyed, or when dictionaries name one another beyond kXPSMaxDictionarySourceChain.
// Throws kXPSNotResourceDictionary and the package and XML readers' codes.
std::unique_ptr<XPSResourceScope> LoadRemoteResourceDictionary(XPSLoadedDictionaries &loader,
                                                               std::string_view baseUri,
                                                               std::string_view source);

// The element that the key names in `scope` or its parents, innermost first; null when none does. When
// found and `baseUri` is given, it is set to the base of the dictionary that held the key (left alone
// when that dictionary has none).
const XXMLElement *LookupXPSResource(const XPSResourceScope *scope, std::string_view key,
                                     std::string_view *baseUri);

// The element for an attribute text "{StaticResource key}" (exactly one space; the key runs to the last
// '}' and is not trimmed), or null.
const XXMLElement *ResolveStaticResource(const XPSResourceScope *scope, const char *text,
                                         std::string_view *baseUri);

// When `text` is a reference that resolves, `text` becomes null and `slot` the keyed element (replacing
// a property element); otherwise both stay. `baseUri` as for LookupXPSResource.
void ApplyStaticResource(const XPSResourceScope *scope, const char *&text, const XXMLElement *&slot,
                         std::string_view *baseUri = nullptr);

// Colours: the colour texts of fills, strokes, masks and gradient stops, and the colour set for the next
// fill or stroke with the opacity in force

// Reads "#RRGGBB", "#AARRGGBB", "sc#R,G,B", "sc#A,R,G,B" and "ContextColor profile A,C1,...,Cn" (the
// profile part resolved against `baseUri`); any other text is opaque black in DeviceRGB. Values are held
// to 0..1; the linear scRGB components of "sc#" are put on the sRGB curve. A ContextColor whose profile has
// more than kMaxComponents components is black. Throws the package's codes when the profile part cannot be
// read.
XPSColor ParseXPSColor(XPSRenderContext &context, std::string_view baseUri, const char *text);

// The colour's components in DeviceRGB, each 0 to 1.
void XPSColorToRGB(const XPSColor &color, double rgb[3]);

// Makes `color` the context's colour, its alpha multiplied by the opacity in force.
void SetXPSColor(XPSRenderContext &context, const XPSColor &color);

// The components of the context's colour, one per component of its space.
std::span<const double> XPSColorValues(const XPSRenderContext &context);

// Paints: the fill or stroke of a Path or Glyphs element, read from its colour text and property element

// A SolidColorBrush `element` gives its "Color" (may be null) and its "Opacity" held to 0..1 in place of
// `text`; any other element is the brush; without an element the paint is the colour text.
XPSPaint ReadXPSPaint(const char *text, const XXMLElement *element, std::string_view baseUri);

// Makes the paint's colour, its alpha multiplied by the paint's opacity, the context's colour
// (SetXPSColor) and returns it: it holds the colour space the context refers to, so the caller keeps it
// while drawing with that colour. The paint has a colour text.
[[nodiscard]] XPSColor SetXPSPaintColor(XPSRenderContext &context, const XPSPaint &paint);

// Opacity and masks: the opacity stack of the render context and the mask levels opened on the device

// Multiplies the opacity in force by the "Opacity" value (held to 0..1) and by a SolidColorBrush mask's
// opacity and colour alpha. Once the stack is full, deeper factors multiply its top entry. A painted mask
// brush is drawn as a mask over `bounds`, unless `callerDrawsMask` asks to leave it in the result;
// masks of any other kind are ignored. Nothing happens without an opacity text and a mask element.
XPSOpacityLevel PushXPSOpacity(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                               const XRect &bounds, std::string_view baseUri, const char *opacityText,
                               const XXMLElement *maskElement, bool callerDrawsMask);

// Restores the opacity in force before the push and pops a mask that was begun.
void PopXPSOpacity(XPSRenderContext &context, const XPSOpacityLevel &level);

// Clips

// With a clip text (abbreviated syntax) or else a clip element (a PathGeometry), opens a clip level with
// that geometry under `ctm` and returns true; the caller closes it with PopClip. A geometry that cannot
// be read clips everything away. Without either nothing happens.
bool PushXPSClip(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                 const char *clipText, const XXMLElement *clipElement);

// Brushes: image, visual, linear and radial gradient brushes of fills, strokes and opacity masks,
// painted into the clip the element renderer has just pushed

// Brushes painted one inside another (through visuals and masks) deeper than this are not painted.
inline constexpr int32_t kXPSMaxBrushDepth = 16;

// Brush kinds by element name, as BeginMask takes them: Image, Visual, LinearGradient and RadialGradient
// for the brushes of those names; SolidColor for anything else, SolidColorBrush included.
XMaskKind XPSBrushKind(const XXMLElement &brush);

// Paints the brush through the current clip under `ctm`, with the opacity in force; relative names in
// the brush resolve against `baseUri`. `stroke` is true when the clip is a stroke outline; `bounds` is the
// area to cover in output units. Other element names paint nothing; so does a brush met again while it
// is being painted (a visual that uses its own brush) and one nested deeper than kXPSMaxBrushDepth.
// Every level the brush opens on the device it closes again.
void PaintXPSBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                   const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, bool stroke);

// Gradients: the stop list read from markup and normalised to offsets 0 to 1, and the linear and radial
// shades handed to the device

// Room for the stops of one gradient: those read from markup and two added by normalisation.
inline constexpr int32_t kXPSGradientStopCapacity = 256;

// Reads the "GradientStop" elements from `firstStop` on (following siblings; other elements and stops
// lacking "Offset" or "Color" are skipped) into `stops`, at most stops.size() - 2 of them, then
// normalises them: sorted by offset (stops sharing an offset keep their order), those beyond the first
// below 0 and the first above 1 dropped, ends outside 0..1 replaced by the colour interpolated at 0 or 1,
// and copies of the end stops added so that the list runs from exactly 0 to exactly 1. Without any
// stop the list is opaque black at 0 and opaque white at 1. Returns the stop count (at least 2). Throws
// what ParseXPSColor throws. `stops` holds at least 2 entries.
int32_t ParseGradientStops(XPSRenderContext &context, std::string_view baseUri, const XXMLElement *firstStop,
                           std::span<XPSGradientStop> stops);

// Paints a LinearGradientBrush (`radial` false) or RadialGradientBrush (`radial` true) through the current
// clip with the brush's opacity; `stroke` goes to FillShade. A brush without a stops element, or whose
// matrix or geometry is not finite and invertible, paints nothing.
void PaintGradientBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                        const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, bool radial,
                        bool stroke);

// Tiles: the viewbox of an ImageBrush's or VisualBrush's content mapped onto the viewport, drawn once or
// recorded as one cell that the device repeats over the area, mirrored by the flip modes

// Elements drawn as visual-brush content on one page, counted over each visual's whole subtree every
// time it is drawn; a visual that would go beyond is not drawn.
inline constexpr int64_t kXPSMaxVisualBrushElements = int64_t(1) << 18;

// Reads up to four comma-separated numbers x, y, width, height (defaults 0, 0, 1, 1) as the rectangle
// (x, y, x + width, y + height).
void ParseXPSRect(std::string_view text, XRect &rect);

// Paints the content as the brush's "Viewbox", "Viewport", "TileMode", "Transform" and "Opacity" say,
// through the current clip covering `bounds` (output units). A viewbox or viewport narrower or lower
// than 0.01, or not finite, paints nothing; so does an image without pixels or resolution, and a
// mapping that is not finite and invertible. A tiled brush issues a single BeginTile/EndTile pair.
void PaintTileBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                    const XRect &bounds, const XPSTileContent &content, bool stroke);

// Image brushes: the image part named by "ImageSource", decoded and painted through the tile code

// Thrown when an ImageBrush has no "ImageSource".
inline constexpr int kXPSNoImageSource = -126;
// Thrown when a "{ColorConvertedBitmap" source names no image.
inline constexpr int kXPSBadImageSource = -127;
// Thrown for a JPEG XR image where the render profile decodes none.
inline constexpr int kXPSJPEGXRNotDecoded = -128;

// The name of the brush's image part: "ImageSource" resolved against `baseUri`, or for
// "{ColorConvertedBitmap image profile}" the image word (its profile is not applied). Throws
// kXPSNoImageSource and kXPSBadImageSource.
std::string ImageBrushPartName(std::string_view baseUri, const XXMLElement &brush);

// The brush's image (one reference for the caller), decoded once per document. An image larger than the
// page can show at four times the output resolution is decoded smaller (JPEG) or refused. Throws the codes
// of ImageBrushPartName, of the package and of the decoders.
XXPSImage *LoadImageBrushImage(XPSRenderContext &context, std::string_view baseUri, const XXMLElement &brush);

// Why an image part is left out: it has more pixels than the decoders take, or the memory to decode or
// draw it cannot be had.
enum class XPSImageLoss { kTooManyPixels, kNoMemory };

// Names an image part left out once per document: a warning on standard output and the document's list
// (imagesLeftOut); without a document, the warning alone.
void ReportXPSImageLeftOut(XPSDocument *document, const std::string &partName, XPSImageLoss loss);

// Paints the brush's image through the current clip. An image that cannot be read or decoded paints
// nothing; one refused for its size or for want of memory is reported left out.
void PaintImageBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                     const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, bool stroke);

// Visual brushes: a Canvas, Path or Glyphs element painted through the tile code

// Paints the brush's visual (the "Visual" resource reference, else the "VisualBrush.Visual" property
// element's first child) through the current clip; without one nothing is painted.
void PaintVisualBrush(XPSRenderContext &context, const XPSResourceScope *scope, const XMatrix &ctm,
                      const XRect &bounds, std::string_view baseUri, const XXMLElement &brush, bool stroke);

// Character maps: the preferred map chosen when a font is made, and the lookup of a code point's glyph,
// with the symbol-font retry in the private-use area

// Makes the first map found for (3, 10), (3, 1), (3, 5), (3, 4), (3, 3), (3, 2), (3, 0), (1, 0), in that
// order of preference, the face's map; with none of them the face keeps the map FreeType chose.
void SelectXPSCharMap(XFont &font);

// The glyph of the code point in the face's map; when that is 0 and the map is the symbol map (3, 0), the
// glyph of the code point with 0xF000 added by OR. 0 without a face or map.
int32_t LookupXPSGlyphIndex(const XFont &font, int32_t codePoint);

// The number of maps of the face; 0 without one.
int32_t CountXPSCharMaps(const XFont &font);
// The platform and encoding ids of map i; false, leaving them alone, when there is no such map.
bool GetXPSCharMapIds(const XFont &font, int32_t i, int32_t &platform, int32_t &encoding);
// Makes map i the face's map; false when there is no such map or FreeType refuses it.
bool SetXPSCharMap(XFont &font, int32_t i);

// Font parts: the fonts of Glyphs elements read from package parts, the cache key, the document's font
// cache, the de-obfuscation of ".odttf" parts, and the face of a collection named by a "#n" fragment

// A face index out of range, a part too short to hold the obfuscated bytes and a face that cannot be
// made throw kFontCannotLoad.

// Bytes at the start of an obfuscated font that are XORed with the key, and the hexadecimal digits of
// the part name that make the key.
inline constexpr int64_t kXPSObfuscatedLength = 32;
inline constexpr int kXPSObfuscationKeyDigits = 32;

// Resolved font names, fragment included, longer than this name no font.
inline constexpr size_t kXPSMaxFontNameLength = 1023;
// Largest face index of a collection; larger values would select variation instances.
inline constexpr int32_t kXPSMaxFaceIndex = 0xFFFF;

// The font for a Glyphs element: "FontUri" resolved against `baseUri`, with the face index after its last
// '#', and the style simulations of "StyleSimulations" (may be null). Taken from the document's cache
// when the key is there, else read from its part, made and added to the cache. Null, with the cache
// unchanged, when the name is too long, the part cannot be read or the face cannot be made.
XFontPtr GetXPSGlyphsFont(XPSRenderContext &context, std::string_view baseUri, const char *fontUri,
                          const char *styleSimulations);

// Undoes the obfuscation of a font part: the last component of its name gives the key, byte j from its
// hexadecimal digits 2j and 2j + 1, and font bytes k and 16 + k (k = 0..15) are XORed with key byte
// 15 - k. A name with fewer than 32 digits leaves the bytes alone; a part shorter than 32 bytes with
// such a name throws kFontCannotLoad.
void DeobfuscateXPSFont(XPSPart &part);

// Puts the font at the head of the document's cache under `key`; the cache holds its own reference.
void AddXPSFontToCache(XPSRenderContext &context, const std::string &key, XFont &font);

// Glyph indices: the "Indices" syntax of a Glyphs element, cluster maps "(n:m)", glyph indices, and the
// advance and offsets ",advance,u,v" of each glyph, separated by ";"

// Reads "(n", then ":m", then one ")" at `text`; each part that is present sets its value, and values
// below 1 become 1. Anything else leaves the cluster alone. Returns the position after what was read.
const char *ParseIndicesCluster(const char *text, XPSGlyphCluster &cluster);

// Reads ",advance" then ",u" then ",v" (each only after the one before it), then skips one ";". A number
// is a run of digits, '+', '-', '.', 'E' and 'e' read as ParseNumberText reads it: an empty run, or one
// whose number overflows, leaves its value alone. An advance read is negated for right-to-left text.
// Returns the position after what was read.
const char *ParseIndicesAdvance(const char *text, bool rightToLeft, XPSGlyphPlacement &placement);

// When `text` starts with a digit, reads the decimal integer there into `value`, held at INT32_MAX, and
// returns the position after it; otherwise returns `text` and leaves `value` alone.
const char *ParseIndicesNumber(const char *text, int32_t &value);

// The number of commas in `text`.
int32_t CountXPSCommas(const char *text);

// Glyph runs: "UnicodeString" and "Indices" laid out into positioned glyphs with the font's advances, for
// upright, sideways and right-to-left text

// The unhinted advances of the glyph at one pixel per em, read under the FreeType lock of the font's lock
// record; 0 for a glyph the face cannot load.
XPSGlyphMetrics GetXPSGlyphAdvance(const XFont &font, int32_t glyph);

// Lays out the text starting at (originX, originY): a leading "{}" of `unicodeString` is dropped and the
// rest read as UTF-8; `indices` maps clusters, gives glyph ids and overrides advances and offsets, in
// hundredths of `emSize`. An odd `bidiLevel` runs the pen leftward. Either text may be null. A run holds at
// most one glyph per byte of the two texts, plus one. Throws kAllocationFailed when the glyphs cannot be
// allocated. The run's text matrix is scale(emSize) (sideways: then a rotation of -90 degrees); with
// `flippedMatrix`, for devices whose glyph space runs y down, scale(emSize, -emSize) (sideways:
// scale(-emSize, emSize) then a rotation of +90 degrees).
XPSGlyphRun BuildXPSGlyphRun(XFont &font, bool sideways, int64_t bidiLevel, const char *indices,
                             double emSize, double originX, double originY, const char *unicodeString,
                             bool flippedMatrix = false);

// Device bounds of the run's glyphs under `ctm`, widened by 1 (XText::GetBounds), for a run built with or
// without `flippedMatrix`: the glyphs are measured upright whichever way the run's glyph space runs.
XRect GetXPSGlyphRunBounds(const XText &run, const XMatrix &ctm, bool flippedMatrix);

// Where a reader finds the run's text, for its hyperlink and its name: under `ctm`, the union of each
// glyph's line box, from its origin as wide as its advance and from the face's descender to its ascender,
// widened by 1. The run's bounds for a face without ascender and descender, or a run without a glyph.
XRect GetXPSGlyphRunArea(const XText &run, const XMatrix &ctm, bool flippedMatrix);

// Glyphs: a run of glyphs of one font, filled with a colour or a brush

// Draws the element under `ctm`; relative font and brush names resolve against `baseUri`. Every level it
// opens on the device it closes again. An element without its font, origin and em size, without text, or
// whose font cannot be read or made, draws nothing; so does one whose em size or transform leaves the
// glyphs without area.
void RenderXPSGlyphs(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &element,
                     std::string_view baseUri, const XMatrix &ctm);

// Paths: a geometry filled and stroked with colours or brushes

// Draws the path under `ctm`; relative names in its brushes resolve against `baseUri` (or the base of
// the dictionary a brush came from). A path without data, whose transform cannot be inverted or whose
// bounds are not finite draws nothing.
void RenderXPSPath(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &path,
                   std::string_view baseUri, const XMatrix &ctm);

// Canvases: a group of elements with a common transform, clip, opacity, mask and resources

// Draws the canvas and its children under `ctm`. Its first "Canvas.Resources" that yields a dictionary
// serves the canvas's own attributes and everything inside it; a hyperlink of the canvas covers the
// whole page area. A canvas whose transform cannot be inverted draws nothing.
void RenderXPSCanvas(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &canvas,
                     const XRect &area, std::string_view baseUri, const XMatrix &ctm);

// Elements: one element of page content (Path, Glyphs, Canvas or AlternateContent) drawn with its
// descendants

// Elements nested deeper than this, counting canvases, chosen alternatives and brush visuals, are not
// drawn.
inline constexpr int32_t kXPSMaxElementDepth = 200;

// Draws the element under `ctm` with the resources of `scope` (may be null); `area` is the page
// rectangle in page units and `baseUri` the folder of the part holding the markup. Other elements,
// property elements among them, draw nothing; so does every element once the render is cancelled.
void RenderXPSElement(XPSRenderContext &context, const XPSResourceScope *scope, const XXMLElement &element,
                      const XRect &area, std::string_view baseUri, const XMatrix &ctm);

// Links: elements with a "FixedPage.NavigateUri" become links of the page being drawn, and elements whose
// "Name" the document lists as a link target become named destinations on the device

// Adds a link for `reference` (resolved against `base`) with the bounds at the head of the page's list,
// unless the page no longer records links. An absolute reference leads to its URI; otherwise the
// fragment after the first '#' names a link target, or, when it is digits only (also when empty), a
// page number, which is stored in `pageNumber` and names the destination by its value in decimal; any other
// fragment gives a link without destination.
void AddXPSPageLink(XPSPage &page, const XPSLinkTargetIndex &targetsByName, const XRect &bounds,
                    std::string_view base, std::string_view reference, int32_t &pageNumber);

// The link of an element on the document's current page (nothing without one). A page number of a page
// of the document marks that page in the document's linkedPages.
void AddXPSPageLinkFromElement(XPSDocument &document, const XRect &bounds, std::string_view base,
                               std::string_view reference);

// When a link target of the page being drawn carries `name`, registers it on the device at the top-left
// corner of the bounds, and stores the bounds in the target and marks it placed.
void AddNamedElementDestination(XPSRenderContext &context, std::string_view name, const XRect &bounds);

// Page renderer: a loaded page drawn onto a device, with the base matrix for the output resolution, the
// page clip, the page's resources and the loop over the FixedPage's children, which stops when the user
// cancels

// Draws the page. `fontCache` and `fontLibrary` are the driver's slots for the document's fonts and
// FreeType library; `linkCursor` is its position in the document's link targets, moved to this page's
// first one. Without a device, or for a page without a FixedPage, nothing is drawn. A code thrown part-
// way leaves the device with every level the page opened closed, and is passed on.
void RenderXPSPage(XPSPage &page, XDrawingContext *device, std::unique_ptr<XFontRegistryEntry> &fontCache,
                   std::shared_ptr<XFreeTypeLibrary> &fontLibrary, XPSDocument &document,
                   XPSLinkTarget *&linkCursor);

// The same under `baseMatrix` (in place of the one of the document's resolution), for a device that
// wants the renderer's sequence of `profile`; without the profile's page clip nothing clips to the page.
void RenderXPSPageWithProfile(XPSPage &page, XDrawingContext *device,
                              std::unique_ptr<XFontRegistryEntry> &fontCache,
                              std::shared_ptr<XFreeTypeLibrary> &fontLibrary, XPSDocument &document,
                              XPSLinkTarget *&linkCursor, const XMatrix &baseMatrix,
                              const XPSRenderProfile &profile);

// The same under a caller's matrix, which is replaced by the product of the base matrix and it; uses
// the document's fonts, its own FreeType library slot and link cursor, stores the progress record in the
// document, and ends the recording of the page's hyperlinks.
void RenderXPSPageWithMatrix(XPSDocument &document, XPSPage &page, XDrawingContext *device, XMatrix &ctm,
                             XProgressInfo *progressInfo);
