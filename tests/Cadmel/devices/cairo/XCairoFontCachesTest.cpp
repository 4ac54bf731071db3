#include "CairoTestSupport.h"

#include "cairo/XCairoFontCaches.h"
#include "color/XDeviceColorSpaces.h"
#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XFreeTypeLibrary.h"
#include "font/XText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Draws "Hi" at a few sizes with a font of its own FreeType library into a finished PDF, and gives the
// library: every face the device opened holds it, also the faces cairo keeps after the document.
std::shared_ptr<XFreeTypeLibrary> DrawDocument() {
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    auto library = std::make_shared<XFreeTypeLibrary>();
    XFontPtr font(new XFont);
    font->LoadFromMemory(library, XFontData(std::move(bytes)), 0, false, std::make_shared<XFontLocks>());
    EXPECT_NE(font->Face(), nullptr);
    CairoPDF pdf;
    for (double em : {10.0, 14.0, 20.0}) {
        XText run(font.get(), XMatrix(em, 0, 0, em, 0, 0), XMatrix(), em, false);
        run.AddGlyph(static_cast<int32_t>(FT_Get_Char_Index(font->Face(), 'H')), 'H', 5, 10 + 2 * em);
        run.AddGlyph(static_cast<int32_t>(FT_Get_Char_Index(font->Face(), 'i')), 'i', 5 + em, 10 + 2 * em);
        pdf.Device().FillText(run, kPageCtm, *GetDeviceRGB(), kBlackRGB, 1);
    }
    EXPECT_TRUE(pdf.Finish());
    EXPECT_NE(RunCommand("pdftotext '" + pdf.Path() + "' - 2>/dev/null").find("Hi"), std::string::npos);
    return library;
}

} // namespace

// Each case runs in a process of its own (one test per process under CTest), so permitting the reset
// here reaches no other test.
TEST(CairoFontCaches, ResetLetsGoOfTheFacesCairoKeptOnlyWhenPermitted) {
    std::shared_ptr<XFreeTypeLibrary> library = DrawDocument();
    // The document and its device are gone; cairo still holds the faces of its scaled fonts.
    EXPECT_GT(library.use_count(), 1);
    ResetCairoFontCaches();
    EXPECT_GT(library.use_count(), 1);

    PermitCairoFontCacheReset();
    ResetCairoFontCaches();
    EXPECT_EQ(library.use_count(), 1);

    // cairo works as before after the reset, and a second document is released the same way.
    library = DrawDocument();
    EXPECT_GT(library.use_count(), 1);
    ResetCairoFontCaches();
    EXPECT_EQ(library.use_count(), 1);
}
