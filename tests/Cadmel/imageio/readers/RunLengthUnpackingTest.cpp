/*
 * Runs UnpackRunLength over a table of cases for the PackBits and AppleIcon schemes. Each case
 * must either fill its output buffer exactly with the expected bytes, or throw an XException with
 * code kImageFileDamaged when its expected bytes are empty.
 */
#include "imageio/readers/RunLengthUnpacking.h"

#include "XException.h"
#include "imageio/ImageDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct UnpackCase {
    const char *name;
    RunLengthScheme scheme;
    Bytes in;
    size_t outLength;
    Bytes expected; // empty: the data is damaged
};

} // namespace

TEST(RunLengthUnpacking, RunsFillTheOutputExactlyOrTheDataIsDamaged) {
    // As the cases expect, a PackBits header n below 128 copies the next n+1 bytes and 257−n
    // repeats one byte, so {1,7,8,254,9} gives 7,8 then three 9s. An AppleIcon header of 128 or
    // more repeats n−125 times, so 128 gives three and 255 gives 130.
    const UnpackCase cases[] = {
        {"copy and repeat", RunLengthScheme::PackBits, {1, 7, 8, 254, 9}, 5, {7, 8, 9, 9, 9}},
        {"128 does nothing", RunLengthScheme::PackBits, {128, 0, 5, 128}, 1, {5}},
        {"bytes after the output are ignored", RunLengthScheme::PackBits, {0, 1, 0, 2}, 1, {1}},
        {"longest repeat", RunLengthScheme::PackBits, {129, 3}, 128, Bytes(128, 3)},
        {"icon repeat of three", RunLengthScheme::AppleIcon, {128, 4, 0, 6}, 4, {4, 4, 4, 6}},
        {"icon repeat of 130", RunLengthScheme::AppleIcon, {255, 1}, 130, Bytes(130, 1)},
        {"input ends", RunLengthScheme::PackBits, {2, 1, 2}, 3, {}},
        {"repeat without its byte", RunLengthScheme::AppleIcon, {130}, 5, {}},
        {"copy past the output", RunLengthScheme::PackBits, {3, 1, 2, 3, 4}, 3, {}},
        {"repeat past the output", RunLengthScheme::AppleIcon, {128, 1}, 2, {}},
        {"only no-ops", RunLengthScheme::PackBits, Bytes(1000, 128), 1, {}},
    };
    for (const UnpackCase &test : cases) {
        SCOPED_TRACE(test.name);
        // Prefilling with 0xAA makes any byte the unpacker leaves unwritten fail the comparison.
        Bytes out(test.outLength, 0xAA);
        try {
            UnpackRunLength(test.in.data(), test.in.size(), out.data(), out.size(), test.scheme);
            EXPECT_EQ(out, test.expected);
        } catch (const XException &error) {
            // A throw passes only for cases marked as damaged, and only with the damaged-file
            // code.
            EXPECT_TRUE(test.expected.empty());
            EXPECT_EQ(error.code, kImageFileDamaged);
        }
    }
}
