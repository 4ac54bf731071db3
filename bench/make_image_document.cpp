// Writes a PDF of 100 pages holding 500 distinct images (Flate RGB and gray, 4-bit indexed, each 256 x 256)
// for the image-extraction benchmark, into a temporary file that takes OUT.pdf's place once whole (a failure
// says why and leaves OUT.pdf as it was). With OUT.pdf standard output, only the PDF goes there.
//
// make_image_document OUT.pdf

#include "FVProgramEntry.h"
#include "HarnessFailures.h"
#include "ProgramUsage.h"
#include "StandardOutputFile.h"
#include "XException.h"
#include "stream/XSafeOutputFile.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr int kPages = 100;
constexpr int kImagesPerPage = 5;
constexpr int kSide = 256;

// Builds image number `index` as a stream of raw samples, with index % 3 picking its kind: 0 is
// 8-bit RGB, 1 is 8-bit gray and 2 is 4-bit samples indexed into an RGB palette. For example,
// index 7 gives kind 1, so each row holds 256 bytes.
QPDFObjectHandle Image(QPDF &pdf, int index) {
    const int kind = index % 3;
    const int components = kind == 0 ? 3 : 1;
    const int bits = kind == 2 ? 4 : 8;
    std::string samples;
    for (int y = 0; y < kSide; ++y) {
        std::string row;
        // The index * 11 term shifts every sample, so no two neighbouring images share their
        // pixels.
        for (int x = 0; x < kSide * components; ++x)
            row += static_cast<char>((x * 7 + y * 3 + index * 11) & 0xff);
        // Packs two samples per byte from their low four bits. The row length of 256 is even, so
        // row[i + 1] always exists, and each packed row of 128 bytes ends on a byte.
        if (bits == 4) {
            std::string packed;
            for (size_t i = 0; i < row.size(); i += 2)
                packed += static_cast<char>(((row[i] & 0x0f) << 4) | (row[i + 1] & 0x0f));
            row = packed;
        }
        samples += row;
    }
    QPDFObjectHandle stream = pdf.newStream(samples);
    std::string dictionary = "<< /Type /XObject /Subtype /Image /Width 256 /Height 256 /BitsPerComponent " +
                             std::to_string(bits) + " /ColorSpace ";
    // The highest index is 15, so the hex string of the palette holds 16 RGB entries.
    dictionary += kind == 0   ? "/DeviceRGB"
                  : kind == 1 ? "/DeviceGray"
                              : "[/Indexed /DeviceRGB 15 <000000ff000000ff000000ffffff00ff00ff00ffff808080"
                                "400000004000000040404000400040004040c0c0c0ffffff>]";
    dictionary += " >>";
    // The dictionary is parsed from text and its keys are copied onto the dictionary the new
    // stream already has.
    QPDFObjectHandle parsed = QPDFObjectHandle::parse(dictionary);
    for (const std::string &key : parsed.getKeys())
        stream.getDict().replaceKey(key, parsed.getKey(key));
    return stream;
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "make_image_document OUT.pdf");
    const auto files = usage.Operands(1, 1);
    if (usage.HelpAsked() || !files)
        return usage.Refuse();
    const std::string output = KeepStandardOutputForFile(files->front());
    CatchFileSizeLimit();
    QPDF pdf;
    pdf.emptyPDF();
    for (int p = 0; p < kPages; ++p) {
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        std::string content;
        for (int i = 0; i < kImagesPerPage; ++i) {
            const std::string name = "/Im" + std::to_string(i);
            xobjects.replaceKey(name, Image(pdf, p * kImagesPerPage + i));
            // Each image fills a 100 x 100 square, the i-th starting at x = i * 100, so the five
            // cover the 500 x 100 media box.
            content += "q 100 0 0 100 " + std::to_string(i * 100) + " 0 cm " + name + " Do Q\n";
        }
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle page =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 500 100] >>"));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", pdf.newStream(content));
        QPDFPageDocumentHelper(pdf).addPage(page, false);
    }
    // Written into a temporary file that takes the output's place once whole.
    XSafeOutputFile file;
    try {
        file.Open(output);
        // The writer writes into the temporary path; only Commit puts the result at OUT.pdf, after
        // write returns.
        QPDFWriter writer(pdf, file.WritePath().c_str());
        writer.setCompressStreams(true);
        // With compression on, the raw samples are Flate-compressed as they are written.
        writer.setStreamDataMode(qpdf_s_compress);
        writer.write();
    } catch (const XException &) {
        PrintWriteFailure("make_image_document", files->front(), file.Error(), file);
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_image_document: %s\n", e.what());
        return 1;
    }
    // A failed commit leaves OUT.pdf as it was and prints why.
    if (!file.Commit()) {
        PrintWriteFailure("make_image_document", files->front(), file.Error(), file);
        return 1;
    }
    return 0;
}
