#include "TGAFileBuilder.h"

#include "ByteOrder.h"

#include <cstring>

std::vector<uint8_t> TGAFile(const TGAParts &parts) {
    const size_t entrySize = (parts.mapDepth + 7u) / 8u;
    std::vector<uint8_t> file(18, 0);
    file[0] = static_cast<uint8_t>(parts.id.size());
    file[1] = parts.map.empty() ? 0 : 1;
    file[2] = parts.imageType;
    StoreLittleEndian16(file.data() + 3, parts.mapFirst);
    StoreLittleEndian16(file.data() + 5, static_cast<uint16_t>(entrySize ? parts.map.size() / entrySize : 0));
    file[7] = parts.mapDepth;
    StoreLittleEndian16(file.data() + 12, parts.width);
    StoreLittleEndian16(file.data() + 14, parts.height);
    file[16] = parts.depth;
    file[17] = parts.descriptor;
    for (const std::vector<uint8_t> *part : {&parts.id, &parts.map, &parts.data})
        file.insert(file.end(), part->begin(), part->end());
    if (parts.attributesType >= 0) {
        const size_t extension = file.size();
        file.resize(extension + 495, 0);
        StoreLittleEndian16(file.data() + extension, 495);
        StoreLittleEndian16(file.data() + extension + 474, 2);
        StoreLittleEndian16(file.data() + extension + 476, 1);
        file[extension + 494] = static_cast<uint8_t>(parts.attributesType);
        uint8_t footer[26] = {};
        StoreLittleEndian32(footer, static_cast<uint32_t>(extension));
        std::memcpy(footer + 8, "TRUEVISION-XFILE.", 18);
        file.insert(file.end(), footer, footer + sizeof footer);
    }
    return file;
}

std::vector<uint8_t> TGARunLengthPackets(const std::vector<uint8_t> &values, size_t size) {
    const size_t count = values.size() / size;
    const auto same = [&](size_t a, size_t b) {
        return std::memcmp(values.data() + a * size, values.data() + b * size, size) == 0;
    };
    std::vector<uint8_t> packets;
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run > 1) {
            packets.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            packets.insert(packets.end(), values.begin() + static_cast<std::ptrdiff_t>(i * size),
                           values.begin() + static_cast<std::ptrdiff_t>((i + 1) * size));
        } else {
            // Raw values up to the next pair that repeats.
            while (i + run < count && run < 128 && !(i + run + 1 < count && same(i + run, i + run + 1)))
                ++run;
            packets.push_back(static_cast<uint8_t>(run - 1));
            packets.insert(packets.end(), values.begin() + static_cast<std::ptrdiff_t>(i * size),
                           values.begin() + static_cast<std::ptrdiff_t>((i + run) * size));
        }
        i += run;
    }
    return packets;
}
