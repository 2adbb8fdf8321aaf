// On a machine whose fontconfig knows no Tahoma, the engine adds the metric-compatible faces of
// fonts-wine itself (regular and bold), and sees them even when the view layer drew text through
// pango before (pango's default font map keeps the font list of its first use). Its own process:
// fontconfig is set up here, without the pinned test fonts.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "ReportTestSupport.h"
#include "core/LogStream.h"
#include "report/DeviceContext.h"
#include "report/TextAttributes.h"

namespace
{

bool HasFamily(PangoFontMap* pMap, const char* pszFamily)
{
    PangoFontFamily** ppFamilies = nullptr;
    int nFamilies = 0;
    pango_font_map_list_families(pMap, &ppFamilies, &nFamilies);
    bool bFound = false;
    for (int i = 0; i < nFamilies; ++i)
        bFound |= std::string(pango_font_family_get_name(ppFamilies[i])) == pszFamily;
    g_free(ppFamilies);
    return bFound;
}

} // namespace

TEST(FontRegistration, TahomaIsAddedAfterTheViewLayersText)
{
    struct stat st;
    if (stat("/usr/share/wine/fonts/tahoma.ttf", &st) != 0)
        GTEST_SKIP() << "fonts-wine is not installed";
    setenv("FONTCONFIG_FILE", (Test_ReportSourceDir() + "/tests/report/fonts-without-tahoma.conf").c_str(), 1);

    // The view layer's text comes first, through pango's default font map.
    PangoFontMap* pDefault = pango_cairo_font_map_get_default();
    EXPECT_FALSE(HasFamily(pDefault, "Tahoma"));

    CDeviceContext dc(nullptr, 96, 96);
    EXPECT_TRUE(HasFamily(Report_GetFontMap(), "Tahoma"));
    // The default map keeps its first list, which is why the engine has a map of its own.
    EXPECT_FALSE(HasFamily(pDefault, "Tahoma"));

    // Text is measured in Tahoma: narrower than the same text in DejaVu Sans.
    CTextAttributes font;
    font.m_nSize = 20;
    font.Select(dc, true);
    const REPORT_SIZE tahoma = dc.GetTextExtent(u"Total 20417 Energy GJ");
    font.Restore(dc, true);
    PangoContext* pContext = pango_font_map_create_context(pDefault);
    PangoLayout* pLayout = pango_layout_new(pContext);
    PangoFontDescription* pDejaVu = pango_font_description_from_string("DejaVu Sans");
    // The same size in the same units: the report's 20 points in layout units.
    pango_font_description_set_absolute_size(pDejaVu, Report_FontPointsToDevice(20, REPORT_LAYOUT_DPI) * PANGO_SCALE);
    pango_layout_set_font_description(pLayout, pDejaVu);
    pango_layout_set_text(pLayout, "Total 20417 Energy GJ", -1);
    int nDejaVu = 0;
    int nHeight = 0;
    pango_layout_get_pixel_size(pLayout, &nDejaVu, &nHeight);
    pango_font_description_free(pDejaVu);
    g_object_unref(pLayout);
    g_object_unref(pContext);
    EXPECT_LT(tahoma.cx, nDejaVu - 26);

    // Bold text is set in the bold face added beside it.
    font.m_bBold = true;
    font.Select(dc, true);
    EXPECT_EQ(Test_ChosenFontFile(*dc.GetSelectedFont()), TEST_TAHOMA_BOLD_FILE);
    font.Restore(dc, true);
}

namespace
{

// The fonts added to fontconfig's current configuration by the program (its application fonts).
int ApplicationFonts()
{
    FcFontSet* pFonts = FcConfigGetFonts(FcConfigGetCurrent(), FcSetApplication);
    return pFonts != nullptr ? pFonts->nfont : 0;
}

} // namespace

// The child of AReportOnAWorkerLeavesTheCurrentConfigurationAlone, on a machine without Tahoma.
TEST(FontRegistrationChild, ReportOnAWorker)
{
    if (std::getenv("TARVO_REPORT_FONTS_CHILD") == nullptr)
        GTEST_SKIP() << "run by FontRegistration.AReportOnAWorkerLeavesTheCurrentConfigurationAlone";
    // The view layer's text reads the current configuration while a worker lays a report out.
    PangoFontMap* pDefault = pango_cairo_font_map_get_default();
    EXPECT_FALSE(HasFamily(pDefault, "Tahoma"));
    ASSERT_EQ(ApplicationFonts(), 0);
    // As the program's start does, before the request queue's threads run.
    EXPECT_TRUE(Report_InitFonts(nullptr));
    bool bTahoma = false;
    std::thread worker([&bTahoma] {
        auto pInstance = Test_ParseReport("<report><rows><row><cell text=\"Total 20417\"/></row></rows></report>");
        CDeviceContext dc(nullptr, 96, 96);
        if (pInstance)
            pInstance->Layout(dc);
        bTahoma = HasFamily(Report_GetFontMap(), "Tahoma");
    });
    worker.join();
    EXPECT_TRUE(bTahoma);
    // Nothing was added to the configuration the interface thread reads.
    EXPECT_EQ(ApplicationFonts(), 0);
}

// The reports' Tahoma and rendering rules live in a configuration of their own: a worker that
// lays a report out never changes the configuration the interface thread's text reads (which
// fontconfig does not lock against such changes).
TEST(FontRegistration, AReportOnAWorkerLeavesTheCurrentConfigurationAlone)
{
    struct stat st;
    if (stat("/usr/share/wine/fonts/tahoma.ttf", &st) != 0)
        GTEST_SKIP() << "fonts-wine is not installed";
    EXPECT_TRUE(Test_RunChild("FontRegistrationChild.ReportOnAWorker",
                              {"FONTCONFIG_FILE=" + Test_ReportSourceDir() + "/tests/report/fonts-without-tahoma.conf",
                               "TARVO_REPORT_FONTS_CHILD=1"}));
}

// The child of AMachineWithoutTahomaIsToldWhy.
TEST(FontRegistrationChild, WithoutTahoma)
{
    if (std::getenv("TARVO_REPORT_FONTS_CHILD") == nullptr)
        GTEST_SKIP() << "run by FontRegistration.AMachineWithoutTahomaIsToldWhy";
    Core_CStringLogStream log(CORE_LOGFORMAT_SOURCE | CORE_LOGFORMAT_LEVEL, u"\n");
    EXPECT_TRUE(Report_InitFonts(&log));
    const std::string text = log.GetText().ToUTF8();
    EXPECT_NE(text.find("WRN - Report - No Tahoma for reports"), std::string::npos) << text;
    EXPECT_NE(text.find("/usr/share/wine/fonts/tahoma.ttf"), std::string::npos) << text;
    EXPECT_FALSE(HasFamily(Report_GetFontMap(), "Tahoma"));
    // A later call makes nothing again and gives the first one's result.
    EXPECT_TRUE(Report_InitFonts(nullptr));
}

// Where no Tahoma can be had, the start-up says why reports are set in another face.
TEST(FontRegistration, AMachineWithoutTahomaIsToldWhy)
{
    EXPECT_TRUE(Test_RunChild("FontRegistrationChild.WithoutTahoma",
                              {"FONTCONFIG_FILE=" + Test_ReportSourceDir() + "/tests/report/fonts-rejecting-tahoma.conf",
                               "TARVO_REPORT_FONTS_CHILD=1"}));
}
