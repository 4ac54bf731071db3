// Mutation runs with a fixed seed over a PDF holding every image kind and over calculator programs: every
// input ends (true or false, or a code) without a sanitizer report, and no empty or partial file is left.
#include "FileBytes.h"
#include "ImageFixtures.h"
#include "ScratchFolder.h"
#include "XException.h"
#include "pdfread/PDFFunctionEvaluation.h"
#include "pdftoimages/PDFImageExtraction.h"
#include "pdftoimages/PDFImageFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace PDFImageFixtures;
namespace fs = std::filesystem;

constexpr int kDocuments = 2000;
constexpr int kPrograms = 5000;

// Builds the mutation seed, a one-page PDF holding a DeviceN image whose tint transform is a type
// 4 function, a Flate RGB image with a colour-key mask and a soft mask, a DCT image, a form
// holding an Indexed Lab image and a Separation image, and two inline images, then returns the
// written file's bytes.
std::string Seed(const fs::path &path) {
    TestPDF pdf;
    QPDFObjectHandle function = pdf.Stream("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>",
                                           "{ 2 copy add 3 1 roll exch 0.5 gt { 1 } { 0 } ifelse }");
    QPDFObjectHandle deviceN = QPDFObjectHandle::parse("[/DeviceN [/A /B] /DeviceRGB null]");
    // The parsed array holds null at index 3 because PDF text cannot name the function stream made
    // above; the stream is put in its place here.
    deviceN.setArrayItem(3, function);
    // 12 bytes are 3 × 2 pixels × 2 colourants (/A and /B) at 8 bits each.
    QPDFObjectHandle n = pdf.Image("/Width 3 /Height 2 /BitsPerComponent 8", std::string(12, '\x40'));
    n.getDict().replaceKey("/ColorSpace", deviceN);
    QPDFObjectHandle smask =
        pdf.Image("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10\x80\xf0\xff");
    // The 18 passed to PatternBytes matches 3 × 2 pixels × 3 samples at 8 bits, the bytes the
    // Flate data must decode to.
    QPDFObjectHandle rgb =
        pdf.Image("/Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                  "/Mask [0 10 0 10 0 10]",
                  std::string(reinterpret_cast<const char *>(ZlibCompress(PatternBytes(18, 3)).data()),
                              ZlibCompress(PatternBytes(18, 3)).size()));
    rgb.getDict().replaceKey("/SMask", smask);
    const Bytes jpeg = WriteJPEGWithLibjpeg(JPEGSpec(JPEGKind::RGB, 4, 4));
    QPDFObjectHandle dct =
        pdf.Image("/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                  std::string(jpeg.begin(), jpeg.end()));
    // 4 pixels at 2 bits fill exactly the one data byte, and /Decode [3 0] reverses the index
    // order.
    QPDFObjectHandle indexed = pdf.Image(
        "/Width 4 /Height 1 /BitsPerComponent 2 /Decode [3 0] "
        "/ColorSpace [/Indexed [/Lab << /WhitePoint [0.95 1 1.09] >>] 3 <00000080808080ffffff808080>]",
        "\x1b");
    // 2 pixels at 4 bits fill the one data byte; the tint transform is a type 3 function that
    // switches at 0.5 between two type 2 functions.
    QPDFObjectHandle separation =
        pdf.Image("/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace [/Separation /S /DeviceCMYK "
                  "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [ "
                  "<< /FunctionType 2 /Domain [0 1] /C1 [1 0 0 0] /N 1 >> "
                  "<< /FunctionType 2 /Domain [0 1] /C1 [0 1 0 0] /N 2 >> ] >>]",
                  "\x3c");
    QPDFObjectHandle form = pdf.Form({{"/I", indexed}, {"/S", separation}});
    // The form lists itself under /F, so anything that follows form resources into nested forms
    // meets a cycle and has to stop at the repeat.
    form.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/F", form);
    // The content stream draws two inline images, a 2 × 2 1-bit gray one in ASCIIHex and a 1 × 1
    // image mask.
    pdf.AddPage({{"/N", n}, {"/R", rgb}, {"/D", dct}, {"/F", form}},
                "BI /W 2 /H 2 /CS /G /BPC 1 /F /AHx ID 40c0> EI BI /W 1 /H 1 /IM true ID \x80 EI");
    pdf.Write(path);
    return ReadFileBytes(path);
}

TEST(PDFImageMutation, MutatedDocumentsEndCleanly) {
    ScratchFolder folder;
    const std::string seed = Seed(folder / "seed.pdf");
    ASSERT_FALSE(seed.empty());
    // Fixed seed 21: every run makes the same inputs, so the index in a failure message gives back
    // the failing document.
    std::mt19937 random(21);
    int succeeded = 0;
    for (int i = 0; i < kDocuments; ++i) {
        std::string bytes = seed;
        // Between 1 and 8 edits per copy.
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % bytes.size();
            // Four edit kinds: a random byte, an ASCII digit that alters numbers and offsets, an
            // inserted number of up to 8 digits, or truncation to the longer of at and half the
            // size (10000 bytes with at 3000 keep 5000).
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1:
                bytes[at] = "0123456789"[random() % 10];
                break;
            case 2:
                bytes.insert(at, std::to_string(random() % 100000000));
                break;
            default:
                bytes.resize(std::max<size_t>(at, bytes.size() / 2));
                break;
            }
        }
        const fs::path input = folder / "input.pdf";
        WriteFileBytes(input, bytes);
        const fs::path output = folder / "out";
        // Recreated each round so that the check below sees only the files written for this input.
        fs::remove_all(output);
        fs::create_directory(output);
        ImageConversion conversion;
        conversion.sourceURL = input;
        conversion.destinationURL = output;
        // Odd and even inputs alternate between two output format codes.
        conversion.options.imageFormat = i % 2 ? 7 : 10;
        if (ExtractImagesFromPDF(&conversion))
            ++succeeded;
        // Any file left must be non-empty, whether the extraction succeeded or failed.
        for (const auto &item : fs::directory_iterator(output))
            ASSERT_GT(fs::file_size(item.path()), 0u) << "input " << i << ": " << item.path();
    }
    // Many mutations leave a document qpdf can still read.
    EXPECT_GT(succeeded, kDocuments / 4);
}

TEST(PDFImageMutation, RandomProgramsEndWithOutputsOrACode) {
    // Operators, braces, numbers (one too large for an int) and the tokens "x", ".", "-", which
    // are not operators.
    static const char *kWords[] = {
        "abs",      "add",    "and",         "atan", "bitshift", "ceiling", "copy",  "cos",  "cvi", "cvr",
        "div",      "dup",    "eq",          "exch", "exp",      "false",   "floor", "ge",   "gt",  "idiv",
        "if",       "ifelse", "index",       "le",   "ln",       "log",     "lt",    "mod",  "mul", "ne",
        "neg",      "not",    "or",          "pop",  "roll",     "round",   "sin",   "sqrt", "sub", "true",
        "truncate", "xor",    "{",           "}",    "0",        "1",       "-1",    "2",    "7",   "0.5",
        "-2.5",     "1000",   "99999999999", "x",    ".",        "-"};
    std::mt19937 random(21);
    int ended = 0;
    for (int i = 0; i < kPrograms; ++i) {
        // The program opens with "{" and gets its closing brace only when random() % 4 is nonzero,
        // so about a quarter of programs are unbalanced; the length runs from 0 to 59 tokens.
        std::string program = "{";
        const int length = static_cast<int>(random() % 60);
        for (int t = 0; t < length; ++t)
            program += std::string(" ") + kWords[random() % (sizeof kWords / sizeof *kWords)];
        if (random() % 4)
            program += " }";
        PDFFunction function;
        function.functionType = 4;
        // The program text goes in samples; 3 outputs and a wide range are set so that clipping
        // never decides a result.
        function.samples.assign(program.begin(), program.end());
        function.range = {-1e9, 1e9, -1e9, 1e9, -1e9, 1e9};
        function.outputCount = 3;
        function.outputs.assign(3, 0);
        // A program must either run four times or throw an XException whose code lies between
        // kPostScriptDivisionByZero and kPostScriptSyntaxError; any other exception escapes and
        // fails the test.
        try {
            PreparePostScriptFunction(function);
            const double inputs[2] = {0.25, 0.75};
            for (int r = 0; r < 4; ++r)
                EvaluatePostScriptFunction(function, inputs, 2);
            ++ended;
        } catch (const XException &e) {
            EXPECT_LE(e.code, kPostScriptSyntaxError);
            EXPECT_GE(e.code, kPostScriptDivisionByZero);
            ++ended;
        }
        // However the program ended, the output vector keeps exactly three entries.
        ASSERT_EQ(function.outputs.size(), 3u);
    }
    EXPECT_EQ(ended, kPrograms);
}

} // namespace
