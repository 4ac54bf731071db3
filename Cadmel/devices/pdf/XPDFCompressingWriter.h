// Writes the PDF that cairo makes into a file as it flows, with every stream that has no filter
// compressed (FlateDecode): it follows the objects ("N 0 obj", dictionary, stream data, "endobj"),
// rewrites each such stream with its new length (a direct /Length, or the length object cairo writes
// right after the stream), records where every object lands, and ends the file with its own
// cross-reference table and trailer in place of cairo's. Streams that have a filter pass through as
// they are. Only the current stream is held in memory; the compression runs on worker threads while
// the pieces are written in order.
//
// Bytes that do not form such a PDF throw, so a file whose offsets would be wrong is never completed.
#pragma once

#include "pdf/XPDFPiecePipeline.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The bytes given to XPDFCompressingWriter are not a PDF it can rewrite, or end before the PDF does.
inline constexpr int kPDFOutputUnrecognised = -204;

class XPDFCompressingWriter {
public:
    // Deflate level of the streams compressed.
    static constexpr int kLevel = 5;

    // Writes into `file`, which stays open and owned by the caller, from its current position on.
    // `workers` threads compress (none: every stream is compressed on the writing thread).
    XPDFCompressingWriter(std::FILE *file, int workers = DefaultWorkers());
    ~XPDFCompressingWriter();
    XPDFCompressingWriter(const XPDFCompressingWriter &) = delete;
    XPDFCompressingWriter &operator=(const XPDFCompressingWriter &) = delete;

    // The next bytes of the PDF. Throws XException: kPDFOutputUnrecognised for bytes that do not
    // continue the PDF, kOutputFileFailed when the file cannot be written. After a throw every call
    // throws again.
    void Write(std::string_view bytes);
    // After the last bytes: writes everything held and the new table and trailer. Throws as Write,
    // and kPDFOutputUnrecognised when the PDF is incomplete.
    void Finish();

    // After kPDFOutputUnrecognised: what the writer expected and at which byte of its input.
    const std::string &Failure() const { return m_Failure; }
    // After kOutputFileFailed: the system's error number of the write that failed.
    int WriteError() const { return m_WriteError; }

    // One less than the processors, at most 3.
    static int DefaultWorkers();

private:
    enum class State { kTop, kBody, kStreamData, kTail };
    enum class Step { kDone, kMore };

    // Steps through the held bytes as far as they go.
    void Parse();
    Step ParseTop();
    Step ParseBody();
    Step ParseStreamData();
    // After a stream's data at `at`: end of line, "endstream", "endobj"; the position after "endobj".
    Step StreamEnd(size_t at, size_t &end, bool &matches) const;
    // The stream object (and its length object) held in [0, end), the data at [dataStart, +length).
    void EndStream(size_t end, size_t length, size_t lengthObjectStart);
    void Consume(size_t count);
    // Where object `number` starts in the input; a number seen before fails.
    void RecordInputOffset(int64_t number, int64_t offset);
    void Mark(int32_t number, size_t at);
    void FlushLiteral();
    void Emit(const XPDFPiece &piece);
    void WriteTable();
    [[noreturn]] void Fail(int code);
    // Fails with kPDFOutputUnrecognised, saying what was expected at held byte `at`.
    [[noreturn]] void Unrecognised(size_t at, std::string_view expected);

    std::FILE *m_File;
    std::unique_ptr<XPDFPiecePipeline> m_Pipeline;
    State m_State = State::kTop;
    bool m_Failed = false;
    // Bytes received and not yet consumed, and the input offset of their first.
    std::string m_In;
    int64_t m_InBase = 0;
    // Where the parse of the held object goes on, and the size of the held bytes at which it does.
    size_t m_Scan = 0;
    size_t m_ParseAt = 0;
    // The object held: its number, where its body starts, its stream's dictionary and data, and the
    // length object (0: the length is direct).
    int32_t m_Number = 0;
    size_t m_BodyStart = 0;
    std::string m_Dictionary;
    size_t m_DataStart = 0;
    int64_t m_Length = -1;
    int32_t m_LengthObject = 0;
    bool m_Filtered = false;
    // Bytes that pass through as they are, not yet added to the pipeline.
    XPDFPiece m_Literal;
    // Offset of each object number in the input and in the output (-1: not seen).
    std::vector<int64_t> m_InputOffsets;
    std::vector<int64_t> m_OutputOffsets;
    int64_t m_Written = 0;
    std::string m_Failure;
    int m_WriteError = 0;
};
