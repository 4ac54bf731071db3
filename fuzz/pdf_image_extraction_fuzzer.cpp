// Fuzz target of the kit's PDF image extraction: the bytes as a PDF file whose images are written as PNG
// files into a scratch folder, emptied after each input.

#include "pdftoimages/PDFImageExtraction.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The scratch folder of this process: the input file and the folder of extracted images.
const fs::path &Scratch() {
    static const fs::path folder = [] {
        const fs::path shared = "/dev/shm";
        std::error_code error;
        const fs::path base = fs::is_directory(shared, error) ? shared : fs::temp_directory_path();
        const fs::path made = base / ("pdf_image_extraction_fuzzer." + std::to_string(getpid()));
        fs::create_directories(made / "images");
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(Scratch(), ignored);
        });
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fs::path input = Scratch() / "input.pdf";
    const fs::path images = Scratch() / "images";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    ImageConversion conversion;
    conversion.sourceURL = input;
    conversion.destinationURL = images;
    conversion.options.imageFormat = 7;
    ExtractImagesFromPDF(&conversion);
    std::error_code ignored;
    for (const fs::directory_entry &entry : fs::directory_iterator(images, ignored))
        fs::remove(entry.path(), ignored);
    return 0;
}
