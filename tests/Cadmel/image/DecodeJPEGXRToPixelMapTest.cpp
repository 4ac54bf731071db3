#include "ImageFixtures.h"

#include "CapturedCall.h"
#include "DescriptorTransfer.h"
#include "ScopedEnvironment.h"
#include "ScratchFile.h"
#include "ShellCommand.h"
#include "XException.h"

#include "color/XDeviceColorSpaces.h"
#include "image/DecodeJPEGXRToPixelMap.h"
#include "image/JPEGXRContainer.h"
#include "image/JPEGXRDecoderProgram.h"
#include "image/JPEGXRDecoderProtocol.h"
#include "pixmap/XPixelMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

XPixelMapPtr Decode(const Bytes &file) {
    const Bytes copy(file);
    return XPixelMapPtr(DecodeJPEGXRToPixelMap(copy.data(), static_cast<int64_t>(copy.size())));
}

struct RoundTrip {
    std::string name;
    int channels;
    bool cmyk;
    XColorSpace *(*space)();
};

class JPEGXRRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(JPEGXRRoundTrip, LosslessFileDecodesToItsSamples) {
    const RoundTrip &c = GetParam();
    const int width = 21;
    const int height = 18;
    Bytes samples = PatternBytes(static_cast<size_t>(width) * height * c.channels, 41);
    const XPixelMapPtr map = Decode(WriteJPEGXRWithJxrlib(samples, width, height, c.channels, c.cmyk, 150));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->m_ColorSpace, c.space());
    ASSERT_EQ(map->m_Width, width);
    ASSERT_EQ(map->m_Height, height);
    EXPECT_FLOAT_EQ(map->m_XResolution, 150);
    const bool alpha = c.channels == 4 && !c.cmyk;
    const int colors = alpha ? 3 : c.channels;
    int mismatches = 0;
    for (int i = 0; i < width * height; ++i) {
        const uint8_t *s = samples.data() + i * c.channels;
        const uint8_t *p = map->m_Samples + i * map->m_Channels;
        const int a = alpha ? s[3] : 255;
        for (int k = 0; k < colors; ++k)
            mismatches += std::abs(p[k] - Mul255(s[k], a)) > 1;
        mismatches += p[colors] != a;
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(JPEGXRLoader, JPEGXRRoundTrip,
                         testing::Values(RoundTrip{"Gray", 1, false, GetDeviceGray},
                                         RoundTrip{"RGB", 3, false, GetDeviceRGB},
                                         RoundTrip{"RGBAPremultiplied", 4, false, GetDeviceRGB},
                                         RoundTrip{"CMYK", 4, true, GetDeviceCMYK}),
                         [](const auto &info) { return info.param.name; });

TEST(JPEGXRLoader, DamagedContainersGiveNull) {
    const Bytes good = WriteJPEGXRWithJxrlib(PatternBytes(16 * 16 * 3, 3), 16, 16, 3);
    ASSERT_TRUE(Decode(good));
    EXPECT_FALSE(Decode(Bytes(good.begin(), good.begin() + 8)));
    EXPECT_FALSE(Decode(Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 3))));
    Bytes farDirectory = good;
    farDirectory[7] = 0x7F;
    EXPECT_FALSE(Decode(farDirectory));
    EXPECT_FALSE(Decode({'I', 'I', 0xBC, 1, 8, 0, 0, 0, 0, 0}));
}

TEST(JPEGXRLoader, DecoderProgramComesFromTheEnvironmentOrBesideTheBuild) {
    const Bytes good = WriteJPEGXRWithJxrlib(PatternBytes(16 * 16, 3), 16, 16, 1);
    const std::string program = JPEGXRDecoderProgramPath();
    ASSERT_FALSE(program.empty());
    {
        const ScopedEnvironment chosen("FOLIVO_JPEGXR_DECODER", program.c_str());
        EXPECT_TRUE(Decode(good));
    }
    // A missing program, and programs that give no answer or a broken one, give no pixels.
    for (const char *other : {"/nonexistent/decoder", "/bin/true", "/bin/cat", "/bin/false"}) {
        SCOPED_TRACE(other);
        const ScopedEnvironment chosen("FOLIVO_JPEGXR_DECODER", other);
        EXPECT_FALSE(Decode(good));
    }
}

// The decoder program on its own: arguments, limits and answers as the loader reads them.
TEST(JPEGXRDecoderProgram, AnswersEveryInputWithinItsLimits) {
    const std::string program = JPEGXRDecoderProgramPath();
    ASSERT_FALSE(program.empty());
    const Bytes good = WriteJPEGXRWithJxrlib(PatternBytes(16 * 16 * 3, 5), 16, 16, 3);
    Bytes garbage = good;
    for (size_t i = 40; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 151);
    const ScratchFile goodFile("good.wdp", good);
    const ScratchFile garbageFile("garbage.wdp", garbage);
    // 12 MiB of samples as the codec delivers them and again as a map.
    const ScratchFile largeFile("large.wdp",
                                WriteJPEGXRWithJxrlib(PatternBytes(2048 * 2048 * 3, 7), 2048, 2048, 3));
    const ScratchFile answer("answer.bin", Bytes{});
    struct Case {
        const char *label;
        std::string arguments;
        const ScratchFile &input;
        int exitCode;
        int32_t kind;              // the answer's kind when the exit code is 0
        bool addressLimit = false; // needs a program whose address-space limit holds
    };
    const Case cases[] = {
        {"decodes", "30 1073741824", goodFile, 0, JPEGXRDecoderAnswer::kMap},
        {"garbage code stream", "30 1073741824", garbageFile, 0, JPEGXRDecoderAnswer::kNone},
        {"no limits", "", goodFile, 2, 0},
        {"zero CPU seconds", "0 1073741824", goodFile, 2, 0},
        {"limit that is no number", "30 1e9", goodFile, 2, 0},
        {"large image", "30 1073741824", largeFile, 0, JPEGXRDecoderAnswer::kMap},
        {"memory too small for the large image", "30 16777216", largeFile, 1, 0, true},
    };
    // A sanitizer's shadow memory is larger than any address-space limit, so an instrumented program ignores
    // the limit; the limit is then checked on an uninstrumented build of the program when one is given.
    std::string limitedProgram = program;
#ifdef __SANITIZE_ADDRESS__
    const char *uninstrumented = std::getenv("FOLIVO_UNINSTRUMENTED_JPEGXR_DECODER");
    limitedProgram = uninstrumented ? uninstrumented : "";
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.addressLimit && limitedProgram.empty())
            continue;
        const std::string &runProgram = c.addressLimit ? limitedProgram : program;
        const ToolResult run = RunCommandWithStatus("'" + runProgram + "' " + c.arguments + " < '" +
                                                    c.input.Path() + "' > '" + answer.Path() + "'");
        if (c.exitCode != 0) {
            // 2: refused arguments; any other failure for a decode that passes its limits.
            if (c.exitCode == 2) {
                EXPECT_EQ(run.exitCode, 2);
            } else {
                EXPECT_NE(run.exitCode, 0);
            }
            continue;
        }
        ASSERT_EQ(run.exitCode, 0);
        const int fd = open(answer.Path().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        JPEGXRDecoderAnswer record{};
        EXPECT_TRUE(ReadFromDescriptor(fd, &record, sizeof record));
        close(fd);
        EXPECT_EQ(record.kind, c.kind);
    }
}

TEST(JPEGXRDecoderProtocol, CodesPassAndImpossibleMapsAreRefused) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_TRUE(WriteJPEGXRDecoderAnswer(ends[1], nullptr, kAllocationFailed));
    const JPEGXRDecoderAnswer huge{JPEGXRDecoderAnswer::kMap, 0, 1 << 20, 1 << 20, 4, 96, 96};
    ASSERT_TRUE(WriteToDescriptor(ends[1], &huge, sizeof huge));
    const JPEGXRDecoderAnswer threeChannels{JPEGXRDecoderAnswer::kMap, 0, 2, 2, 3, 96, 96};
    ASSERT_TRUE(WriteToDescriptor(ends[1], &threeChannels, sizeof threeChannels));
    const JPEGXRDecoderAnswer shortSamples{JPEGXRDecoderAnswer::kMap, 0, 2, 2, 2, -1, std::nan("")};
    ASSERT_TRUE(WriteToDescriptor(ends[1], &shortSamples, sizeof shortSamples));
    ASSERT_TRUE(WriteToDescriptor(ends[1], "abc", 3));
    close(ends[1]);

    int32_t code = 0;
    EXPECT_EQ(ReadJPEGXRDecoderAnswer(ends[0], code), nullptr);
    EXPECT_EQ(code, kAllocationFailed);
    code = 0;
    EXPECT_EQ(ThrownCode([&] { ReadJPEGXRDecoderAnswer(ends[0], code); }), kAllocationFailed);
    EXPECT_EQ(ReadJPEGXRDecoderAnswer(ends[0], code), nullptr);
    EXPECT_EQ(ReadJPEGXRDecoderAnswer(ends[0], code), nullptr);
    EXPECT_EQ(code, 0);
    close(ends[0]);
}

// A 64-byte container with the image data at 40 and one more directory entry.
Bytes ContainerWithEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    Bytes out = {'I', 'I', 0xBC, 1, 8, 0, 0, 0, 3, 0};
    const auto put = [&](uint32_t v, int size) {
        for (int i = 0; i < size; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(0xbcc0, 2), put(4, 2), put(1, 4), put(40, 4);
    put(0xbcc1, 2), put(4, 2), put(1, 4), put(24, 4);
    put(tag, 2), put(type, 2), put(count, 4), put(value, 4);
    put(0, 4);
    out.resize(64, 0);
    return out;
}

TEST(JPEGXRContainer, RefusesEntriesTheCodecCannotRead) {
    EXPECT_TRUE(JPEGXRContainerIsSafe(ContainerWithEntry(0xbc02, 4, 1, 7).data(), 64));
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0xbc02, 4, 1, 8).data(), 64));   // orientation
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0xbc01, 1, 16, 60).data(), 64)); // format GUID
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0x010e, 3, 1, 0).data(), 64));   // text as SHORT
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0x010e, 2, 0xFFFFFFFF, 0).data(), 64));
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0x010e, 2, 2, 0x4141).data(), 64)); // unterminated
    EXPECT_TRUE(JPEGXRContainerIsSafe(ContainerWithEntry(0x010e, 2, 2, 0x0041).data(), 64));
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0x0129, 3, 1, 0).data(), 64)); // page number
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0x4746, 4, 1, 0).data(), 64)); // rating
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0x9c9b, 1, 3, 0x41).data(), 64));
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0x1234, 0, 1, 0).data(), 64));  // type 0
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0xbcc1, 4, 1, 25).data(), 64)); // image data
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0xbcc2, 4, 1, 64).data(), 64)); // alpha data
    // An EXIF directory that names itself would be walked for ever.
    EXPECT_FALSE(JPEGXRContainerIsSafe(ContainerWithEntry(0x8769, 4, 1, 8).data(), 64));
}

} // namespace
