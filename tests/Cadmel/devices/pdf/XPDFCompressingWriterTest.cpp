/*
 * Feeds cairo-style PDFs to XPDFCompressingWriter in pieces of several sizes and with several
 * worker counts, then checks the output with qpdf and by reading its cross-reference table
 * directly. LayOut and SamplePDF build the input. Rewrite runs the writer into a temporary file
 * and collects the bytes, any thrown code and the failure text. The three tests cover a
 * well-formed input, worker threads the system refuses to start, and damaged inputs that must
 * throw kPDFOutputUnrecognised and leave no startxref in the output.
 */
#include "pdf/XPDFCompressingWriter.h"
#include "PDFTools.h"
#include "ThreadStartFailures.h"
#include "XException.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// A PDF laid out as cairo writes one: objects in the given order, then one cross-reference section from
// object 0 and the trailer.
std::string LayOut(const std::vector<std::pair<int, std::string>> &objects, const std::string &trailer) {
    std::string pdf = "%PDF-1.5\n%\xb5\xed\xae\xfb\n";
    // Keyed by object number, so the table lists objects in ascending number even though they are
    // written in the given order. The numbers must run from 1 without gaps, because the table has
    // one subsection starting at 0.
    std::map<int, size_t> offsets;
    for (const auto &[number, body] : objects) {
        offsets[number] = pdf.size();
        pdf += std::to_string(number) + " 0 obj\n" + body + "endobj\n";
    }
    const size_t table = pdf.size();
    // Each entry is exactly 20 bytes: a ten-digit offset, a space, a five-digit generation, a
    // space, the type letter, a space and a newline.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const auto &[number, offset] : offsets) {
        const std::string digits = std::to_string(offset);
        // Zero-pads the offset to ten digits, e.g. offset 15 becomes 0000000015.
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    return pdf + "trailer\n" + trailer + "\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
}

std::string Deflated(const std::string &data) {
    // compressBound gives the largest size the zlib output can need; compress stores the size it
    // actually used back into size, and resize drops the rest.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
             data.size());
    out.resize(size);
    return out;
}

// The content stream holds what looks like its own end followed by its length object.
const std::string kContents = "0 0 1 rg 20 20 80 80 re f\n"
                              "/Span << /ActualText (endstream\nendobj\n5 0 obj\n   3\nendobj\n) >> BDC EMC\n"
                              "/x6 Do /x7 Do\n";
// A group's data ends with its own end of line, with "endstream" right after, as cairo writes groups.
const std::string kForm = "1 0 0 rg 10 10 30 30 re f\n";
const std::string kFiltered = "0 1 0 rg 150 150 30 30 re f\n";

// Objects of every kind cairo writes: streams with an indirect length written after them, with a direct
// length, already filtered; dictionaries with comments and strings that hold keywords.
std::string SamplePDF() {
    const std::string filtered = Deflated(kFiltered);
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 200 200]";
    // The objects are laid out as 4, 5, 6, 7, 8, 3, 2, 9, 1, each stream before its length object,
    // so the table's offsets are not in file order.
    return LayOut(
        {
            {4, "<< /Length 5 0 R\n>>\nstream\n" + kContents + "\nendstream\n"},
            {5, "   " + std::to_string(kContents.size()) + "\n"},
            {6, "<< " + form + "\n   /Length " + std::to_string(kForm.size()) + "\n>>\nstream\n" + kForm +
                    "endstream\n"},
            {7,
             "<< " + form + " /Filter /FlateDecode /Length 8 0 R >>\nstream\n" + filtered + "\nendstream\n"},
            {8, "   " + std::to_string(filtered.size()) + "\n"},
            {3, "<< /Type /Page % 1 endobj stream\n   /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R\n"
                "   /Resources << /XObject << /x6 6 0 R /x7 7 0 R >> >>\n>>\n"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /endobj /stream >>\n"},
            {9, "<< /Title (stream \\) endobj (nested) endstream) /Subject <656e646f626a> >>\n"},
            {1, "<< /Type /Catalog /Pages 2 0 R >>\n"},
        },
        "<< /Size 10\n   /Root 1 0 R\n   /Info 9 0 R\n>>");
}

// The writer's output for `input` given in pieces of `chunk` bytes, or the code it threw.
struct Written {
    // Everything the writer put in the file, read back even when it threw.
    std::string bytes;
    // Set only when Write or Finish threw an XException; empty when Finish completed.
    std::optional<int> code;
    // What the writer said it expected.
    std::string failure;
};

// Feeds input as substrings of chunk bytes, the last possibly shorter, then calls Finish. A throw
// from either call ends the feeding.
Written Rewrite(const std::string &input, size_t chunk, int workers) {
    Written written;
    std::FILE *file = std::tmpfile();
    {
        // The writer lives in its own scope so that it is destroyed before the file is rewound and
        // read back.
        XPDFCompressingWriter writer(file, workers);
        try {
            for (size_t at = 0; at < input.size(); at += chunk)
                writer.Write(std::string_view(input).substr(at, chunk));
            writer.Finish();
        } catch (const XException &error) {
            written.code = error.code;
        }
        // Taken after the try so that the failure text is captured whether or not Write or Finish
        // threw.
        written.failure = writer.Failure();
    }
    std::rewind(file);
    char buffer[65536];
    // Reads up to the end of the file in pieces of at most 64 KiB.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        written.bytes.append(buffer, n);
    std::fclose(file);
    return written;
}

// Options go before --show-object, e.g. --filtered-stream-data to get the decoded stream bytes.
std::string ShowObject(const std::string &path, int number, const std::string &options = "") {
    return RunTool("qpdf " + options + " --show-object=" + std::to_string(number), path).output;
}

// Each object number the file's last cross-reference table lists, with the text at its offset.
std::map<int, std::string> ObjectsAtTableOffsets(const std::string &pdf) {
    // "startxref" is followed by a newline, so the offset begins 10 bytes after the start of the
    // keyword.
    const size_t start = std::stoul(pdf.substr(pdf.rfind("startxref") + 10));
    // Skips the "xref" line. The next line is the subsection header "0 N", whose second number is
    // the entry count.
    size_t at = pdf.find('\n', start) + 1;
    const int count = std::stoi(pdf.substr(pdf.find(' ', at) + 1));
    at = pdf.find('\n', at) + 1;
    std::map<int, std::string> objects;
    // Entries are 20 bytes long, so the type letter sits at byte 17 of each. Only in-use ('n')
    // entries are kept, numbered from 0 because the subsection starts there.
    for (int number = 0; number < count; ++number, at += 20)
        if (pdf[at + 17] == 'n')
            objects[number] = pdf.substr(std::stoul(pdf.substr(at, 10)), std::to_string(number).size() + 6);
    return objects;
}

} // namespace

TEST(XPDFCompressingWriter, StreamsWithoutFilterAreCompressedAndTheRestPassesThrough) {
    const std::string input = SamplePDF();
    ScratchFolder folder;
    const std::string original = folder.File("in.pdf");
    WriteFileBytes(original, input);
    ASSERT_TRUE(QpdfCheckIsClean(original));

    std::string first;
    // Piece sizes run from one byte to the whole file, so any keyword, length or stream may be
    // split across Write calls.
    for (const size_t chunk : {size_t{1}, size_t{7}, size_t{4096}, input.size()}) {
        for (const int workers : {0, 2}) {
            SCOPED_TRACE(std::to_string(chunk) + " bytes at a time, " + std::to_string(workers) + " workers");
            const Written written = Rewrite(input, chunk, workers);
            ASSERT_FALSE(written.code);
            // The first run sets the reference; every later combination of piece size and worker
            // count must give identical bytes.
            if (first.empty())
                first = written.bytes;
            EXPECT_EQ(written.bytes, first);
            const std::string path = folder.File("out.pdf");
            WriteFileBytes(path, written.bytes);
            EXPECT_TRUE(QpdfCheckIsClean(path));

            // Objects 4 and 6 had no filter, so they must now be Flate-compressed and still decode
            // to their original data.
            for (const auto &[number, data] : {std::pair{4, kContents}, std::pair{6, kForm}}) {
                EXPECT_NE(ShowObject(path, number).find("/Filter /FlateDecode"), std::string::npos) << number;
                EXPECT_EQ(ShowObject(path, number, "--filtered-stream-data"), data) << number;
            }
            // Object 7 was already filtered, so its raw data must pass through unchanged.
            EXPECT_EQ(ShowObject(path, 7, "--raw-stream-data"), Deflated(kFiltered));
            EXPECT_EQ(ShowObject(path, 7, "--filtered-stream-data"), kFiltered);
            // The Info dictionary, whose strings hold keywords, is copied verbatim.
            EXPECT_NE(written.bytes.find("9 0 obj\n<< /Title (stream \\) endobj (nested) endstream) "),
                      std::string::npos);

            const std::map<int, std::string> objects = ObjectsAtTableOffsets(written.bytes);
            // Objects 1 through 9 are in use; entry 0 is free and is not counted.
            ASSERT_EQ(objects.size(), 9u);
            // Each offset in the rewritten table must still point at its own object's header.
            for (const auto &[number, text] : objects)
                EXPECT_EQ(text, std::to_string(number) + " 0 obj") << number;
            QpdfView view(path);
            EXPECT_EQ(view.Trailer().at("/Info"), "9 0 R");
            EXPECT_EQ(view.Trailer().at("/Size"), 10);
        }
    }
}

TEST(XPDFCompressingWriter, WorkersTheSystemCannotStartAreDoneWithoutAndTheFileIsTheSame) {
    const std::string input = SamplePDF();
    // The reference run has no workers and uses the same 7-byte pieces as the runs compared with
    // it.
    const Written alone = Rewrite(input, 7, 0);
    ASSERT_FALSE(alone.code);
    for (const int allowed : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(allowed) + " of 3 workers started");
        Written written;
        {
            // Scoped around Rewrite alone, so only the writer's thread starts are affected. With 3
            // workers asked for and at most 2 allowed, Refused must be positive.
            const ThreadStartFailures refusals(allowed);
            written = Rewrite(input, 7, 3);
            EXPECT_GT(refusals.Refused(), 0);
        }
        ASSERT_FALSE(written.code);
        // Refused workers must change nothing: the output equals the run without workers.
        EXPECT_EQ(written.bytes, alone.bytes);
    }
}

TEST(XPDFCompressingWriter, InputItCannotFollowThrowsInsteadOfWritingAFile) {
    const std::string input = SamplePDF();
    // Throws if the text is missing, so a change to SamplePDF cannot quietly turn a case into the
    // unchanged input.
    const auto replaced = [&](const std::string &what, const std::string &with) {
        std::string changed = input;
        const size_t at = changed.find(what);
        if (at == std::string::npos)
            throw std::runtime_error("not in the sample: " + what);
        return changed.replace(at, what.size(), with);
    };
    // Offset of the cross-reference table, used to cut the input just before it or 40 bytes into
    // it.
    const size_t table = input.find("xref\n");
    struct Case {
        const char *name;
        std::string bytes;
        // What the writer says it expected, and where; empty: any such text.
        std::string failure;
    };
    // For the cut stream, the message names the byte where the input ends, because the stream's
    // data runs out there. For the stray text, it names the offset where "stray" now begins, which
    // is where "2 0 obj" stood. The 15 in "0000000015" is object 4's offset: the 9-byte version
    // line plus the 6-byte second line.
    const Case cases[] = {
        {"cut in a stream's data", input.substr(0, input.find("/x6 Do")),
         "expected the rest of the PDF at byte " + std::to_string(input.find("/x6 Do")) +
             " of cairo's output"},
        {"cut before the table", input.substr(0, table), {}},
        {"cut in the table", input.substr(0, table + 40), {}},
        {"cut in the trailer", input.substr(0, input.find("/Info")), {}},
        {"no end of file mark", input.substr(0, input.rfind("%%EOF")), {}},
        {"text between objects", replaced("2 0 obj", "stray 2 0 obj"),
         "expected an object or \"xref\" at byte " + std::to_string(input.find("2 0 obj")) +
             " of cairo's output"},
        {"a stream without a length", replaced("<< /Length 5 0 R", "<< /Size 5 0 R"), {}},
        {"a direct length shorter than the data",
         replaced("/Length " + std::to_string(kForm.size()), "/Length " + std::to_string(kForm.size() - 4)),
         {}},
        {"a length object that does not match",
         replaced("   " + std::to_string(kContents.size()), "   12"),
         {}},
        {"an object number twice", replaced("2 0 obj", "3 0 obj"), {}},
        {"an offset of the table that is wrong", replaced("0000000015 00000 n", "0000000016 00000 n"), {}},
        {"a table offset that is wrong",
         replaced("startxref\n" + std::to_string(table), "startxref\n" + std::to_string(table - 1)),
         {}},
        {"an unbalanced string", replaced("/Title (stream", "/Title ) (stream"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Guards against a case whose edit left the input unchanged.
        ASSERT_NE(c.bytes, input);
        // Three-byte pieces and the whole input at once must fail in the same way.
        for (const size_t chunk : {size_t{3}, c.bytes.size()}) {
            const Written written = Rewrite(c.bytes, chunk, 1);
            EXPECT_EQ(written.code, kPDFOutputUnrecognised);
            // No startxref in the output means the writer never completed a file.
            EXPECT_EQ(written.bytes.find("startxref"), std::string::npos);
            if (c.failure.empty()) {
                // Cases without a fixed message only need its general form.
                EXPECT_TRUE(written.failure.starts_with("expected ")) << written.failure;
                EXPECT_NE(written.failure.find(" at byte "), std::string::npos) << written.failure;
            } else {
                EXPECT_EQ(written.failure, c.failure);
            }
        }
    }
}
