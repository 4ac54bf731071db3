// One fixed document of a document's sequence: its part name and the document-structure part its
// relationships name. References form a singly linked list owned from its head.
#pragma once

#include <memory>
#include <string>

struct XPSDocumentReference {
    XPSDocumentReference() = default;
    // Frees every following reference, one after the other.
    ~XPSDocumentReference();
    XPSDocumentReference(const XPSDocumentReference &) = delete;
    XPSDocumentReference &operator=(const XPSDocumentReference &) = delete;

    std::string name;              // resolved part name of the FixedDocument
    std::string structurePartName; // resolved DocumentStructure part; empty when there is none
    std::unique_ptr<XPSDocumentReference> next;
};
