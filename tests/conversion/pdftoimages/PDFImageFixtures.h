// Small PDFs with known images, built in the test through qpdf, and the independent reader (ImageMagick)
// that looks at the extracted files.
#pragma once

#include "ShellCommand.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace PDFImageFixtures {

namespace fs = std::filesystem;

class TestPDF {
public:
    TestPDF() {
        m_PDF.emptyPDF();
        m_PDF.setSuppressWarnings(true);
    }

    QPDF &Objects() { return m_PDF; }

    // An indirect stream of `bytes` under the dictionary written as PDF text.
    QPDFObjectHandle Stream(const std::string &dictionary, const std::string &bytes) {
        QPDFObjectHandle stream = m_PDF.newStream(bytes);
        QPDFObjectHandle parsed = QPDFObjectHandle::parse(dictionary);
        for (const std::string &key : parsed.getKeys())
            stream.getDict().replaceKey(key, parsed.getKey(key));
        return stream;
    }

    // An image XObject: "/Type /XObject /Subtype /Image" and the entries given.
    QPDFObjectHandle Image(const std::string &entries, const std::string &bytes) {
        return Stream("<< /Type /XObject /Subtype /Image " + entries + " >>", bytes);
    }

    // A form XObject listing `xobjects` in its resources.
    QPDFObjectHandle Form(const std::map<std::string, QPDFObjectHandle> &xobjects) {
        QPDFObjectHandle form = Stream("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", "");
        form.getDict().replaceKey("/Resources", Resources(xobjects));
        return form;
    }

    QPDFObjectHandle Resources(const std::map<std::string, QPDFObjectHandle> &xobjects) {
        QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
        for (const auto &[name, object] : xobjects)
            dictionary.replaceKey(name, object);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", dictionary);
        return resources;
    }

    // A page listing `xobjects` and drawing `content`; `colorSpaces` becomes its ColorSpace resources.
    void AddPage(const std::map<std::string, QPDFObjectHandle> &xobjects, const std::string &content = "",
                 QPDFObjectHandle colorSpaces = QPDFObjectHandle::newNull()) {
        QPDFObjectHandle page =
            m_PDF.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 100 100] >>"));
        QPDFObjectHandle resources = Resources(xobjects);
        if (!colorSpaces.isNull())
            resources.replaceKey("/ColorSpace", colorSpaces);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", m_PDF.newStream(content));
        QPDFPageDocumentHelper(m_PDF).addPage(page, false);
    }

    void Write(const fs::path &path, const char *userPassword = nullptr) {
        QPDFWriter writer(m_PDF, path.c_str());
        writer.setStaticID(true);
        if (userPassword)
            writer.setR6EncryptionParameters(userPassword, "owner", true, true, true, true, true, true,
                                             qpdf_r3p_full, true);
        writer.write();
    }

private:
    QPDF m_PDF;
};

inline std::string Quoted(const fs::path &path) {
    const std::string text = path.string();
    if (text.find('\'') != std::string::npos)
        throw std::runtime_error("unexpected path");
    return "'" + text + "'";
}

// The pixels of an image file as ImageMagick reads them: 8-bit RGB, or RGBA with `alpha`.
inline std::vector<uint8_t> Pixels(const fs::path &path, bool alpha = false) {
    const std::string bytes = RunCommand("convert " + Quoted(path) + "[0] -colorspace sRGB -depth 8 " +
                                         (alpha ? "rgba:-" : "rgb:-") + " 2>/dev/null");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace PDFImageFixtures
