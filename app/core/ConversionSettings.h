// Fills the engine's and the kit's settings records from the option values, and checks the values.
#pragma once

#include "convert/XPSConversionSettings.h"
#include "core/ConversionOptions.h"
#include "kit/ImageConversion.h"

// XPS units of 1/96 inch become points: a Letter page is 612 x 792 in every PDF the application makes.
inline constexpr double kPDFResolution = 72.0;

// The XPS settings of the options' command: type, image compression and quality, page range, resolution
// and the progress record (its cancel flag cleared). Source and destination are left to the caller.
void GetXPStoAllConversionSettings(XPStoPDFConversionSettings &settings, const ConversionOptions &options,
                                   XProgressInfo *progressInfo);
// The extraction type of an image-type tag: 3 JPEG 2000, 7 PNG, 10 TIFF, 11 BMP, others JPEG.
int32_t ExtractionTypeForImageFormat(int32_t imageFormat);
// Whether the resolution box is enabled for the format (the option panel), and whether the chosen
// resolution is used for it (otherwise 72).
bool ResolutionBoxEnabledForFormat(int32_t imageFormat);
bool ResolutionUsedForFormat(int32_t imageFormat);
// Whether the quality slider applies to the format.
bool QualitySliderEnabledForFormat(int32_t imageFormat);
// The kit's record for the page images: format, quality, resolution, RGB and the page range.
void GetConversionSettings(ImageConversion &conversion, const ConversionOptions &options);

// A page range of type 2 needs a start and an end of at least 1, the end not before the start.
bool PageRangeIsValid(int32_t pageRangeType, int64_t startPage, int64_t endPage);

enum class ResolutionCheck { Valid, Invalid, High };
// Below 1 or above 4608 invalid, above 800 to be confirmed.
ResolutionCheck CheckResolution(int64_t resolution);
