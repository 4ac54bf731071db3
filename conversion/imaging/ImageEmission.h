// The last step of every converter that makes an image: the destination properties of the context, and
// handing the image back, keeping or passing on its encoded bytes, or writing its file.
#pragma once

#include "imageio/ImageProperties.h"
#include "imageio/ImageRaster.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ImageConversionContext;

// A decoded image handed back to the caller (returnImage): 8-bit samples of its colour model, rows packed.
class KitRasterImage {
public:
    int32_t width = 0;
    int32_t height = 0;
    ImageColorModel model = ImageColorModel::RGB;
    std::vector<uint8_t> samples;
};

// The type identifier the context's format is written as: that of CopyFormatUTI, except WebP (24), which
// is written as WebP.
std::string GetOutputTypeIdentifier(const ImageConversionContext &context);
// Orientation, resolution, alpha (2, 3 and 7), fast PNG, TIFF compression (LZW for 10, 13 and 23) and lossy
// quality (3, 4 and 24).
ImageProperties CreateDestinationProperties(const ImageConversionContext &context);
// Encodes the raster as `typeIdentifier` with the properties into `data`; false when the type has no encoder
// here or encoding failed.
bool EncodeRasterToData(std::string_view typeIdentifier, const ImageRaster &raster,
                        const ImageProperties &properties, std::vector<uint8_t> &data);
// Encodes the raster with the context's type into `data`; false when the type has no encoder here or
// encoding failed.
bool EncodeImageToData(const ImageConversionContext &context, const ImageRaster &raster,
                       std::vector<uint8_t> &data);
// With returnImage: the rows become `resultImage`. Otherwise the image is encoded: with an encoded-data
// handler or keepEncodedData the bytes go to the handler (also when encoding failed) and are kept in
// `encodedData`; else the file at `url` (or outputURL when empty) is written, appearing only when complete.
// `encoded`, when given, is called once the bytes are made and before they go to the handler, so that
// the caller can release the pixels of the raster.
bool EmitImage(ImageConversionContext &context, const ImageRaster &raster, const std::filesystem::path &url,
               const std::function<void()> &encoded = {});
// EmitImage of the raster after a round trip through TIFF: encoded as TIFF in memory (format 10 for that
// one call), decoded again and emitted in the context's format. `encoded`, when given, is called once the
// TIFF bytes exist, so that the caller can release the raster's pixels. False when any step failed.
bool EmitImageThroughTIFF(ImageConversionContext &context, const ImageRaster &raster,
                          const std::filesystem::path &url, const std::function<void()> &encoded = {});
// EmitImage's file road into a new file of `folder` named "base.ext", else "base N.ext" with the first N
// free (WriteNewImageFile): the name is taken only once the file is complete and nothing is replaced.
// False when the file could not be written.
bool EmitNewImageFile(const ImageConversionContext &context, const ImageRaster &raster,
                      const std::filesystem::path &folder, std::string_view baseName,
                      std::string_view extension);
