#include "stream/XBuffer.h"
#include "CapturedCall.h"
#include "XException.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Text(XBuffer *buffer) {
    uint8_t *data;
    int64_t length = buffer->GetData(&data);
    return length > 0 ? std::string(reinterpret_cast<char *>(data), static_cast<size_t>(length))
                      : std::string();
}

} // namespace

TEST(XBuffer, NewBufferHasTheAskedCapacityAndAtLeastTwo) {
    const std::pair<uint64_t, uint64_t> cases[] = {{0, 16}, {1, 16}, {2, 2}, {100, 100}};
    for (auto [asked, capacity] : cases) {
        XBufferPtr buffer(new XBuffer(asked));
        EXPECT_EQ(buffer->GetCapacity(), capacity);
        EXPECT_EQ(buffer->GetLength(), 0);
        EXPECT_EQ(buffer->GetRefCount(), 1);
    }
}

TEST(XBuffer, CopyHoldsTheBytes) {
    XBufferPtr copy(new XBuffer("hello", 5));
    EXPECT_EQ(Text(copy.get()), "hello");
    EXPECT_EQ(copy->GetCapacity(), 5u);
    XBufferPtr one(new XBuffer("x", 1));
    EXPECT_EQ(Text(one.get()), "x");
    EXPECT_EQ(one->GetCapacity(), 16u);
}

TEST(XBuffer, ReferencesKeepTheBufferAlive) {
    auto *buffer = new XBuffer(4);
    buffer->Retain();
    EXPECT_EQ(buffer->GetRefCount(), 2);
    buffer->Release();
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->AppendByte(1);
    buffer->Release();
}

TEST(XBuffer, GrowthIsByHalfAndProgressesFromTinyCapacities) {
    XBufferPtr buffer(new XBuffer(100));
    buffer->Grow();
    EXPECT_EQ(buffer->GetCapacity(), 150u);
    buffer->GrowTo(400);
    EXPECT_EQ(buffer->GetCapacity(), 505u);
    buffer->GrowTo(10);
    EXPECT_EQ(buffer->GetCapacity(), 505u);

    buffer->Trim();
    EXPECT_EQ(buffer->GetCapacity(), 0u);
    buffer->Grow();
    EXPECT_EQ(buffer->GetCapacity(), 16u);
    buffer->Resize(1);
    buffer->GrowTo(20);
    EXPECT_EQ(buffer->GetCapacity(), 24u);
}

TEST(XBuffer, TrimKeepsOneSpareByte) {
    XBufferPtr buffer(new XBuffer(11));
    buffer->AppendBytes("0123456789", 10);
    buffer->Trim();
    EXPECT_EQ(buffer->GetCapacity(), 11u);
    buffer->Resize(12);
    buffer->Trim();
    EXPECT_EQ(buffer->GetCapacity(), 10u);
    EXPECT_EQ(Text(buffer.get()), "0123456789");
}

TEST(XBuffer, ResizeCutsTheLengthAndZeroFreesTheBlock) {
    XBufferPtr buffer(new XBuffer(16));
    buffer->AppendBytes("abcdef", 6);
    buffer->Resize(3);
    EXPECT_EQ(Text(buffer.get()), "abc");
    buffer->Resize(0);
    uint8_t *data = reinterpret_cast<uint8_t *>(1);
    EXPECT_EQ(buffer->GetData(&data), 0);
    EXPECT_EQ(data, nullptr);
}

TEST(XBuffer, RequestsBeyondTheLimitThrow202AndKeepTheBytes) {
    XBufferPtr buffer(new XBuffer(16));
    buffer->AppendBytes("abc", 3);
    EXPECT_EQ(ThrownCode([&] { buffer->Resize(XBuffer::kMaxCapacity + 1); }), kBufferCannotGrow);
    EXPECT_EQ(ThrownCode([&] { buffer->GrowTo(XBuffer::kMaxCapacity + 1); }), kBufferCannotGrow);
    EXPECT_EQ(ThrownCode([&] { buffer->AppendBytes("x", UINT64_MAX); }), kBufferCannotGrow);
    EXPECT_EQ(ThrownCode([&] { buffer->AppendBytesExact("x", XBuffer::kMaxCapacity); }), kBufferCannotGrow);
    EXPECT_EQ(ThrownCode([&] { XBufferPtr(new XBuffer(XBuffer::kMaxCapacity + 1)); }), kBufferCannotGrow);
    EXPECT_EQ(Text(buffer.get()), "abc");
    EXPECT_EQ(buffer->GetCapacity(), 16u);
}

TEST(XBuffer, AppendsGrowAsNeeded) {
    XBufferPtr buffer(new XBuffer(2));
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        buffer->AppendByte(static_cast<uint8_t>('a' + i % 26));
        buffer->AppendBytes("xyz", 3);
        expected += static_cast<char>('a' + i % 26);
        expected += "xyz";
    }
    EXPECT_EQ(Text(buffer.get()), expected);
}

TEST(XBuffer, AppendRuneWritesUTF8) {
    const std::pair<int, std::string> cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xD800, "\xED\xA0\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},
        {-1, "\xEF\xBF\xBD"},
    };
    for (const auto &[rune, bytes] : cases) {
        XBufferPtr buffer(new XBuffer(0));
        buffer->AppendRune(rune);
        EXPECT_EQ(Text(buffer.get()), bytes) << rune;
    }
}

TEST(XBuffer, AppendBufferGrowsToAnExactFit) {
    XBufferPtr buffer(new XBuffer(4));
    buffer->AppendBytes("abc", 3);
    XBufferPtr other(new XBuffer("defgh", 5));
    EXPECT_EQ(buffer->AppendBuffer(other.get()), 5);
    EXPECT_EQ(buffer->GetCapacity(), 8u);
    EXPECT_EQ(buffer->AppendBuffer(buffer.get()), 8);
    EXPECT_EQ(Text(buffer.get()), "abcdefghabcdefgh");
    EXPECT_EQ(buffer->GetCapacity(), 16u);
}

TEST(XBuffer, AppendBytesExactGrowsToAnExactFit) {
    XBufferPtr buffer(new XBuffer(2));
    EXPECT_EQ(buffer->AppendBytesExact("hello", 5), 5);
    EXPECT_EQ(buffer->GetCapacity(), 5u);
    EXPECT_EQ(Text(buffer.get()), "hello");
}

TEST(XBuffer, PrintfGrowsUntilTheTextAndItsNulFit) {
    XBufferPtr buffer(new XBuffer(2));
    buffer->AppendBytes("ab", 2);
    std::string word(300, 'w');
    EXPECT_EQ(buffer->Printf("%s-%d", word.c_str(), 42), 303);
    EXPECT_EQ(Text(buffer.get()), "ab" + word + "-42");
    uint8_t *data;
    int64_t length = buffer->GetData(&data);
    ASSERT_GT(buffer->GetCapacity(), static_cast<uint64_t>(length));
    EXPECT_EQ(data[length], '\0');
    EXPECT_EQ(buffer->Printf("%s", ""), 0);
    EXPECT_EQ(buffer->GetLength(), length);
}

TEST(XBuffer, PrintfFormattingErrorAppendsNothing) {
    std::setlocale(LC_ALL, "C");
    XBufferPtr buffer(new XBuffer(16));
    buffer->AppendBytes("ab", 2);
    const wchar_t unconvertible[] = {0x20AC, 0};
    EXPECT_LT(buffer->Printf("%ls", unconvertible), 0);
    EXPECT_EQ(Text(buffer.get()), "ab");
}

TEST(XBuffer, AppendPDFStringEscapesSpecialCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"a(b)\\c", "(a\\(b\\)\\\\c)"},
        {"", "()"},
        {"\b\t\n\f\r\v", "(\\b\\t\\n\\f\\r\v)"},
        {"\xC3\xA9", "(\xC3\xA9)"},
    };
    for (const auto &[text, literal] : cases) {
        XBufferPtr buffer(new XBuffer(0));
        buffer->AppendPDFString(text.c_str());
        EXPECT_EQ(Text(buffer.get()), literal);
    }
    XBufferPtr buffer(new XBuffer(4));
    buffer->AppendBytes("x", 1);
    buffer->AppendPDFString("a(b)\\c");
    EXPECT_EQ(buffer->GetLength(), 12);
    EXPECT_GE(buffer->GetCapacity(), 12u);
}

TEST(XBuffer, AppendBitsPacksMostSignificantFirst) {
    XBufferPtr buffer(new XBuffer(0));
    buffer->AppendBits(0b101, 3);
    buffer->AppendBits(0b11, 2);
    buffer->AppendBits(0x1FF, 9);
    EXPECT_EQ(Text(buffer.get()), "\xBF\xFC");
    buffer->AppendBits(0b1, 1);
    buffer->AppendBits(0, 0);
    EXPECT_EQ(Text(buffer.get()), "\xBF\xFE");
}

TEST(XBuffer, ByteAppendsAndResetStartBitsInANewByte) {
    XBufferPtr buffer(new XBuffer(0));
    buffer->AppendBits(1, 1);
    buffer->ResetBits();
    buffer->AppendBits(1, 1);
    buffer->AppendByte(0x55);
    buffer->AppendBits(1, 1);
    XBufferPtr other(new XBuffer("\x01", 1));
    buffer->AppendBuffer(other.get());
    buffer->AppendBits(1, 1);
    buffer->Printf("%c", 'A');
    buffer->AppendBits(1, 1);
    buffer->AppendPDFString("");
    buffer->AppendBits(1, 1);
    EXPECT_EQ(Text(buffer.get()), std::string("\x80\x80\x55\x80\x01\x80"
                                              "A\x80()\x80",
                                              11));
}

TEST(XBuffer, AppendBitsTreatsBitsAbove64AsZeros) {
    XBufferPtr buffer(new XBuffer(0));
    buffer->AppendBits(0xFF, 70);
    EXPECT_EQ(Text(buffer.get()), std::string(7, '\0') + "\x03\xFC");
    buffer->AppendBits(UINT64_MAX, 64);
    buffer->AppendBits(0, 2);
    EXPECT_EQ(Text(buffer.get()).substr(8), "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFC");
}
