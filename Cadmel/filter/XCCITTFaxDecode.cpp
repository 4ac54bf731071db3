#include "filter/XCCITTFaxDecode.h"

#include "XException.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <span>

namespace {

// Code values beside run lengths and vertical offsets.
constexpr int kInvalid = -1000;
constexpr int kUncompressed = -1001;
constexpr int kEndOfLinePrefix = -1002;
constexpr int kPass = 100;
constexpr int kHorizontal = 101;

constexpr int kLookupBits = 13;
constexpr uint32_t kEndOfLine = 1; // 000000000001

struct FaxCode {
    const char *bits;
    int value;
};

// ITU-T T.4 terminating and make-up codes.
constexpr FaxCode kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr FaxCode kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Extended make-up codes shared by both colours, and the one-dimensional uncompressed-mode entrance.
constexpr FaxCode kSharedRunCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},           {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112},          {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368},          {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560}, {"000000001111", kUncompressed},
};

// ITU-T T.4 two-dimensional and T.6 mode codes; vertical modes carry their offset.
constexpr FaxCode kModeCodes[] = {
    {"0001", kPass},
    {"001", kHorizontal},
    {"1", 0},
    {"011", 1},
    {"000011", 2},
    {"0000011", 3},
    {"010", -1},
    {"000010", -2},
    {"0000010", -3},
    {"0000001", kUncompressed},
    {"0000000", kEndOfLinePrefix},
};

struct Entry {
    int16_t value = kInvalid;
    uint8_t length = 0;
};

using Table = std::array<Entry, size_t{1} << kLookupBits>;

// Every 13-bit pattern that starts with a code maps to that code.
Table BuildTable(std::initializer_list<std::span<const FaxCode>> lists) {
    Table table{};
    for (std::span<const FaxCode> codes : lists)
        for (const FaxCode &code : codes) {
            const int length = static_cast<int>(std::strlen(code.bits));
            uint32_t bits = 0;
            for (int i = 0; i < length; ++i)
                bits = (bits << 1) | uint32_t(code.bits[i] == '1');
            const uint32_t first = bits << (kLookupBits - length);
            const uint32_t last = first + (uint32_t{1} << (kLookupBits - length));
            for (uint32_t i = first; i < last; ++i)
                table[i] = {static_cast<int16_t>(code.value), static_cast<uint8_t>(length)};
        }
    return table;
}

const Table &RunTable(bool black) {
    static const Table white = BuildTable({kWhiteCodes, kSharedRunCodes});
    static const Table blackTable = BuildTable({kBlackCodes, kSharedRunCodes});
    return black ? blackTable : white;
}

const Table &ModeTable() {
    static const Table modes = BuildTable({kModeCodes});
    return modes;
}

constexpr int kDefaultColumns = 1728;

} // namespace

XCCITTFaxDecode::XCCITTFaxDecode(XBuffer *buffer, int k, int endOfLine, int encodedByteAlign, int columns,
                                 int rows, int endOfBlock, int blackIs1)
    : XDecodeFilter(buffer), m_K(k), m_EndOfLine(endOfLine), m_EncodedByteAlign(encodedByteAlign),
      m_Columns(columns), m_Rows(rows), m_EndOfBlock(endOfBlock), m_BlackIs1(blackIs1) {
    Start();
}

XCCITTFaxDecode::XCCITTFaxDecode(const void *bytes, int64_t length, int k, int endOfLine,
                                 int encodedByteAlign, int columns, int rows, int endOfBlock, int blackIs1)
    : XDecodeFilter(bytes, length), m_K(k), m_EndOfLine(endOfLine), m_EncodedByteAlign(encodedByteAlign),
      m_Columns(columns), m_Rows(rows), m_EndOfBlock(endOfBlock), m_BlackIs1(blackIs1) {
    Start();
}

void XCCITTFaxDecode::Start() {
    if (m_Columns <= 0)
        m_Columns = kDefaultColumns;
    XPixelBudgetCheck(m_Columns, 1, 1, kAllocationFailed);
    m_Line.assign(static_cast<size_t>(((m_Columns - 1) >> 3) + 1), 0);
    m_Reference.assign(3, m_Columns);
    m_TwoDimensional = m_K < 0;
}

int64_t XCCITTFaxDecode::ReadDecodeStream(void *bytes, int64_t n) {
    auto *out = static_cast<uint8_t *>(bytes);
    int64_t produced = 0;
    while (produced < n) {
        if (m_LineRead < m_LineEnd) {
            const size_t count = std::min<size_t>(m_LineEnd - m_LineRead, static_cast<size_t>(n - produced));
            std::memcpy(out + produced, m_Line.data() + m_LineRead, count);
            m_LineRead += count;
            produced += static_cast<int64_t>(count);
            continue;
        }
        if (m_Ended || !DecodeRow())
            break;
    }
    return produced;
}

bool XCCITTFaxDecode::DecodeRow() {
    if (m_Rows > 0 && !m_EndOfBlock && m_RowsDone >= m_Rows) {
        m_Ended = true;
        return false;
    }
    m_Changes.clear();
    m_ReferenceIndex = 0;
    m_A0 = -1;
    m_Black = false;
    m_RowStarted = false;
    for (;;) {
        if (BitsLeft() == 0)
            m_Ended = true;
        if (m_Ended)
            break;
        const uint32_t next = PeekBits(12);
        if (next == kEndOfLine) {
            SkipBits(12);
            ++m_EndOfLineCount;
            if (m_K > 0) {
                m_TwoDimensional = PeekBits(1) == 0;
                SkipBits(1);
            }
            m_RowStarted = true;
            if (m_EndOfLineCount >= (m_K < 0 ? 2 : 6))
                m_Ended = true;
            if (m_Ended || m_A0 > 0)
                break;
            continue;
        }
        if (next == 0) {
            SkipBits(1); // fill before an end-of-line code
            continue;
        }
        if (m_K > 0 && !m_RowStarted) {
            m_TwoDimensional = PeekBits(1) == 0;
            SkipBits(1);
            m_RowStarted = true;
            continue;
        }
        m_RowStarted = true;
        m_EndOfLineCount = 0;
        if (!(m_TwoDimensional ? DecodeTwoDimensional() : DecodeOneDimensional()))
            break;
    }
    // A row cut short by the end of the input is handed out as far as it was decoded.
    if (m_Ended && m_A0 <= 0)
        return false;
    FinishRow();
    return true;
}

bool XCCITTFaxDecode::TakeCode(int length) {
    if (length > BitsLeft()) {
        m_Ended = true;
        return false;
    }
    SkipBits(length);
    return true;
}

bool XCCITTFaxDecode::AddRun(bool black, int uncompressed, int undecodable, int tooLong) {
    const int start = std::max(m_A0, 0);
    int total = 0;
    for (;;) {
        const Entry code = RunTable(black)[PeekBits(kLookupBits)];
        if (code.value == kUncompressed)
            XThrow(uncompressed);
        if (code.value == kInvalid)
            XThrow(undecodable);
        if (!TakeCode(code.length))
            return false;
        total += code.value;
        if (int64_t{start} + total > m_Columns)
            XThrow(tooLong);
        if (code.value < 64)
            break;
    }
    m_A0 = start + total;
    AddChange(m_A0);
    return true;
}

bool XCCITTFaxDecode::DecodeOneDimensional() {
    if (!AddRun(m_Black, kFaxRunUncompressed, kFaxRunUndecodable, kFaxRunTooLong))
        return false;
    m_Black = !m_Black;
    return m_A0 < m_Columns;
}

bool XCCITTFaxDecode::DecodeTwoDimensional() {
    const Entry mode = ModeTable()[PeekBits(kLookupBits)];
    if (mode.value == kUncompressed)
        XThrow(kFaxModeUncompressed);
    if (mode.value == kEndOfLinePrefix)
        XThrow(kFaxModeEndOfLinePrefix);
    if (mode.value == kInvalid)
        XThrow(kFaxModeUndecodable);
    if (!TakeCode(mode.length))
        return false;
    if (mode.value == kHorizontal) {
        // Two runs, the current colour first; the colour stays.
        return AddRun(m_Black, kFaxHorizontalUncompressed, kFaxHorizontalUndecodable,
                      kFaxHorizontalTooLong) &&
               AddRun(!m_Black, kFaxHorizontalUncompressed, kFaxHorizontalUndecodable,
                      kFaxHorizontalTooLong) &&
               m_A0 < m_Columns;
    }
    // b1: the first change of the reference row right of a0 to the colour opposite the current one; b2
    // the change after it. Changes at even positions turn to black.
    while (m_Reference[m_ReferenceIndex] <= m_A0)
        ++m_ReferenceIndex;
    size_t b = m_ReferenceIndex;
    if ((b & 1) != size_t(m_Black))
        ++b;
    const int b1 = m_Reference[b];
    const int b2 = m_Reference[b + 1];
    if (mode.value == kPass) {
        m_A0 = b2;
        return m_A0 < m_Columns;
    }
    const int a1 = std::clamp(b1 + mode.value, 0, m_Columns);
    if (a1 < m_A0)
        XThrow(kFaxModeUndecodable);
    m_A0 = a1;
    AddChange(a1);
    m_Black = !m_Black;
    return m_A0 < m_Columns;
}

void XCCITTFaxDecode::AddChange(int x) {
    // Two changes at one place cancel.
    if (!m_Changes.empty() && m_Changes.back() == x)
        m_Changes.pop_back();
    else
        m_Changes.push_back(x);
}

void XCCITTFaxDecode::FinishRow() {
    while (!m_Changes.empty() && m_Changes.back() >= m_Columns)
        m_Changes.pop_back();
    std::fill(m_Line.begin(), m_Line.end(), 0);
    for (size_t i = 0; i < m_Changes.size(); i += 2) {
        const int end = i + 1 < m_Changes.size() ? m_Changes[i + 1] : m_Columns;
        for (int x = m_Changes[i]; x < end; ++x)
            m_Line[static_cast<size_t>(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    }
    if (!m_BlackIs1)
        for (uint8_t &b : m_Line)
            b = uint8_t(~b);
    m_Reference = m_Changes;
    m_Reference.insert(m_Reference.end(), 3, m_Columns);
    m_LineRead = 0;
    m_LineEnd = m_Line.size();
    ++m_RowsDone;
    if (m_EncodedByteAlign && !m_EndOfLine)
        AlignToByte();
}

void XCCITTFaxDecode::Refill() {
    while (m_WordBits <= 56) {
        const int b = NextInput();
        if (b < 0)
            return;
        m_Word |= uint64_t(b) << (56 - m_WordBits);
        m_WordBits += 8;
    }
}

uint32_t XCCITTFaxDecode::PeekBits(int n) {
    Refill();
    return static_cast<uint32_t>(m_Word >> (64 - n));
}

void XCCITTFaxDecode::SkipBits(int n) {
    Refill();
    n = std::min(n, m_WordBits);
    m_Word = n >= 64 ? 0 : m_Word << n;
    m_WordBits -= n;
}

int64_t XCCITTFaxDecode::BitsLeft() const {
    return m_WordBits + (m_InEnd - m_In) * 8;
}

void XCCITTFaxDecode::AlignToByte() {
    SkipBits(m_WordBits % 8);
}
