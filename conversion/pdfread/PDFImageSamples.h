// Sample work of the PDF image extractor before an image is made: Decode arrays, expansion of packed
// samples to bytes, and indices turned into base-space colours.
#pragma once

#include "pdfread/PDFImageColorSpace.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <vector>

// The numbers of the image dictionary's Decode (or D) array; empty without one.
std::vector<double> CopyDecodeArray(QPDFObjectHandle dictionary);

// Rows of width x components samples of `depth` bits, each row starting at a byte boundary, become one
// byte per sample: 1 bit gives 0 or 255 (255 or 0 with the Decode array exactly [1 0]), 2 bits x 85, 4 bits
// x 17, 16 bits the high byte. False, with the data unchanged, for other depths.
bool ExpandSamplesTo8Bits(std::vector<uint8_t> &samples, int64_t width, int64_t height, int32_t components,
                          int32_t depth, const std::vector<double> &decode);

// Byte samples (expanded from `depth` bits) are decoded by the pairs of `decode`, taken in turn along the
// samples: each sample's place in its range, Dmin + (v / 255) (Dmax - Dmin), is stored as a byte of
// that value over `maxValue`, rounded and clamped to 0..255. `maxValue` is 2^depth - 1 for indices (so the
// byte stays on the expanded scale of its depth) and 1 for colourant tints. Needs two numbers at least.
void ApplyDecodeArray(std::vector<uint8_t> &samples, int32_t components, const std::vector<double> &decode,
                      double maxValue);

// Turns the expanded indices of an indexed image into the bytes of its base space: depth 1 gives 1 for 255
// and 0 otherwise, depth 2 the sample / 85, depth 4 / 17, depth 8 the sample; the index is clamped to the
// last entry of the table, and entries the table is too short for are black (0). False without a base or
// a table.
bool ExpandIndexedSamples(const PDFImageColorSpace &space, int32_t depth, std::vector<uint8_t> &samples);
