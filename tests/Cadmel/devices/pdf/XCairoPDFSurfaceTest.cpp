#include "pdf/XCairoPDFSurface.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "pdf/XPDFText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <clocale>
#include <cmath>
#include <fcntl.h>
#include <ft2build.h>
#include <map>
#include FT_FREETYPE_H
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;

// A PDF written through XCairoPDFSurface, with a drawing context like the device's.
class PDFWriter {
public:
    PDFWriter(const std::string &path, double width, double height, bool throughWriter = true)
        : pdf(XCairoPDFSurface::Create(path.c_str(), width, height, throughWriter)) {
        if (!pdf)
            throw std::runtime_error("no surface");
        cr = cairo_create(pdf->Surface());
    }
    ~PDFWriter() { cairo_destroy(cr); }
    PDFWriter(const PDFWriter &) = delete;
    PDFWriter &operator=(const PDFWriter &) = delete;

    // One page with a visible mark.
    void Page(double width, double height) {
        pdf->BeginPage(width, height);
        DrawMark(cr);
        pdf->EndPage();
    }
    bool Finish() {
        cairo_destroy(cr);
        cr = nullptr;
        return pdf->Finish();
    }

    std::unique_ptr<XCairoPDFSurface> pdf;
    cairo_t *cr = nullptr;
};

size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

json XYZ(const std::string &page, double x, double y) {
    return json::array({page, "/XYZ", x, y, 0});
}

} // namespace

TEST(XCairoPDFSurface, InfoDictionaryHoldsExactlyTheEntriesSet) {
    ScratchFolder folder;
    std::string path = folder.File("info.pdf");
    PDFWriter writer(path, 200, 300);
    writer.Page(200, 300);
    std::string date = FormatPDFUTCDate(1709251199);
    XCairoPDFSurface &pdf = *writer.pdf;
    pdf.SetDocumentInfo(XPDFInfoKind::kTitle, "R\xC3\xA9sum\xC3\xA9");
    pdf.SetDocumentInfo(XPDFInfoKind::kCreator, "Writer 2");
    pdf.SetDocumentInfo(XPDFInfoKind::kSubject, "About");
    pdf.SetDocumentInfo(XPDFInfoKind::kKeywords, "one, two");
    pdf.SetDocumentInfo(XPDFInfoKind::kCreationDate, date);
    pdf.SetDocumentInfo(XPDFInfoKind::kModDate, date);
    pdf.SetDocumentInfo(XPDFInfoKind::kProducer, "Cadmel PDF Engine v1.0");
    ASSERT_TRUE(writer.Finish());

    EXPECT_TRUE(QpdfCheckIsClean(path));
    QpdfView view(path);
    json expected = {{"/Title", "u:R\xC3\xA9sum\xC3\xA9"},
                     {"/Creator", "u:Writer 2"},
                     {"/Subject", "u:About"},
                     {"/Keywords", "u:one, two"},
                     {"/CreationDate", "u:D:20240229235959Z"},
                     {"/ModDate", "u:D:20240229235959Z"},
                     {"/Producer", "u:Cadmel PDF Engine v1.0"}};
    EXPECT_EQ(view.Info(), expected);

    std::string bytes = ReadFileBytes(path);
    EXPECT_NE(bytes.find("/Title <feff005200e900730075006d00e9>\n"), std::string::npos);
    EXPECT_NE(bytes.find("/CreationDate (D:20240229235959Z)\n"), std::string::npos);

    ToolResult info = RunTool("pdfinfo", path);
    EXPECT_NE(info.output.find("Producer:        Cadmel PDF Engine v1.0"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Title:           R\xC3\xA9sum\xC3\xA9"), std::string::npos) << info.output;
}

TEST(XCairoPDFSurface, WithoutEntriesTheEngineIsProducerAndCreator) {
    ScratchFolder folder;
    std::string path = folder.File("default.pdf");
    PDFWriter writer(path, 100, 100);
    writer.Page(100, 100);
    ASSERT_TRUE(writer.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(path));
    QpdfView view(path);
    json expected = {{"/Producer", "u:Cadmel PDF Engine v1.0"}, {"/Creator", "u:Cadmel PDF Engine v1.0"}};
    EXPECT_EQ(view.Info(), expected);
}

TEST(XCairoPDFSurface, SettingAKindAgainReplacesItsText) {
    ScratchFolder folder;
    std::string path = folder.File("again.pdf");
    PDFWriter writer(path, 100, 100);
    writer.Page(100, 100);
    writer.pdf->SetDocumentInfo(XPDFInfoKind::kTitle, "first");
    writer.pdf->SetDocumentInfo(XPDFInfoKind::kAuthor, "someone");
    writer.pdf->SetDocumentInfo(XPDFInfoKind::kTitle, "second");
    ASSERT_TRUE(writer.Finish());
    QpdfView view(path);
    EXPECT_EQ(view.Info(), (json{{"/Title", "u:second"}, {"/Author", "u:someone"}}));
    EXPECT_EQ(Count(ReadFileBytes(path), "/Title <feff"), 1u);
}

TEST(XCairoPDFSurface, TheUpdateIsAppendedAfterCairosFile) {
    ScratchFolder folder;
    std::string path = folder.File("update.pdf");
    PDFWriter writer(path, 100, 100);
    writer.Page(100, 100);
    writer.pdf->AddNamedDestination("here", 0, 1, 2);
    ASSERT_TRUE(writer.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(path));

    std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(Count(bytes, "%%EOF\n"), 2u);
    size_t firstEnd = bytes.find("%%EOF\n") + 6;
    size_t firstStart = bytes.rfind("startxref\n", firstEnd);
    std::string previous = bytes.substr(firstStart + 10, bytes.find('\n', firstStart + 10) - firstStart - 10);
    std::string update = bytes.substr(firstEnd);
    EXPECT_EQ(update.find(" 0 obj\n"), update.find_first_of(' '));
    EXPECT_NE(update.find("/Prev " + previous + "\n"), std::string::npos);
    // The last section is the update's own, a table or a cross-reference stream as cairo's was.
    size_t table = update.rfind("startxref\n");
    const size_t section = std::stoul(update.substr(table + 10));
    EXPECT_GE(section, firstEnd);
    const bool stream = bytes.compare(std::stoul(previous), 5, "xref\n") != 0;
    EXPECT_EQ(bytes.compare(section, 5, "xref\n") == 0, !stream);
}

TEST(XCairoPDFSurface, OutlineKeepsTitlesNestingAndTargets) {
    ScratchFolder folder;
    std::string path = folder.File("outline.pdf");
    PDFWriter writer(path, 200, 300);
    writer.Page(200, 300);
    writer.Page(400, 500);
    writer.Page(200, 300);
    XCairoPDFSurface &pdf = *writer.pdf;
    pdf.AddNamedDestination("intro", 0, 10, 20);

    auto root = XCairoPDFSurface::CreateOutlineRoot();
    root->firstChild = XCairoPDFSurface::CreateOutlineItem("A", *pdf.FindNamedDestination("intro"));
    XPDFOutlineItem &a = *root->firstChild;
    a.nextSibling =
        XCairoPDFSurface::CreateOutlineItem("B", XCairoPDFSurface::CreateExplicitDestination(1, 30, 40));
    XPDFOutlineItem &b = *a.nextSibling;
    b.firstChild =
        XCairoPDFSurface::CreateOutlineItem("B1", XCairoPDFSurface::CreateExplicitDestination(2, 5, 6));
    b.firstChild->nextSibling =
        XCairoPDFSurface::CreateOutlineItem("B2", XCairoPDFSurface::CreateExplicitDestination(7, 5, 6));
    b.nextSibling = XCairoPDFSurface::CreateOutlineItem("C", std::nullopt);
    pdf.SetOutline(std::move(root));
    ASSERT_TRUE(writer.Finish());

    EXPECT_TRUE(QpdfCheckIsClean(path));
    QpdfView view(path);
    const json &items = view.Outlines();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["title"], "A");
    EXPECT_EQ(items[0]["dest"], XYZ(view.PageReference(0), 10, 280));
    EXPECT_EQ(items[1]["title"], "B");
    EXPECT_EQ(items[1]["dest"], XYZ(view.PageReference(1), 30, 460));
    EXPECT_EQ(items[1]["open"], false);
    ASSERT_EQ(items[1]["kids"].size(), 2u);
    EXPECT_EQ(items[1]["kids"][0]["title"], "B1");
    EXPECT_EQ(items[1]["kids"][0]["dest"], XYZ(view.PageReference(2), 5, 294));
    EXPECT_EQ(items[1]["kids"][1]["title"], "B2");
    EXPECT_TRUE(items[1]["kids"][1]["dest"].is_null());
    EXPECT_EQ(items[2]["title"], "C");
    EXPECT_TRUE(items[2]["dest"].is_null());
    EXPECT_EQ(view.Resolve(items[1]["object"]).at("/Count"), -2);
    EXPECT_EQ(view.Resolve(view.Catalog().at("/Outlines")).at("/Count"), 3);
}

TEST(XCairoPDFSurface, DeepOutlinesAreWrittenAndFreedWithoutRecursion) {
    constexpr int kDepth = 100000;
    ScratchFolder folder;
    std::string path = folder.File("deep.pdf");
    PDFWriter writer(path, 100, 100);
    writer.Page(100, 100);
    auto root = XCairoPDFSurface::CreateOutlineRoot();
    XPDFOutlineItem *last = root.get();
    for (int i = 0; i < kDepth; ++i) {
        last->firstChild = XCairoPDFSurface::CreateOutlineItem(
            "level", XCairoPDFSurface::CreateExplicitDestination(0, 0, 0));
        last = last->firstChild.get();
    }
    writer.pdf->SetOutline(std::move(root));
    ASSERT_TRUE(writer.Finish());
    // Read with every object at the top level and every stream decoded (cairo 1.18 packs the items).
    const std::string plain = folder.File("plain.pdf");
    ASSERT_EQ(RunCommandWithStatus("qpdf --object-streams=disable --stream-data=uncompress '" + path + "' '" +
                                   plain + "'")
                  .exitCode,
              0);
    EXPECT_EQ(Count(ReadFileBytes(plain), "/Title (level)"), static_cast<size_t>(kDepth));
}

TEST(XCairoPDFSurface, NamedDestinationsFormASortedNameTree) {
    struct Case {
        int count;
        size_t topKids;
    };
    const Case cases[] = {{1, 0}, {10, 0}, {11, 2}, {250, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        ScratchFolder folder;
        std::string path = folder.File("names.pdf");
        PDFWriter writer(path, 100, 200);
        writer.Page(100, 200);
        writer.Page(100, 200);
        for (int i = c.count - 1; i >= 0; --i)
            writer.pdf->AddNamedDestination("d" + std::to_string(1000 + i), i % 2, i, 10);
        ASSERT_TRUE(writer.Finish());
        EXPECT_TRUE(QpdfCheckIsClean(path));

        QpdfView view(path);
        const json &root = view.Resolve(view.Resolve(view.Catalog().at("/Names")).at("/Dests"));
        ASSERT_EQ(root.at("/Kids").size(), 1u);
        EXPECT_FALSE(root.contains("/Limits"));
        const json &top = view.Resolve(root.at("/Kids")[0]);
        EXPECT_EQ(top.contains("/Kids") ? top.at("/Kids").size() : 0, c.topKids);
        EXPECT_EQ(top.at("/Limits"), json::array({"u:d1000", "u:d" + std::to_string(999 + c.count)}));

        auto names = NamedDestinations(view);
        ASSERT_EQ(names.size(), static_cast<size_t>(c.count));
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(names[i].first, "u:d" + std::to_string(1000 + i));
            EXPECT_EQ(names[i].second, XYZ(view.PageReference(i % 2), i, 190));
        }
    }
}

TEST(XCairoPDFSurface, NameTreeNodesOf250DestinationsHold25Each) {
    ScratchFolder folder;
    std::string path = folder.File("names250.pdf");
    PDFWriter writer(path, 100, 100);
    writer.Page(100, 100);
    for (int i = 0; i < 250; ++i)
        writer.pdf->AddNamedDestination("n" + std::to_string(1000 + i), 0, 0, 0);
    ASSERT_TRUE(writer.Finish());
    QpdfView view(path);
    const json &root = view.Resolve(view.Resolve(view.Catalog().at("/Names")).at("/Dests"));
    const json &top = view.Resolve(root.at("/Kids")[0]);
    for (size_t k = 0; k < 10; ++k) {
        const json &kid = view.Resolve(top.at("/Kids")[k]);
        std::vector<std::pair<std::string, json>> names;
        CollectNameTree(view, kid, names);
        EXPECT_EQ(names.size(), 25u);
        EXPECT_EQ(kid.at("/Limits")[0], "u:n" + std::to_string(1000 + 25 * k));
    }
}

TEST(XCairoPDFSurface, DestinationsLandOnTheirPageFlippedAgainstItsHeight) {
    ScratchFolder folder;
    std::string path = folder.File("pages.pdf");
    PDFWriter writer(path, 200, 300);
    writer.pdf->AddNamedDestination("late", 2, 7, 8);
    writer.Page(200, 300);
    writer.Page(600, 700);
    // A page without anything drawn keeps its destination.
    writer.pdf->BeginPage(200, 250);
    writer.pdf->EndPage();
    writer.pdf->AddNamedDestination("second", 1, 1, 2);
    writer.pdf->AddNamedDestination("nowhere", 9, 3, 4);
    writer.pdf->AddNamedDestination("negative", -1, 3, 4);
    EXPECT_EQ(writer.pdf->PageCount(), 3);
    ASSERT_TRUE(writer.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(path));

    QpdfView view(path);
    auto names = NamedDestinations(view);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], std::make_pair(std::string("u:late"), XYZ(view.PageReference(2), 7, 242)));
    EXPECT_EQ(names[1], std::make_pair(std::string("u:negative"), XYZ(view.PageReference(0), 3, 296)));
    EXPECT_EQ(names[2], std::make_pair(std::string("u:nowhere"), XYZ(view.PageReference(0), 3, 296)));
    EXPECT_EQ(names[3], std::make_pair(std::string("u:second"), XYZ(view.PageReference(1), 1, 698)));

    ToolResult dests = RunTool("pdfinfo -dests", path);
    EXPECT_NE(dests.output.find("\"late\""), std::string::npos) << dests.output;
}

TEST(XCairoPDFSurface, ATakenNameKeepsItsFirstDestination) {
    ScratchFolder folder;
    std::string path = folder.File("taken.pdf");
    PDFWriter writer(path, 100, 100);
    const XPDFDestination *first = writer.pdf->AddNamedDestination("same", 0, 1, 2);
    const XPDFDestination *second = writer.pdf->AddNamedDestination("same", 0, 5, 6);
    EXPECT_EQ(first, second);
    EXPECT_EQ(writer.pdf->FindNamedDestination("same"), first);
    EXPECT_EQ(writer.pdf->FindNamedDestination("other"), nullptr);
    EXPECT_EQ(writer.pdf->AddNamedDestination("", 0, 1, 2), nullptr);
    writer.Page(100, 100);
    ASSERT_TRUE(writer.Finish());
    QpdfView view(path);
    auto names = NamedDestinations(view);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].second, XYZ(view.PageReference(0), 1, 98));
}

TEST(XCairoPDFSurface, LinksBecomeAnnotationsOfTheirPage) {
    ScratchFolder folder;
    std::string path = folder.File("links.pdf");
    PDFWriter writer(path, 200, 300);
    XCairoPDFSurface &pdf = *writer.pdf;
    pdf.BeginPage(200, 300);
    DrawMark(writer.cr);
    pdf.AddLink(XPDFLinkKind::kURI, "https://example.com/a b", 10, 20, 30, 40);
    pdf.AddLink(XPDFLinkKind::kNamed, "target", 50, 60, 20, 10);
    pdf.AddLink(XPDFLinkKind::kURI, "", 1, 1, 1, 1);
    pdf.EndPage();
    pdf.BeginPage(200, 300);
    DrawMark(writer.cr);
    pdf.AddNamedDestination("target", 1, 0, 0);
    pdf.EndPage();
    ASSERT_TRUE(writer.Finish());

    EXPECT_TRUE(QpdfCheckIsClean(path));
    QpdfView view(path);
    const json &annots = view.Page(0).at("/Annots");
    ASSERT_EQ(annots.size(), 2u);
    const json &uri = view.Resolve(annots[0]);
    EXPECT_EQ(uri.at("/Subtype"), "/Link");
    EXPECT_EQ(view.Resolve(uri.at("/A")).at("/URI"), "u:https://example.com/a b");
    EXPECT_EQ(uri.at("/Rect"), json::array({10, 240, 40, 280}));
    const json &named = view.Resolve(annots[1]);
    EXPECT_EQ(named.at("/Dest"), "u:target");
    EXPECT_EQ(named.at("/Rect"), json::array({50, 230, 70, 240}));
    EXPECT_FALSE(view.Page(1).contains("/Annots"));
    auto names = NamedDestinations(view);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].first, "u:target");
}

// A page of any size is written, fitted into what PDF readers take: its content, links and destinations
// scaled with it, the pages around it as they were.
TEST(XCairoPDFSurface, PagesOfAnySizeAreFittedWithTheirContentAndDestinations) {
    struct Case {
        double width, height;       // as the caller gives them
        double boxWidth, boxHeight; // the PDF page
        double scale;
    };
    const Case cases[] = {
        {200, 300, 200, 300, 1},
        {1e7, 1e7, 14400, 14400, 0.00144},
        {1e7, 1e5, 14400, 144, 0.00144},
        {28800, 1, 14400, 3, 0.5},
        {0, 0, 3, 3, 1},
        {0.0001, 0.0001, 3, 3, 1},
        {-5, 50, 3, 50, 1},
        {std::nan(""), 40, 3, 40, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ScratchFolder folder;
        const std::string path = folder.File("sizes.pdf");
        const double w = std::isfinite(c.width) ? std::max(0.0, c.width) : 0;
        const double h = std::max(0.0, c.height);
        bool finished = false;
        testing::internal::CaptureStdout();
        {
            PDFWriter writer(path, 100, 100);
            writer.Page(100, 100);
            writer.pdf->BeginPage(c.width, c.height);
            // The top-left quarter black, a link over the bottom-right one.
            cairo_set_source_rgb(writer.cr, 0, 0, 0);
            cairo_rectangle(writer.cr, 0, 0, w / 2, h / 2);
            cairo_fill(writer.cr);
            writer.pdf->AddLink(XPDFLinkKind::kURI, "https://example.com/", w / 2, h / 2, w / 2, h / 2);
            writer.pdf->AddNamedDestination("quarter", 1, w / 4, h / 4);
            writer.pdf->EndPage();
            writer.Page(100, 100);
            auto root = XCairoPDFSurface::CreateOutlineRoot();
            root->firstChild = XCairoPDFSurface::CreateOutlineItem(
                "Q", XCairoPDFSurface::CreateExplicitDestination(1, w / 4, h / 4));
            writer.pdf->SetOutline(std::move(root));
            finished = writer.Finish();
        }
        // Asserted once standard output is no longer captured.
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(finished);
        const bool fitted = c.boxWidth != c.width || c.boxHeight != c.height;
        EXPECT_EQ(printed.find("warning: page 2 is ") != std::string::npos, fitted) << printed;
        EXPECT_TRUE(QpdfCheckIsClean(path));

        QpdfView view(path);
        ASSERT_EQ(view.Resolve(view.Catalog().at("/Pages")).at("/Kids").size(), 3u);
        // Numbers as written, to a hundredth.
        const auto near = [](const json &numbers, std::vector<double> expected) {
            std::vector<double> actual;
            for (const json &number : numbers)
                if (number.is_number())
                    actual.push_back(number.get<double>());
            bool same = actual.size() == expected.size();
            for (size_t i = 0; same && i < actual.size(); ++i)
                same = std::abs(actual[i] - expected[i]) < 0.01;
            return same ? testing::AssertionSuccess() : testing::AssertionFailure() << numbers.dump();
        };
        EXPECT_TRUE(near(view.Page(1).at("/MediaBox"), {0, 0, c.boxWidth, c.boxHeight}));
        EXPECT_TRUE(near(view.Page(2).at("/MediaBox"), {0, 0, 100, 100}));
        const double x = w / 4 * c.scale;
        const double y = c.boxHeight - h / 4 * c.scale;
        auto names = NamedDestinations(view);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].second.at(0), view.PageReference(1));
        EXPECT_TRUE(near(names[0].second, {x, y, 0}));
        ASSERT_EQ(view.Outlines().size(), 1u);
        EXPECT_EQ(view.Outlines()[0]["dest"].at(0), view.PageReference(1));
        EXPECT_TRUE(near(view.Outlines()[0]["dest"], {x, y, 0}));
        const json &annots = view.Page(1).at("/Annots");
        ASSERT_EQ(annots.size(), 1u);
        EXPECT_TRUE(near(view.Resolve(annots[0]).at("/Rect"), {w / 2 * c.scale, c.boxHeight - h * c.scale,
                                                               w * c.scale, c.boxHeight - h / 2 * c.scale}));

        // The page is drawn: about 100 pixels across, its content scaled with it.
        const int dpi = std::max(1, static_cast<int>(72 * 100 / std::max(c.boxWidth, c.boxHeight)));
        const Raster page = Raster::Render(path, 2, RasterTool::Splash, dpi);
        ASSERT_GT(page.Width(), 0);
        if (w * c.scale >= 40 && h * c.scale >= 40) {
            EXPECT_EQ(page.At(page.Width() / 4, page.Height() / 4), kBlack);
            EXPECT_EQ(page.At(page.Width() * 3 / 4, page.Height() * 3 / 4), kWhite);
        }
        EXPECT_EQ(Raster::Render(path, 3).At(20, 20), kBlack);
    }
}

// PDF readers refuse to draw a page with more than 10,000 annotations: the links past them are left out,
// and a warning says how many.
TEST(XCairoPDFSurface, LinksPastWhatReadersDrawAreLeftOutWithAWarning) {
    for (const size_t links : {XCairoPDFSurface::kMaxPageLinks, XCairoPDFSurface::kMaxPageLinks + 1}) {
        SCOPED_TRACE(links);
        ScratchFolder folder;
        const std::string path = folder.File("links.pdf");
        bool finished = false;
        testing::internal::CaptureStdout();
        {
            PDFWriter writer(path, 1000, 1000);
            writer.pdf->BeginPage(1000, 1000);
            DrawMark(writer.cr);
            for (size_t i = 0; i < links; ++i)
                writer.pdf->AddLink(XPDFLinkKind::kURI, "https://example.com/" + std::to_string(i),
                                    double(i % 100) * 10, double(i / 100) * 10, 5, 5);
            writer.pdf->EndPage();
            writer.Page(1000, 1000);
            finished = writer.Finish();
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(finished);
        const bool over = links > XCairoPDFSurface::kMaxPageLinks;
        EXPECT_EQ(printed, over
                               ? "warning: page 1 has 10001 links; the 1 after the first 10000 are left out, "
                                 "as PDF readers refuse to draw a page with more\n"
                               : "");
        EXPECT_TRUE(QpdfCheckIsClean(path));
        QpdfView view(path);
        const json &annots = view.Page(0).at("/Annots");
        ASSERT_EQ(annots.size(), XCairoPDFSurface::kMaxPageLinks);
        EXPECT_EQ(view.Resolve(view.Resolve(annots.back()).at("/A")).at("/URI"),
                  "u:https://example.com/9999");
        EXPECT_EQ(Raster::Render(path, 1).At(20, 20), kBlack);
    }
}

// The process's locale for as long as it lives.
class ProcessLocale {
public:
    explicit ProcessLocale(const char *name) : m_Saved(std::setlocale(LC_ALL, nullptr)) {
        m_Set = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, m_Saved.c_str()); }
    bool Set() const { return m_Set; }

private:
    std::string m_Saved;
    bool m_Set = false;
};

TEST(XCairoPDFSurface, LinksAndOutlinesAreWrittenAlikeWhereTheDecimalPointIsAComma) {
    ScratchFolder folder;
    // The rectangle of the page's one link and the target of the outline's one item, written under `locale`.
    const auto written = [&folder](const char *locale) {
        const std::string path = folder.File(std::string(locale) + ".pdf");
        {
            const ProcessLocale process(locale);
            EXPECT_TRUE(process.Set()) << locale << " is missing (scripts/deps.sh makes de_DE.utf8)";
            PDFWriter writer(path, 200, 300);
            writer.pdf->BeginPage(200, 300);
            DrawMark(writer.cr);
            writer.pdf->AddLink(XPDFLinkKind::kURI, "https://example.com/", 10.5, 20.25, 30.5, 40.75);
            writer.pdf->EndPage();
            auto root = XCairoPDFSurface::CreateOutlineRoot();
            root->firstChild = XCairoPDFSurface::CreateOutlineItem(
                "A", XCairoPDFSurface::CreateExplicitDestination(0, 12.5, 30.25));
            writer.pdf->SetOutline(std::move(root));
            EXPECT_TRUE(writer.Finish()) << locale;
        }
        EXPECT_TRUE(QpdfCheckIsClean(path)) << locale;
        QpdfView view(path);
        const json &annots = view.Page(0).at("/Annots");
        const json &items = view.Outlines();
        return std::make_pair(annots.size() == 1 ? view.Resolve(annots[0]).at("/Rect") : json(),
                              items.size() == 1 ? items[0]["dest"] : json());
    };
    const auto [rect, dest] = written("C");
    EXPECT_EQ(rect, json::array({10.5, 239, 41, 279.75}));
    ASSERT_EQ(dest.size(), 5u);
    EXPECT_EQ(dest[2], 12.5);
    EXPECT_EQ(dest[3], 269.75);
    EXPECT_EQ(written("de_DE.utf8"), std::make_pair(rect, dest));
}

TEST(XCairoPDFSurface, PagesWithNothingDrawnKeepTheirLinksAndStayBlank) {
    ScratchFolder folder;
    std::string path = folder.File("blank.pdf");
    PDFWriter writer(path, 200, 300);
    XCairoPDFSurface &pdf = *writer.pdf;
    pdf.BeginPage(200, 300);
    pdf.AddLink(XPDFLinkKind::kURI, "https://example.com/", 10, 20, 30, 40);
    pdf.EndPage();
    pdf.BeginPage(200, 300);
    pdf.EndPage();
    pdf.BeginPage(150, 100);
    pdf.AddLink(XPDFLinkKind::kNamed, "target", 5, 5, 10, 10);
    pdf.AddLink(XPDFLinkKind::kURI, "https://example.com/b", 50, 50, 10, 10);
    pdf.EndPage();
    ASSERT_TRUE(writer.Finish());

    EXPECT_TRUE(QpdfCheckIsClean(path));
    QpdfView view(path);
    ASSERT_TRUE(view.Page(0).contains("/Annots"));
    const json &uri = view.Resolve(view.Page(0).at("/Annots").at(0));
    EXPECT_EQ(view.Resolve(uri.at("/A")).at("/URI"), "u:https://example.com/");
    EXPECT_EQ(uri.at("/Rect"), json::array({10, 240, 40, 280}));
    EXPECT_FALSE(view.Page(1).contains("/Annots"));
    ASSERT_TRUE(view.Page(2).contains("/Annots"));
    EXPECT_EQ(view.Page(2).at("/Annots").size(), 2u);
    for (int page = 1; page <= 3; ++page)
        EXPECT_EQ(CountPaintedPixels(path, page), 0) << page;
}

TEST(XCairoPDFSurface, LinksAddedInsideGroupsAreIssuedAtPageLevel) {
    ScratchFolder folder;
    std::string path = folder.File("groups.pdf");
    PDFWriter writer(path, 200, 300);
    XCairoPDFSurface &pdf = *writer.pdf;
    for (int page = 0; page < 3; ++page) {
        pdf.BeginPage(200, 300);
        cairo_push_group(writer.cr);
        cairo_push_group(writer.cr);
        DrawMark(writer.cr);
        if (page != 1) {
            pdf.AddLink(XPDFLinkKind::kURI, "https://example.com/" + std::to_string(page), 10, 20, 30, 40);
            pdf.AddNamedDestination("p" + std::to_string(page), page, 0, 0);
        }
        cairo_pop_group_to_source(writer.cr);
        cairo_paint(writer.cr);
        cairo_pop_group_to_source(writer.cr);
        cairo_paint_with_alpha(writer.cr, 0.5);
        pdf.EndPage();
    }
    ASSERT_TRUE(writer.Finish());
    EXPECT_TRUE(QpdfCheckIsClean(path));
    QpdfView view(path);
    EXPECT_EQ(view.Page(0).at("/Annots").size(), 1u);
    EXPECT_FALSE(view.Page(1).contains("/Annots"));
    EXPECT_EQ(view.Page(2).at("/Annots").size(), 1u);
    EXPECT_EQ(NamedDestinations(view).size(), 2u);
}

TEST(XCairoPDFSurface, HostileTextsCannotBreakTheFile) {
    const std::string texts[] = {
        "quote'd",     "back\\slash\\",
        "par(en)s)(",  "caf\xC3\xA9 \xF0\x9F\x98\x80",
        "new\nline\r", ">> endobj\ntrailer <<",
        "%comment",    "/Name [1 0 R]",
        "\\) (",       std::string("nul\0byte", 8),
    };
    ScratchFolder folder;
    std::string path = folder.File("hostile.pdf");
    PDFWriter writer(path, 200, 300);
    XCairoPDFSurface &pdf = *writer.pdf;
    pdf.BeginPage(200, 300);
    DrawMark(writer.cr);
    auto root = XCairoPDFSurface::CreateOutlineRoot();
    std::unique_ptr<XPDFOutlineItem> *next = &root->firstChild;
    for (const std::string &text : texts) {
        pdf.AddNamedDestination(text, 0, 1, 2);
        pdf.AddLink(XPDFLinkKind::kNamed, text, 10, 20, 30, 40);
        pdf.AddLink(XPDFLinkKind::kURI, "http://x/" + text, 10, 20, 30, 40);
        *next = XCairoPDFSurface::CreateOutlineItem(text, *pdf.FindNamedDestination(text));
        next = &(*next)->nextSibling;
    }
    *next = XCairoPDFSurface::CreateOutlineItem("\xFF\xFE not UTF-8", std::nullopt);
    // Not "\xFF\xFE" alone, which readers take for a UTF-16 byte order mark.
    pdf.AddLink(XPDFLinkKind::kURI, "x:\xFF\xFE", 0, 0, 1, 1);
    pdf.AddNamedDestination("\xFF\xFE", 0, 1, 2);
    pdf.EndPage();
    pdf.SetOutline(std::move(root));
    pdf.SetDocumentInfo(XPDFInfoKind::kTitle, texts[5]);
    pdf.SetDocumentInfo(XPDFInfoKind::kSubject, texts[2]);
    pdf.SetDocumentInfo(XPDFInfoKind::kKeywords, "\xFF\xFE not UTF-8");
    pdf.SetDocumentInfo(XPDFInfoKind::kCreationDate, texts[8]);
    EXPECT_EQ(cairo_surface_status(pdf.Surface()), CAIRO_STATUS_SUCCESS);
    ASSERT_TRUE(writer.Finish());

    EXPECT_TRUE(QpdfCheckIsClean(path));
    QpdfView view(path);
    EXPECT_EQ(view.Info(), (json{{"/Title", "u:" + texts[5]},
                                 {"/Subject", "u:" + texts[2]},
                                 {"/Keywords", "u:\xEF\xBF\xBD\xEF\xBF\xBD not UTF-8"},
                                 {"/CreationDate", "u:" + texts[8]}}));

    const json &items = view.Outlines();
    ASSERT_EQ(items.size(), std::size(texts) + 1);
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(i);
        std::string shown = texts[i].substr(0, texts[i].find('\0'));
        EXPECT_EQ(items[i]["title"], shown);
        EXPECT_EQ(items[i]["dest"], XYZ(view.PageReference(0), 1, 298));
    }
    EXPECT_EQ(items[std::size(texts)]["title"], "\xEF\xBF\xBD\xEF\xBF\xBD not UTF-8");

    // Every link's name is a key of the name tree, and every URI keeps its ASCII bytes, the others
    // percent-encoded as UTF-8.
    std::set<std::string> uris;
    auto names = NamedDestinations(view);
    EXPECT_EQ(names.size(), std::size(texts) + 1);
    const json &annots = view.Page(0).at("/Annots");
    ASSERT_EQ(annots.size(), 2 * std::size(texts) + 1);
    for (const json &reference : annots) {
        const json &annot = view.Resolve(reference);
        if (annot.contains("/Dest")) {
            std::string name = annot.at("/Dest");
            EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const auto &n) {
                return n.first == name;
            })) << name;
        } else {
            uris.insert(PDFStringBytes(view.Resolve(annot.at("/A")).at("/URI")));
        }
    }
    std::set<std::string> expected{"x:%EF%BF%BD%EF%BF%BD", "http://x/caf%C3%A9 %F0%9F%98%80"};
    for (const std::string &text : texts)
        if (text != texts[3])
            expected.insert("http://x/" + text);
    EXPECT_EQ(uris, expected);
}

// Outline titles and document information that spell PDF syntax are kept exactly, whether cairo's bytes
// go through the writer or pass through as cairo wrote them.
TEST(XCairoPDFSurface, TextsThatSpellPDFSyntaxAreKeptExactly) {
    const std::vector<std::string> &texts = TextsThatSpellPDFSyntax();
    constexpr XPDFInfoKind kKinds[] = {XPDFInfoKind::kTitle, XPDFInfoKind::kAuthor, XPDFInfoKind::kSubject,
                                       XPDFInfoKind::kKeywords, XPDFInfoKind::kCreator};
    constexpr const char *kKeys[] = {"/Title", "/Author", "/Subject", "/Keywords", "/Creator"};
    ScratchFolder folder;
    for (const bool passThrough : {false, true}) {
        SCOPED_TRACE(passThrough ? "cairo's bytes as written" : "through the writer");
        // Each text is an outline title in every file, and an entry of the information of one of them.
        for (size_t first = 0; first < texts.size(); first += std::size(kKinds)) {
            SCOPED_TRACE(first);
            const std::string path = folder.File("out.pdf");
            PDFWriter writer(path, 200, 300, !passThrough);
            XCairoPDFSurface &pdf = *writer.pdf;
            pdf.BeginPage(200, 300);
            DrawMark(writer.cr);
            const XPDFDestination *named = pdf.AddNamedDestination("target", 0, 1, 2);
            pdf.EndPage();
            auto root = XCairoPDFSurface::CreateOutlineRoot();
            std::unique_ptr<XPDFOutlineItem> *next = &root->firstChild;
            for (size_t i = 0; i < texts.size(); ++i) {
                *next = XCairoPDFSurface::CreateOutlineItem(
                    texts[i], i % 2 ? *named : XCairoPDFSurface::CreateExplicitDestination(0, 3, 4));
                next = &(*next)->nextSibling;
            }
            pdf.SetOutline(std::move(root));
            json info = json::object();
            for (size_t k = 0; k < std::size(kKinds) && first + k < texts.size(); ++k) {
                pdf.SetDocumentInfo(kKinds[k], texts[first + k]);
                info[kKeys[k]] = "u:" + texts[first + k];
            }
            testing::internal::CaptureStdout();
            const bool finished = writer.Finish();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            ASSERT_TRUE(finished);

            EXPECT_TRUE(QpdfCheckIsClean(path));
            QpdfView view(path);
            EXPECT_EQ(view.Info(), info);
            const json &items = view.Outlines();
            ASSERT_EQ(items.size(), texts.size());
            for (size_t i = 0; i < texts.size(); ++i) {
                SCOPED_TRACE(texts[i]);
                EXPECT_EQ(items[i].at("title"), texts[i]);
                EXPECT_EQ(items[i].at("dest"),
                          i % 2 ? XYZ(view.PageReference(0), 1, 298) : XYZ(view.PageReference(0), 3, 296));
            }
        }
    }
}

// A PDF cairo wrote whole is kept when it cannot be read back for the update, as when it goes into a pipe,
// and a warning says what is left out.
TEST(XCairoPDFSurface, AFileThatCannotBeReadBackIsKeptWithoutTheUpdateAndAWarning) {
    ScratchFolder folder;
    const std::string pipe = folder.File("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opened before the writer, so that neither waits for the other.
    const int readEnd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    std::string received;
    std::thread reader;
    bool finished = false;
    std::string printed;
    {
        PDFWriter writer(pipe, 200, 300);
        ::fcntl(readEnd, F_SETFL, 0);
        reader = std::thread([&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<size_t>(n));
        });
        writer.Page(200, 300);
        writer.pdf->AddNamedDestination("target", 0, 1, 2);
        writer.pdf->SetDocumentInfo(XPDFInfoKind::kTitle, "Piped");
        testing::internal::CaptureStdout();
        finished = writer.Finish();
        printed = testing::internal::GetCapturedStdout();
    }
    reader.join();
    ::close(readEnd);
    EXPECT_TRUE(finished);
    EXPECT_EQ(printed,
              "warning: cairo's PDF could not be read for its update (the cross-reference section); the "
              "file is written without the links, named destinations, outline targets and document "
              "information the update adds\n");
    const std::string path = folder.File("received.pdf");
    WriteFileBytes(path, received);
    EXPECT_TRUE(QpdfCheckIsClean(path));
    EXPECT_EQ(Count(received, "%%EOF"), 1u);
    QpdfView view(path);
    // cairo's information, without the update's destinations.
    EXPECT_EQ(view.Info().value("/Title", json()), "u:Piped");
    EXPECT_TRUE(NamedDestinations(view).empty());
}

TEST(XCairoPDFSurface, OutputsThatCannotBeCreatedGiveNoSurface) {
    ScratchFolder folder;
    EXPECT_EQ(XCairoPDFSurface::Create(folder.File("missing/out.pdf").c_str(), 100, 100), nullptr);
    EXPECT_EQ(XCairoPDFSurface::Create(folder.File("").c_str(), 100, 100), nullptr);
    EXPECT_EQ(XCairoPDFSurface::Create(nullptr, 100, 100), nullptr);
}

TEST(XCairoPDFSurface, AFullDiskMakesFinishFail) {
    auto pdf = XCairoPDFSurface::Create("/dev/full", 100, 100);
    ASSERT_NE(pdf, nullptr);
    cairo_t *cr = cairo_create(pdf->Surface());
    pdf->BeginPage(100, 100);
    DrawMark(cr);
    pdf->EndPage();
    cairo_destroy(cr);
    EXPECT_FALSE(pdf->Finish());
    EXPECT_FALSE(pdf->Finish());
}

TEST(XCairoPDFSurface, DestroyingWithoutFinishCompletesTheFile) {
    ScratchFolder folder;
    std::string path = folder.File("raii.pdf");
    {
        PDFWriter writer(path, 100, 100);
        writer.pdf->BeginPage(100, 100);
        DrawMark(writer.cr);
        writer.pdf->AddLink(XPDFLinkKind::kURI, "https://example.com", 1, 2, 3, 4);
    }
    EXPECT_TRUE(QpdfCheckIsClean(path));
    QpdfView view(path);
    EXPECT_EQ(view.Page(0).at("/Annots").size(), 1u);
    EXPECT_EQ(view.Info().at("/Producer"), "u:Cadmel PDF Engine v1.0");
}

namespace {

// Paths, a group drawn with opacity and a repeating image: page contents, a group form and a pattern,
// the streams cairo leaves uncompressed when CAIRO_DEBUG_PDF is set.
void DrawStreamsOfEveryKind(cairo_t *cr) {
    for (int i = 0; i < 300; ++i) {
        cairo_set_source_rgb(cr, (i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0);
        cairo_rectangle(cr, (i * 37) % 180, (i * 53) % 280, 9, 7);
        cairo_fill(cr);
    }
    cairo_push_group(cr);
    cairo_set_source_rgb(cr, 0.2, 0.6, 0.1);
    cairo_arc(cr, 100, 150, 60, 0, 6.283);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.5);

    cairo_surface_t *cell = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t *cellContext = cairo_create(cell);
    cairo_set_source_rgb(cellContext, 1, 1, 0);
    cairo_paint(cellContext);
    cairo_set_source_rgb(cellContext, 0, 0, 1);
    cairo_rectangle(cellContext, 0, 0, 2, 2);
    cairo_fill(cellContext);
    cairo_destroy(cellContext);
    cairo_pattern_t *tiles = cairo_pattern_create_for_surface(cell);
    cairo_pattern_set_extend(tiles, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(tiles, CAIRO_FILTER_NEAREST);
    cairo_matrix_t scale;
    cairo_matrix_init_scale(&scale, 0.25, 0.25);
    cairo_pattern_set_matrix(tiles, &scale);
    cairo_set_source(cr, tiles);
    cairo_rectangle(cr, 20, 200, 160, 80);
    cairo_fill(cr);
    cairo_pattern_destroy(tiles);
    cairo_surface_destroy(cell);
}

// The file's stream objects, each with whether it has a filter.
std::map<std::string, bool> StreamsFiltered(const std::string &path) {
    const json objects = json::parse(RunTool("qpdf --json=2 --json-key=qpdf", path).output).at("qpdf").at(1);
    std::map<std::string, bool> streams;
    for (const auto &[key, object] : objects.items())
        if (object.contains("stream"))
            streams[key] = object.at("stream").at("dict").contains("/Filter");
    return streams;
}

} // namespace

// Also run with CAIRO_DEBUG_PDF set (tests/CMakeLists.txt), where cairo writes every page's contents,
// group and pattern uncompressed.
TEST(XCairoPDFSurface, EveryStreamIsCompressedAndThePageDrawsAsCairoDrawsIt) {
    ScratchFolder folder;
    const std::string ours = folder.File("ours.pdf");
    {
        PDFWriter writer(ours, 200, 300);
        for (int page = 0; page < 2; ++page) {
            writer.pdf->BeginPage(200, 300);
            DrawStreamsOfEveryKind(writer.cr);
            writer.pdf->EndPage();
        }
        ASSERT_TRUE(writer.Finish());
    }
    const std::string plain = folder.File("plain.pdf");
    cairo_surface_t *surface = cairo_pdf_surface_create(plain.c_str(), 200, 300);
    cairo_t *cr = cairo_create(surface);
    for (int page = 0; page < 2; ++page) {
        DrawStreamsOfEveryKind(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    EXPECT_TRUE(QpdfCheckIsClean(ours));
    const std::map<std::string, bool> streams = StreamsFiltered(ours);
    EXPECT_GE(streams.size(), 4u);
    for (const auto &[object, filtered] : streams)
        EXPECT_TRUE(filtered) << object;
    QpdfView view(ours);
    for (size_t page = 0; page < 2; ++page)
        EXPECT_TRUE(streams.at("obj:" + view.Page(page).at("/Contents").get<std::string>()));

    RunCommand("pdftoppm -r 72 -png '" + ours + "' '" + folder.File("ours") + "'");
    RunCommand("pdftoppm -r 72 -png '" + plain + "' '" + folder.File("plain") + "'");
    for (const char *page : {"-1.png", "-2.png"}) {
        const std::string drawn = ReadFileBytes(folder.File("ours") + page);
        EXPECT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn == ReadFileBytes(folder.File("plain") + page)) << page;
    }
}

TEST(XCairoPDFFile, TheWriterFollowsOnlyTheCairoReleasesItWasMadeFor) {
    const struct {
        int version;
        bool known;
    } cases[] = {
        {CAIRO_VERSION_ENCODE(1, 14, 12), false}, {CAIRO_VERSION_ENCODE(1, 16, 0), true},
        {CAIRO_VERSION_ENCODE(1, 17, 8), false},  {CAIRO_VERSION_ENCODE(1, 18, 0), true},
        {CAIRO_VERSION_ENCODE(1, 18, 4), true},   {CAIRO_VERSION_ENCODE(1, 19, 2), false},
        {CAIRO_VERSION_ENCODE(1, 20, 0), false},  {CAIRO_VERSION_ENCODE(2, 16, 0), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(XCairoPDFFile::WriterKnowsCairo(c.version), c.known);
    }
}

// A set cancel flag gives the file up wherever its writing is: before more pages, or before it is completed.
// Nothing more is written (the file has no end), Finish fails and says it was cancelled.
TEST(XCairoPDFSurface, ASetCancelFlagGivesTheFileUp) {
    for (const bool throughWriter : {true, false}) {
        for (const int cancelAfter : {2, 5}) {
            SCOPED_TRACE(std::to_string(cancelAfter) + (throughWriter ? " pages, through the writer" : " pages"));
            ScratchFolder folder;
            const std::string path = folder.File("cancelled.pdf");
            std::atomic<int32_t> cancel{0};
            PDFWriter writer(path, 100, 100, throughWriter);
            writer.pdf->SetCancelFlag(&cancel);
            for (int page = 1; page <= 5; ++page) {
                writer.Page(100, 100);
                if (page == cancelAfter)
                    cancel.store(1);
            }
            writer.pdf->AddNamedDestination("here", 0, 1, 2);
            EXPECT_FALSE(writer.Finish());
            EXPECT_TRUE(writer.pdf->Cancelled());
            EXPECT_FALSE(writer.pdf->MemoryExhausted());
            EXPECT_EQ(ReadFileBytes(path).find("%%EOF"), std::string::npos);
        }
    }
}
