#pragma once
// The message box the window layer draws itself: a caption band, the text and one OK button,
// laid out to fit the screen it appears on. The box is never wider or taller than the screen
// less PLATFORM_MSGBOX_MARGIN on each side; a line too long for that width wraps (a long path
// between its characters), and a text too tall for the screen is cut after the last line that
// fits, its end marked with an ellipsis (the whole text also goes to standard error). The OK
// button is a touch target of PLATFORM_MSGBOX_BUTTON_WIDTH x PLATFORM_MSGBOX_BUTTON_HEIGHT
// inside the box. A screen too small for even that gives a box of the screen's size.
//
// Layout and drawing need no display: text is measured and drawn with pango on cairo, so the
// layout is computed and checked in tests without a screen. Any thread; a layout holds no
// reference to anything.

#include <cairo.h>

#include <cstdint>
#include <string>

#include "platform/Window.h"

// Room kept free between the box and each edge of the screen, in pixels.
inline constexpr int32_t PLATFORM_MSGBOX_MARGIN = 8;
// The OK button's size, in pixels: a touch target.
inline constexpr int32_t PLATFORM_MSGBOX_BUTTON_WIDTH = 120;
inline constexpr int32_t PLATFORM_MSGBOX_BUTTON_HEIGHT = 48;
// A short text still gets a box this wide, where the screen has the room.
inline constexpr int32_t PLATFORM_MSGBOX_MIN_WIDTH = 320;

struct Platform_SMessageBoxLayout
{
    // The box on the screen (screen coordinates); the other rectangles are inside the box, in
    // the box's own coordinates.
    Platform_Rect m_rcBox;
    Platform_Rect m_rcCaption;
    Platform_Rect m_rcText;
    Platform_Rect m_rcButton;
    // UTF-8: the caption, and the text as shown (cut and ended with an ellipsis when it did not
    // fit; line breaks CR LF, CR or LF as given).
    std::string m_sCaption;
    std::string m_sText;
    // Lines the shown text takes at the text's width.
    int32_t m_nTextLines = 0;
    // The text did not fit the screen's height and was cut.
    bool m_bCut = false;
    // One of PLATFORM_MB_ICON*: the caption band's colour.
    uint32_t m_nIcon = 0;
};

// The box for the text and caption (UTF-8) centred on the screen, whose rectangle is given in
// the coordinates the box's position is wanted in.
Platform_SMessageBoxLayout Platform_LayoutMessageBox(const Platform_Rect& rcScreen, const std::string& sText,
                                                     const std::string& sCaption, uint32_t nIcon);
// Draws the box into pCairo with the box's top-left corner at the origin; bPressed draws the
// button held down.
void Platform_DrawMessageBox(cairo_t* pCairo, const Platform_SMessageBoxLayout& layout, bool bPressed);
// Whether a point in the box's coordinates is on the OK button.
bool Platform_MessageBoxButtonAt(const Platform_SMessageBoxLayout& layout, int32_t x, int32_t y);
