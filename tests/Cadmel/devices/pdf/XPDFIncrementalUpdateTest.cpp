#include "pdf/XPDFIncrementalUpdate.h"
#include "PDFTools.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A one-page PDF with a classic cross-reference table and correct offsets.
std::string SmallPDF() {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t table = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        std::string digits = std::to_string(offset);
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

class FileDescriptor {
public:
    FileDescriptor(const std::string &path, const std::string &bytes) {
        m_FD = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
    EXPECT_EQ(update.ReadObject(2), "\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n");
    EXPECT_FALSE(update.ReadObject(0));
    EXPECT_FALSE(update.ReadObject(4));
    EXPECT_FALSE(update.ReadObject(-1));
}

TEST(XPDFIncrementalUpdate, AppendedObjectsReplaceAndExtendTheFile) {
    ScratchFolder folder;
    std::string path = folder.File("updated.pdf");
    std::string original = SmallPDF();
    {
        FileDescriptor fd(path, original);
        XPDFIncrementalUpdate update;
        ASSERT_TRUE(update.Read(fd.Get()));
        int32_t info = update.AddObject("<< /Title (Added) >>");
        EXPECT_EQ(info, 4);
        update.SetInfo(info);
        update.ReplaceObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>");
        ASSERT_TRUE(update.Write());
    }
    EXPECT_TRUE(QpdfCheckIsClean(path));
    std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.substr(0, original.size()), original);
    QpdfView view(path);
    EXPECT_EQ(view.Info().at("/Title"), "u:Added");
    EXPECT_EQ(view.Page(0).at("/MediaBox"), nlohmann::json::array({0, 0, 300, 200}));
}

TEST(XPDFIncrementalUpdate, FilesWithoutAClassicTableAreRefused) {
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
