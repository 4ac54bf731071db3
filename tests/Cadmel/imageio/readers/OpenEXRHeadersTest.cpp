/*
 * Checks that CheckOpenEXRHeaders rejects damaged or oversized headers by corrupting one valid
 * file from our own encoder in place. AttributeAt finds an attribute by its name-and-type key and
 * gives the offset of its size field. Put32 and SetWindow then overwrite little-endian 32-bit
 * fields there. Each case copies the good file, applies one damage and compares the thrown code,
 * where 0 means nothing was thrown.
 */
#include "imageio/readers/OpenEXRHeaders.h"

#include "ImageFixtures.h"
#include "XException.h"
#include "imageio/ImageDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// The code CheckOpenEXRHeaders throws for `file`, or 0.
int CheckCode(const Bytes &file) {
    try {
        CheckOpenEXRHeaders(file.data(), file.size());
    } catch (const XException &error) {
        // Only XException is caught; any other exception escapes and fails the test.
        return error.code;
    }
    return 0;
}

// Where the attribute `name` of type `type` has its size field (its value follows).
size_t AttributeAt(const Bytes &file, const std::string &name, const std::string &type) {
    // Both NUL terminators are part of the key, so a match ends exactly at the type's terminator
    // and the returned offset lands on the 4-byte size field.
    const std::string key = name + '\0' + type + '\0';
    const auto found = std::search(file.begin(), file.end(), key.begin(), key.end());
    EXPECT_NE(found, file.end()) << name;
    return static_cast<size_t>(found - file.begin()) + key.size();
}

// Writes little-endian, low byte first: 0x7FFFFFFF becomes FF FF FF 7F.
void Put32(Bytes &file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Sets the data window of `file` to (xMin, yMin) - (xMax, yMax).
void SetWindow(Bytes &file, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
    // The +4 skips the size field; a box2i value is four int32s in the order xMin, yMin, xMax,
    // yMax.
    const size_t at = AttributeAt(file, "dataWindow", "box2i") + 4;
    Put32(file, at, static_cast<uint32_t>(xMin));
    Put32(file, at + 4, static_cast<uint32_t>(yMin));
    Put32(file, at + 8, static_cast<uint32_t>(xMax));
    Put32(file, at + 12, static_cast<uint32_t>(yMax));
}

struct HeaderCase {
    const char *label;
    std::function<void(Bytes &)> damage;
    int code;
};

} // namespace

TEST(OpenEXRHeaders, DamagedOrOversizedHeadersAreRefusedBeforeTheLibraryReadsThem) {
    // A 12 × 9 file whose header has 9 lines in its offset table.
    const Bytes good = WriteWithOurEncoder("com.ilm.openexr-image", 12, 9);
    ASSERT_FALSE(good.empty());
    ASSERT_EQ(CheckCode(good), 0);
    // The channel offsets assume a one-letter first channel: +4 skips the size, +2 the name and
    // its NUL, then come the pixel type, 4 bytes of linear flag and padding, and xSampling. The
    // widest window is 2^32 columns, which does not fit an int32, and 60000 × 60000 is 3.6e9
    // pixels.
    const HeaderCase cases[] = {
        {"unchanged", [](Bytes &) {}, 0},
        {"window beyond the budget", [](Bytes &f) { SetWindow(f, 0, 0, 59999, 59999); }, kAllocationFailed},
        {"window from the lowest to the highest number",
         [](Bytes &f) { SetWindow(f, INT32_MIN, 0, INT32_MAX, 8); }, kAllocationFailed},
        {"min above max", [](Bytes &f) { SetWindow(f, 5, 0, 4, 8); }, kImageFileDamaged},
        {"more lines than the offset table holds", [](Bytes &f) { SetWindow(f, 0, 0, 0, 99999); },
         kImageFileDamaged},
        {"attribute larger than the file",
         [](Bytes &f) { Put32(f, AttributeAt(f, "screenWindowWidth", "float"), 0x7FFFFFFF); },
         kImageFileDamaged},
        {"negative attribute size",
         [](Bytes &f) { Put32(f, AttributeAt(f, "screenWindowWidth", "float"), 0xFFFFFFFF); },
         kImageFileDamaged},
        {"fixed-size attribute of another size",
         [](Bytes &f) { Put32(f, AttributeAt(f, "screenWindowWidth", "float"), 0); }, kImageFileDamaged},
        {"unknown compression", [](Bytes &f) { f[AttributeAt(f, "compression", "compression") + 4] = 42; },
         kImageFileDamaged},
        {"unknown channel type", [](Bytes &f) { Put32(f, AttributeAt(f, "channels", "chlist") + 4 + 2, 7); },
         kImageFileDamaged},
        {"zero sampling", [](Bytes &f) { Put32(f, AttributeAt(f, "channels", "chlist") + 4 + 2 + 8, 0); },
         kImageFileDamaged},
        {"version 3", [](Bytes &f) { f[4] = 3; }, kImageFileDamaged},
        {"no signature", [](Bytes &f) { f[0] = 'x'; }, kImageFileDamaged},
        {"header cut", [](Bytes &f) { f.resize(AttributeAt(f, "channels", "chlist") + 10); },
         kImageFileDamaged},
    };
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a fresh copy, so damages never accumulate.
        Bytes file = good;
        c.damage(file);
        EXPECT_EQ(CheckCode(file), c.code);
    }
}
