// A PDF redrawn page by page into a new PDF in memory: what each page shows, as the page is seen.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class KitPDFDocument;

// Every page of the document drawn through poppler into a cairo PDF surface: the crop box (the media box
// when the crop box has no area), turned by the page's rotation, the page fitted to that box and clipped
// to it; annotations are left out. Nullopt when the document cannot be read or nothing was written.
std::optional<std::vector<uint8_t>> CreateRedrawnPDFData(const KitPDFDocument &document);
