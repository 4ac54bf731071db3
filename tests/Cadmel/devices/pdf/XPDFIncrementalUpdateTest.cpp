/*
 * Builds small PDFs and drives XPDFIncrementalUpdate over file descriptors to them. One PDF has a
 * classic cross-reference table; the other has an object stream and a cross-reference stream. A
 * test calls Read first, then reads objects, adds or replaces them, sets the Info entry and calls
 * Write. The result is checked with qpdf and by comparing bytes with the original. Other tests
 * give inputs that Read must refuse, and objects whose strings, comments and names spell PDF
 * keywords.
 */
#include "pdf/XPDFIncrementalUpdate.h"
#include "ImageFixtures.h"
#include "PDFTools.h"
#include "pdf/XPDFObjectText.h"
#include "pdf/XPDFText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// A one-page PDF with a classic cross-reference table and correct offsets, and any further objects.
std::string SmallPDF(const std::vector<std::string> &more = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    };
    // Extra objects are numbered from 4 on, after the catalog, the page tree and the page.
    objects.insert(objects.end(), more.begin(), more.end());
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t table = pdf.size();
    // One subsection from object 0, with 20-byte entries; the first entry is the head of the free
    // list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        std::string digits = std::to_string(offset);
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    // /Size counts object 0, e.g. 4 for the three base objects.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

// The same document with its dictionaries in an object stream and a cross-reference stream after them,
// as cairo 1.18 writes it; both streams compressed or neither.
std::string ObjectStreamPDF(bool compressed) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    };
    std::string header;
    std::string bodies;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The header pairs each object number with its offset counted from the start of the
        // bodies, so it begins "1 0 2 34" because the catalog line is 34 bytes.
        header += std::to_string(i + 1) + " " + std::to_string(bodies.size()) + " ";
        bodies += objects[i] + "\n";
    }
    auto deflate = [&](const std::string &data) {
        if (!compressed)
            return data;
        const Bytes packed = ZlibCompress(Bytes(data.begin(), data.end()));
        return std::string(packed.begin(), packed.end());
    };
    const std::string filter = compressed ? " /Filter /FlateDecode" : "";
    std::string pdf = "%PDF-1.7\n";
    // Object 4, the object stream, starts right after the 9-byte header line.
    const size_t objectStream = pdf.size();
    const std::string data = deflate(header + bodies);
    // /First is the header's length, which is where the first body begins.
    pdf += "4 0 obj\n<< /Type /ObjStm /N 3 /First " + std::to_string(header.size()) + " /Length " +
           std::to_string(data.size()) + filter + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    const size_t table = pdf.size();
    // Type, a 4-byte offset or object stream number, a 2-byte generation or index.
    std::string entries;
    // Appends one 7-byte entry to match /W [1 4 2], with the multi-byte fields big-endian, e.g.
    // offset 9 as bytes 00 00 00 09.
    auto entry = [&](int type, size_t field, int index) {
        entries += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            entries += static_cast<char>((field >> shift) & 0xff);
        entries += static_cast<char>(index >> 8);
        entries += static_cast<char>(index & 0xff);
    };
    // Entry 0 is the free-list head. Objects 1 to 3 are type 2 members of stream 4 at indexes 0 to
    // 2. Objects 4 and 5 are type 1 entries at their byte offsets.
    entry(0, 0, 65535);
    for (int i = 0; i < 3; ++i)
        entry(2, 4, i);
    entry(1, objectStream, 0);
    entry(1, table, 0);
    const std::string xref = deflate(entries);
    // Object 5 is the cross-reference stream itself, so /Size 6 covers objects 0 to 5.
    pdf += "5 0 obj\n<< /Type /XRef /Size 6 /W [1 4 2] /Root 1 0 R /Length " + std::to_string(xref.size()) +
           filter + " >>\nstream\n" + xref + "\nendstream\nendobj\nstartxref\n" + std::to_string(table) +
           "\n%%EOF\n";
    return pdf;
}

// Owns a descriptor to a fixture file that it creates or truncates and then fills, and closes it
// when destroyed. Copying is deleted so the descriptor is closed only once.
class FileDescriptor {
public:
    FileDescriptor(const std::string &path, const std::string &bytes) {
        m_FD = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // A short write counts as a failure, as does a failed open.
        if (m_FD < 0 || write(m_FD, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("cannot write fixture");
    }
    ~FileDescriptor() { close(m_FD); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int Get() const { return m_FD; }

private:
    int m_FD = -1;
};

} // namespace

TEST(XPDFIncrementalUpdate, ReadsTheTrailerAndObjectsOfAClassicTable) {
    ScratchFolder folder;
    std::string path = folder.File("small.pdf");
    FileDescriptor fd(path, SmallPDF());
    XPDFIncrementalUpdate update;
    ASSERT_TRUE(update.Read(fd.Get()));
    EXPECT_EQ(update.RootObject(), 1);
    // ReadObject returns the text between "obj" and "endobj", including both newlines.
    EXPECT_EQ(update.ReadObject(2), "\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n");
    // Object 0 is the free entry, 4 lies past the table and -1 is never a valid number, so none of
    // them reads.
    EXPECT_FALSE(update.ReadObject(0));
    EXPECT_FALSE(update.ReadObject(4));
    EXPECT_FALSE(update.ReadObject(-1));
}

TEST(XPDFIncrementalUpdate, AppendedObjectsReplaceAndExtendTheFile) {
    ScratchFolder folder;
    std::string path = folder.File("updated.pdf");
    std::string original = SmallPDF();
    {
        // The descriptor closes at the end of this block, before qpdf and ReadFileBytes open the
        // file.
        FileDescriptor fd(path, original);
        XPDFIncrementalUpdate update;
        ASSERT_TRUE(update.Read(fd.Get()));
        // The new object takes the first number past /Size 4.
        int32_t info = update.AddObject("<< /Title (Added) >>");
        EXPECT_EQ(info, 4);
        update.SetInfo(info);
        update.ReplaceObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>");
        ASSERT_TRUE(update.Write());
    }
    EXPECT_TRUE(QpdfCheckIsClean(path));
    std::string bytes = ReadFileBytes(path);
    // An incremental update only appends, so the original bytes must remain the file's prefix.
    EXPECT_EQ(bytes.substr(0, original.size()), original);
    QpdfView view(path);
    EXPECT_EQ(view.Info().at("/Title"), "u:Added");
    EXPECT_EQ(view.Page(0).at("/MediaBox"), nlohmann::json::array({0, 0, 300, 200}));
}

TEST(XPDFIncrementalUpdate, ObjectsInObjectStreamsAreReadAndTheUpdateEndsInACrossReferenceStream) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        ScratchFolder folder;
        std::string path = folder.File("streams.pdf");
        const std::string original = ObjectStreamPDF(compressed);
        {
            FileDescriptor fd(path, original);
            XPDFIncrementalUpdate update;
            ASSERT_TRUE(update.Read(fd.Get()));
            EXPECT_EQ(update.RootObject(), 1);
            EXPECT_EQ(update.ReadObject(2), "\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n");
            // Starts true so the check below shows that ReadObjectDictionary cleared it for an
            // object held in an object stream.
            bool stream = true;
            EXPECT_EQ(update.ReadObjectDictionary(3, stream),
                      "\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\n");
            EXPECT_FALSE(stream);
            EXPECT_FALSE(update.ReadObject(6));
            const int32_t info = update.AddObject("<< /Title (Added) >>");
            // /Size 6 in the cross-reference stream makes 6 the next free number.
            EXPECT_EQ(info, 6);
            update.SetInfo(info);
            update.ReplaceObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>");
            ASSERT_TRUE(update.Write());
        }
        EXPECT_TRUE(QpdfCheckIsClean(path));
        const std::string bytes = ReadFileBytes(path);
        EXPECT_EQ(bytes.substr(0, original.size()), original);
        // No classic table follows the original bytes, so the update's own section is a
        // cross-reference stream.
        EXPECT_EQ(bytes.find("\nxref", original.size()), std::string::npos);
        QpdfView view(path);
        EXPECT_EQ(view.Info().at("/Title"), "u:Added");
        EXPECT_EQ(view.Page(0).at("/MediaBox"), nlohmann::json::array({0, 0, 300, 200}));

        // The new section is itself a cross-reference stream that reads back.
        FileDescriptor fd(path, bytes);
        // Reading the updated file through its new section must give the replaced page.
        XPDFIncrementalUpdate again;
        ASSERT_TRUE(again.Read(fd.Get()));
        EXPECT_EQ(again.ReadObject(3), "\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>\n");
    }
}

TEST(XPDFIncrementalUpdate, FilesWithoutAClassicTableAreRefused) {
    // The inputs are an empty file, one without startxref, one whose startxref points past the
    // end, one pointing at byte 9 where an object stands instead of a table, and one whose table
    // sits at byte 0 with only the free entry and a trailer without /Size.
    const std::string bad[] = {
        "",
        "%PDF-1.4\nno table here\n",
        "%PDF-1.4\nstartxref\n999999\n%%EOF\n",
        "%PDF-1.4\n1 0 obj\n<< >>\nendobj\nstartxref\n9\n%%EOF\n",
        "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Root 1 0 R >>\nstartxref\n0\n%%EOF\n",
    };
    ScratchFolder folder;
    for (const std::string &bytes : bad) {
        SCOPED_TRACE(bytes);
        FileDescriptor fd(folder.File("bad.pdf"), bytes);
        XPDFIncrementalUpdate update;
        EXPECT_FALSE(update.Read(fd.Get()));
    }
}

// Strings, comments and names that spell the words ending an object or starting its data end nothing.
TEST(XPDFIncrementalUpdate, ObjectsEndAtTheirKeywordsNotAtWordsInTheirStrings) {
    std::vector<std::string> objects;
    for (const std::string &text : TextsThatSpellPDFSyntax()) {
        // Each text gives two objects: a dictionary with a comment and names that spell the
        // keywords, and a stream whose 11 bytes of data, "endobj data", also hold one.
        objects.push_back("<< /Title " + PDFLiteralString(text) + " % endobj stream\n /endobj /stream >>");
        objects.push_back("<< /Title " + PDFLiteralString(text) +
                          " /Length 11 >>\nstream\nendobj data\nendstream");
    }
    ScratchFolder folder;
    FileDescriptor fd(folder.File("strings.pdf"), SmallPDF(objects));
    XPDFIncrementalUpdate update;
    ASSERT_TRUE(update.Read(fd.Get()));
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(objects[i]);
        // Objects start at 4, two per text, so i / 2 picks the text and the odd values of i are
        // the streams.
        const auto number = static_cast<int32_t>(i + 4);
        const std::string title = PDFLiteralString(TextsThatSpellPDFSyntax()[i / 2]);
        bool stream = false;
        const std::optional<std::string> dictionary = update.ReadObjectDictionary(number, stream);
        ASSERT_TRUE(dictionary);
        EXPECT_EQ(PDFDictionaryValue(*dictionary, "/Title"), title);
        EXPECT_EQ(stream, i % 2 == 1);
        if (i % 2 == 0) {
            EXPECT_EQ(update.ReadObject(number), "\n" + objects[i] + "\n");
            continue;
        }
        // A stream object is read by its dictionary and data, never whole.
        EXPECT_FALSE(update.ReadObject(number));
        std::string streamDictionary;
        std::string data;
        ASSERT_TRUE(update.ReadStreamObject(number, streamDictionary, data));
        EXPECT_EQ(PDFDictionaryValue(streamDictionary, "/Title"), title);
        EXPECT_EQ(data, "endobj data");
    }
}
