// Rebuilding one PDF image from its dictionary and stream: colour space, codecs, depths, Decode arrays,
// indexed and colourant spaces, colour-key masks and soft masks.
#pragma once

#include "pdfread/PDFImageExtractionContext.h"
#include "pdfread/PDFImageRendering.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <vector>

// The image of an image dictionary and its stream; false when it cannot be rebuilt. With `withMasks` the
// image's Mask or SMask becomes its opacity; a mask image is made without masks of its own. Throws
// kAllocationFailed for sizes beyond the pixel budget and the codes of the tint transforms.
bool CreateImageFromXObject(PDFImageExtractionContext &context, QPDFObjectHandle dictionary,
                            QPDFObjectHandle stream, bool withMasks, PDFExtractedImage &image);

// Decodes JPEG data into 8-bit samples; false when libjpeg cannot, or the picture exceeds the pixel budget.
bool DecodeJPEGSamples(const std::vector<uint8_t> &data, std::vector<uint8_t> &samples, int32_t &width,
                       int32_t &height, int32_t &components);
