// Page geometry, the layout of body rows into pages between header and footer, and printing
// pages with their variables. Most cases run at 254 pixels per inch, where one pixel is one
// tenth of a millimetre, so the document's numbers are the expected pixels.
#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "ReportTestSupport.h"
#include "core/TestTempDir.h"
#include "report/PageHeader.h"
#include "report/ReportItems.h"

namespace
{

class Layout : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Test_PinReportFonts()); }
};

// A report on paper 500 wide and (body + 20) long with 10 margins, so the body is exactly
// `body` high, and one row per height.
std::string Rows(const std::vector<int>& heights, int body = 100, const std::string& extra = "")
{
    std::string xml = "<report><pagesetup paperwidth=\"500\" paperlength=\"" + std::to_string(body + 20) + "\"/>" + extra +
                      "<rows>";
    int n = 0;
    for (int h : heights)
        xml += "<row height=\"" + std::to_string(h) + "\"><cell text=\"r" + std::to_string(++n) + "\"/></row>";
    return xml + "</rows></report>";
}

std::vector<size_t> RowsPerPage(const Report_CInstance& instance)
{
    std::vector<size_t> counts;
    for (const CReportPage* pPage : instance.GetPages())
        counts.push_back(pPage->GetChildren().size());
    return counts;
}

} // namespace

TEST_F(Layout, PaperAndPrintableRectangles)
{
    // A4 portrait at 96 pixels to the inch, as the preview's bitmap is made: 793 by 1122.
    Report_CPageSetup a4;
    EXPECT_EQ(a4.GetPaperPixels(96, 96), (REPORT_RECT{0, 0, 793, 1122}));
    Report_CPageSetup landscape = a4;
    landscape.m_bLandscape = true;
    EXPECT_EQ(landscape.GetPaperPixels(96, 96), (REPORT_RECT{0, 0, 1122, 793}));
    double dWidth = 0;
    double dHeight = 0;
    a4.GetPaperPoints(dWidth, dHeight);
    EXPECT_NEAR(dWidth, 595.28, 0.01);
    EXPECT_NEAR(dHeight, 841.89, 0.01);

    // A context of any resolution measures in tenths of a mm: the page setup's own numbers.
    for (int nDpi : {96, 300})
    {
        CDeviceContext dc(nullptr, nDpi, nDpi);
        EXPECT_EQ(a4.GetPaperRect(dc), (REPORT_RECT{0, 0, 2100, 2970})) << nDpi;
        EXPECT_EQ(a4.GetPrintableRect(dc), (REPORT_RECT{10, 10, 2090, 2960})) << nDpi;
        EXPECT_EQ(landscape.GetPaperRect(dc), (REPORT_RECT{0, 0, 2970, 2100})) << nDpi;
        // Margins whose sum is not less than the paper's side are ignored on that axis.
        Report_CPageSetup wide = a4;
        wide.m_nMarginLeft = 1100;
        wide.m_nMarginRight = 1000;
        EXPECT_EQ(wide.GetPrintableRect(dc), (REPORT_RECT{0, 10, 2100, 2960})) << nDpi;
    }
}

TEST_F(Layout, DeviceNumbersNeverOverflow)
{
    // Numbers that overflow 32-bit dpi arithmetic: a 10 km paper, a 2-billion margin, a 100000
    // dpi context. The results are clamped, never negative or wrapped.
    Report_CPageSetup huge;
    huge.m_nPaperLength = 100000000;
    huge.m_nPaperWidth = 2147483647;
    huge.m_nMarginLeft = -2147483647 - 1;
    huge.m_nMarginTop = 2147483647;
    for (int nDpi : {96, 600, 100000})
    {
        CDeviceContext dc(nullptr, nDpi, nDpi);
        const REPORT_RECT paper = huge.GetPaperRect(dc);
        EXPECT_GT(paper.right, 0) << nDpi;
        EXPECT_LE(paper.right, REPORT_MAX_DEVICE_EXTENT) << nDpi;
        EXPECT_LE(paper.bottom, REPORT_MAX_DEVICE_EXTENT) << nDpi;
        const REPORT_RECT printable = huge.GetPrintableRect(dc);
        EXPECT_GE(printable.Width(), 0) << nDpi;
        EXPECT_GE(printable.Height(), 0) << nDpi;
    }
    EXPECT_EQ(Report_TenthsMmToDevice(2147483647, 2400), REPORT_MAX_DEVICE_EXTENT);
    EXPECT_EQ(Report_TenthsMmToDevice(-2147483647 - 1, 2400), -REPORT_MAX_DEVICE_EXTENT);
    EXPECT_EQ(Report_PointsToDevice(2147483647, 96), REPORT_MAX_DEVICE_EXTENT);
    EXPECT_EQ(Report_TenthsMmToDevice(254, 96), 96);

    // A whole report of such numbers lays out and prints.
    auto pInstance = Test_ParseReport(
        "<report colwidth=\"2147483647\"><column width=\"2147483647\"/><pagesetup paperlength=\"100000000\" "
        "paperwidth=\"100000000\" margintop=\"99999999999\"/><rows><row height=\"2147483647\"><cell text=\"a\" "
        "size=\"100000\"/><cell text=\"b\"/></row><row height=\"-5\"><cell text=\"c\"/></row></rows></report>");
    ASSERT_TRUE(pInstance);
    Test_CCanvas canvas(100, 100);
    CDeviceContext dc(canvas.m_pCairo, 600, 600);
    int nCount = 0;
    const int nPage = 1;
    pInstance->Print(dc, &nPage, &nCount, true);
    EXPECT_EQ(nCount, 2);
}

TEST_F(Layout, RowsFillPagesInOrder)
{
    CDeviceContext dc(nullptr, 254, 254);
    struct Case
    {
        const char* pszName;
        std::vector<int> heights;
        std::vector<size_t> pages;
    };
    const Case cases[] = {
        // The third row would end at 120 on a 100-high body.
        {"2, 2, 1", {40, 40, 40, 40, 40}, {2, 2, 1}},
        {"exactly the body", {100, 40}, {1, 1}},
        {"taller than the body, alone", {40, 150, 40}, {1, 1, 1}},
        {"tall first", {150, 40, 40}, {1, 2}},
        {"no rows", {}, {0}},
    };
    for (const Case& c : cases)
    {
        auto pInstance = Test_ParseReport(Rows(c.heights));
        ASSERT_TRUE(pInstance) << c.pszName;
        pInstance->Layout(dc);
        EXPECT_EQ(RowsPerPage(*pInstance), c.pages) << c.pszName;
        EXPECT_EQ(pInstance->GetBodyRect(), (REPORT_RECT{10, 10, 490, 110})) << c.pszName;
    }
    // A report without body rows prints one empty page.
    auto pEmpty = Test_ParseReport("<report/>");
    ASSERT_TRUE(pEmpty);
    pEmpty->Layout(dc);
    EXPECT_EQ(pEmpty->GetPageCount(), 1);
}

TEST_F(Layout, ALayoutGivenUpEndsBeforeTheNextRow)
{
    // The thread that lays a fetched report out gives the layout up once nobody waits for the
    // report; a flag that stays clear changes nothing.
    CDeviceContext dc(nullptr, 254, 254);
    for (const bool bGiveUp : {false, true})
    {
        auto pInstance = Test_ParseReport(Rows(std::vector<int>(3000, 40)));
        ASSERT_TRUE(pInstance);
        const std::atomic<bool> giveUp{bGiveUp};
        pInstance->Layout(dc, &giveUp);
        const std::vector<size_t> pages = RowsPerPage(*pInstance);
        EXPECT_EQ(std::accumulate(pages.begin(), pages.end(), size_t(0)), bGiveUp ? 0u : 3000u) << bGiveUp;
        EXPECT_EQ(pInstance->GetPageCount(), bGiveUp ? 1 : 1500) << bGiveUp;
    }
}

TEST_F(Layout, HeaderAndFooterMoveTheBody)
{
    CDeviceContext dc(nullptr, 254, 254);
    auto pInstance = Test_ParseReport(Rows({40, 40, 40}, 200,
                                           "<pageheader><rows><row height=\"30\"><cell/></row></rows></pageheader>"
                                           "<pagefooter><rows><row height=\"20\"><cell/></row></rows></pagefooter>"));
    ASSERT_TRUE(pInstance);
    pInstance->Layout(dc);
    EXPECT_EQ(pInstance->GetHeaderRect(), (REPORT_RECT{10, 10, 490, 40}));
    EXPECT_EQ(pInstance->GetBodyRect().top, 10 + 31);
    EXPECT_EQ(pInstance->GetFooterRect(), (REPORT_RECT{10, 190, 490, 210}));
    EXPECT_EQ(pInstance->GetBodyRect().bottom, 210 - 21);
    // 148 pixels of body: three rows of 40 fit.
    EXPECT_EQ(RowsPerPage(*pInstance), std::vector<size_t>{3});
}

TEST_F(Layout, CellsTakeColumnWidthsThenColwidth)
{
    CDeviceContext dc(nullptr, 254, 254);
    auto pInstance = Test_ParseReport("<report colwidth=\"70\"><column width=\"50\"/><column/><rows><row height=\"10\">"
                                      "<cell/><cell/><cell/><cell/></row></rows></report>");
    ASSERT_TRUE(pInstance);
    pInstance->Layout(dc);
    ASSERT_EQ(pInstance->GetPageCount(), 1);
    auto* pRow = dynamic_cast<CReportRow*>(pInstance->GetPages()[0]->GetChildren().at(0));
    ASSERT_TRUE(pRow);
    std::vector<int32_t> widths;
    for (const CPrintItem* pCell : pRow->GetChildren())
        widths.push_back(pCell->GetFixedSize().cx);
    EXPECT_EQ(widths, (std::vector<int32_t>{50, 70, 70, 70}));
    EXPECT_EQ(pRow->GetSize(dc).cx, 260);
}

TEST_F(Layout, EveryPageShowsItsOwnNumber)
{
    // The same report once with variables and once with the texts they must give on page 2.
    const auto Make = [](const std::string& header, const std::string& row) {
        std::string xml = "<report><pagesetup paperwidth=\"1000\" paperlength=\"300\"/><pageheader><center text=\"" +
                          header + "\"/></pageheader><rows>";
        for (int i = 1; i <= 9; ++i)
            xml += "<row height=\"70\"><cell text=\"" + row + " " + std::to_string(i) + "\"/></row>";
        return xml + "</rows></report>";
    };
    auto pVariables = Test_ParseReport(Make("Page $(PageNum) of $(NumPages)", "On $(PageNum)"));
    auto pLiteral = Test_ParseReport(Make("Page 2 of 3", "On 2"));
    ASSERT_TRUE(pVariables && pLiteral);

    Test_CCanvas first(1000, 300);
    CDeviceContext dcFirst(first.m_pCairo, 254, 254);
    const int nPage1 = 1;
    int nCount = 0;
    pVariables->Print(dcFirst, &nPage1, &nCount, true);
    EXPECT_EQ(nCount, 3);

    // Page 2 after page 1 was printed with the same instance, without a new layout.
    Test_CCanvas second(1000, 300);
    CDeviceContext dcSecond(second.m_pCairo, 254, 254);
    const int nPage2 = 2;
    pVariables->Print(dcSecond, &nPage2, &nCount, false);

    Test_CCanvas expected(1000, 300);
    CDeviceContext dcExpected(expected.m_pCairo, 254, 254);
    pLiteral->Print(dcExpected, &nPage2, &nCount, true);
    EXPECT_EQ(Test_DiffCount(second.m_pSurface, expected.m_pSurface), 0);
    EXPECT_GT(Test_InkIn(second.m_pSurface, 0, 0, 1000, 300), 100);
    // And page 1 is not page 2.
    EXPECT_GT(Test_DiffCount(first.m_pSurface, expected.m_pSurface), 0);
}

TEST_F(Layout, PrintAndRenderPage)
{
    auto pInstance = Test_ParseReport(Rows({40, 40, 40, 40, 40}, 100,
                                           "<pageheader><center text=\"Page $(PageNum)\"/></pageheader>"));
    ASSERT_TRUE(pInstance);
    Test_CCanvas canvas(500, 120);
    CDeviceContext dc(canvas.m_pCairo, 254, 254);
    dc.SetPaged(false);

    // Without a layout there is nothing to print.
    int nCount = -1;
    pInstance->Print(dc, nullptr, &nCount, false);
    EXPECT_EQ(nCount, 0);
    EXPECT_EQ(dc.GetPagesEnded(), 0);

    // All pages.
    pInstance->Print(dc, nullptr, &nCount, true);
    EXPECT_EQ(nCount, pInstance->GetPageCount());
    EXPECT_EQ(dc.GetPagesEnded(), nCount);

    // One page scaled into a rectangle half the paper's size; past the end only header and footer.
    Test_CCanvas half(250, 60);
    CDeviceContext dcHalf(half.m_pCairo, 254, 254);
    EXPECT_EQ(pInstance->RenderPage(dcHalf, REPORT_RECT{0, 0, 250, 60}, 0, &nCount, true), nCount);
    EXPECT_GT(Test_InkIn(half.m_pSurface, 0, 0, 250, 60), 0);
    Test_CCanvas beyond(250, 60);
    CDeviceContext dcBeyond(beyond.m_pCairo, 254, 254);
    int nBeyond = 0;
    EXPECT_EQ(pInstance->RenderPage(dcBeyond, REPORT_RECT{0, 0, 250, 60}, 99, &nBeyond, true), nCount);
    EXPECT_EQ(nBeyond, nCount);
}

namespace
{

// A leaf that counts how often it is measured; its clones count into the same counter.
class CCountingItem : public CPrintItem
{
public:
    explicit CCountingItem(int* pnMeasured) : m_pnMeasured(pnMeasured) {}
    CPrintItem* Clone() const override { return new CCountingItem(*this); }
    void Measure(CDeviceContext&, REPORT_SIZE& size) override
    {
        ++*m_pnMeasured;
        size = REPORT_SIZE{20, 10};
    }
    int* m_pnMeasured;
};

} // namespace

TEST_F(Layout, LeavesAreMeasuredOncePerContext)
{
    // Laying out measures every leaf; drawing the pages and laying out again on the same
    // context measures none again (the preview lays out at every page change).
    int nMeasured = 0;
    Report_CInstance instance;
    auto* pRows = new CReportRows();
    for (int i = 0; i < 6; ++i)
    {
        auto* pRow = new CReportRow();
        pRow->SetHeight(40);
        auto* pCell = new CReportCell();
        pCell->AppendChild(new CCountingItem(&nMeasured));
        pRow->AppendChild(pCell);
        pRows->AppendChild(pRow);
    }
    instance.SetRows(pRows);
    instance.GetPageSetup().m_nPaperLength = 120;
    instance.GetPageSetup().m_nPaperWidth = 500;
    Test_CCanvas canvas(500, 120);
    CDeviceContext dc(canvas.m_pCairo, 254, 254);
    instance.Layout(dc);
    EXPECT_EQ(instance.GetPageCount(), 3);
    EXPECT_EQ(nMeasured, 6);
    instance.Print(dc, nullptr, nullptr, false);
    instance.Print(dc, nullptr, nullptr, true);
    EXPECT_EQ(nMeasured, 6);
    CDeviceContext other(canvas.m_pCairo, 254, 254);
    instance.Layout(other);
    EXPECT_EQ(nMeasured, 12);
}

TEST_F(Layout, SaturatedSizesDrawWithoutOverflow)
{
    // Content far taller than any page, bottom-aligned: the aligned rectangle starts near the
    // most negative coordinate, and its extent does not fit an int32.
    auto pInstance = Test_ParseReport(
        "<report><rows><row height=\"2147483647\"><cell valign=\"2\"><line><bitmap name=\"x\" height=\"2147483647\"/>"
        "</line><line><bitmap name=\"y\" height=\"2147483647\"/></line></cell></row></rows></report>");
    ASSERT_TRUE(pInstance);
    Test_CCanvas canvas(100, 100);
    CDeviceContext dc(canvas.m_pCairo, 96, 96);
    int nCount = 0;
    pInstance->Print(dc, nullptr, &nCount, true);
    EXPECT_EQ(nCount, 1);
    const REPORT_RECT wide{INT32_MIN + 1, INT32_MIN + 1, INT32_MAX, INT32_MAX};
    EXPECT_EQ(wide.Width(), INT32_MAX);
    EXPECT_EQ(wide.Height(), INT32_MAX);
}

TEST_F(Layout, ARowTallerThanTheBodyIsCutToItAndNeverReachesTheFooter)
{
    // A body of about 110 above a footer; rows 1000 high: one with a bottom-aligned text (it was
    // drawn below the sheet), one whose content (a missing bitmap's grey box) is taller than
    // the body (it was drawn over the footer).
    const std::string footer =
        "<pagesetup paperwidth=\"500\" paperlength=\"180\"/>"
        "<pagefooter><rows><row height=\"30\"><cell valign=\"0\" text=\"Checked\"/></row></rows></pagefooter>";
    auto pInstance = Test_ParseReport(
        "<report>" + footer +
        "<rows><row height=\"1000\"><cell valign=\"2\" size=\"20\" text=\"XXXXXXXX\"/></row>"
        "<row height=\"1000\"><cell valign=\"0\"><line text=\"TOP\" size=\"20\"/><line><bitmap name=\"tall\" "
        "width=\"100\" height=\"1000\"/></line></cell></row></rows></report>");
    auto pFooterOnly = Test_ParseReport("<report>" + footer + "</report>");
    ASSERT_TRUE(pInstance && pFooterOnly);
    Test_CCanvas footerCanvas(500, 180);
    CDeviceContext dcFooter(footerCanvas.m_pCairo, 254, 254);
    pFooterOnly->Print(dcFooter, nullptr, nullptr, true);

    CDeviceContext measure(nullptr, 254, 254);
    pInstance->Layout(measure);
    ASSERT_EQ(pInstance->GetPageCount(), 2);
    const REPORT_RECT body = pInstance->GetBodyRect();
    ASSERT_GT(body.Height(), 60);
    for (const CReportPage* pPage : pInstance->GetPages())
        EXPECT_EQ(pPage->GetChildren().at(0)->GetMeasuredSize().cy, body.Height());

    for (int nPage : {1, 2})
    {
        Test_CCanvas canvas(500, 180);
        CDeviceContext dc(canvas.m_pCairo, 254, 254);
        pInstance->Print(dc, &nPage, nullptr, true);
        // Below the body exactly the footer's own ink.
        EXPECT_EQ(Test_InkIn(canvas.m_pSurface, 0, body.bottom, 500, 180),
                  Test_InkIn(footerCanvas.m_pSurface, 0, body.bottom, 500, 180))
            << nPage;
        if (nPage == 1)
        {
            // The bottom-aligned text sits on the body's bottom.
            EXPECT_GT(Test_InkIn(canvas.m_pSurface, body.left, body.bottom - 40, body.right, body.bottom), 0);
            EXPECT_EQ(Test_InkIn(canvas.m_pSurface, body.left, body.top, body.right, body.top + 30), 0);
        }
        else
        {
            // The top of the taller content is shown.
            EXPECT_GT(Test_InkIn(canvas.m_pSurface, body.left, body.top, body.right, body.top + 30), 0);
        }
    }
}

TEST_F(Layout, HeaderAndFooterThatFillThePageLeaveNoBody)
{
    // 100 pixels of printable height; header 60 and footer 50: the body would be inverted and
    // every row would get a page of its own below the paper.
    CDeviceContext dc(nullptr, 254, 254);
    auto pInstance = Test_ParseReport(Rows({40, 40, 40}, 100,
                                           "<pageheader><rows><row height=\"60\"><cell/></row></rows></pageheader>"
                                           "<pagefooter><rows><row height=\"50\"><cell/></row></rows></pagefooter>"));
    ASSERT_TRUE(pInstance);
    pInstance->Layout(dc);
    EXPECT_FALSE(pInstance->HasRoomForBody());
    EXPECT_EQ(pInstance->GetPageCount(), 1);
    EXPECT_EQ(RowsPerPage(*pInstance), std::vector<size_t>{0});

    auto pFits = Test_ParseReport(Rows({40}, 100, "<pageheader><rows><row height=\"60\"><cell/></row></rows></pageheader>"));
    ASSERT_TRUE(pFits);
    pFits->Layout(dc);
    EXPECT_TRUE(pFits->HasRoomForBody());
}

TEST_F(Layout, RenderPageIntoAnEmptyTargetDrawsNothing)
{
    auto pInstance = Test_ParseReport(Rows({40, 40}, 100, "<pageheader><center text=\"H\"/></pageheader>"));
    ASSERT_TRUE(pInstance);
    for (const REPORT_RECT& target : {REPORT_RECT{0, 0, 0, 60}, REPORT_RECT{0, 0, 250, 0}, REPORT_RECT{10, 10, 5, 60}})
    {
        Test_CCanvas canvas(250, 60);
        CDeviceContext dc(canvas.m_pCairo, 254, 254);
        int nCount = -1;
        pInstance->RenderPage(dc, target, 0, &nCount, true);
        // The caller's context is as it was: not scaled by 0 (which breaks every later drawing),
        // and nothing drawn.
        EXPECT_EQ(cairo_status(canvas.m_pCairo), CAIRO_STATUS_SUCCESS);
        cairo_matrix_t matrix;
        cairo_get_matrix(canvas.m_pCairo, &matrix);
        EXPECT_EQ(matrix.xx, 1.0);
        EXPECT_EQ(matrix.yy, 1.0);
        EXPECT_EQ(Test_InkIn(canvas.m_pSurface, 0, 0, 250, 60), 0);
        cairo_set_source_rgb(canvas.m_pCairo, 0, 0, 0);
        cairo_rectangle(canvas.m_pCairo, 0, 0, 10, 10);
        cairo_fill(canvas.m_pCairo);
        EXPECT_GT(Test_InkIn(canvas.m_pSurface, 0, 0, 10, 10), 0);
    }
}

TEST_F(Layout, PiecesAreShapedOncePerFontAndSizeWhateverTheContext)
{
    // Every opening of a report (a new preview, a full-screen copy) lays it out on a new
    // context; the pieces' texts are measured in their font and size once, not once per
    // context.
    auto pInstance = Test_ParseReport(Rows({40, 40, 40}, 100, "<pageheader><center text=\"Header\"/></pageheader>"));
    ASSERT_TRUE(pInstance);
    CDeviceContext first(nullptr, 254, 254);
    pInstance->Layout(first);
    EXPECT_GT(first.GetFontCreationCount(), 0u);
    CDeviceContext second(nullptr, 254, 254);
    pInstance->Layout(second);
    EXPECT_EQ(second.GetFontCreationCount(), 0u);
    // Nor on one of another resolution: every context measures in the same units.
    CDeviceContext other(nullptr, 96, 96);
    pInstance->Layout(other);
    EXPECT_EQ(other.GetFontCreationCount(), 0u);
}

namespace
{

// Pixels outside the rectangle that differ between two pictures of one size.
int DiffOutside(cairo_surface_t* pA, cairo_surface_t* pB, const REPORT_RECT& inside)
{
    const int w = cairo_image_surface_get_width(pA);
    const int h = cairo_image_surface_get_height(pA);
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x < inside.left || x >= inside.right || y < inside.top || y >= inside.bottom) &&
                Test_Pixel(pA, x, y) != Test_Pixel(pB, x, y))
                ++n;
    return n;
}

} // namespace

TEST_F(Layout, EveryRowIsClippedToTheBodyOnAllFourSides)
{
    // A header, a footer and margins around the body; one cell of 90 lines (far taller than the
    // body, so its row is cut to it) aligned to the bottom or the centre was drawn upward from the
    // body's bottom over the header and above the sheet; a text wider than the page reached
    // into the right margin.
    const std::string frame = "<pagesetup paperwidth=\"500\" paperlength=\"400\" margintop=\"60\" marginbottom=\"60\" "
                              "marginleft=\"60\" marginright=\"60\"/><column width=\"380\"/>"
                              "<pageheader><rows><row height=\"40\"><cell valign=\"0\" text=\"Header\"/></row></rows>"
                              "</pageheader><pagefooter><rows><row height=\"40\"><cell valign=\"0\" text=\"Footer\"/>"
                              "</row></rows></pagefooter>";
    std::string lines;
    for (int i = 1; i <= 90; ++i)
        lines += "<line text=\"Line " + std::to_string(i) + "\" size=\"8\"/>";
    const struct
    {
        const char* m_pszName;
        std::string m_sRows;
    } cases[] = {
        {"bottom-aligned tall cell", "<row height=\"100\"><cell valign=\"2\">" + lines + "</cell></row>"},
        {"centred tall cell", "<row height=\"100\"><cell valign=\"1\">" + lines + "</cell></row>"},
        {"text wider than the page",
         "<row height=\"100\"><cell text=\"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\"/></row>"},
    };
    auto pFrameOnly = Test_ParseReport("<report>" + frame + "</report>");
    ASSERT_TRUE(pFrameOnly);
    Test_CCanvas frameCanvas(500, 400);
    {
        CDeviceContext dc(frameCanvas.m_pCairo, 254, 254);
        pFrameOnly->Print(dc, nullptr, nullptr, true);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        auto pInstance = Test_ParseReport("<report>" + frame + "<rows>" + c.m_sRows + "</rows></report>");
        ASSERT_TRUE(pInstance);
        Test_CCanvas canvas(500, 400);
        CDeviceContext dc(canvas.m_pCairo, 254, 254);
        const int nPage = 1;
        pInstance->Print(dc, &nPage, nullptr, true);
        const REPORT_RECT body = pInstance->GetBodyRect();
        ASSERT_GT(body.Height(), 100);
        EXPECT_GT(Test_InkIn(canvas.m_pSurface, body.left, body.top, body.right, body.bottom), 0);
        // Outside the body exactly the header's and footer's own ink.
        EXPECT_EQ(DiffOutside(canvas.m_pSurface, frameCanvas.m_pSurface, body), 0);
    }
}

namespace
{

// The frame of EveryRowIsClippedToTheBodyOnAllFourSides around one row whose cell holds the
// lines nFirst..nLast ("Line n" with stacked accents, whose ink rises above the line), aligned
// vertically by nVAlign; nLinesPerPiece of them in each piece, parted by line breaks.
std::string TallCellReport(int nFirst, int nLast, int nVAlign, int nLinesPerPiece = 1)
{
    std::string xml = "<report><pagesetup paperwidth=\"500\" paperlength=\"400\" margintop=\"60\" "
                      "marginbottom=\"60\" marginleft=\"60\" marginright=\"60\"/><column width=\"380\"/>"
                      "<pageheader><rows><row height=\"40\"><cell valign=\"0\" text=\"Header\"/></row></rows>"
                      "</pageheader><pagefooter><rows><row height=\"40\"><cell valign=\"0\" text=\"Footer\"/>"
                      "</row></rows></pagefooter><rows><row height=\"100\"><cell valign=\"" +
                      std::to_string(nVAlign) + "\">";
    for (int i = nFirst; i <= nLast; i += nLinesPerPiece)
    {
        std::string text;
        for (int j = i; j < i + nLinesPerPiece && j <= nLast; ++j)
            text += (j > i ? "&#10;" : "") + std::string("\xC3\x81\xCC\x81\xCC\x81 Line ") + std::to_string(j);
        xml += "<line text=\"" + text + "\" size=\"8\"/>";
    }
    return xml + "</cell></row></rows></report>";
}

// Page 1 of a report printed (laid out again) on a 500 x 400 canvas at 254 dpi.
struct SPageOne
{
    explicit SPageOne(Report_CInstance& report) : m_dc(m_canvas.m_pCairo, 254, 254)
    {
        const int nPage = 1;
        report.Print(m_dc, &nPage, nullptr, true);
    }
    Test_CCanvas m_canvas{500, 400};
    CDeviceContext m_dc;
};

} // namespace

TEST_F(Layout, ARowOfThousandsOfLinesDrawsOnlyTheLinesNearTheBody)
{
    // A row cut to the body shows a few of its lines; drawing laid out every one of them, which
    // for a device's report of 39,000 lines held the display for seconds. A piece of many lines
    // is near the body by the lines near it, not by its whole height (which made every piece of
    // 100 lines near, some 4,000 lines laid out for the few shown). The page is the same as that
    // of a cell holding only the lines that can show.
    const struct
    {
        const char* m_pszName;
        int m_nVAlign;
        int m_nLinesPerPiece;
        int m_nLines;
        // The lines of the smaller cell that draws the same page.
        int m_nFirst;
        int m_nLast;
    } cases[] = {
        {"top-aligned", 0, 1, 3000, 1, 150},
        {"bottom-aligned", 2, 1, 3000, 2851, 3000},
        {"pieces of 100 lines, top-aligned", 0, 100, 4000, 1, 100},
        {"pieces of 100 lines, bottom-aligned", 2, 100, 4000, 3901, 4000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        auto pTall = Test_ParseReport(TallCellReport(1, c.m_nLines, c.m_nVAlign, c.m_nLinesPerPiece));
        auto pShort = Test_ParseReport(TallCellReport(c.m_nFirst, c.m_nLast, c.m_nVAlign, c.m_nLinesPerPiece));
        ASSERT_TRUE(pTall && pShort);
        CDeviceContext measure(nullptr, 254, 254);
        pTall->Layout(measure);
        pShort->Layout(measure);
        const SPageOne tall(*pTall);
        const SPageOne shortOne(*pShort);
        ASSERT_GT(Test_InkIn(tall.m_canvas.m_pSurface, 0, 0, 500, 400), 0);
        EXPECT_EQ(Test_DiffCount(tall.m_canvas.m_pSurface, shortOne.m_canvas.m_pSurface), 0);
        // Header, footer and the lines within reach of the body; not the thousands.
        EXPECT_LT(tall.m_dc.GetTextLineCount(), 150u);
    }
}

TEST_F(Layout, AReportLaidOutOnAnotherThreadDrawsAsOneLaidOutHere)
{
    // The request queue's reader lays a fetched report out on a font map of its own; the interface thread
    // draws it with its own map. The page is the one a report laid out here draws.
    const std::string sXml = TallCellReport(1, 40, 2);
    auto pThere = Test_ParseReport(sXml);
    auto pHere = Test_ParseReport(sXml);
    ASSERT_TRUE(pThere && pHere);
    PangoFontMap* pThereMap = nullptr;
    std::thread worker([&] {
        CDeviceContext measure(nullptr, 254, 254);
        pThere->Layout(measure);
        pThereMap = Report_GetFontMap();
    });
    worker.join();
    EXPECT_NE(pThereMap, Report_GetFontMap());
    ASSERT_EQ(pThere->GetPageCount(), 1);
    CDeviceContext measure(nullptr, 254, 254);
    pHere->Layout(measure);

    const SPageOne there(*pThere);
    const SPageOne here(*pHere);
    ASSERT_GT(Test_InkIn(here.m_canvas.m_pSurface, 0, 0, 500, 400), 0);
    EXPECT_EQ(Test_DiffCount(there.m_canvas.m_pSurface, here.m_canvas.m_pSurface), 0);
    // The lines were measured on the other thread: drawing here shapes no more than it shows.
    EXPECT_EQ(there.m_dc.GetTextLayoutCount(), here.m_dc.GetTextLayoutCount());
}

TEST_F(Layout, TheAccentsOfARowCutToTheBodyAreWhole)
{
    // A top-aligned row taller than the page, cut to the body under a page header: the first
    // line's umlauts rise above the body's top as those of a row of ordinary height do, in the
    // gap below the header; they were cut off ("AOU").
    const std::string header = "<pageheader><rows><row height=\"60\"><cell valign=\"0\" text=\"Kopf\"/></row></rows>"
                               "</pageheader>";
    const auto Report = [&header](int nRowHeight) {
        return "<report><pagesetup paperwidth=\"1000\" paperlength=\"600\"/>" + header + "<rows><row height=\"" +
               std::to_string(nRowHeight) + "\"><cell valign=\"0\" size=\"12\" text=\"\xC3\x84\xC3\x96\xC3\x9C "
               "Z\xC3\xA4hler oben\"/></row></rows></report>";
    };
    for (int nDpi : {96, 150})
    {
        SCOPED_TRACE(std::to_string(nDpi) + " dpi");
        auto pCut = Test_ParseReport(Report(99999));
        auto pOrdinary = Test_ParseReport(Report(100));
        ASSERT_TRUE(pCut && pOrdinary);
        cairo_surface_t* pCutPage = Test_RenderPage(*pCut, 1, nDpi);
        cairo_surface_t* pOrdinaryPage = Test_RenderPage(*pOrdinary, 1, nDpi);
        // The header, the gap and the first line: the paper's top 20 mm.
        const int nWidth = cairo_image_surface_get_width(pCutPage);
        const int nBottom = Report_TenthsMmToDevice(200, nDpi);
        int nDiffering = 0;
        for (int y = 0; y < nBottom; ++y)
            for (int x = 0; x < nWidth; ++x)
                nDiffering += Test_Pixel(pCutPage, x, y) != Test_Pixel(pOrdinaryPage, x, y) ? 1 : 0;
        EXPECT_GT(Test_InkIn(pOrdinaryPage, 0, Report_TenthsMmToDevice(75, nDpi), nWidth, nBottom), 0);
        EXPECT_EQ(nDiffering, 0);
        cairo_surface_destroy(pCutPage);
        cairo_surface_destroy(pOrdinaryPage);
    }
}

namespace
{

// The last row (from 1) on each page of the laid-out report.
std::vector<size_t> LastRowOfEachPage(const Report_CInstance& instance)
{
    std::vector<size_t> last;
    size_t nRows = 0;
    for (const CReportPage* pPage : instance.GetPages())
    {
        nRows += pPage->GetChildren().size();
        last.push_back(nRows);
    }
    return last;
}

} // namespace

TEST_F(Layout, TheSamePageBreaksAtEveryResolution)
{
    // Rows of fixed heights that are no whole number of pixels, and rows as tall as their text in
    // 9, 10 and 12 points: the preview (96 dpi), pictures, the PDF and a printer all break the
    // pages after the same rows, so "Seite n von m" is the same everywhere.
    const std::string xml = Test_ReadFile(Test_ReportSourceDir() + "/tests/report/fixtures/pagebreaks.xml");
    ASSERT_FALSE(xml.empty());
    // The layout in tenths of a mm: the last row of each page.
    const std::vector<size_t> expected = {63, 126, 189, 252, 315, 366};
    for (int nDpi : {96, 150, 300, 600})
    {
        SCOPED_TRACE(std::to_string(nDpi) + " dpi");
        auto pInstance = Test_ParseReport(xml);
        ASSERT_TRUE(pInstance);
        CDeviceContext measure(nullptr, nDpi, nDpi);
        pInstance->Layout(measure);
        EXPECT_EQ(LastRowOfEachPage(*pInstance), expected);
        if (nDpi > 300)
            continue;
        // Drawn at the resolution, the last page is the same page of as many.
        int nCount = 0;
        const int nLast = int(expected.size());
        cairo_surface_t* pPage = Test_RenderPage(*pInstance, nLast, nDpi, &nCount);
        EXPECT_EQ(nCount, nLast);
        EXPECT_GT(Test_InkIn(pPage, 0, 0, cairo_image_surface_get_width(pPage), cairo_image_surface_get_height(pPage)),
                  0);
        cairo_surface_destroy(pPage);
    }
}

// An A4 page with 10 mm margins holds as many rows of 10 pt text without a height of their own
// as the devices' printouts do: each row as tall as Tahoma's text extent (Windows ascent plus
// descent), not its shorter typographic line, so page breaks and "$(NumPages)" agree with the
// device's own printout.
TEST_F(Layout, AnA4PageHoldsTheDevicesCountOfTenPointRows)
{
    std::string xml = "<report><pagesetup paperwidth=\"2100\" paperlength=\"2970\" margintop=\"100\" "
                      "marginbottom=\"100\" marginleft=\"100\" marginright=\"100\"/><rows>";
    for (int i = 1; i <= 200; ++i)
        xml += "<row><cell size=\"10\" text=\"Zeile " + std::to_string(i) + " \xC3\x84nderung gjpqy\"/></row>";
    xml += "</rows></report>";
    const double dLine = Test_DeviceLineHeight(TEST_TAHOMA_FILE, 10);
    ASSERT_GT(dLine, 0);
    // A row is given whole units: its line's height rounded up.
    const size_t nPerPage = size_t(2770 / std::ceil(dLine));
    ASSERT_GE(nPerPage, 60U);
    ASSERT_LE(nPerPage, 66U);
    for (int nDpi : {96, 600})
    {
        SCOPED_TRACE(std::to_string(nDpi) + " dpi");
        auto pInstance = Test_ParseReport(xml);
        ASSERT_TRUE(pInstance);
        CDeviceContext measure(nullptr, nDpi, nDpi);
        pInstance->Layout(measure);
        const std::vector<size_t> counts = RowsPerPage(*pInstance);
        ASSERT_FALSE(counts.empty());
        EXPECT_EQ(counts.front(), nPerPage);
        EXPECT_EQ(counts.size(), (200 + nPerPage - 1) / nPerPage);
    }
}

namespace
{

// A line over the line below it: a report whose upper text and lower text may each be blank,
// the same page either way.
struct SStackedCase
{
    const char* m_pszName;
    std::string (*m_pMake)(bool bUpper, bool bLower);
};

const char* const UPPER_TEXT = "gjpqy \xE2\x80\xA6 Tagesbericht";                     // gjpqy … Tagesbericht
const char* const LOWER_TEXT = "\xC3\x84\xC3\x96\xC3\x9C\xC3\x89\xC3\x85 \xE2\x80\xA6 \xC3\x9C" "bersicht"; // ÄÖÜÉÅ … Übersicht

std::string Either(bool bShown, const char* pszText)
{
    return bShown ? pszText : " ";
}

const SStackedCase g_stackedCases[] = {
    // A 9 pt page header line over a 10 pt body row.
    {"header over body",
     [](bool bUpper, bool bLower) {
         return "<report><pagesetup paperwidth=\"1000\" paperlength=\"400\"/><pageheader><left text=\"" +
                Either(bUpper, UPPER_TEXT) + "\" size=\"9\"/></pageheader><rows><row><cell size=\"10\" text=\"" +
                Either(bLower, LOWER_TEXT) + "\"/></row></rows></report>";
     }},
    // Two lines of one cell.
    {"lines of a cell",
     [](bool bUpper, bool bLower) {
         return "<report><pagesetup paperwidth=\"1000\" paperlength=\"400\"/><rows><row><cell size=\"10\" text=\"" +
                Either(bUpper, UPPER_TEXT) + "&#13;&#10;" + Either(bLower, LOWER_TEXT) + "\"/></row></rows></report>";
     }},
    // The body's last line, at the bottom of a row cut to the body, over an 8 pt page footer.
    {"body over footer",
     [](bool bUpper, bool bLower) {
         return "<report><pagesetup paperwidth=\"1000\" paperlength=\"400\"/><pagefooter><left text=\"" +
                Either(bLower, "\xC3\x84\xC3\x96\xC3\x9C\xC3\x89 Seite 1") +
                "\" size=\"8\"/></pagefooter><rows><row height=\"99999\"><cell valign=\"2\" size=\"10\" text=\"" +
                Either(bUpper, UPPER_TEXT) + "\"/></row></rows></report>";
     }},
};

// Pixels darker than mid-grey.
bool Dark(cairo_surface_t* pSurface, int x, int y)
{
    const uint32_t n = Test_Pixel(pSurface, x, y);
    return ((n >> 16) & 0xFF) + ((n >> 8) & 0xFF) + (n & 0xFF) < 3 * 128;
}

} // namespace

// A line's descenders and the accents of the line below it never share ink: each line is as
// tall as the devices make it. Drawn apart (the other text blank), the two lines darken no
// pixel in common, at the preview's and at printers' resolutions, and drawn together they
// darken what each darkens alone.
TEST_F(Layout, StackedLinesShareNoInk)
{
    for (const SStackedCase& c : g_stackedCases)
        for (int nDpi : {96, 300, 600})
        {
            SCOPED_TRACE(std::string(c.m_pszName) + " at " + std::to_string(nDpi) + " dpi");
            auto pUpper = Test_ParseReport(c.m_pMake(true, false));
            auto pLower = Test_ParseReport(c.m_pMake(false, true));
            auto pBoth = Test_ParseReport(c.m_pMake(true, true));
            ASSERT_TRUE(pUpper && pLower && pBoth);
            cairo_surface_t* pUpperPage = Test_RenderPage(*pUpper, 1, nDpi);
            cairo_surface_t* pLowerPage = Test_RenderPage(*pLower, 1, nDpi);
            cairo_surface_t* pBothPage = Test_RenderPage(*pBoth, 1, nDpi);
            const int w = cairo_image_surface_get_width(pBothPage);
            const int h = cairo_image_surface_get_height(pBothPage);
            int nUpper = 0;
            int nLower = 0;
            int nShared = 0;
            int nUnion = 0;
            int nBoth = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const bool bUpper = Dark(pUpperPage, x, y);
                    const bool bLower = Dark(pLowerPage, x, y);
                    nUpper += bUpper ? 1 : 0;
                    nLower += bLower ? 1 : 0;
                    nShared += bUpper && bLower ? 1 : 0;
                    nUnion += bUpper || bLower ? 1 : 0;
                    nBoth += Dark(pBothPage, x, y) ? 1 : 0;
                }
            EXPECT_GT(nUpper, 0);
            EXPECT_GT(nLower, 0);
            EXPECT_EQ(nShared, 0);
            EXPECT_EQ(nBoth, nUnion);
            cairo_surface_destroy(pUpperPage);
            cairo_surface_destroy(pLowerPage);
            cairo_surface_destroy(pBothPage);
        }
}

namespace
{

// Lines whose descenders and marks below meet the marks above the line under them: every
// descender under every accented capital, or lowercase letters with stacked marks (the
// Vietnamese letters come from the fallback face, which has them, its bold face too).
struct SInkScript
{
    const char* m_pszName;
    const char* m_pszUpper; // read back from the PDF
    const char* m_pszLower;
};

const SInkScript g_inkScripts[] = {
    // gjpqy jpqyg pqygj qygjp ygjpq Tagesbericht over ÄÅÉÜÖ ÅÉÜÖÄ ÉÜÖÄÅ ÜÖÄÅÉ ÖÄÅÉÜ Übersicht
    {"German", "gjpqy jpqyg pqygj qygjp ygjpq Tagesbericht",
     "\xC3\x84\xC3\x85\xC3\x89\xC3\x9C\xC3\x96 \xC3\x85\xC3\x89\xC3\x9C\xC3\x96\xC3\x84 "
     "\xC3\x89\xC3\x9C\xC3\x96\xC3\x84\xC3\x85 \xC3\x9C\xC3\x96\xC3\x84\xC3\x85\xC3\x89 "
     "\xC3\x96\xC3\x84\xC3\x85\xC3\x89\xC3\x9C \xC3\x9C" "bersicht"},
    // The same letters a word later: other descenders over other accents.
    {"German shifted", "Tagesbericht gjpqy jpqyg pqygj qygjp ygjpq",
     "\xC3\x9C" "bersicht \xC3\x84\xC3\x85\xC3\x89\xC3\x9C\xC3\x96 \xC3\x85\xC3\x89\xC3\x9C\xC3\x96\xC3\x84 "
     "\xC3\x89\xC3\x9C\xC3\x96\xC3\x84\xC3\x85 \xC3\x9C\xC3\x96\xC3\x84\xC3\x85\xC3\x89 "
     "\xC3\x96\xC3\x84\xC3\x85\xC3\x89\xC3\x9C"},
    // Nhiệt độ ống gập lượng ngày ỵ ỹ ợ ự over Áp suất đầu vào ẫ ễ ỗ ỡ ữ ẵ ẩ ở
    {"Vietnamese", "Nhi\xE1\xBB\x87t \xC4\x91\xE1\xBB\x99 \xE1\xBB\x91ng g\xE1\xBA\xADp l\xC6\xB0\xE1\xBB\xA3ng ng\xC3\xA0y "
                   "\xE1\xBB\xB5 \xE1\xBB\xB9 \xE1\xBB\xA3 \xE1\xBB\xB1",
     "\xC3\x81p su\xE1\xBA\xA5t \xC4\x91\xE1\xBA\xA7u v\xC3\xA0o \xE1\xBA\xAB \xE1\xBB\x85 \xE1\xBB\x97 "
     "\xE1\xBB\xA1 \xE1\xBB\xAF \xE1\xBA\xB5 \xE1\xBA\xA9 \xE1\xBB\x9F"},
};

// Two rows of one line each, the upper text over the lower one (either blank).
std::string InkRows(const SInkScript& script, int nPoints, bool bBold, bool bUpper, bool bLower)
{
    const std::string font = "size=\"" + std::to_string(nPoints) + "\"" + (bBold ? " bold=\"1\"" : "");
    return "<report><column width=\"1500\"/><pagesetup paperwidth=\"1600\" paperlength=\"300\" margintop=\"50\" "
           "marginbottom=\"0\" marginleft=\"50\" marginright=\"0\"/><rows><row><cell " + font + " text=\"" +
           Either(bUpper, script.m_pszUpper) + "\"/></row><row><cell " + font + " text=\"" +
           Either(bLower, script.m_pszLower) + "\"/></row></rows></report>";
}

// The page printed into a PDF and drawn by poppler at the resolution; null when that fails.
cairo_surface_t* RenderPdfPage(Report_CInstance& report, int nDpi, const std::string& folder, const char* pszName)
{
    const std::string pdf = folder + "/" + pszName + ".pdf";
    double dWidth = 0;
    double dHeight = 0;
    report.GetPageSetup().GetPaperPoints(dWidth, dHeight);
    cairo_surface_t* pSurface = cairo_pdf_surface_create(pdf.c_str(), dWidth, dHeight);
    cairo_t* cr = cairo_create(pSurface);
    {
        CDeviceContext dc(cr, 72, 72);
        dc.SetPaged(true);
        report.Print(dc, nullptr, nullptr, true);
    }
    cairo_destroy(cr);
    cairo_surface_finish(pSurface);
    cairo_surface_destroy(pSurface);
    const std::string png = folder + "/" + pszName;
    if (std::system(("pdftoppm -r " + std::to_string(nDpi) + " -png -singlefile " + pdf + " " + png).c_str()) != 0)
        return nullptr;
    cairo_surface_t* pPage = cairo_image_surface_create_from_png((png + ".png").c_str());
    if (cairo_surface_status(pPage) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(pPage);
        return nullptr;
    }
    return pPage;
}

// Pixels darker than mid-grey on both pictures (of one size).
int SharedDarkPixels(cairo_surface_t* pA, cairo_surface_t* pB, int* pnA, int* pnB)
{
    cairo_surface_flush(pA);
    cairo_surface_flush(pB);
    const int w = cairo_image_surface_get_width(pA);
    const int h = cairo_image_surface_get_height(pA);
    if (w != cairo_image_surface_get_width(pB) || h != cairo_image_surface_get_height(pB))
        return -1;
    const auto DarkAt = [](const unsigned char* pRow, int x) {
        const uint32_t n = reinterpret_cast<const uint32_t*>(pRow)[x];
        return ((n >> 16) & 0xFF) + ((n >> 8) & 0xFF) + (n & 0xFF) < 3 * 128;
    };
    int nShared = 0;
    *pnA = 0;
    *pnB = 0;
    for (int y = 0; y < h; ++y)
    {
        const unsigned char* pRowA = cairo_image_surface_get_data(pA) + y * cairo_image_surface_get_stride(pA);
        const unsigned char* pRowB = cairo_image_surface_get_data(pB) + y * cairo_image_surface_get_stride(pB);
        for (int x = 0; x < w; ++x)
        {
            const bool bA = DarkAt(pRowA, x);
            const bool bB = DarkAt(pRowB, x);
            *pnA += bA ? 1 : 0;
            *pnB += bB ? 1 : 0;
            nShared += bA && bB ? 1 : 0;
        }
    }
    return nShared;
}

} // namespace

// Bold text stays within its line as regular text does: the descenders of a line and the marks
// of the line below it, drawn apart (the other line blank), darken no pixel in common, regular
// or bold, German or Vietnamese, from 8 to 20 points, in pictures at the preview's and at
// printers' resolutions and in the PDF as poppler draws it, where the text stays text. The bold
// face's outlines, emboldened as much up as across, once rose into the line above.
TEST_F(Layout, BoldAndRegularLinesShareNoInkInEveryOutput)
{
    const bool bPoppler = std::system("command -v pdftoppm >/dev/null 2>&1") == 0;
    const std::string folder = Test_MakeTempDir("report-ink-XXXXXX");
    ASSERT_FALSE(folder.empty());
    // 0: the PDF drawn at 600 dpi.
    const int anOutputs[] = {96, 300, 600, 0};
    std::string summary;
    int nFailed = 0;
    for (const SInkScript& script : g_inkScripts)
        for (bool bBold : {false, true})
            for (int nPoints : {8, 9, 10, 12, 14, 20})
                for (int nOutput : anOutputs)
                {
                    if (nOutput == 0 && !bPoppler)
                        continue;
                    const std::string name = std::string(script.m_pszName) + (bBold ? " bold " : " regular ") +
                                             std::to_string(nPoints) + " pt " +
                                             (nOutput == 0 ? std::string("PDF") : std::to_string(nOutput) + " dpi");
                    SCOPED_TRACE(name);
                    auto pUpper = Test_ParseReport(InkRows(script, nPoints, bBold, true, false));
                    auto pLower = Test_ParseReport(InkRows(script, nPoints, bBold, false, true));
                    ASSERT_TRUE(pUpper && pLower);
                    cairo_surface_t* pUpperPage = nOutput == 0 ? RenderPdfPage(*pUpper, 600, folder, "upper")
                                                               : Test_RenderPage(*pUpper, 1, nOutput);
                    cairo_surface_t* pLowerPage = nOutput == 0 ? RenderPdfPage(*pLower, 600, folder, "lower")
                                                               : Test_RenderPage(*pLower, 1, nOutput);
                    ASSERT_TRUE(pUpperPage != nullptr && pLowerPage != nullptr);
                    if (nOutput == 0)
                    {
                        // Bold or not, the PDF holds the line as text (poppler may part a word
                        // where its font changes: its letters are read in order all the same).
                        std::vector<Test_SPdfWord> words;
                        ASSERT_TRUE(Test_PdfWords(folder + "/upper.pdf", words));
                        std::string read;
                        for (const Test_SPdfWord& word : words)
                            read += word.m_sText;
                        std::string upper = script.m_pszUpper;
                        upper.erase(std::remove(upper.begin(), upper.end(), ' '), upper.end());
                        EXPECT_EQ(read, upper);
                    }
                    int nUpper = 0;
                    int nLower = 0;
                    const int nShared = SharedDarkPixels(pUpperPage, pLowerPage, &nUpper, &nLower);
                    EXPECT_GT(nUpper, 0);
                    EXPECT_GT(nLower, 0);
                    EXPECT_EQ(nShared, 0);
                    if (nShared != 0)
                    {
                        summary += name + ": " + std::to_string(nShared) + "\n";
                        ++nFailed;
                    }
                    cairo_surface_destroy(pUpperPage);
                    cairo_surface_destroy(pLowerPage);
                }
    EXPECT_EQ(nFailed, 0) << summary;
    if (!bPoppler)
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed: the PDF was not drawn";
}
