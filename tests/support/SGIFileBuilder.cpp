#include "SGIFileBuilder.h"

#include "ByteOrder.h"

namespace {

void AppendUnit(std::vector<uint8_t> &out, uint32_t value, size_t size) {
    if (size == 2)
        out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// One row as runs where values repeat and literal packets elsewhere, ended by a zero count.
std::vector<uint8_t> RunLengthRow(const uint16_t *row, size_t width, size_t size) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < width) {
        size_t run = 1;
        while (i + run < width && run < 127 && row[i + run] == row[i])
            ++run;
        if (run > 1) {
            AppendUnit(out, static_cast<uint32_t>(run), size);
            AppendUnit(out, row[i], size);
        } else {
            while (i + run < width && run < 127 && !(i + run + 1 < width && row[i + run] == row[i + run + 1]))
                ++run;
            AppendUnit(out, static_cast<uint32_t>(0x80 | run), size);
            for (size_t k = 0; k < run; ++k)
                AppendUnit(out, row[i + k], size);
        }
        i += run;
    }
    AppendUnit(out, 0, size);
    return out;
}

} // namespace

std::vector<uint8_t> SGIFile(const SGIParts &parts) {
    std::vector<uint8_t> file(512, 0);
    uint8_t *p = StoreBigEndian16(file.data(), 474);
    p = StoreByte(p, parts.storage);
    p = StoreByte(p, parts.bytesPerSample);
    p = StoreBigEndian16(p, parts.dimension);
    p = StoreBigEndian16(p, parts.width);
    p = StoreBigEndian16(p, parts.height);
    p = StoreBigEndian16(p, parts.channels);
    p = StoreBigEndian32(p, 0);
    StoreBigEndian32(p, parts.bytesPerSample == 2 ? 65535 : 255);
    StoreBigEndian32(file.data() + 104, parts.colormap);

    const size_t width = parts.width;
    const size_t rows = size_t{parts.height} * parts.channels;
    std::vector<uint16_t> samples = parts.samples;
    samples.resize(rows * width, 0);
    std::vector<uint8_t> tables(parts.storage == 1 ? rows * 8 : 0);
    std::vector<uint8_t> data;
    for (size_t channel = 0; channel < parts.channels; ++channel) {
        for (size_t y = 0; y < parts.height; ++y) {
            // File row y is the image's row from the bottom.
            const size_t top = parts.height - 1 - y;
            const size_t at = (channel * parts.height + top) * width;
            const uint16_t *row = samples.data() + at;
            if (parts.storage != 1) {
                for (size_t x = 0; x < width; ++x)
                    AppendUnit(data, row[x], parts.bytesPerSample);
                continue;
            }
            const std::vector<uint8_t> packed = RunLengthRow(row, width, parts.bytesPerSample);
            const size_t index = channel * parts.height + y;
            StoreBigEndian32(tables.data() + 4 * index, static_cast<uint32_t>(512 + rows * 8 + data.size()));
            StoreBigEndian32(tables.data() + 4 * (rows + index), static_cast<uint32_t>(packed.size()));
            data.insert(data.end(), packed.begin(), packed.end());
        }
    }
    file.insert(file.end(), tables.begin(), tables.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}
