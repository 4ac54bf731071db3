// The device of Extract Images: rendering a page through it writes each image the page paints into a
// folder as a file of the chosen format, once per run, and ignores everything else.
#pragma once

#include "draw/XNullDrawingContext.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

class XPixelMap;
struct ImageRaster;

class XImageExtractorDrawingContext : public XNullDrawingContext {
public:
    // Output kinds.
    static constexpr int32_t kKindJPEG = 0;
    static constexpr int32_t kKindJPEG2000 = 1;
    static constexpr int32_t kKindPNG = 2;
    static constexpr int32_t kKindBMP = 3;
    static constexpr int32_t kKindTIFF = 4;

    XImageExtractorDrawingContext(std::filesystem::path folder, std::string baseName, double quality,
                                  int32_t kind, int32_t option);
    ~XImageExtractorDrawingContext() override;

    // Writes the image at the size the ctm draws its unit square, converted to RGB with alpha, unless an
    // image of the same name was written before in this run. Images that cannot be converted to RGB are
    // skipped.
    void FillImage(XImage &image, const XMatrix &ctm, int32_t reserved, double alpha) override;

    // Writes a DeviceRGB map with alpha (premultiplied) under the next file name of the page, unless
    // `name` is not empty and was written before; the name is remembered even when writing fails. PNG,
    // JPEG 2000 and TIFF keep the alpha; the other kinds get the image over white.
    void WriteImage(const std::string &name, const XPixelMap &map);
    // The extension of the output kind from the "ImageExtension" resource; none for other kinds or when
    // the resource lacks it.
    std::optional<std::string> GetFileExtension() const;
    // Encodes the raster in the output kind, with the resolution when both values are positive, into a new
    // file of the folder named "fileName.extension", else "fileName N.extension" with the first N free: the
    // name is taken only once the file is complete. False when the file could not be written.
    bool SaveImage(const ImageRaster &raster, std::string_view fileName, std::string_view extension,
                   double xResolution, double yResolution) const;
    // "<baseName>_Page<pageNumber>_<imageCounter>", then advances the counter.
    std::string MakeFileName();

    // Lossy quality (0 to 1) of JPEG and JPEG 2000 files.
    double m_Quality;
    // Names of the images written in this run.
    std::unordered_set<std::string> m_WrittenNames;
    // Carried from the settings; not used.
    int32_t m_Option;
    // One of the kKind values.
    int32_t m_Kind;
    std::filesystem::path m_Folder;
    // The source file's name without extension.
    std::string m_BaseName;
    // 1-based number of the page being rendered; set by the driver.
    int32_t m_PageNumber = 0;
    // Number of the next image of the page; set to 1 by the driver at each page.
    int32_t m_ImageCounter = 1;
    // Set once an output file could not be created or written.
    bool m_WriteFailed = false;
    // Then: the system's error number of the first such failure; 0 when it had no such cause.
    int m_WriteError = 0;
};
