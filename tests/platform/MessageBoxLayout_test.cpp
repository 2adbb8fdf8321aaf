// The message box the window layer draws itself, laid out without a display: on the panel
// sizes in use, with a crash report as the crash handler shows it, the box stays on the screen,
// a long report path wraps, a report too tall is cut and marked, and the OK button is a whole
// touch target on the screen.

#include "platform/MessageBoxLayout.h"

#include <gtest/gtest.h>
#include <cairo.h>

#include <string>

// Fontconfig keeps its configuration and font sets for the life of the process and never frees
// them; the leak checker is told so, and only about that library. The same goes for the bus
// library SDL opens with the X11 video driver (the window tests on a real X server); the suite
// program has one list for all its files.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace
{

const char g_szPath[] = "/home/operator/.local/state/tarvo-gui/exceptions/"
                        "GUI_exception_2026_06_15_093000_1.6.2.3178.xml";

// The crash handler's message: the path, then the report with a call stack of long frames.
std::string CrashMessage(int nFrames)
{
    std::string s = "An unexpected error has occurred in the Tarvo GUI.\r\n\r\nException-log has been saved in:\r\n";
    s += g_szPath;
    s += "\r\n\r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<exception code=\"0xC0000005\" "
         "description=\"Access violation\" thread=\"main\" version=\"1.6.2.3178\">\n <callstack>\n";
    for (int i = 0; i < nFrames; ++i)
        s += "  <frame address=\"0x000055d1c2a4" + std::to_string(1000 + i) +
             "\" module=\"/usr/lib/tarvo-gui/tarvo-gui\" symbol=\"GUI2::CTagsDisplay::OnResponse(GUI::"
             "CWebRequestBase*, bool)+0x1a4\"/>\n";
    s += " </callstack>\n</exception>\n";
    return s;
}

bool Inside(const Platform_Rect& inner, const Platform_Rect& outer)
{
    return inner.nLeft >= outer.nLeft && inner.nTop >= outer.nTop && inner.nRight <= outer.nRight &&
           inner.nBottom <= outer.nBottom;
}

std::string Describe(const Platform_Rect& rc)
{
    return "(" + std::to_string(rc.nLeft) + "," + std::to_string(rc.nTop) + ")-(" + std::to_string(rc.nRight) +
           "," + std::to_string(rc.nBottom) + ")";
}

struct SScreen
{
    int32_t m_nWidth;
    int32_t m_nHeight;
};
const SScreen g_screens[] = {{480, 800}, {800, 480}, {1024, 600}, {1280, 800}};

// Everything of the box on the screen, its parts inside it and apart from each other.
void ExpectFitted(const Platform_SMessageBoxLayout& layout, const Platform_Rect& rcScreen)
{
    const Platform_Rect rcRoom = {rcScreen.nLeft + PLATFORM_MSGBOX_MARGIN, rcScreen.nTop + PLATFORM_MSGBOX_MARGIN,
                                  rcScreen.nRight - PLATFORM_MSGBOX_MARGIN, rcScreen.nBottom - PLATFORM_MSGBOX_MARGIN};
    EXPECT_TRUE(Inside(layout.m_rcBox, rcRoom)) << Describe(layout.m_rcBox);
    const Platform_Rect rcOwn = {0, 0, layout.m_rcBox.Width(), layout.m_rcBox.Height()};
    for (const Platform_Rect* p : {&layout.m_rcCaption, &layout.m_rcText, &layout.m_rcButton})
        EXPECT_TRUE(Inside(*p, rcOwn)) << Describe(*p) << " in " << Describe(rcOwn);
    EXPECT_GE(layout.m_rcButton.Width(), 44);
    EXPECT_GE(layout.m_rcButton.Height(), 44);
    EXPECT_LE(layout.m_rcCaption.nBottom, layout.m_rcText.nTop);
    EXPECT_LE(layout.m_rcText.nBottom, layout.m_rcButton.nTop);
}

} // namespace

TEST(MessageBoxLayout, TheCrashReportFitsEachPanelWithItsPathWrappedAndTheRestCut)
{
    const std::string sText = CrashMessage(40);
    for (const SScreen& screen : g_screens)
    {
        SCOPED_TRACE(std::to_string(screen.m_nWidth) + " x " + std::to_string(screen.m_nHeight));
        const Platform_Rect rcScreen = {0, 0, screen.m_nWidth, screen.m_nHeight};
        const Platform_SMessageBoxLayout layout =
            Platform_LayoutMessageBox(rcScreen, sText, "Tarvo GUI (v1.6.2.3178)", PLATFORM_MB_ICONERROR);
        ExpectFitted(layout, rcScreen);
        // Forty frames are taller than any of these screens: the report is cut where the screen
        // ends, visibly, and what is shown is the report's beginning, its path whole.
        EXPECT_TRUE(layout.m_bCut);
        ASSERT_GE(layout.m_sText.size(), 3u);
        EXPECT_EQ(layout.m_sText.substr(layout.m_sText.size() - 3), "\xE2\x80\xA6");
        const std::string sKept = layout.m_sText.substr(0, layout.m_sText.size() - 4);
        EXPECT_EQ(sText.compare(0, sKept.size(), sKept), 0);
        EXPECT_NE(sKept.find(g_szPath), std::string::npos);
    }
}

TEST(MessageBoxLayout, ALongPathWrapsAndAShortTextKeepsItsBox)
{
    const std::string sPathOnly = std::string("Exception-log has been saved in:\r\n") + g_szPath;
    const struct
    {
        const char* m_pszName;
        std::string m_sText;
        int32_t m_nScreenWidth;
        int32_t m_nMinLines; // lines the text takes at least, wrapped
        int32_t m_nMaxLines;
    } cases[] = {
        // The path is some 600 px wide in the box's text: on a 480 px panel it takes two lines.
        {"a path on a narrow panel", sPathOnly, 480, 3, 4},
        {"a path on a wide panel", sPathOnly, 1280, 2, 2},
        {"one short line", "Cannot open the display.", 480, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        const Platform_Rect rcScreen = {0, 0, c.m_nScreenWidth, 800};
        const Platform_SMessageBoxLayout layout =
            Platform_LayoutMessageBox(rcScreen, c.m_sText, "Tarvo GUI", PLATFORM_MB_ICONERROR);
        ExpectFitted(layout, rcScreen);
        EXPECT_FALSE(layout.m_bCut);
        EXPECT_EQ(layout.m_sText, c.m_sText);
        EXPECT_GE(layout.m_nTextLines, c.m_nMinLines);
        EXPECT_LE(layout.m_nTextLines, c.m_nMaxLines);
        EXPECT_GE(layout.m_rcBox.Width(), std::min(PLATFORM_MSGBOX_MIN_WIDTH, c.m_nScreenWidth - 16));
    }
}

// The box on a screen that does not start at the origin (a second screen, a panel beside a bar)
// is centred on it; on a screen too small for it the button still lies inside the box.
TEST(MessageBoxLayout, ItIsCentredOnItsScreenAndKeepsItsButtonOnATinyOne)
{
    const Platform_Rect rcScreen = {1024, 100, 1024 + 800, 100 + 480};
    const Platform_SMessageBoxLayout layout = Platform_LayoutMessageBox(rcScreen, "Short.", "Tarvo GUI", 0);
    ExpectFitted(layout, rcScreen);
    EXPECT_NEAR(layout.m_rcBox.nLeft - rcScreen.nLeft, rcScreen.nRight - layout.m_rcBox.nRight, 1);
    EXPECT_NEAR(layout.m_rcBox.nTop - rcScreen.nTop, rcScreen.nBottom - layout.m_rcBox.nBottom, 1);

    const Platform_Rect rcTiny = {0, 0, 100, 90};
    const Platform_SMessageBoxLayout tiny = Platform_LayoutMessageBox(rcTiny, CrashMessage(3), "Tarvo GUI", 0);
    const Platform_Rect rcOwn = {0, 0, tiny.m_rcBox.Width(), tiny.m_rcBox.Height()};
    EXPECT_TRUE(Inside(tiny.m_rcBox, rcTiny)) << Describe(tiny.m_rcBox);
    EXPECT_TRUE(Inside(tiny.m_rcButton, rcOwn)) << Describe(tiny.m_rcButton);
    EXPECT_FALSE(tiny.m_rcButton.IsEmpty());
}

// What is drawn is what was laid out: the button's colour where a press counts as OK, the
// surface just outside it, and a press there is on the button.
TEST(MessageBoxLayout, TheButtonIsDrawnWhereItsPressCounts)
{
    const Platform_SMessageBoxLayout layout =
        Platform_LayoutMessageBox({0, 0, 480, 800}, CrashMessage(40), "Tarvo GUI", PLATFORM_MB_ICONERROR);
    const int32_t w = layout.m_rcBox.Width(), h = layout.m_rcBox.Height();
    for (const bool bPressed : {false, true})
    {
        SCOPED_TRACE(bPressed ? "pressed" : "released");
        cairo_surface_t* pImage = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* pCairo = cairo_create(pImage);
        Platform_DrawMessageBox(pCairo, layout, bPressed);
        cairo_destroy(pCairo);
        cairo_surface_flush(pImage);
        auto pixel = [&](int32_t x, int32_t y) {
            const uint8_t* pRow = cairo_image_surface_get_data(pImage) + y * cairo_image_surface_get_stride(pImage);
            return reinterpret_cast<const uint32_t*>(pRow)[x] & 0xFFFFFF;
        };
        const Platform_Rect& rc = layout.m_rcButton;
        const uint32_t nButton = pixel(rc.nLeft + 3, rc.nTop + 3);
        if (bPressed)
            EXPECT_LT(nButton & 0xFF, 0xB5u) << "held down, the button is darker";
        else
            EXPECT_EQ(nButton, 0x2F6DB5u);
        EXPECT_EQ(pixel(rc.nLeft - 3, rc.nTop + 3), 0xF6F7F8u);
        EXPECT_TRUE(Platform_MessageBoxButtonAt(layout, rc.nLeft + 3, rc.nTop + 3));
        EXPECT_FALSE(Platform_MessageBoxButtonAt(layout, rc.nLeft - 3, rc.nTop + 3));
        EXPECT_FALSE(Platform_MessageBoxButtonAt(layout, rc.nLeft + 3, rc.nBottom));
        cairo_surface_destroy(pImage);
    }
}
