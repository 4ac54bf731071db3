// Writes the seed corpus of every fuzz target, made in code: packages from the package builder, page
// and package markup, geometry texts, images written by the reference codecs and a font built in code.
// Usage: make_fuzz_seeds OUTPUT-FOLDER; each target's seeds go into a folder named after the target.

#include "HostileFiles.h"
#include "ImageFixtures.h"
#include "ImageReaderSamples.h"
#include "PropertyListFixtures.h"
#include "TinyTrueTypeFont.h"
#include "XPSPackageBuilder.h"
#include "XPSPackageMarkup.h"
#include "resource/XLibplistCalls.h"

#include <plist/plist.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SeedFolder {
public:
    SeedFolder(const fs::path &root, std::string_view target) : folder_(root / target) {
        fs::create_directories(folder_);
    }
    void Add(std::span<const uint8_t> bytes) {
        std::ofstream out(folder_ / ("seed" + std::to_string(count_++)), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write a seed in " + folder_.string());
    }
    void Add(std::string_view text) { Add({reinterpret_cast<const uint8_t *>(text.data()), text.size()}); }

private:
    fs::path folder_;
    int count_ = 0;
};

// Property lists as the viewer's stores hold them, in both forms; lists at the depth limit and past it;
// binary lists with shared references.
void PropertyListSeeds(SeedFolder &folder) {
    plist_t root = plist_new_dict();
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "PDFFile", plist_new_string("/home/a/Folivo-Files/b.pdf"));
    plist_dict_set_item(entry, "PDFPageCount", plist_new_uint(12));
    plist_dict_set_item(entry, "Date", plist_new_date(700000000, 0));
    plist_dict_set_item(entry, "URLData", plist_new_data("\0\1\2", 3));
    plist_dict_set_item(entry, "PDFZoomFactor", plist_new_real(1.25));
    plist_dict_set_item(entry, "PDFDisplayAsBook", plist_new_bool(1));
    plist_dict_set_item(root, "/home/a/b.xps", entry);
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string("x &amp; <y>"));
    plist_dict_set_item(root, "list", array);
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &bytes, &length);
    if (bytes)
        folder.Add(std::string_view(bytes, length));
    XFreePropertyListMemory(bytes);
    bytes = nullptr;
    plist_to_bin(root, &bytes, &length);
    if (bytes)
        folder.Add(std::string_view(bytes, length));
    XFreePropertyListMemory(bytes);
    plist_free(root);
    folder.Add(NestedArraysXML(64));
    folder.Add(NestedArraysXML(65));
    folder.Add(BinaryPropertyList({BinaryArray({1, 1, 2}), BinaryArray({2, 2}), BinaryInteger(3)}));
}

// Page markup that uses most of what a page can hold.
std::vector<std::string> PageContents() {
    return {
        "<Path Data=\"M 10,10 L 100,10 100,100 Z\" Fill=\"#FF0000\"/>",
        "<Canvas RenderTransform=\"1,0,0,1,20,20\" Opacity=\"0.5\" Clip=\"M 0,0 H 50 V 50 H 0 Z\">"
        "<Path Stroke=\"#80112233\" StrokeThickness=\"2\" StrokeDashArray=\"1 2\">"
        "<Path.Data><PathGeometry FillRule=\"NonZero\"><PathFigure StartPoint=\"0,0\" IsClosed=\"true\">"
        "<ArcSegment Point=\"40,40\" Size=\"20,20\" RotationAngle=\"0\" IsLargeArc=\"false\" "
        "SweepDirection=\"Clockwise\"/><PolyBezierSegment Points=\"1,2 3,4 5,6\"/>"
        "</PathFigure></PathGeometry></Path.Data></Path></Canvas>",
        "<Canvas><Canvas.Resources><ResourceDictionary><SolidColorBrush x:Key=\"B\" "
        "Color=\"sc#1,0.5,0.2,0.1\" "
        "xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\"/></ResourceDictionary>"
        "</Canvas.Resources><Path Data=\"F1 M0,0 C 1,2 3,4 5,6\" Fill=\"{StaticResource B}\"/></Canvas>",
        "<Path Data=\"M 0,0 L 10,10\"><Path.Fill><LinearGradientBrush MappingMode=\"Absolute\" "
        "StartPoint=\"0,0\" EndPoint=\"10,10\"><LinearGradientBrush.GradientStops>"
        "<GradientStop Color=\"#FF000000\" Offset=\"0\"/><GradientStop Color=\"#FFFFFFFF\" Offset=\"1\"/>"
        "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>",
        "<Glyphs FontUri=\"/Resources/font.ttf\" FontRenderingEmSize=\"12\" OriginX=\"10\" OriginY=\"20\" "
        "UnicodeString=\"ABC &amp; &#x41; &lt;\" Indices=\"(1:2)3,50;4\" Fill=\"#FF000000\"/>",
        "<!-- a comment --><Path Data=\"M0 0L1 1\"/><![CDATA[<kept>]]>",
    };
}

void XMLSeeds(SeedFolder &seeds) {
    for (const XPSFlavor flavor : {XPSFlavor::XPS, XPSFlavor::OpenXPS}) {
        seeds.Add(RootRelationships(flavor, XPSPackageBuilder::kSequencePart));
        seeds.Add(SequenceMarkup(flavor, {"/Documents/1/FixedDocument.fdoc"}));
        seeds.Add(FixedDocumentMarkup(flavor, PageContentMarkup("Pages/1.fpage", {"target"})));
    }
    for (const std::string &content : PageContents())
        seeds.Add(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content));
    seeds.Add("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a b='1' c=\"&quot;&apos;\"><b/>text&#233;</a>");
    // The same markup in UTF-16 with its byte-order mark.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string_view("<a x=\"1\"><b>t</b></a>"))
        utf16 += std::string{c, '\0'};
    seeds.Add(utf16);
}

void GeometrySeeds(SeedFolder &seeds) {
    for (const char *text : {
             "M 10,10 L 100,10 100,100 Z",
             "F1 M0,0 H 10 V 10 h -5 v -5 z",
             "M 0 0 C 1,2 3,4 5,6 c 1 2 3 4 5 6 S 1,2 3,4 s 1 2 3 4",
             "M 0,0 Q 1,2 3,4 q 1,2 3,4",
             "M 10,10 A 20,30 45 1 0 50,50 a 5,5 0 0 1 10,10",
             "m 1e2,-3.5E-1 l .5,+7 -2e+1,0 Z M 5,5 L 6,6",
             "F0 M0,0L1,1L2,0ZM3,3L4,4",
         })
        seeds.Add(text);
}

void PackageSeeds(SeedFolder &seeds) {
    XPSDocumentParts document;
    XPSFixedDocumentParts fixed;
    for (const std::string &content : PageContents())
        fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content));
    fixed.documentStructure = "<DocumentStructure xmlns=\"http://schemas.microsoft.com/xps/2005/06/"
                              "documentstructure\"/>";
    document.documents.push_back(fixed);
    document.coreProperties = "<coreProperties><title>T</title></coreProperties>";
    const std::vector<uint8_t> font = TinyTrueTypeFont();
    document.resources.emplace_back("/Resources/font.ttf", std::string(font.begin(), font.end()));

    seeds.Add(XPSPackageBuilder::Package(document).bytes);
    seeds.Add(XPSPackageBuilder::Package(document, XPSPartOptions(ZipMethod::Stored)).bytes);
    seeds.Add(XPSPackageBuilder::Package(document, XPSPartOptions(ZipMethod::Deflated, 3)).bytes);

    XPSPackageBuilder interleaved;
    interleaved.AddDocument(document, XPSPartOptions(ZipMethod::Stored, 2));
    interleaved.SetEntryOrder(XPSEntryOrder::Interleaved);
    interleaved.SetZip64(true);
    seeds.Add(interleaved.Build().bytes);

    XPSPackageBuilder described;
    described.AddDocument(document);
    described.SetDataDescriptors(true);
    described.SetComment("comment");
    described.SetEntryOrder(XPSEntryOrder::Shuffled, 7);
    seeds.Add(described.Build().bytes);
}

void PNGSeeds(SeedFolder &seeds) {
    const PNGSpec specs[] = {
        {5, 3, 8, PNG_COLOR_TYPE_RGB, 0, false},        {9, 9, 1, PNG_COLOR_TYPE_GRAY, 1, true},
        {4, 4, 16, PNG_COLOR_TYPE_RGBA, 0, false},      {7, 5, 4, PNG_COLOR_TYPE_PALETTE, 1, true},
        {3, 6, 8, PNG_COLOR_TYPE_GRAY_ALPHA, 0, false}, {6, 2, 16, PNG_COLOR_TYPE_RGB, 1, true},
        {8, 8, 2, PNG_COLOR_TYPE_PALETTE, 0, false},
    };
    for (const PNGSpec &spec : specs)
        seeds.Add(WritePNGWithLibpng(spec));
}

void JPEGSeeds(SeedFolder &seeds) {
    const JPEGSpec specs[] = {
        JPEGSpec(JPEGKind::RGB, 16, 8, 1, 300, 300),
        JPEGSpec(JPEGKind::Gray, 9, 7),
        JPEGSpec(JPEGKind::CMYK, 8, 8, 2, 100, 100),
        JPEGSpec(JPEGKind::RGB, 17, 5, 0, 1, 1, {}, true),
    };
    for (const JPEGSpec &spec : specs)
        seeds.Add(WriteJPEGWithLibjpeg(spec));
}

void TIFFSeeds(SeedFolder &seeds) {
    const TIFFSpec specs[] = {
        {TIFFColor::RGB, 8, COMPRESSION_NONE, false, 5, 4},
        {TIFFColor::Gray, 16, COMPRESSION_LZW, false, 7, 3},
        {TIFFColor::RGBA, 8, COMPRESSION_ADOBE_DEFLATE, true, 20, 18},
        {TIFFColor::CMYK, 8, COMPRESSION_NONE, false, 4, 4, false},
    };
    for (const TIFFSpec &spec : specs)
        seeds.Add(WriteTIFFWithLibtiff(spec));
}

// Small files of every format the image readers take: the decoder seeds, and GIF, BMP and icon files
// written by our own encoders.
void ImageReaderSeeds(SeedFolder &folder) {
    PNGSeeds(folder);
    JPEGSeeds(folder);
    TIFFSeeds(folder);
    for (const char *type : {"com.compuserve.gif", "com.microsoft.bmp", "com.microsoft.ico"}) {
        const Bytes file = WriteWithOurEncoder(type, 12, 9);
        if (file.empty())
            throw std::runtime_error(std::string("cannot encode a seed of ") + type);
        folder.Add(file);
    }
}

// The image files of every format the kit reads (JPEG XR, a child process, left out) and small files of the
// shapes that strain it: many frames, shared runs, many and shared icon entries, one-strip TIFF.
void KitImageReaderSeeds(SeedFolder &folder, const fs::path &scratch) {
    for (const Bytes &file : ImageReaderSamples())
        if (file.size() < 3 || file[0] != 'I' || file[1] != 'I' || file[2] != 0xBC)
            folder.Add(file);
    folder.Add(GIFOfPixelFrames(64, 48, 6));
    folder.Add(SGIWithSharedRun(40));
    folder.Add(ICNSOfPNGs(ZeroPNG(16, 16, true), 3));
    folder.Add(ICOOfSharedPNG(ZeroPNG(16, 16, true), 4));
    for (const bool rgba : {true, false}) {
        const fs::path tiff = scratch / "one-strip.tif";
        WriteOneStripTIFF(tiff, 24, rgba);
        std::ifstream in(tiff, std::ios::binary);
        folder.Add(std::string(std::istreambuf_iterator<char>(in), {}));
        fs::remove(tiff);
    }
}

std::string OneImagePDF(const std::string &entries, const std::string &data, const std::string &content = "",
                        const std::vector<std::string> &more = {}) {
    // The page draws content stream 5.
    std::vector<std::string> objects = OnePagePDFObjects("<< /XObject << /Im 4 0 R >> >> /Contents 5 0 R");
    objects.push_back(PDFStreamText("/Type /XObject /Subtype /Image " + entries, data));
    objects.push_back(PDFStreamText("", content));
    objects.insert(objects.end(), more.begin(), more.end());
    return PDFFile(objects);
}

// PDFs of one image of each kind the extractor rebuilds (objects from 6 on are the image's helpers), an
// inline image, and small forms of the shapes that strain it.
void PDFImageExtractionSeeds(SeedFolder &folder) {
    const std::string gray(64, '\x80');
    const std::string size = "/Width 8 /Height 8 /BitsPerComponent 8 ";
    folder.Add(OneImagePDF(size + "/ColorSpace /DeviceGray", gray));
    folder.Add(
        OneImagePDF("/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode "
                    "/DecodeParms << /Predictor 15 /Columns 4 /Colors 3 /BitsPerComponent 8 >>",
                    DeflatedZeroRows(12, 4, std::string(1, '\0'))));
    folder.Add(OneImagePDF("/Width 4 /Height 4 /BitsPerComponent 2 /ColorSpace [/Indexed /DeviceRGB 3 "
                           "<FF000000FF000000FFFFFFFF>]",
                           "\x1B\xE4\x1B\xE4"));
    folder.Add(OneImagePDF(size + "/ColorSpace [/Separation /Spot /DeviceRGB 6 0 R]", gray, "",
                           {PDFStreamText("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
                                          "{ dup 0.5 ge { dup } { 1 exch sub dup } ifelse }")}));
    folder.Add(OneImagePDF(size + "/ColorSpace [/DeviceN [/A /B] /DeviceCMYK 6 0 R]", gray + gray, "",
                           {PDFStreamText("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] "
                                          "/Size [2 2] /BitsPerSample 8",
                                          std::string("\0\x40\x80\xFF\x10\x20\x30\x40\x50\x60\x70"
                                                      "\x80\x90\xA0\xB0\xC0",
                                                      16))}));
    folder.Add(OneImagePDF("/Width 2 /Height 2 /BitsPerComponent 16 /ColorSpace /DeviceCMYK "
                           "/Decode [1 0 1 0 1 0 1 0]",
                           std::string(32, '\x42')));
    folder.Add(OneImagePDF("/Width 16 /Height 2 /ImageMask true /Decode [1 0]", "\xF0\x0F\xAA\x55"));
    folder.Add(OneImagePDF(size + "/ColorSpace /DeviceRGB /SMask 6 0 R", gray + gray + gray, "",
                           {PDFStreamText("/Type /XObject /Subtype /Image /Width 4 /Height 4 "
                                          "/BitsPerComponent 8 /ColorSpace /DeviceGray",
                                          std::string(16, '\x7F'))}));
    folder.Add(OneImagePDF(size + "/ColorSpace /DeviceRGB /Mask [0 10 0 10 0 10]", gray + gray + gray));
    folder.Add(OneImagePDF(size + "/ColorSpace [/ICCBased 6 0 R]", gray + gray + gray, "",
                           {PDFStreamText("/N 3 /Alternate /DeviceRGB", "not a profile")}));
    folder.Add(
        OneImagePDF(size + "/ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] /Range [-100 100 -100 100] >>]",
                    gray + gray + gray));
    folder.Add(OneImagePDF(size + "/ColorSpace /DeviceGray", gray,
                           "q 8 0 0 8 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00FF7F80> EI Q"));
    const Bytes jpeg = WriteJPEGWithLibjpeg(JPEGSpec(JPEGKind::RGB, 16, 8));
    folder.Add(
        OneImagePDF("/Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode",
                    std::string(jpeg.begin(), jpeg.end())));
    const Bytes jpx = WriteWithOurEncoder("public.jpeg-2000", 12, 9);
    folder.Add(OneImagePDF("/Width 12 /Height 9 /Filter /JPXDecode", std::string(jpx.begin(), jpx.end())));
    folder.Add(FormDAGPDF(3, 2));
    folder.Add(FunctionDAGPDF(3, 2));
    folder.Add(PredictorImagePDF(8, 1));
    folder.Add(LargeImagePDF(64, 32));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const fs::path root = argv[1];
        SeedFolder zip(root, "zip_reader_fuzzer"), xml(root, "xml_reader_fuzzer"),
            geometry(root, "abbreviated_geometry_fuzzer"), png(root, "png_decoder_fuzzer"),
            jpeg(root, "jpeg_decoder_fuzzer"), tiff(root, "tiff_decoder_fuzzer"),
            font(root, "font_loading_fuzzer"), images(root, "image_reader_fuzzer"),
            kitImages(root, "kit_image_reader_fuzzer"), pdfImages(root, "pdf_image_extraction_fuzzer");
        PackageSeeds(zip);
        XMLSeeds(xml);
        GeometrySeeds(geometry);
        SeedFolder propertyLists(root, "property_list_fuzzer");
        PropertyListSeeds(propertyLists);
        PNGSeeds(png);
        JPEGSeeds(jpeg);
        TIFFSeeds(tiff);
        font.Add(TinyTrueTypeFont());
        ImageReaderSeeds(images);
        KitImageReaderSeeds(kitImages, root);
        PDFImageExtractionSeeds(pdfImages);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
