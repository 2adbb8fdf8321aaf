// On a machine whose fontconfig knows no Tahoma, the engine adds the metric-compatible face of
// fonts-wine itself, and sees it even when the view layer drew text through pango before (pango's
// default font map keeps the font list of its first use). Its own process: fontconfig is set up
// here, without the pinned test fonts.
#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "ReportTestSupport.h"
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
    pango_font_description_set_absolute_size(pDejaVu, 27 * PANGO_SCALE);
    pango_layout_set_font_description(pLayout, pDejaVu);
    pango_layout_set_text(pLayout, "Total 20417 Energy GJ", -1);
    int nDejaVu = 0;
    int nHeight = 0;
    pango_layout_get_pixel_size(pLayout, &nDejaVu, &nHeight);
    pango_font_description_free(pDejaVu);
    g_object_unref(pLayout);
    g_object_unref(pContext);
    EXPECT_LT(tahoma.cx, nDejaVu - 10);
}
