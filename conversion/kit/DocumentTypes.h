// Document type codes of the to-PDF converters, by type identifier.
#pragma once

#include <cstdint>
#include <string_view>

// The document type code (1 to 37; 15 and 35 are not produced) of a type identifier, compared for exact
// equality; 0 for anything else, the empty identifier included.
int32_t GetDocumentTypeForUTI(std::string_view identifier);
