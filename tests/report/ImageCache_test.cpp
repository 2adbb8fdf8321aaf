// The pictures of a report: each file decoded once for the report, whatever the pages and
// contexts it is drawn on, within the cache's budget. Decodes are counted at the decoder
// (Report_GetImageDecodeCount), never timed.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <string>

#include "ReportTestSupport.h"
#include "core/TestTempDir.h"
#include "report/ImageCache.h"
#include "report/ImageFile.h"

namespace
{

void WritePng(const std::string& path, int nSide, double r, double g, double b)
{
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, nSide, nSide);
    cairo_t* cr = cairo_create(pSurface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    EXPECT_EQ(cairo_surface_write_to_png(pSurface, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    cairo_surface_destroy(pSurface);
}

int PixelsOf(cairo_surface_t* pSurface, uint32_t nColor)
{
    int n = 0;
    for (int y = 0; y < cairo_image_surface_get_height(pSurface); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(pSurface); ++x)
            n += Test_Pixel(pSurface, x, y) == nColor;
    return n;
}

class ImageCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Test_PinReportFonts());
        m_folder = Test_MakeTempDir("tarvo-report-cache-XXXXXX");
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override
    {
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    tstring Path(const char* pszName) const { return tstring(m_folder + "/" + pszName); }

    std::string m_folder;
};

} // namespace

TEST_F(ImageCache, EachPictureOfAReportIsDecodedOnce)
{
    // A logo in the page header of three pages and one picture in each of five rows, printed
    // whole, one page again on another context, and rendered scaled: two files, two decodes.
    WritePng(m_folder + "/logo.png", 8, 0, 0, 1);
    WritePng(m_folder + "/row.png", 8, 0, 1, 0);
    std::string xml =
        "<report><pagesetup paperwidth=\"500\" paperlength=\"120\"/><pageheader><left><line>"
        "<bitmap name=\"logo.png\" width=\"10\" height=\"5\"/></line></left></pageheader><rows>";
    for (int i = 0; i < 5; ++i)
        xml += "<row height=\"25\"><cell><line><bitmap name=\"row.png\" width=\"10\" "
               "height=\"5\"/></line></cell></row>";
    xml += "</rows></report>";
    auto pInstance = Test_ParseReport(xml, m_folder);
    ASSERT_TRUE(pInstance);

    const uint64_t nBefore = Report_GetImageDecodeCount();
    Test_CCanvas canvas(500, 120);
    int nCount = 0;
    {
        CDeviceContext dc(canvas.m_pCairo, 254, 254);
        pInstance->Print(dc, nullptr, &nCount, true);
        // The context is the caller's: it keeps no pointer into the report once printed.
        EXPECT_EQ(dc.GetImageCache(), nullptr);
    }
    EXPECT_GE(nCount, 2);
    Test_CCanvas again(500, 120);
    {
        CDeviceContext dc(again.m_pCairo, 254, 254);
        const int nPage = 2;
        pInstance->Print(dc, &nPage, nullptr, true);
    }
    Test_CCanvas half(250, 60);
    {
        CDeviceContext dc(half.m_pCairo, 254, 254);
        pInstance->RenderPage(dc, REPORT_RECT{0, 0, 250, 60}, 0, nullptr, true);
    }
    EXPECT_EQ(Report_GetImageDecodeCount() - nBefore, 2u);
    EXPECT_GT(PixelsOf(canvas.m_pSurface, 0x0000FF), 0);
    EXPECT_GT(PixelsOf(again.m_pSurface, 0x00FF00), 0);
    EXPECT_GT(PixelsOf(half.m_pSurface, 0x0000FF), 0);
    EXPECT_GE(pInstance->GetMemoryBytes(), 2u * 8 * 8 * 4);

    // Let go, the pictures are decoded anew at the next drawing.
    pInstance->ReleaseImages();
    {
        CDeviceContext dc(again.m_pCairo, 254, 254);
        const int nPage = 1;
        pInstance->Print(dc, &nPage, nullptr, true);
    }
    EXPECT_EQ(Report_GetImageDecodeCount() - nBefore, 4u);
}

TEST_F(ImageCache, KeepsItsBudgetDroppingTheLeastRecentlyDrawn)
{
    constexpr size_t PICTURE_BYTES = 16 * 16 * 4;
    for (const char* pszName : {"a.png", "b.png", "c.png"})
        WritePng(m_folder + "/" + pszName, 16, 1, 0, 0);
    struct Step
    {
        const char* pszName;
        bool bDecoded;
    } const steps[] = {
        {"a.png", true},  {"b.png", true},
        {"a.png", false}, {"c.png", true}, // b, the least recently drawn, goes
        {"a.png", false}, {"b.png", true}, // c goes
        {"c.png", true},                   // a goes
        {"a.png", true},                   // b goes
        {"c.png", false},
    };
    Report_CImageCache cache(2 * PICTURE_BYTES);
    for (const Step& step : steps)
    {
        const uint64_t nBefore = Report_GetImageDecodeCount();
        cairo_surface_t* p = cache.Get(Path(step.pszName));
        EXPECT_NE(p, nullptr) << step.pszName;
        if (p)
            cairo_surface_destroy(p);
        EXPECT_EQ(Report_GetImageDecodeCount() - nBefore, step.bDecoded ? 1u : 0u) << step.pszName;
        EXPECT_LE(cache.GetBytes(), 2 * PICTURE_BYTES);
    }

    // A picture larger than the whole budget is still decoded only once; a file that cannot be
    // drawn is no picture, and an empty path none either.
    Report_CImageCache small(PICTURE_BYTES / 2);
    const uint64_t nBefore = Report_GetImageDecodeCount();
    for (int i = 0; i < 3; ++i)
    {
        cairo_surface_t* p = small.Get(Path("a.png"));
        EXPECT_NE(p, nullptr);
        if (p)
            cairo_surface_destroy(p);
        EXPECT_EQ(small.Get(Path("missing.png")), nullptr);
        EXPECT_EQ(small.Get(tstring()), nullptr);
    }
    EXPECT_EQ(Report_GetImageDecodeCount() - nBefore, 1u);
    EXPECT_EQ(small.GetBytes(), PICTURE_BYTES);
    small.Clear();
    EXPECT_EQ(small.GetBytes(), 0u);
}
