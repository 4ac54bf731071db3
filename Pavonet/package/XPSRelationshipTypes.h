// Relationship types recognised in a package's relationship parts, each compared as an exact string.
#pragma once

#include <string_view>

// The fixed document sequence that starts the package, in XPS 1.0 and in OpenXPS.
inline constexpr std::string_view kXPSFixedRepresentationType =
    "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation";
inline constexpr std::string_view kOpenXPSFixedRepresentationType =
    "http://schemas.openxps.org/oxps/v1.0/fixedrepresentation";

// The DocumentStructure part of a fixed document, in XPS 1.0 and in OpenXPS.
inline constexpr std::string_view kXPSDocumentStructureType =
    "http://schemas.microsoft.com/xps/2005/06/documentstructure";
inline constexpr std::string_view kOpenXPSDocumentStructureType =
    "http://schemas.openxps.org/oxps/v1.0/documentstructure";

// The package's core properties.
inline constexpr std::string_view kCorePropertiesRelationshipType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
