// The document layer's entry points: reading XML parts, markup compatibility, the document structure
// walk, link targets, core properties, the outline and page loading.
#pragma once

#include "geometry/XRect.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class XXMLElement;
struct XOutlineNode;
struct XPSCoreProperties;
struct XPSDocument;
struct XPSDocumentReference;
struct XPSLinkTarget;
struct XPSPackage;
struct XPSPage;

// Part roots

// Reads and parses the part and returns its document element, detached from the parse (it owns any
// further top-level elements as its siblings); null for a part without elements. The part's bytes are
// freed before it returns, and the package's and the XML reader's codes are passed on.
std::unique_ptr<XXMLElement> ReadXPSPartRoot(XPSDocument &document, std::string_view partName);

// Markup compatibility: the choice among the alternatives of an AlternateContent element. Elements and
// the namespaces a Choice requires are recognised by namespace URI, through the xmlns declarations in
// force, whatever prefixes the markup uses.

inline constexpr std::string_view kXPSMarkupCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

// The namespace URI bound to `prefix` (empty for the default namespace) at `element`, by the nearest
// declaration on it or its ancestors; null when the prefix is not declared.
const char *LookupXMLNamespace(const XXMLElement &element, std::string_view prefix);

// Whether the element's name is `localName` in the markup-compatibility namespace.
bool IsMarkupCompatibilityElement(const XXMLElement &element, std::string_view localName);

// The first child of the first alternative that applies, in document order: a Choice whose "Requires"
// prefixes all name namespaces this reader understands (an empty list qualifies), or a Fallback. A
// Choice without "Requires" is passed over. Null when no child applies or the winner has no child.
const XXMLElement *ChooseAlternateContent(const XXMLElement &alternateContent);

// Leaf elements

// Starting at `element`, descends through first children to a childless element, then moves along its
// next siblings, descending through each one's first children, counting the childless elements reached
// from 0. Returns the one numbered n, or the last one reached when the siblings run out first; never
// climbs back to a parent. Null for a null element.
const XXMLElement *FindNthLeafElement(const XXMLElement *element, int n);

// Document structure: the walk that opens a document, from the package relationships to the fixed
// document sequence, its fixed documents with their structure parts, their pages and the pages' named
// link targets.

// Thrown when no relationship names the fixed document sequence.
inline constexpr int kXPSNoStartPart = -108;
// Thrown when a document lists more pages than a page index can count.
inline constexpr int kXPSTooManyPages = -110;

// Reads the package's document structure into the document after its ZIP directory was read; throws
// kXPSNoStartPart (after printing "cannot find fixed document sequence start part") when no relationship
// names the sequence, and passes on the codes of the package reader and of the XML reader.
void ReadXPSDocumentStructure(XPSDocument &document);

// Parses the part, when it exists, and acts on every Relationship, DocumentReference, PageContent and
// LinkTarget element in it. `reference` is the fixed document being read, or null; `tail` is the last
// link target of the document, updated as targets are added.
void WalkXPSPart(XPSDocument &document, const std::string &partName, XPSDocumentReference *reference,
                 XPSLinkTarget *&tail);

// The relationships part of a part: /Documents/1/FixedDocument.fdoc gives
// /Documents/1/_rels/FixedDocument.fdoc.rels.
std::string BuildXPSRelsPartName(std::string_view partName);

// The reference of that exact name, appended when new.
XPSDocumentReference *AddXPSDocumentReference(XPSDocument &document, const char *name);

// The page of that exact name, appended with the next index and the declared size when new; throws
// kXPSTooManyPages when the page list is full.
XPSPage *AddXPSPage(XPSDocument &document, const char *name, int32_t width, int32_t height);

// Appends a target for the page of the latest PageContent read after `tail` and makes it the new tail;
// gives null, adding nothing, before any PageContent or after one that named no usable part.
XPSLinkTarget *AddXPSLinkTarget(XPSDocument &document, const char *name, XPSLinkTarget *&tail);

// Link targets: the lookups that turn a reference text into a named target

// The target named by the text after the last '#' of the reference; null when there is no '#'.
XPSLinkTarget *FindXPSLinkTarget(const XPSDocument &document, const char *reference);

// The page index of FindXPSLinkTarget's result, or -1.
int32_t GetXPSLinkTargetPage(const XPSDocument &document, const char *reference);

// The target named by the text after the last '#' of the reference, or by the whole reference when it
// has no '#'.
XPSLinkTarget *FindXPSLinkTargetByFragment(XPSLinkTarget *targets, const char *reference);

// The page index of the target whose name equals the reference from its last '#' on, the '#' included;
// 0 when there is none.
int32_t GetXPSLinkTargetPageWithHash(const XPSLinkTarget *targets, const char *reference);

// The first record of a list whose records carry a `name` and an owning `next` with that exact name.
template <typename Record> Record *FindXPSNamedRecord(Record *first, const char *name) {
    for (Record *record = first; record != nullptr; record = record->next.get()) {
        if (std::strcmp(record->name.c_str(), name) == 0)
            return record;
    }
    return nullptr;
}

// Core properties

// Thrown when the package relationships part has no Relationships root.
inline constexpr int kXPSNoRelationships = -147;

// Reads the core properties into a new record that the document then owns (replacing any earlier one).
// A package whose relationships name no core-properties part leaves the document without a record.
// Throws kXPSNoRelationships, the package's codes (kZipMissingPart for a missing part) and the XML
// reader's kXMLSyntaxError; the document then has no record.
void LoadXPSCoreProperties(XPSDocument &document);

// The part that the last core-properties relationship of the package relationships names, resolved
// against the package root; empty when there is none. Throws kXPSNoRelationships when the
// relationships part has no Relationships root, and passes on the codes of reading it.
std::string FindXPSCorePropertiesPart(XPSDocument &document);

// Stores the text of a core-properties element named by its namespace URI and local name in the field it
// fills, parsing the date of the three time fields; returns false, changing nothing, for any other
// element.
bool SetXPSCoreProperty(XPSCoreProperties &properties, std::string_view namespaceURI,
                        std::string_view localName, std::string_view text);

// Outline: the OutlineEntry elements of the fixed documents' DocumentStructure parts read into one
// outline tree, nested by their levels, each entry leading to a named link target or a page.

// Reads the outline of every fixed document that has a structure part, in order, into the document's
// outline (null when no entry was made): the entries of later documents follow those of earlier ones at
// the top level. Codes of reading or parsing a structure part are passed on, the document keeping the
// entries of the documents before.
void BuildXPSOutline(XPSDocument &document);

// The outline of one fixed document's structure part; null for an empty part or one without an outline.
// Passes on the package's and the XML reader's codes.
std::unique_ptr<XOutlineNode> ReadXPSDocumentOutline(const XPSDocumentReference &reference,
                                                     XPSPackage &package, XPSLinkTarget *targets);

// The outline below a DocumentStructure root whose first child is DocumentStructure.Outline and whose
// first grandchild is DocumentOutline; null for any other tree.
std::unique_ptr<XOutlineNode> FindXPSDocumentOutline(const XXMLElement *root, XPSLinkTarget *targets);

// The tree of the OutlineEntry children of a DocumentOutline element. Entries without a Description or
// an OutlineTarget are skipped, and so is every entry when there are no link targets at all. Each entry
// leads to the link target named by the text after the last '#' of its OutlineTarget (the whole text
// without one), else to the page whose 0-based index those digits give. An entry deeper than the one
// before becomes the last child of the last node on its way down (one level deeper than where the way
// ends); an entry at the same or a shallower level follows the last node of its level, or of the
// deepest level there is. Work and memory grow linearly with the entries, however long or deep.
std::unique_ptr<XOutlineNode> ReadXPSOutlineEntries(const XXMLElement &outline, XPSLinkTarget *targets);

// Page loading: a fixed page's markup read once, its FixedPage element (also inside an AlternateContent
// root), and the page lookups and sizes that the drivers use.

// Thrown for a page without a FixedPage root, and for one without "Width" or "Height".
inline constexpr int kXPSNotFixedPage = -112;
inline constexpr int kXPSMissingWidth = -113;
inline constexpr int kXPSMissingHeight = -114;
// Thrown for a page number beyond the document's pages.
inline constexpr int kXPSNoSuchPage = -160;

// Reads and parses the page part, at most once: a page that failed throws the same code again without
// being read a second time. The root must be a FixedPage, or an AlternateContent whose choice is one
// ("Expected FixedPage element (But found %s)" or "Expected FixedPage element", kXPSNotFixedPage), with
// "Width" (kXPSMissingWidth) and "Height" (kXPSMissingHeight), which replace the declared size. A part
// without any element loads as an empty page. Passes on the package and XML readers' codes.
void LoadXPSPage(XPSPage &page);

// Frees the page's parsed markup once the page has been drawn, so that a conversion holds one page's
// markup at a time; size, links and a load failure stay, and LoadXPSPage reads the part again if needed.
void ReleaseXPSPageMarkup(XPSPage &page);

// The loaded page's FixedPage element; null when the page holds none.
const XXMLElement *GetXPSFixedPage(const XPSPage &page);

// {0, 0, width, height} of the page in output units.
XRect GetXPSPageMediaBox(const XPSPage &page);

// The n-th page (from 0), made the document's current page and loaded; throws kXPSNoSuchPage when
// there is no such page.
XPSPage &GetXPSPage(XPSDocument &document, int32_t n);

// The size in output units that the start tag of page n's FixedPage element states, read without parsing
// the rest of the part; the empty rectangle when the part does not start with a FixedPage. Throws
// kXPSNoSuchPage when there is no such page, and the package's codes.
XRect GetXPSPageSize(XPSDocument &document, int32_t n);

// The scales that fit width x height into the box with one scale s (the smaller of the two ratios),
// rounded down to whole units of the box; both 0 when a size is not positive and finite.
void FitScale(double width, double height, double boxWidth, double boxHeight, double &sx, double &sy);
