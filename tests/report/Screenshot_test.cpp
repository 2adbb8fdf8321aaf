// Whole report pages rendered at 96 dpi with the pinned fonts and compared with the reference
// pictures in tests/report/reference: a daily gas report on A4 portrait (header with a missing
// logo, columns, bold and coloured cells, totals, footer) and the three pages of a landscape
// batch report; and a small page of glyphs that reach past their font's ascent and descent at
// the preview's 96 dpi and the PDF's 300 dpi.
//
// A mismatch writes <name>.actual.png and <name>.diff.png into the test's working folder.
// TARVO_UPDATE_REFERENCES=1 rewrites the references instead (scripts/update-references.sh);
// look at every one before committing it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <ostream>
#include <string>

#include "ReportTestSupport.h"
#include "core/TestTempDir.h"

namespace
{

constexpr int SCREENSHOT_DPI = 96;

struct SPage
{
    const char* m_pszFixture;
    int m_nPage;
    int m_nPageCount;
    const char* m_pszReference;
};
// The case as gtest and ctest name it.
void PrintTo(const SPage& c, std::ostream* pOut)
{
    *pOut << c.m_pszReference;
}

class Screenshot : public ::testing::TestWithParam<SPage>
{
protected:
    void SetUp() override { ASSERT_TRUE(Test_PinReportFonts()); }
};

std::string FixtureText(const char* pszName)
{
    return Test_ReadFile(Test_ReportSourceDir() + "/tests/report/data/" + pszName);
}

} // namespace

TEST_P(Screenshot, MatchesReference)
{
    const SPage& page = GetParam();
    const std::string xml = FixtureText(page.m_pszFixture);
    ASSERT_FALSE(xml.empty()) << page.m_pszFixture;
    // The bitmap folder holds no logo: the header shows the missing-bitmap box.
    auto pInstance = Test_ParseReport(xml, "/nonexistent/ReportTemplates/");
    ASSERT_TRUE(pInstance);

    int nCount = 0;
    cairo_surface_t* pPage = Test_RenderPage(*pInstance, page.m_nPage, SCREENSHOT_DPI, &nCount);
    EXPECT_EQ(nCount, page.m_nPageCount);
    EXPECT_EQ(Test_MatchReportReference(pPage, page.m_pszReference), "");
    cairo_surface_destroy(pPage);
}

INSTANTIATE_TEST_SUITE_P(Reports, Screenshot,
                         ::testing::Values(SPage{"daily.xml", 1, 1, "daily-a4-portrait"},
                                           SPage{"batch.xml", 1, 3, "batch-landscape-1"},
                                           SPage{"batch.xml", 2, 3, "batch-landscape-2"},
                                           SPage{"batch.xml", 3, 3, "batch-landscape-3"}),
                         [](const ::testing::TestParamInfo<SPage>& info) {
                             std::string name = info.param.m_pszReference;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

namespace
{

struct SGlyphPage
{
    int m_nDpi;
    uint8_t m_nQuality;
    const char* m_pszReference;
};
// The case as gtest and ctest name it.
void PrintTo(const SGlyphPage& c, std::ostream* pOut)
{
    *pOut << c.m_pszReference;
}

class GlyphScreenshot : public ::testing::TestWithParam<SGlyphPage>
{
protected:
    void SetUp() override { ASSERT_TRUE(Test_PinReportFonts()); }
};

} // namespace

// Accented and ringed capitals, bracket tops, descenders, underlines and Cyrillic and Greek
// with marks, in cells, pieces and a column heading: at the preview's resolution and smoothing
// and at the PDF's. No glyph may be cut at its font's ascent or descent.
TEST_P(GlyphScreenshot, MatchesReference)
{
    const SGlyphPage& page = GetParam();
    auto pInstance = Test_ParseReport(FixtureText("glyphs.xml"));
    ASSERT_TRUE(pInstance);
    const REPORT_SIZE paper = Test_PaperPixels(pInstance->GetPageSetup(), page.m_nDpi);
    Test_CCanvas canvas(paper.cx, paper.cy);
    CDeviceContext dc(canvas.m_pCairo, page.m_nDpi, page.m_nDpi, page.m_nQuality);
    const int nPage = 1;
    int nCount = 0;
    pInstance->Print(dc, &nPage, &nCount, true);
    EXPECT_EQ(nCount, 1);
    EXPECT_EQ(Test_MatchReportReference(canvas.m_pSurface, page.m_pszReference), "");
}

INSTANTIATE_TEST_SUITE_P(Glyphs, GlyphScreenshot,
                         ::testing::Values(SGlyphPage{96, REPORT_QUALITY_CLEARTYPE, "glyphs-96dpi"},
                                           SGlyphPage{300, REPORT_QUALITY_DEFAULT, "glyphs-300dpi"}),
                         [](const ::testing::TestParamInfo<SGlyphPage>& info) {
                             return std::to_string(info.param.m_nDpi) + "dpi";
                         });
