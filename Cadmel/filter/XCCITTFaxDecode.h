// CCITT Group 3 (one- and two-dimensional) and Group 4 fax decoding into rows of one bit per pixel.
#pragma once

#include "filter/XDecodeFilter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One-dimensional runs: the uncompressed-mode extension, an undecodable code, a run past the row end.
inline constexpr int kFaxRunUncompressed = -135;
inline constexpr int kFaxRunUndecodable = -136;
inline constexpr int kFaxRunTooLong = -137;
// The same three in the runs of horizontal mode.
inline constexpr int kFaxHorizontalUncompressed = -138;
inline constexpr int kFaxHorizontalUndecodable = -139;
inline constexpr int kFaxHorizontalTooLong = -140;
// Mode codes: the uncompressed-mode extension, an undecodable code, a stray end-of-line prefix.
inline constexpr int kFaxModeUncompressed = -141;
inline constexpr int kFaxModeUndecodable = -142;
inline constexpr int kFaxModeEndOfLinePrefix = -143;

class XCCITTFaxDecode : public XDecodeFilter {
public:
    // `k` < 0 Group 4, 0 one-dimensional Group 3, > 0 mixed Group 3 with a tag bit per row. Rows of
    // `columns` pixels (1728 when 0 or less); after `rows` rows the data ends unless `rows` is 0 or
    // `endOfBlock` is set. Throws kAllocationFailed for rows beyond the pixel budget.
    XCCITTFaxDecode(XBuffer *buffer, int k, int endOfLine, int encodedByteAlign, int columns, int rows,
                    int endOfBlock, int blackIs1);
    XCCITTFaxDecode(const void *bytes, int64_t length, int k, int endOfLine, int encodedByteAlign,
                    int columns, int rows, int endOfBlock, int blackIs1);

    // Rows of ((columns - 1) >> 3) + 1 bytes, 0 for black unless BlackIs1. Throws the codes above.
    int64_t ReadDecodeStream(void *bytes, int64_t n) override;

private:
    void Start();
    // Decodes the next row into m_Line; false at the end of data.
    bool DecodeRow();
    // The mode and runs of a row; false when the row is done.
    bool DecodeOneDimensional();
    bool DecodeTwoDimensional();
    // Consumes a code of `length` bits; false, and the data ends, when the input stops inside it.
    bool TakeCode(int length);
    // Reads a whole run (make-up codes and the terminating code) of the colour, moves a0 past it and
    // records the change there; false when the input stops inside it. Throws the given codes.
    bool AddRun(bool black, int uncompressed, int undecodable, int tooLong);
    // Records a colour change at `x` on the row being built.
    void AddChange(int x);
    void FinishRow();

    // Bits of the input, most significant first.
    uint32_t PeekBits(int n);
    void SkipBits(int n);
    int64_t BitsLeft() const;
    void Refill();
    void AlignToByte();

    int m_K;
    int m_EndOfLine;
    int m_EncodedByteAlign;
    int m_Columns;
    int m_Rows;
    int m_EndOfBlock;
    int m_BlackIs1;

    uint64_t m_Word = 0;
    int m_WordBits = 0;

    // Changing elements of the reference row and of the row being built, each ending in Columns twice.
    std::vector<int> m_Reference;
    std::vector<int> m_Changes;
    size_t m_ReferenceIndex = 0;
    int m_A0 = -1;
    bool m_Black = false;
    bool m_RowStarted = false;
    bool m_TwoDimensional = false;
    int m_RowsDone = 0;
    int m_EndOfLineCount = 0;
    bool m_Ended = false;

    std::vector<uint8_t> m_Line;
    size_t m_LineRead = 0;
    size_t m_LineEnd = 0;
};
