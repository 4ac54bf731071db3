// Image and PDF files built to strain the kit's readers: tiny files that decode to huge or many images,
// shared structure that a reader may walk once per reference, and filter parameters out of all proportion.
// Made in code for the tests, the fuzz seeds and the hostile-input benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// `count` rows of `rowBytes` zero bytes deflated as one zlib stream, each row after `rowPrefix`.
std::string DeflatedZeroRows(size_t rowBytes, size_t count, const std::string &rowPrefix = {});
// An 8-bit PNG of zeros: black RGB, or fully transparent RGBA with `alpha`.
std::string ZeroPNG(uint32_t width, uint32_t height, bool alpha);
// A GIF of a `width` x `height` screen and a two-colour table, then `frames` one-pixel frames, each after a
// graphic control extension with colour 0 transparent. One frame gives a 43-byte file.
std::string GIFOfPixelFrames(uint32_t width, uint32_t height, int frames);
// A run-length RGBA SGI image `side` pixels a side whose every row of every channel is one stored run.
std::string SGIWithSharedRun(uint32_t side);
// An Apple icon file of `count` entries, each its own copy of `png`.
std::string ICNSOfPNGs(const std::string &png, int count);
// A Windows icon file of `count` directory entries that all point at one `png`.
std::string ICOOfSharedPNG(const std::string &png, int count);
// A TIFF of `pages` one-strip Deflate pages of zeros `side` pixels a side: 8-bit RGBA with unassociated
// alpha, or 8-bit gray.
void WriteOneStripTIFF(const std::filesystem::path &path, uint32_t side, bool rgba, int pages = 1);

// A PDF file of the numbered objects given (object 1 the catalog) with its cross-reference table.
std::string PDFFile(const std::vector<std::string> &objects);
// A stream object's text: the dictionary entries given, its length and `data`.
std::string PDFStreamText(const std::string &entries, const std::string &data);
// Objects 1 and 2 of a PDF: the catalog and a page tree of `pages` pages, the page objects numbered from
// `firstPage` on, two apart (each followed by its content stream).
std::vector<std::string> PageTreePDFObjects(int pages, int firstPage);
// Objects 1 to 3 of a one-page PDF: catalog, page tree and a page whose resources are `resources`.
std::vector<std::string> OnePagePDFObjects(const std::string &resources);
// A one-page PDF whose page lists form 4; forms 4 to 4 + depth - 1 each list the next form `fanout` times
// and the last lists an 8 x 8 gray image.
std::string FormDAGPDF(int depth, int fanout);
// A one-page PDF of an 8 x 8 Separation image whose tint transform is a stitching function over `fanout`
// references to the next one, `depth` levels deep, ending in an exponential function.
std::string FunctionDAGPDF(int depth, int fanout);
// A one-page PDF of an 8 x 8 gray Flate image under a PNG predictor with the columns and colours given.
std::string PredictorImagePDF(int64_t columns, int64_t colors);
// A one-page PDF of a `width` x `height` RGB Flate image of zeros.
std::string LargeImagePDF(uint32_t width, uint32_t height);
