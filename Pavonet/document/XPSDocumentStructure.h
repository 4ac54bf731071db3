// The walk that opens a document: from the package relationships to the fixed document sequence, its
// fixed documents with their structure parts, their pages and the pages' named link targets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct XPSDocument;
struct XPSDocumentReference;
struct XPSLinkTarget;
struct XPSPage;

// Thrown when a document lists more pages than a page index can count.
inline constexpr int kXPSCodeTooManyPages = -110;

// Reads the package's document structure into the document after its ZIP directory was read; throws
// -108 (after printing "cannot find fixed document sequence start part") when no relationship names the
// sequence, and passes on the codes of the package reader and of the XML reader.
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
// kXPSCodeTooManyPages when the page list is full.
XPSPage *AddXPSPage(XPSDocument &document, const char *name, int32_t width, int32_t height);

// Appends a target for the page of the latest PageContent read after `tail` and makes it the new tail;
// gives null, adding nothing, before any PageContent or after one that named no usable part.
XPSLinkTarget *AddXPSLinkTarget(XPSDocument &document, const char *name, XPSLinkTarget *&tail);
