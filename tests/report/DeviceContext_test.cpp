// Report text as the device context renders it: whole glyphs at every resolution, whatever
// was drawn before on the page and whatever rendering the machine's fontconfig asks for, and
// line breaks inside a text, on a picture and in a PDF.
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ReportTestSupport.h"
#include "core/StrFunc.h"
#include "core/TestTempDir.h"
#include "report/TextAttributes.h"

namespace
{

// Tenths of mm: every row of the glyph pages is this high, the page this wide.
constexpr int GLYPH_ROW_HEIGHT = 100;
constexpr int GLYPH_PAGE_WIDTH = 800;

struct SGlyphCase
{
    const char* m_pszStyle; // font attributes of every row
    int m_nPoints;
    int m_nDpi;
};

// The table: plain, bold and italic Tahoma (bold from the bold face, italic synthesised) at small
// and usual sizes, at the preview's, a middle and the PDF's resolution.
std::vector<SGlyphCase> GlyphCases()
{
    std::vector<SGlyphCase> cases;
    for (const char* pszStyle : {"", " bold=\"1\"", " italic=\"1\""})
        for (int nPoints : {8, 9, 10, 12})
            for (int nDpi : {96, 150, 300})
                cases.push_back({pszStyle, nPoints, nDpi});
    return cases;
}

// The shear of the synthesised italic (fonts.conf).
double Slant(const SGlyphCase& c)
{
    return c.m_pszStyle[0] != 0 && c.m_pszStyle[1] == 'i' ? 0.2 : 0.0;
}

std::string CaseName(const SGlyphCase& c)
{
    const std::string style = c.m_pszStyle[0] == 0 ? "plain" : c.m_pszStyle[1] == 'b' ? "bold" : "italic";
    return style + "-" + std::to_string(c.m_nPoints) + "pt-" + std::to_string(c.m_nDpi) + "dpi";
}

// The words whose first capital must keep its left stem, and the accented capital. Each is a
// row of its own, so its first glyph starts at the body's left edge.
const char* const g_apszWords[] = {"Prover", "Batch", "Daily", "Brackwater", "Überdruck", "Uberdruck"};
constexpr size_t WORD_UMLAUT = 4;
constexpr size_t WORD_PLAIN_U = 5;

std::string Row(const std::string& text, const char* pszStyle, int nPoints)
{
    return "<row height=\"" + std::to_string(GLYPH_ROW_HEIGHT) + "\"><cell valign=\"1\" size=\"" + std::to_string(nPoints) + "\"" +
           pszStyle + " text=\"" + text + "\"/></row>";
}

// The page of a case: rows that once changed how later rows were drawn (a fallback glyph from
// DejaVu on the line, then an italic row), then the words, each centred in its row; without
// bPreceded only the word nWord, in its row of that page (the rows before it empty), so that it
// lies at the same place on the pixels.
cairo_surface_t* RenderGlyphPage(const SGlyphCase& c, bool bPreceded, size_t nWord = 0)
{
    std::string rows;
    if (bPreceded)
    {
        rows += Row("Flow – 12 → 13 m³ ✓", c.m_pszStyle, c.m_nPoints);
        rows += Row("Brackwater", " italic=\"1\"", c.m_nPoints);
        for (const char* pszWord : g_apszWords)
            rows += Row(pszWord, c.m_pszStyle, c.m_nPoints);
    }
    else
    {
        for (size_t i = 0; i < nWord + 2; ++i)
            rows += Row("", c.m_pszStyle, c.m_nPoints);
        rows += Row(g_apszWords[nWord], c.m_pszStyle, c.m_nPoints);
    }
    const std::string xml = "<report><pagesetup paperwidth=\"" + std::to_string(GLYPH_PAGE_WIDTH) + "\" paperlength=\"" +
                            std::to_string(GLYPH_ROW_HEIGHT * 8) +
                            "\" margintop=\"0\" marginbottom=\"0\" marginleft=\"0\" marginright=\"0\"/><rows>" + rows +
                            "</rows></report>";
    auto pInstance = Test_ParseReport(xml);
    if (!pInstance)
        return nullptr;
    return Test_RenderPage(*pInstance, 1, c.m_nDpi);
}

// The pixel rows [top, bottom) in which row nRow of a glyph page lies.
int RowTop(int nRow, int nDpi)
{
    return Report_TenthsMmToDevice(int64_t(nRow) * GLYPH_ROW_HEIGHT, nDpi);
}

// 0 (white) to 1 (black).
double Darkness(cairo_surface_t* pSurface, int x, int y)
{
    const uint32_t n = Test_Pixel(pSurface, x, y);
    return 1.0 - double(((n >> 16) & 0xFF) + ((n >> 8) & 0xFF) + (n & 0xFF)) / (3 * 255.0);
}

// The pixels of row nRow of a page compared with the same row of another; the number that
// differ.
int RowDiff(cairo_surface_t* pPage, int nRow, cairo_surface_t* pAlone, int nDpi)
{
    const int w = cairo_image_surface_get_width(pAlone);
    int n = 0;
    for (int y = RowTop(nRow, nDpi); y < RowTop(nRow + 1, nDpi); ++y)
        for (int x = 0; x < w; ++x)
            if (Test_Pixel(pPage, x, y) != Test_Pixel(pAlone, x, y))
                ++n;
    return n;
}

// The first capital of row nRow has a left stem: in its first two inked columns (moving right
// by dSlant a pixel up for italic text), most of the rows between the capital's top and bottom
// ink are at least half covered.
bool HasLeftStem(cairo_surface_t* pPage, int nRow, int nDpi, double dSlant)
{
    const int w = cairo_image_surface_get_width(pPage);
    const int y0 = RowTop(nRow, nDpi);
    const int h = RowTop(nRow + 1, nDpi) - y0;
    int xFirst = -1;
    for (int x = 0; x < w && xFirst < 0; ++x)
        for (int y = y0; y < y0 + h; ++y)
            if (Darkness(pPage, x, y) > 0.1)
            {
                xFirst = x;
                break;
            }
    if (xFirst < 0)
        return false;
    // The lowest ink of the first columns is the stem's foot; the top is the highest ink along
    // the slant above it.
    int yBottom = -1;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = xFirst; x < xFirst + 3; ++x)
            if (Darkness(pPage, x, y) > 0.1)
                yBottom = y;
    int yTop = yBottom;
    for (int y = y0; y < yBottom && yTop == yBottom; ++y)
    {
        const int x0 = xFirst + int(dSlant * (yBottom - y) + 0.5);
        for (int x = x0; x < x0 + 3; ++x)
            if (Darkness(pPage, x, y) > 0.1)
            {
                yTop = y;
                break;
            }
    }
    int nCovered = 0;
    for (int y = yTop; y <= yBottom; ++y)
    {
        const int x = xFirst + int(dSlant * (yBottom - y) + 0.5);
        if (Darkness(pPage, x, y) + Darkness(pPage, x + 1, y) >= 0.5)
            ++nCovered;
    }
    return yBottom - yTop >= 3 && nCovered * 10 >= (yBottom - yTop + 1) * 7;
}

// How much ink the dots of the Ü have: the ink of "Überdruck" over the U's columns (two pixels
// either side for the slant) less that of "Uberdruck" there. Grey smoothing of unhinted outlines
// keeps a glyph's ink whatever its place on the pixels, and the two words lie at different
// fractions of a pixel.
double UmlautInk(cairo_surface_t* pPage, int nDpi, int nPoints)
{
    const int yU = RowTop(int(WORD_PLAIN_U) + 2, nDpi);
    const int yUmlaut = RowTop(int(WORD_UMLAUT) + 2, nDpi);
    const int h = RowTop(int(WORD_PLAIN_U) + 3, nDpi) - yU;
    const int nWidth = nPoints * nDpi / 72 * 2 / 3; // about the width of a U
    double dInk = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < nWidth + 2; ++x)
            dInk += Darkness(pPage, x, yUmlaut + y) - Darkness(pPage, x, yU + y);
    return dInk;
}

// Runs this program's ReportTextChild.RenderGlyphPages in a new process with fontconfig set
// up from conf; true when it wrote its pages into folder.
bool RenderGlyphPagesInChild(const std::string& conf, const std::string& folder)
{
    return Test_RunChild("ReportTextChild.RenderGlyphPages",
                         {"FONTCONFIG_FILE=" + conf, "TARVO_GLYPH_PAGES=" + folder});
}

class ReportText : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Test_PinReportFonts()); }
};

} // namespace

// The child of GlyphsAreTheSameOnEveryMachine: its fontconfig comes from its environment.
TEST(ReportTextChild, RenderGlyphPages)
{
    const char* pszFolder = std::getenv("TARVO_GLYPH_PAGES");
    if (pszFolder == nullptr)
        GTEST_SKIP() << "run by ReportText.GlyphsAreTheSameOnEveryMachine";
    for (const SGlyphCase& c : GlyphCases())
    {
        cairo_surface_t* pPage = RenderGlyphPage(c, true);
        ASSERT_NE(pPage, nullptr);
        const std::string path = std::string(pszFolder) + "/" + CaseName(c) + ".png";
        EXPECT_EQ(cairo_surface_write_to_png(pPage, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
        cairo_surface_destroy(pPage);
    }
}

// Capitals keep their left stems and the Ü its dots, in plain, bold and italic text of several
// sizes at 96, 150 and 300 dpi, on a page where a fallback glyph and an italic row came first:
// each word is drawn exactly as it is in a report of its own.
TEST_F(ReportText, GlyphsAreWholeWhateverCameBefore)
{
    for (const SGlyphCase& c : GlyphCases())
    {
        SCOPED_TRACE(CaseName(c));
        cairo_surface_t* pPage = RenderGlyphPage(c, true);
        ASSERT_NE(pPage, nullptr);
        for (size_t i = 0; i < std::size(g_apszWords); ++i)
        {
            cairo_surface_t* pAlone = RenderGlyphPage(c, false, i);
            ASSERT_NE(pAlone, nullptr);
            EXPECT_EQ(RowDiff(pPage, int(i) + 2, pAlone, c.m_nDpi), 0) << g_apszWords[i];
            if (i < WORD_UMLAUT)
            {
                EXPECT_TRUE(HasLeftStem(pPage, int(i) + 2, c.m_nDpi, Slant(c))) << g_apszWords[i];
            }
            cairo_surface_destroy(pAlone);
        }
        EXPECT_GE(UmlautInk(pPage, c.m_nDpi, c.m_nPoints), 1.0);
        cairo_surface_destroy(pPage);
    }
}

// The same pages drawn in a process whose fontconfig asks for full hinting, embedded bitmaps
// and subpixel colours (as a panel's may) are the pages of the pinned rendering.
TEST_F(ReportText, GlyphsAreTheSameOnEveryMachine)
{
    const std::string folder = Test_MakeTempDir("report-glyphs-XXXXXX");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(RenderGlyphPagesInChild(Test_ReportSourceDir() + "/tests/report/fonts-machine.conf", folder));
    for (const SGlyphCase& c : GlyphCases())
    {
        SCOPED_TRACE(CaseName(c));
        cairo_surface_t* pPinned = RenderGlyphPage(c, true);
        cairo_surface_t* pMachine = cairo_image_surface_create_from_png((folder + "/" + CaseName(c) + ".png").c_str());
        ASSERT_EQ(cairo_surface_status(pMachine), CAIRO_STATUS_SUCCESS);
        cairo_surface_t* pMachine24 = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(pMachine),
                                                                 cairo_image_surface_get_height(pMachine));
        cairo_t* cr = cairo_create(pMachine24);
        cairo_set_source_surface(cr, pMachine, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        EXPECT_EQ(Test_DiffCount(pPinned, pMachine24), 0);
        for (size_t i = 0; i < WORD_UMLAUT; ++i)
            EXPECT_TRUE(HasLeftStem(pMachine24, int(i) + 2, c.m_nDpi, Slant(c))) << g_apszWords[i];
        EXPECT_GE(UmlautInk(pMachine24, c.m_nDpi, c.m_nPoints), 1.0);
        cairo_surface_destroy(pMachine24);
        cairo_surface_destroy(pMachine);
        cairo_surface_destroy(pPinned);
    }
}

// A line break inside a text (the devices' tag texts hold CR LF) starts a new line, whichever
// form it has: the text measures two lines high and as wide as its wider line, and draws as the
// same text broken at LF, not as a glyph box.
TEST_F(ReportText, LineBreakInsideATextStartsANewLine)
{
    const struct
    {
        const char16_t* m_pszText;
        const char* m_pszName;
    } cases[] = {{u"Flow\r\nRate", "CR LF"}, {u"Flow\rRate", "CR"}, {u"Flow\nRate", "LF"}};
    // Extents are in layout units at every resolution; the pictures in pixels.
    CDeviceContext measure(nullptr, 96, 96);
    CTextAttributes font;
    font.m_nSize = 9;
    font.Select(measure, true);
    const REPORT_SIZE flow = measure.GetTextExtent(u"Flow");
    const REPORT_SIZE rate = measure.GetTextExtent(u"Rate");
    const REPORT_SIZE both = measure.GetTextExtent(u"Flow Rate");
    font.Restore(measure, true);
    const int nWidth = both.cx + 20;
    const int nHeight = flow.cy * 3;
    for (int nDpi : {96, 300})
    {
        const auto Px = [nDpi](int32_t n) { return Report_TenthsMmToDevice(n, nDpi); };
        Test_CCanvas lf(Px(nWidth), Px(nHeight));
        {
            CDeviceContext dc(lf.m_pCairo, nDpi, nDpi);
            font.Select(dc, false);
            dc.DrawText(u"Flow\nRate", REPORT_RECT{0, 0, nWidth, nHeight}, REPORT_DT_SINGLELINE | REPORT_DT_BOTTOM);
            font.Restore(dc, false);
        }
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.m_pszName) + " at " + std::to_string(nDpi) + " dpi");
            CDeviceContext dcMeasure(nullptr, nDpi, nDpi);
            font.Select(dcMeasure, true);
            const REPORT_SIZE size = dcMeasure.GetTextExtent(c.m_pszText);
            font.Restore(dcMeasure, true);
            EXPECT_EQ(size.cx, std::max(flow.cx, rate.cx));
            EXPECT_NEAR(size.cy, 2 * flow.cy, 1);

            Test_CCanvas canvas(Px(nWidth), Px(nHeight));
            CDeviceContext dc(canvas.m_pCairo, nDpi, nDpi);
            font.Select(dc, false);
            dc.DrawText(c.m_pszText, REPORT_RECT{0, 0, nWidth, nHeight}, REPORT_DT_SINGLELINE | REPORT_DT_BOTTOM);
            font.Restore(dc, false);
            EXPECT_EQ(Test_DiffCount(canvas.m_pSurface, lf.m_pSurface), 0);
            // Bottom-aligned, the two lines fill the rectangle's lower two thirds; nothing above.
            EXPECT_EQ(Test_InkIn(canvas.m_pSurface, 0, 0, Px(nWidth), Px(nHeight - size.cy) - 2), 0);
            EXPECT_GT(Test_InkIn(canvas.m_pSurface, 0, Px(nHeight - size.cy), Px(nWidth), Px(nHeight - flow.cy)), 0);
        }
    }
}

// The lines of a right-aligned or centred text are aligned among themselves: the short second
// line ends at the rectangle's right edge, or is centred under the first.
TEST_F(ReportText, LinesOfATextKeepItsHorizontalAlignment)
{
    CDeviceContext measure(nullptr, 254, 254);
    CTextAttributes font;
    font.m_nSize = 12;
    font.Select(measure, true);
    const REPORT_SIZE wide = measure.GetTextExtent(u"WWWWWWWW");
    const REPORT_SIZE line = measure.GetTextExtent(u"I");
    font.Restore(measure, true);
    const int nWidth = wide.cx + 40;
    const int nHeight = line.cy * 2;
    for (uint32_t nAlign : {REPORT_DT_RIGHT, REPORT_DT_CENTER})
    {
        SCOPED_TRACE(nAlign == REPORT_DT_RIGHT ? "right" : "centre");
        Test_CCanvas canvas(nWidth, nHeight);
        CDeviceContext dc(canvas.m_pCairo, 254, 254);
        font.Select(dc, false);
        dc.DrawText(u"WWWWWWWW\r\nI", REPORT_RECT{0, 0, nWidth, nHeight}, REPORT_DT_SINGLELINE | nAlign);
        font.Restore(dc, false);
        // The I's ink on the second line.
        int nLeft = nWidth;
        int nRight = -1;
        for (int y = line.cy; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x)
                if (Test_Pixel(canvas.m_pSurface, x, y) != 0xFFFFFF)
                {
                    nLeft = std::min(nLeft, x);
                    nRight = std::max(nRight, x);
                }
        ASSERT_GE(nRight, 0);
        if (nAlign == REPORT_DT_RIGHT)
            EXPECT_GE(nRight, nWidth - line.cx - 1);
        else
            EXPECT_NEAR((nLeft + nRight) / 2.0, nWidth / 2.0, line.cx);
    }
}

// In a PDF a cell text with CR LF reads as two lines, without the control character's code.
TEST_F(ReportText, LineBreakInsideATextReadsAsTwoLinesInAPdf)
{
    auto pInstance = Test_ParseReport("<report><rows><row height=\"100\"><cell text=\"Valve&#13;&#10;closed\"/>"
                                      "<cell text=\"after\"/></row></rows></report>");
    ASSERT_TRUE(pInstance);
    const std::string folder = Test_MakeTempDir("report-crlf-XXXXXX");
    ASSERT_FALSE(folder.empty());
    const std::string pdf = folder + "/crlf.pdf";
    double dWidth = 0;
    double dHeight = 0;
    pInstance->GetPageSetup().GetPaperPoints(dWidth, dHeight);
    cairo_surface_t* pSurface = cairo_pdf_surface_create(pdf.c_str(), dWidth, dHeight);
    cairo_t* cr = cairo_create(pSurface);
    {
        CDeviceContext dc(cr, 72, 72);
        dc.SetPaged(true);
        pInstance->Print(dc, nullptr, nullptr, true);
    }
    cairo_destroy(cr);
    cairo_surface_finish(pSurface);
    cairo_surface_destroy(pSurface);

    FILE* pText = ::popen(("pdftotext -layout " + pdf + " - 2>/dev/null").c_str(), "r");
    ASSERT_NE(pText, nullptr);
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pText)) > 0)
        text.append(buffer, n);
    const int nStatus = ::pclose(pText);
    if (nStatus != 0 && text.empty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    EXPECT_EQ(text.find("0D"), std::string::npos) << text;
    const size_t nValve = text.find("Valve");
    const size_t nClosed = text.find("closed");
    ASSERT_NE(nValve, std::string::npos) << text;
    ASSERT_NE(nClosed, std::string::npos) << text;
    EXPECT_NE(text.substr(nValve, nClosed - nValve).find('\n'), std::string::npos) << text;
}

namespace
{

// A face of the line-height table: the face name a font asks for, its weight and the file pango
// must set it in.
struct SLineCase
{
    const char* m_pszName;
    const char16_t* m_pszFace;
    int32_t m_nWeight;
    const char* m_pszFile;
};

const SLineCase g_lineCases[] = {
    {"Tahoma", u"Tahoma", 400, TEST_TAHOMA_FILE},
    {"Tahoma bold", u"Tahoma", 700, TEST_TAHOMA_BOLD_FILE},
    // A face the machine does not have: the text falls back to DejaVu Sans, as it does where no
    // Tahoma can be had.
    {"fallback", u"No Such Face", 400, TEST_DEJAVU_FILE},
    {"fallback bold", u"No Such Face", 700, TEST_DEJAVU_BOLD_FILE},
};

REPORT_LOGFONT LineFont(const SLineCase& c, int nPoints)
{
    REPORT_LOGFONT lf;
    lf.m_nHeight = -Report_FontPointsToDevice(nPoints, REPORT_LAYOUT_DPI);
    lf.m_nWeight = c.m_nWeight;
    for (size_t i = 0; c.m_pszFace[i] != 0 && i + 1 < std::size(lf.m_szFaceName); ++i)
        lf.m_szFaceName[i] = c.m_pszFace[i];
    return lf;
}

// The lowest pixel row darker than mid-grey; -1 when there is none.
int LastDarkRow(cairo_surface_t* pSurface)
{
    const int w = cairo_image_surface_get_width(pSurface);
    for (int y = cairo_image_surface_get_height(pSurface) - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
            if (Darkness(pSurface, x, y) > 0.5)
                return y;
    return -1;
}

} // namespace

// A line of report text is as tall as the devices' text extent: the Windows ascent plus descent
// of the face pango set it in (the fallback face too) at the font's size, not the face's
// typographic line, which the Tahoma of fonts-wine asks for and which is a fifth shorter. A text
// of two lines is twice as tall, and a line's baseline lies the Windows ascent below its top.
TEST_F(ReportText, LinesAreAsTallAsTheWindowsAscentAndDescentOfTheirFace)
{
    for (const SLineCase& c : g_lineCases)
        for (int nPoints : {8, 9, 10, 12, 20})
        {
            SCOPED_TRACE(std::string(c.m_pszName) + " " + std::to_string(nPoints) + " pt");
            Test_SFaceMetrics metrics;
            ASSERT_TRUE(Test_ReadFaceMetrics(c.m_pszFile, metrics));
            const double dEm = Report_FontPointsToDevice(nPoints, REPORT_LAYOUT_DPI);
            const double dLine = (metrics.m_dWinAscent + metrics.m_dWinDescent) / metrics.m_dUnitsPerEm * dEm;
            const double dAscent = metrics.m_dWinAscent / metrics.m_dUnitsPerEm * dEm;
            const REPORT_LOGFONT lf = LineFont(c, nPoints);

            CDeviceContext measure(nullptr, 96, 96);
            measure.SelectObject(measure.SelectFont(&lf));
            EXPECT_EQ(Test_ChosenFontFile(*measure.GetSelectedFont()), c.m_pszFile);
            const REPORT_SIZE one = measure.GetTextExtent(u"Größte gjpqy");
            const REPORT_SIZE two = measure.GetTextExtent(u"Größte\r\nÄÖÜÉÅ");
            EXPECT_NEAR(one.cy, dLine, 1.0);
            EXPECT_EQ(two.cy, 2 * one.cy);

            // Drawn top-aligned at one pixel to the unit: the H stands on the baseline.
            const int nTop = 10;
            Test_CCanvas canvas(one.cx + 20, nTop + 2 * one.cy);
            {
                CDeviceContext dc(canvas.m_pCairo, REPORT_LAYOUT_DPI, REPORT_LAYOUT_DPI);
                dc.SelectObject(dc.SelectFont(&lf));
                dc.DrawText(u"HHH", REPORT_RECT{0, nTop, one.cx, nTop + one.cy}, REPORT_DT_SINGLELINE);
            }
            EXPECT_NEAR(LastDarkRow(canvas.m_pSurface) + 1, nTop + dAscent, 1.0);
        }
}

// Bold text is set in the bold face where the machine has one (the Tahoma Bold of fonts-wine,
// the face the devices use), not emboldened from the regular face: a bold word is as wide as
// the bold face's advances make it, wider than the regular word by what the faces say. That
// face carries the regular outlines, which are drawn emboldened: the bold word is darker.
TEST_F(ReportText, BoldTextIsSetInTheBoldFace)
{
    const std::u32string word = U"Größte";
    const double dEm = Report_FontPointsToDevice(10, REPORT_LAYOUT_DPI);
    const double dRegular = Test_FaceAdvanceEm(TEST_TAHOMA_FILE, word) * dEm;
    const double dBold = Test_FaceAdvanceEm(TEST_TAHOMA_BOLD_FILE, word) * dEm;
    ASSERT_GT(dRegular, 0);
    ASSERT_GT(dBold, dRegular + 5);

    CDeviceContext measure(nullptr, 96, 96);
    CTextAttributes font;
    font.m_nSize = 10;
    font.Select(measure, true);
    EXPECT_EQ(Test_ChosenFontFile(*measure.GetSelectedFont()), TEST_TAHOMA_FILE);
    const REPORT_SIZE regular = measure.GetTextExtent(u"Größte");
    font.Restore(measure, true);
    font.m_bBold = true;
    font.Select(measure, true);
    EXPECT_EQ(Test_ChosenFontFile(*measure.GetSelectedFont()), TEST_TAHOMA_BOLD_FILE);
    const REPORT_SIZE bold = measure.GetTextExtent(u"Größte");
    font.Restore(measure, true);
    EXPECT_NEAR(regular.cx, dRegular, 1.5);
    EXPECT_NEAR(bold.cx, dBold, 1.5);
    EXPECT_NEAR(bold.cx - regular.cx, dBold - dRegular, 2.0);

    int anInk[2] = {};
    for (int nBold : {0, 1})
    {
        font.m_bBold = nBold != 0;
        Test_CCanvas canvas(bold.cx + 40, bold.cy + 40);
        CDeviceContext dc(canvas.m_pCairo, REPORT_LAYOUT_DPI, REPORT_LAYOUT_DPI);
        font.Select(dc, false);
        dc.DrawText(u"Größte", REPORT_RECT{20, 20, 20 + bold.cx, 20 + bold.cy}, REPORT_DT_SINGLELINE);
        font.Restore(dc, false);
        anInk[nBold] = Test_InkIn(canvas.m_pSurface, 0, 0, bold.cx + 40, bold.cy + 40);
    }
    EXPECT_GT(anInk[1], anInk[0] * 12 / 10);
}

// The child of BoldIsSynthesisedWhereTheMachineHasNoBoldFace.
TEST(ReportTextChild, SynthesisedBold)
{
    if (std::getenv("TARVO_REPORT_FONTS_CHILD") == nullptr)
        GTEST_SKIP() << "run by ReportText.BoldIsSynthesisedWhereTheMachineHasNoBoldFace";
    Report_InitFonts(nullptr);
    CTextAttributes font;
    font.m_nSize = 20;
    REPORT_SIZE sizes[2];
    int anInk[2] = {};
    for (int nBold : {0, 1})
    {
        font.m_bBold = nBold != 0;
        CDeviceContext measure(nullptr, REPORT_LAYOUT_DPI, REPORT_LAYOUT_DPI);
        font.Select(measure, true);
        EXPECT_EQ(Test_ChosenFontFile(*measure.GetSelectedFont()), TEST_TAHOMA_FILE);
        sizes[nBold] = measure.GetTextExtent(u"Größte");
        font.Restore(measure, true);
        Test_CCanvas canvas(sizes[nBold].cx + 40, sizes[nBold].cy + 40);
        CDeviceContext dc(canvas.m_pCairo, REPORT_LAYOUT_DPI, REPORT_LAYOUT_DPI);
        font.Select(dc, false);
        dc.DrawText(u"Größte", REPORT_RECT{20, 20, 20 + sizes[nBold].cx, 20 + sizes[nBold].cy}, REPORT_DT_SINGLELINE);
        font.Restore(dc, false);
        anInk[nBold] = Test_InkIn(canvas.m_pSurface, 0, 0, sizes[nBold].cx + 40, sizes[nBold].cy + 40);
    }
    // The regular face's advances, its strokes thickened.
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_GT(anInk[1], anInk[0] * 11 / 10);
}

// Where the machine has the regular Tahoma and no bold one, bold text is the regular face
// emboldened by the report fonts' own rules, whatever the machine's configuration says.
TEST_F(ReportText, BoldIsSynthesisedWhereTheMachineHasNoBoldFace)
{
    EXPECT_TRUE(Test_RunChild("ReportTextChild.SynthesisedBold",
                              {"FONTCONFIG_FILE=" + Test_ReportSourceDir() + "/tests/report/fonts-without-bold-tahoma.conf",
                               "TARVO_REPORT_FONTS_CHILD=1"}));
}

namespace
{

// The first and last pixel rows darker than mid-grey; false when there is none.
bool DarkRows(cairo_surface_t* pSurface, int& nTop, int& nBottom)
{
    nTop = -1;
    nBottom = -1;
    const int w = cairo_image_surface_get_width(pSurface);
    for (int y = 0; y < cairo_image_surface_get_height(pSurface); ++y)
        for (int x = 0; x < w; ++x)
            if (Darkness(pSurface, x, y) > 0.5)
            {
                nTop = nTop < 0 ? y : nTop;
                nBottom = y;
                break;
            }
    return nTop >= 0;
}

} // namespace

// The ink of a bold line stays within the line, its Windows ascent above the baseline and its
// descent below, as far as the regular line's does (a few descenders of the face reach a
// little below its descent): emboldened, the bold face's outlines grow across, not out of the
// line. Each text alone on a line at 600 dpi, from 8 to 20 points: descenders, accented
// capitals and the ring of an Å, and Vietnamese letters with marks above and below; the bold
// line is darker than the regular one.
TEST_F(ReportText, BoldInkStaysWithinItsLine)
{
    const char16_t* const apszTexts[] = {
        u"gjpqy \u00C4\u00C5\u00C9\u00DC\u00D6 \u00DBber",
        u"Nhi\u1EC7t \u0111\u1ED9 \u1ED1ng g\u1EADp l\u01B0\u1EE3ng ng\u00E0y \u1EF5 \u1EF9 \u1EAB \u1EC5 \u1ED7",
    };
    constexpr int DPI = 600;
    for (const char16_t* pszText : apszTexts)
        for (int nPoints : {8, 9, 10, 12, 14, 20})
        {
            SCOPED_TRACE(Core_Utf16ToUtf8(pszText) + " " + std::to_string(nPoints) + " pt");
            CTextAttributes font;
            font.m_nSize = nPoints;
            font.m_bBold = true;
            CDeviceContext measure(nullptr, DPI, DPI);
            font.Select(measure, true);
            const REPORT_SIZE size = measure.GetTextExtent(pszText);
            font.Restore(measure, true);
            // The line lies between 20 and 20 + its height (layout units) on a picture of twice that.
            const int nTop = 20;
            const int nWidth = size.cx + 40;
            const int nHeight = 2 * nTop + size.cy;
            int anTop[2] = {};
            int anBottom[2] = {};
            int anInk[2] = {};
            for (int nBold : {0, 1})
            {
                font.m_bBold = nBold != 0;
                Test_CCanvas canvas(Report_TenthsMmToDevice(nWidth, DPI), Report_TenthsMmToDevice(nHeight, DPI));
                {
                    CDeviceContext dc(canvas.m_pCairo, DPI, DPI);
                    font.Select(dc, false);
                    dc.DrawText(pszText, REPORT_RECT{20, nTop, 20 + size.cx, nTop + size.cy}, REPORT_DT_SINGLELINE);
                    font.Restore(dc, false);
                }
                ASSERT_TRUE(DarkRows(canvas.m_pSurface, anTop[nBold], anBottom[nBold]));
                anInk[nBold] = Test_InkIn(canvas.m_pSurface, 0, 0, cairo_image_surface_get_width(canvas.m_pSurface),
                                          cairo_image_surface_get_height(canvas.m_pSurface));
            }
            // The pixel rows the line covers, the ones its edges cut included.
            const double dScale = double(DPI) / REPORT_LAYOUT_DPI;
            const int nLineTop = int(std::floor(nTop * dScale));
            const int nLineBottom = int(std::ceil((nTop + size.cy) * dScale)) - 1;
            EXPECT_GE(anTop[1], std::min(nLineTop, anTop[0])) << "line from row " << nLineTop;
            EXPECT_LE(anBottom[1], std::max(nLineBottom, anBottom[0])) << "line to row " << nLineBottom;
            EXPECT_GT(anInk[1], anInk[0] * 12 / 10);
        }
}

// Underlines and strikeouts of bold text, whose glyphs are drawn from their own outlines, are
// drawn as for any text: a dark row below the baseline and one across the letters, each as
// long as the text.
TEST_F(ReportText, BoldTextKeepsItsUnderlineAndStrikeout)
{
    for (bool bStrikeOut : {false, true})
    {
        SCOPED_TRACE(bStrikeOut ? "strikeout" : "underline");
        REPORT_LOGFONT lf;
        lf.m_nHeight = -Report_FontPointsToDevice(20, REPORT_LAYOUT_DPI);
        lf.m_nWeight = 700;
        CDeviceContext measure(nullptr, REPORT_LAYOUT_DPI, REPORT_LAYOUT_DPI);
        measure.SelectObject(measure.SelectFont(&lf));
        const REPORT_SIZE size = measure.GetTextExtent(u"mmmm");
        int anRun[2] = {};
        for (int nLined : {0, 1})
        {
            lf.m_bUnderline = nLined != 0 && !bStrikeOut;
            lf.m_bStrikeOut = nLined != 0 && bStrikeOut;
            Test_CCanvas canvas(size.cx + 40, size.cy + 40);
            {
                CDeviceContext dc(canvas.m_pCairo, REPORT_LAYOUT_DPI, REPORT_LAYOUT_DPI);
                dc.SelectObject(dc.SelectFont(&lf));
                dc.DrawText(u"mmmm", REPORT_RECT{20, 20, 20 + size.cx, 20 + size.cy}, REPORT_DT_SINGLELINE);
            }
            // The longest run of dark pixels in a row: the line, where there is one, is longer
            // than any row through the m's gaps.
            for (int y = 0; y < size.cy + 40; ++y)
            {
                int nRun = 0;
                for (int x = 0; x < size.cx + 40; ++x)
                {
                    nRun = Darkness(canvas.m_pSurface, x, y) > 0.5 ? nRun + 1 : 0;
                    anRun[nLined] = std::max(anRun[nLined], nRun);
                }
            }
        }
        EXPECT_LT(anRun[0], size.cx / 2);
        EXPECT_GE(anRun[1], size.cx * 9 / 10);
    }
}
