/*
 * Destroys a reference list iteratively, so long chains never recurse.
 */
#include "document/XPSDocumentReference.h"

XPSDocumentReference::~XPSDocumentReference() {
    std::unique_ptr<XPSDocumentReference> rest = std::move(next);
    while (rest)
        rest = std::move(rest->next);
}
