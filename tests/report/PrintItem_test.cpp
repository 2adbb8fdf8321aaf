// Print items: how composites combine and place their children, alignment, the measured-size
// cache, pieces and bitmaps on a real cairo surface, and the ownership of copies.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ReportTestSupport.h"
#include "core/TestTempDir.h"
#include "report/CellBitmap.h"
#include "report/CellPiece.h"
#include "report/DataProvider.h"
#include "report/ReportItems.h"

namespace
{

// A leaf of a given size that records where it was drawn and how often it was measured.
class CFakeItem : public CPrintItem
{
public:
    CFakeItem(int cx, int cy, std::vector<REPORT_RECT>* pDrawn = nullptr) : m_size{cx, cy}, m_pDrawn(pDrawn)
    {
        m_nHAlign = REPORT_ALIGN_LEFT;
        m_nVAlign = REPORT_ALIGN_TOP;
    }
    CPrintItem* Clone() const override { return new CFakeItem(*this); }
    void Measure(CDeviceContext&, REPORT_SIZE& size) override
    {
        ++m_nMeasured;
        size = m_size;
    }
    void Draw(CDeviceContext&, const REPORT_RECT& rect) override
    {
        if (m_pDrawn)
            m_pDrawn->push_back(rect);
    }
    REPORT_SIZE m_size;
    std::vector<REPORT_RECT>* m_pDrawn;
    int m_nMeasured = 0;
};

class PrintItems : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Test_PinReportFonts()); }
};

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A PNG of one colour.
void WritePng(const std::string& path, int w, int h, double r, double g, double b)
{
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(pSurface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(pSurface, path.c_str());
    cairo_surface_destroy(pSurface);
}

} // namespace

TEST_F(PrintItems, LinePutsPiecesSideBySide)
{
    CDeviceContext dc(nullptr, 96, 96);
    std::vector<REPORT_RECT> drawn;
    CCellLine line;
    line.SetVAlign(REPORT_ALIGN_TOP);
    line.AppendChild(new CFakeItem(30, 12, &drawn));
    line.AppendChild(new CFakeItem(40, 15, &drawn));
    EXPECT_EQ(line.GetSize(dc), (REPORT_SIZE{70, 15}));
    line.Draw(dc, REPORT_RECT{100, 0, 300, 15});
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].left, 100);
    EXPECT_EQ(drawn[0].right, 130);
    EXPECT_EQ(drawn[1].left, 130);
    EXPECT_EQ(drawn[1].right, 170);
}

TEST_F(PrintItems, RowIsAsWideAsItsColumnsAndCellsAlignTheirContent)
{
    CDeviceContext dc(nullptr, 254, 254); // one pixel per tenth of a mm
    CReportRow row;
    row.SetHeight(100);
    std::vector<REPORT_RECT> drawn;
    for (int i = 0; i < 3; ++i)
    {
        auto* pCell = new CReportCell(); // bottom-aligned by default
        pCell->AppendChild(new CFakeItem(500, 20, &drawn)); // wider than any column
        row.AppendChild(pCell);
    }
    row.SetColumnWidths(dc, {CReportColumn(50), CReportColumn(60)}, 70);
    const REPORT_SIZE size = row.GetSize(dc);
    EXPECT_EQ(size.cx, 180);
    EXPECT_EQ(size.cy, 100);
    row.DrawAt(dc, REPORT_RECT{0, 0, 180, 100});
    ASSERT_EQ(drawn.size(), 3u);
    // The content, 20 high, sits at the bottom of the 100-high cell.
    EXPECT_EQ(drawn[0].top, 80);
    EXPECT_EQ(drawn[0].bottom, 100);
    EXPECT_EQ(drawn[1].left, 50);
    EXPECT_EQ(drawn[2].left, 110);
}

TEST_F(PrintItems, AlignRect)
{
    const REPORT_RECT outer{0, 0, 10, 10};
    struct Case
    {
        int32_t nH, nV;
        REPORT_RECT expected;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 5, 4}},
        {1, 1, {2, 3, 7, 7}}, // centring 5 in 0..10 gives 2..7
        {2, 2, {5, 6, 10, 10}},
        {7, 9, {0, 0, 10, 10}}, // unknown alignments keep the outer extent
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPrintItem::AlignRect(outer, REPORT_SIZE{5, 4}, c.nH, c.nV), c.expected) << c.nH << "," << c.nV;
}

TEST_F(PrintItems, MeasuresOncePerContextUntilExpanded)
{
    CDeviceContext dc(nullptr, 96, 96);
    CReportCell cell;
    auto* pFake = new CFakeItem(10, 10);
    cell.AppendChild(pFake);
    cell.GetSize(dc);
    cell.GetSize(dc);
    EXPECT_EQ(pFake->m_nMeasured, 1);
    CDeviceContext other(nullptr, 96, 96);
    cell.GetSize(other);
    EXPECT_EQ(pFake->m_nMeasured, 2);
    Report_CDataProvider provider;
    cell.ExpandVariables(provider);
    pFake->InvalidateSize();
    cell.GetSize(other);
    EXPECT_EQ(pFake->m_nMeasured, 3);
}

TEST_F(PrintItems, ConsecutivePiecesInOneFontShareOneFontObject)
{
    CDeviceContext dc(nullptr, 96, 96);
    CTextAttributes font;
    std::unique_ptr<CCellPiece> pA(CCellPiece::Create(u"Volume", font));
    std::unique_ptr<CCellPiece> pB(CCellPiece::Create(u"Energy", font));
    pA->GetSize(dc);
    pB->GetSize(dc);
    EXPECT_EQ(dc.GetFontCreationCount(), 1u);
    const REPORT_LOGFONT lf = font.MakeLogFont(dc);
    std::weak_ptr<CReportFont> first = dc.SelectFont(&lf);
    EXPECT_EQ(dc.GetFontCreationCount(), 1u);

    CTextAttributes larger = font;
    larger.m_nSize = 14;
    std::unique_ptr<CCellPiece> pC(CCellPiece::Create(u"Pressure", larger));
    pC->GetSize(dc);
    EXPECT_EQ(dc.GetFontCreationCount(), 2u);
    EXPECT_TRUE(first.expired()); // the first font is released once nobody selects it
}

TEST_F(PrintItems, TextAttributesCopiesNeverShareASelection)
{
    CDeviceContext dc(nullptr, 96, 96);
    CTextAttributes a;
    a.m_nSize = 12;
    a.Select(dc, false);
    {
        CTextAttributes b(a); // a copy of a selected font describes it, but holds nothing
        EXPECT_FALSE(b.IsSelected());
        CTextAttributes c;
        c = a;
        EXPECT_FALSE(c.IsSelected());
        EXPECT_TRUE(c == a);
    }
    EXPECT_TRUE(a.IsSelected());
    a.Restore(dc, false);
    EXPECT_FALSE(a.IsSelected());
    EXPECT_EQ(dc.GetSelectedFont(), nullptr);
    {
        // Destroyed while selected: the reference goes with it.
        CTextAttributes forgotten;
        forgotten.Select(dc, true);
    }
}

TEST_F(PrintItems, HugeFontSizesAreClamped)
{
    CDeviceContext dc(nullptr, 600, 600);
    CTextAttributes font;
    font.m_nSize = 100000;
    std::unique_ptr<CCellPiece> pPiece(CCellPiece::Create(u"X", font));
    const REPORT_SIZE size = pPiece->GetSize(dc);
    EXPECT_GT(size.cy, 0);
    EXPECT_LE(size.cy, Report_PointsToDevice(REPORT_MAX_FONT_POINTS, 600) * 2);
}

TEST_F(PrintItems, FontHeightsRoundAsMulDiv)
{
    // Literal heights: points x dpi / 72 rounded half away from zero.
    struct Case
    {
        int32_t nPoints;
        int nDpi;
        int32_t nHeight; // device units
    } const cases[] = {
        {8, 96, 11},  {9, 96, 12},  {10, 96, 13},  {11, 96, 15},  {12, 96, 16}, {14, 96, 19}, {20, 96, 27},
        {9, 300, 38}, {10, 300, 42}, {11, 300, 46}, {8, 300, 33}, {1, 96, 1},   {9, 200, 25}, {8, 254, 28},
        {10, 254, 35}, {-8, 96, -11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Report_FontPointsToDevice(c.nPoints, c.nDpi), c.nHeight) << c.nPoints << " pt at " << c.nDpi << " dpi";
    EXPECT_EQ(Report_FontPointsToDevice(INT64_MAX, 2400), REPORT_MAX_DEVICE_EXTENT);

    // A font's height (lfHeight, negative) is in layout units on a context of any resolution. A
    // size of 0 or below is the default 10 points, not an invisible 1-point text; a huge one is
    // clamped.
    struct SizeCase
    {
        int32_t nPoints;
        int32_t nHeight;
    } const sizes[] = {{8, -28}, {10, -35}, {12, -42}, {1, -4}, {0, -35}, {-5, -35}, {400, -1411}, {100000, -1411}};
    for (int nDpi : {96, 300})
    {
        CDeviceContext dc(nullptr, nDpi, nDpi);
        for (const SizeCase& c : sizes)
        {
            CTextAttributes font;
            font.m_nSize = c.nPoints;
            EXPECT_EQ(font.MakeLogFont(dc).m_nHeight, c.nHeight) << c.nPoints << " pt at " << nDpi << " dpi";
        }
    }
}

// The topmost row with ink in the surface; -1 when it is blank.
int TopInkRow(cairo_surface_t* pSurface)
{
    const int nWidth = cairo_image_surface_get_width(pSurface);
    const int nHeight = cairo_image_surface_get_height(pSurface);
    for (int y = 0; y < nHeight; ++y)
        if (Test_InkIn(pSurface, 0, y, nWidth, y + 1) > 0)
            return y;
    return -1;
}

TEST_F(PrintItems, PieceGlyphsAreNeverCut)
{
    // A piece is drawn into its logical box (ascent to descent), but accents, the ring of an A,
    // bracket tops, descenders and slanted glyphs reach beyond it: every pixel must be drawn as
    // if nothing clipped the text.
    const char16_t* const apszTexts[] = {
        u"\u00C4\u00D6\u00DC \u00C9clair [x] \u00C5str\u00F6m", u"Vb [Sm\u00B3]", u"gjpqy|",
        u"\u00C9\u00C2\u00CF \u0150\u0170 \u01FA",             u"\u041F\u0440\u0438\u0432\u0435\u0442 \u0419\u0401 \u03A9\u03AC",
    };
    const int anPoints[] = {9, 20};
    const int anDpi[] = {96, 300};
    for (const char16_t* pszText : apszTexts)
        for (int nPoints : anPoints)
            for (int nDpi : anDpi)
                for (uint8_t bItalic : {uint8_t(0), uint8_t(1)})
                {
                    CTextAttributes font;
                    font.m_nSize = nPoints;
                    font.m_bItalic = bItalic;
                    std::unique_ptr<CCellPiece> pPiece(CCellPiece::Create(pszText, font));
                    CDeviceContext measure(nullptr, nDpi, nDpi);
                    const REPORT_SIZE size = pPiece->GetSize(measure);
                    // The piece's own box, with room around it on the canvas (in pixels).
                    const int nMargin = size.cy;
                    const REPORT_RECT box{nMargin, nMargin, nMargin + size.cx, nMargin + size.cy};
                    const int nWidth = Report_TenthsMmToDevice(size.cx + 2 * nMargin, nDpi);
                    const int nHeight = Report_TenthsMmToDevice(size.cy + 2 * nMargin, nDpi);
                    Test_CCanvas clipped(nWidth, nHeight);
                    Test_CCanvas free(nWidth, nHeight);
                    CDeviceContext dcClipped(clipped.m_pCairo, nDpi, nDpi);
                    pPiece->DrawAt(dcClipped, box);
                    CDeviceContext dcFree(free.m_pCairo, nDpi, nDpi);
                    font.Select(dcFree, false);
                    dcFree.DrawText(pszText, box, REPORT_DT_SINGLELINE | REPORT_DT_BOTTOM | REPORT_DT_NOCLIP);
                    font.Restore(dcFree, false);
                    EXPECT_EQ(Test_DiffCount(clipped.m_pSurface, free.m_pSurface), 0)
                        << tstring(pszText).ToUTF8() << " " << nPoints << " pt at " << nDpi << " dpi, italic "
                        << int(bItalic);
                }
}

TEST_F(PrintItems, AccentedCapitalsReachAboveTheirCapitals)
{
    // What the reader sees: the ink of accented capitals starts above that of the plain ones,
    // in the same font, box and place.
    for (int nDpi : {96, 300})
        for (int nPoints : {9, 20})
        {
            CTextAttributes font;
            font.m_nSize = nPoints;
            int anTop[2];
            const char16_t* const apszTexts[] = {u"AOU EAI", u"\u00C4\u00D6\u00DC \u00C9\u00C2\u00CF"};
            for (int i = 0; i < 2; ++i)
            {
                // Eight font heights wide, in pixels and in layout units.
                const int nSide = Report_FontPointsToDevice(nPoints, nDpi) * 8;
                const int nUnits = Report_FontPointsToDevice(nPoints, REPORT_LAYOUT_DPI) * 8;
                Test_CCanvas canvas(nSide, nSide / 2);
                CDeviceContext dc(canvas.m_pCairo, nDpi, nDpi);
                std::unique_ptr<CCellPiece> pPiece(CCellPiece::Create(apszTexts[i], font));
                pPiece->DrawAt(dc, REPORT_RECT{0, 0, nUnits, nUnits / 2});
                anTop[i] = TopInkRow(canvas.m_pSurface);
            }
            ASSERT_GE(anTop[0], 0);
            EXPECT_LT(anTop[1], anTop[0] - nPoints * nDpi / 72 / 10) << nPoints << " pt at " << nDpi << " dpi";
        }
}

TEST_F(PrintItems, PieceAlignmentOutsideTheRangeDrawsLeft)
{
    Test_CCanvas canvas(400, 40);
    CDeviceContext dc(canvas.m_pCairo, 254, 254);
    CTextAttributes font;
    std::unique_ptr<CCellPiece> pPiece(CCellPiece::Create(u"Total", font));
    pPiece->SetHAlign(7);
    pPiece->Draw(dc, REPORT_RECT{0, 0, 400, 40});
    EXPECT_GT(Test_InkIn(canvas.m_pSurface, 0, 0, 100, 40), 0);
    EXPECT_EQ(Test_InkIn(canvas.m_pSurface, 100, 0, 400, 40), 0);

    Test_CCanvas right(400, 40);
    CDeviceContext dcRight(right.m_pCairo, 254, 254);
    pPiece->SetHAlign(REPORT_ALIGN_RIGHT);
    pPiece->Draw(dcRight, REPORT_RECT{0, 0, 400, 40});
    EXPECT_EQ(Test_InkIn(right.m_pSurface, 0, 0, 300, 40), 0);
    EXPECT_GT(Test_InkIn(right.m_pSurface, 300, 0, 400, 40), 0);
}

TEST_F(PrintItems, PieceColourIsAColorref)
{
    Test_CCanvas canvas(200, 40);
    CDeviceContext dc(canvas.m_pCairo, 254, 254);
    CTextAttributes font;
    font.m_nSize = 24;
    font.m_bBold = 1;
    ASSERT_TRUE(CTextAttributes::ParseColor(u"#0000FF", font.m_nColor));
    std::unique_ptr<CCellPiece> pPiece(CCellPiece::Create(u"\u2588\u2588", font)); // full blocks
    pPiece->SetVAlign(REPORT_ALIGN_CENTER);
    pPiece->Draw(dc, REPORT_RECT{0, 0, 200, 40});
    int nRed = 0;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 40; ++y)
            if (Test_Pixel(canvas.m_pSurface, x, y) == 0xFF0000)
                ++nRed;
    EXPECT_GT(nRed, 50);
}

TEST_F(PrintItems, BitmapsOnlyFromInsideTheirFolder)
{
    const std::string root = Test_MakeTempDir("tarvo-report-bitmap-XXXXXX");
    ASSERT_FALSE(root.empty());
    const std::string folder = root + "/ReportTemplates";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WritePng(folder + "/logo.png", 8, 8, 0, 0, 1);   // blue: allowed
    WritePng(root + "/secret.png", 8, 8, 0, 1, 0);   // green: outside the folder

    struct Case
    {
        const char* pszName;
        uint32_t nCentre; // the pixel in the middle of the drawn box
    };
    const std::string outside = root + "/secret.png";
    const Case cases[] = {
        {"logo.png", 0x0000FF},
        {"../secret.png", 0x808080},
        {"..", 0x808080},
        {"a/../../secret.png", 0x808080},
        {"..\\secret.png", 0x808080},
        {outside.c_str(), 0x808080},
        {"C:secret.png", 0x808080},
        {"", 0x808080},
        {"missing.png", 0x808080},
    };
    for (const Case& c : cases)
    {
        Test_CCanvas canvas(60, 60);
        CDeviceContext dc(canvas.m_pCairo, 254, 254);
        CCellBitmap bitmap{tstring(folder)};
        bitmap.SetName(tstring(c.pszName));
        bitmap.Draw(dc, REPORT_RECT{10, 10, 50, 50});
        EXPECT_EQ(Test_Pixel(canvas.m_pSurface, 12, 12), c.nCentre) << c.pszName;
        EXPECT_EQ(Test_Pixel(canvas.m_pSurface, 5, 5), 0xFFFFFFu) << c.pszName;
    }
    EXPECT_TRUE(CCellBitmap::IsPlainFileName(u"daily logo.png"));
    EXPECT_FALSE(CCellBitmap::IsPlainFileName(u"../x.png"));
    std::filesystem::remove_all(root);
}

TEST_F(PrintItems, MissingBitmapShowsItsName)
{
    // 120 by 30 points are 423 by 105 tenths of a mm, the units of every context.
    Test_CCanvas canvas(440, 120);
    CDeviceContext dc(canvas.m_pCairo, 254, 254);
    CCellBitmap bitmap(u"/nonexistent");
    bitmap.SetName(u"station.png");
    bitmap.SetWidth(120);
    bitmap.SetHeight(30);
    EXPECT_EQ(bitmap.GetSize(dc), (REPORT_SIZE{423, 105}));
    CDeviceContext preview(nullptr, 96, 96);
    EXPECT_EQ(bitmap.GetSize(preview), (REPORT_SIZE{423, 105}));
    bitmap.Draw(dc, REPORT_RECT{0, 0, 423, 105});
    EXPECT_EQ(Test_Pixel(canvas.m_pSurface, 1, 1), 0x808080u);
    EXPECT_EQ(Test_Pixel(canvas.m_pSurface, 430, 110), 0xFFFFFFu);
    int nDark = 0;
    for (int x = 50; x < 370; ++x)
        for (int y = 15; y < 90; ++y)
            if (Test_Pixel(canvas.m_pSurface, x, y) < 0x404040)
                ++nDark;
    EXPECT_GT(nDark, 20); // the name, in black, in the middle
}

TEST_F(PrintItems, BitmapTemporaryFileGoesWithTheLastCopy)
{
    const std::string root = Test_MakeTempDir("tarvo-report-temp-XXXXXX");
    ASSERT_FALSE(root.empty());
    const std::string path = root + "/picture.png";
    WritePng(path, 4, 4, 1, 0, 0);
    auto pOriginal = std::make_unique<CCellBitmap>(u"");
    pOriginal->SetTempFile(tstring(path));
    std::unique_ptr<CPrintItem> pClone(pOriginal->Clone());
    CCellBitmap copy(*pOriginal);
    pOriginal.reset();
    EXPECT_TRUE(FileExists(path)); // the copies still draw it
    EXPECT_EQ(static_cast<CCellBitmap*>(pClone.get())->GetFilePath(), tstring(path));
    pClone.reset();
    EXPECT_TRUE(FileExists(path));
    copy.SetTempFile(u""); // the last holder lets go
    EXPECT_FALSE(FileExists(path));
    std::filesystem::remove_all(root);
}

TEST_F(PrintItems, TextModeMeasuresCharacters)
{
    CDeviceContext text;
    EXPECT_FALSE(text.IsDevice());
    CTextAttributes font;
    std::unique_ptr<CCellPiece> pPiece(CCellPiece::Create(u"12345", font));
    EXPECT_EQ(pPiece->GetSize(text), (REPORT_SIZE{5, 1}));
    CCellBitmap bitmap(u"");
    bitmap.SetName(u"ab");
    EXPECT_EQ(bitmap.GetSize(text), (REPORT_SIZE{4, 1}));
    pPiece->Draw(text, REPORT_RECT{0, 0, 10, 1}); // draws nothing, does not crash
}
