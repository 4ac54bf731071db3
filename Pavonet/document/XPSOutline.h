// The document outline: the OutlineEntry elements of the fixed documents' DocumentStructure parts read
// into one outline tree, nested by their levels, each entry leading to a named link target or a page.
#pragma once

#include <memory>

class XXMLElement;
struct XOutlineNode;
struct XPSDocument;
struct XPSDocumentReference;
struct XPSLinkTarget;
struct XPSPackage;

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
