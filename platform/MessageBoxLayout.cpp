/*
 * Lays out and draws a message box with one OK button, using Pango and cairo.
 * Platform_LayoutMessageBox measures the caption and the text on a throwaway image context. It
 * picks a box width between a minimum and the screen less its margins, wraps the text to that
 * width and, when the text is too tall, cuts it and ends it with an ellipsis line. It returns the
 * box in screen coordinates and its parts in the box's own coordinates. Platform_DrawMessageBox
 * paints that result into a context whose origin is the box's top-left corner, wrapping the stored
 * text again at the same width. Platform_MessageBoxButtonAt hit-tests the button in those same box
 * coordinates.
 */
#include "platform/MessageBoxLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

namespace
{

// Room inside the box around its parts, in pixels.
constexpr int32_t PAD = 16;
// Height of the coloured caption band; FRAME is the width of the border drawn around the whole
// box.
constexpr int32_t CAPTION_HEIGHT = 44;
constexpr int32_t FRAME = 2;
// Text sizes in pixels: readable at arm's length on a panel.
constexpr int32_t TEXT_PX = 15;
constexpr int32_t CAPTION_PX = 15;
constexpr int32_t BUTTON_PX = 17;
constexpr const char* FACE = "DejaVu Sans";
constexpr const char* ELLIPSIS = "\xE2\x80\xA6";

struct SRgb
{
    double r, g, b;
};
// Components are scaled to the range 0 to 1 that cairo_set_source_rgb takes.
constexpr SRgb SURFACE = {0xf6 / 255.0, 0xf7 / 255.0, 0xf8 / 255.0};
constexpr SRgb FRAME_RGB = {0x26 / 255.0, 0x2c / 255.0, 0x33 / 255.0};
constexpr SRgb TEXT_RGB = {0x1b / 255.0, 0x24 / 255.0, 0x30 / 255.0};
constexpr SRgb LIGHT_TEXT = {1.0, 1.0, 1.0};
constexpr SRgb BUTTON_RGB = {0x2f / 255.0, 0x6d / 255.0, 0xb5 / 255.0};
constexpr SRgb ERROR_RGB = {0xc6 / 255.0, 0x28 / 255.0, 0x28 / 255.0};
constexpr SRgb WARNING_RGB = {0xb8 / 255.0, 0x6b / 255.0, 0x12 / 255.0};

using CairoPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using LayoutPtr = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

// A context for measuring that draws nothing: an image surface, as the box is drawn into one.
CairoPtr MeasuringContext()
{
    // The cairo context keeps its own reference to the surface, so releasing this one ties the
    // surface's lifetime to the context.
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    CairoPtr pCairo(cairo_create(pSurface), &cairo_destroy);
    cairo_surface_destroy(pSurface);
    return pCairo;
}

// A layout of the text in the box's face at that pixel size; a width above 0 wraps there,
// between words and, for a word wider than the line (a path), between its characters.
LayoutPtr MakeLayout(cairo_t* pCairo, const std::string& sText, int32_t nPixels, bool bBold, int32_t nWidth)
{
    LayoutPtr pLayout(pango_cairo_create_layout(pCairo), &g_object_unref);
    PangoFontDescription* pFont = pango_font_description_from_string(FACE);
    // Absolute size in Pango units: 15 px becomes 15 * PANGO_SCALE = 15360.
    pango_font_description_set_absolute_size(pFont, nPixels * PANGO_SCALE);
    pango_font_description_set_weight(pFont, bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(pLayout.get(), pFont);
    // The layout keeps its own copy of the description, so this one can be freed.
    pango_font_description_free(pFont);
    if (nWidth > 0)
    {
        pango_layout_set_width(pLayout.get(), nWidth * PANGO_SCALE);
        pango_layout_set_wrap(pLayout.get(), PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(pLayout.get(), sText.data(), static_cast<int>(sText.size()));
    return pLayout;
}

void PixelSize(PangoLayout* pLayout, int32_t& nWidth, int32_t& nHeight)
{
    int w = 0, h = 0;
    pango_layout_get_pixel_size(pLayout, &w, &h);
    nWidth = w;
    nHeight = h;
}

// The layout's text cut after the lines that fit nRoom pixels, the last of them given to an
// ellipsis. At least the ellipsis stays.
std::string CutToHeight(PangoLayout* pLayout, const std::string& sText, int32_t nRoom)
{
    // Walks the lines from the top and compares each line's bottom (in Pango units) with the room;
    // it stops at the first line that would pass it.
    PangoLayoutIter* pIter = pango_layout_get_iter(pLayout);
    int nFit = 0;
    int nLastStart = 0; // byte index where the last line that fits starts
    do
    {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(pIter, nullptr, &logical);
        if (logical.y + logical.height > nRoom * PANGO_SCALE)
            break;
        nLastStart = pango_layout_iter_get_line_readonly(pIter)->start_index;
        ++nFit;
    } while (pango_layout_iter_next_line(pIter));
    pango_layout_iter_free(pIter);
    // The last line that fits becomes the ellipsis.
    std::string sShown = nFit > 1 ? sText.substr(0, static_cast<size_t>(nLastStart)) : std::string();
    // Strips the line break that ended the kept text, so no blank line appears before the
    // ellipsis.
    while (!sShown.empty() && (sShown.back() == '\n' || sShown.back() == '\r'))
        sShown.pop_back();
    return sShown.empty() ? std::string(ELLIPSIS) : sShown + "\n" + ELLIPSIS;
}

void SetColour(cairo_t* pCairo, const SRgb& c)
{
    cairo_set_source_rgb(pCairo, c.r, c.g, c.b);
}

void FillRect(cairo_t* pCairo, const Platform_Rect& rc, const SRgb& c)
{
    SetColour(pCairo, c);
    cairo_rectangle(pCairo, rc.nLeft, rc.nTop, rc.Width(), rc.Height());
    cairo_fill(pCairo);
}

// The text centred in the rectangle, one line cut with an ellipsis where it is too wide.
void DrawCentredLine(cairo_t* pCairo, const std::string& sText, int32_t nPixels, const Platform_Rect& rc, bool bLeft)
{
    LayoutPtr pLayout = MakeLayout(pCairo, sText, nPixels, true, 0);
    // Keeps a positive width, so the end ellipsis applies even to a degenerate rectangle.
    pango_layout_set_width(pLayout.get(), std::max(rc.Width(), 1) * PANGO_SCALE);
    pango_layout_set_ellipsize(pLayout.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(pLayout.get(), bLeft ? PANGO_ALIGN_LEFT : PANGO_ALIGN_CENTER);
    int32_t w = 0, h = 0;
    PixelSize(pLayout.get(), w, h);
    // Centres vertically: in a 44 px band, a line h pixels high starts (44 - h) / 2 pixels below
    // the top.
    cairo_move_to(pCairo, rc.nLeft, rc.nTop + (rc.Height() - h) / 2);
    pango_cairo_show_layout(pCairo, pLayout.get());
}

} // namespace

Platform_SMessageBoxLayout Platform_LayoutMessageBox(const Platform_Rect& rcScreen, const std::string& sText,
                                                     const std::string& sCaption, uint32_t nIcon)
{
    Platform_SMessageBoxLayout layout;
    layout.m_sCaption = sCaption;
    layout.m_sText = sText;
    layout.m_nIcon = nIcon;
    // The screen less a margin on each side, kept at least 1 px.
    const int32_t nAvailWidth = std::max(rcScreen.Width() - 2 * PLATFORM_MSGBOX_MARGIN, 1);
    const int32_t nAvailHeight = std::max(rcScreen.Height() - 2 * PLATFORM_MSGBOX_MARGIN, 1);
    CairoPtr pCairo = MeasuringContext();

    // As wide as the longest line wants, within the screen.
    int32_t nTextWidth = 0, nTextHeight = 0, nCaptionWidth = 0, nCaptionHeight = 0;
    // Unwrapped, so the measured width is the width of the longest line.
    PixelSize(MakeLayout(pCairo.get(), sText, TEXT_PX, false, 0).get(), nTextWidth, nTextHeight);
    PixelSize(MakeLayout(pCairo.get(), sCaption, CAPTION_PX, true, 0).get(), nCaptionWidth, nCaptionHeight);
    // For example, text 300 px wide and a caption 200 px wide, with a narrower button, want 300 +
    // 32 = 332 px.
    const int32_t nWanted = std::max({nTextWidth, nCaptionWidth, PLATFORM_MSGBOX_BUTTON_WIDTH}) + 2 * PAD;
    // The lower bound is capped by the available width, so it never exceeds the upper bound that
    // std::clamp requires. On a screen narrower than the minimum, the box takes the whole
    // available width.
    const int32_t nBoxWidth = std::clamp(nWanted, std::min(PLATFORM_MSGBOX_MIN_WIDTH, nAvailWidth), nAvailWidth);

    // The text wrapped to the box, and cut where the screen ends.
    const int32_t nWrapWidth = std::max(nBoxWidth - 2 * PAD, 1);
    // Measured again at the wrap width, because wrapping changes the height.
    LayoutPtr pText = MakeLayout(pCairo.get(), sText, TEXT_PX, false, nWrapWidth);
    PixelSize(pText.get(), nTextWidth, nTextHeight);
    // Everything except the text: the caption band, the pads above and below the text, the button
    // and the pad under it.
    const int32_t nFixed = CAPTION_HEIGHT + PAD + PAD + PLATFORM_MSGBOX_BUTTON_HEIGHT + PAD;
    const int32_t nRoom = std::max(nAvailHeight - nFixed, 0);
    // Too tall: the text is cut and laid out again, so that its real height and line count are
    // measured.
    if (nTextHeight > nRoom)
    {
        layout.m_sText = CutToHeight(pText.get(), sText, nRoom);
        layout.m_bCut = true;
        pText = MakeLayout(pCairo.get(), layout.m_sText, TEXT_PX, false, nWrapWidth);
        PixelSize(pText.get(), nTextWidth, nTextHeight);
    }
    // Counts the lines of the text as shown, which may be the cut text.
    layout.m_nTextLines = pango_layout_get_line_count(pText.get());
    // Capped by the available height. When the room is 0, even the ellipsis line alone does not
    // fit.
    const int32_t nBoxHeight = std::min(nFixed + nTextHeight, nAvailHeight);

    // Centred on the screen; only m_rcBox uses screen coordinates.
    layout.m_rcBox.nLeft = rcScreen.nLeft + (rcScreen.Width() - nBoxWidth) / 2;
    layout.m_rcBox.nTop = rcScreen.nTop + (rcScreen.Height() - nBoxHeight) / 2;
    layout.m_rcBox.nRight = layout.m_rcBox.nLeft + nBoxWidth;
    layout.m_rcBox.nBottom = layout.m_rcBox.nTop + nBoxHeight;
    // The parts use box coordinates, and each is clamped to the box height, so none reaches past
    // the bottom when the box is capped.
    layout.m_rcCaption = {0, 0, nBoxWidth, std::min(CAPTION_HEIGHT, nBoxHeight)};
    const int32_t nTextTop = CAPTION_HEIGHT + PAD;
    layout.m_rcText = {PAD, nTextTop, PAD + nWrapWidth, std::min(nTextTop + nTextHeight, nBoxHeight)};
    // The button is centred across the box and sits PAD pixels above its bottom edge.
    const int32_t nButtonLeft = std::max((nBoxWidth - PLATFORM_MSGBOX_BUTTON_WIDTH) / 2, 0);
    const int32_t nButtonTop = std::max(nBoxHeight - PAD - PLATFORM_MSGBOX_BUTTON_HEIGHT, 0);
    layout.m_rcButton = {nButtonLeft, nButtonTop, std::min(nButtonLeft + PLATFORM_MSGBOX_BUTTON_WIDTH, nBoxWidth),
                         std::min(nButtonTop + PLATFORM_MSGBOX_BUTTON_HEIGHT, nBoxHeight)};
    return layout;
}

void Platform_DrawMessageBox(cairo_t* pCairo, const Platform_SMessageBoxLayout& layout, bool bPressed)
{
    const Platform_Rect rcAll = {0, 0, layout.m_rcBox.Width(), layout.m_rcBox.Height()};
    cairo_save(pCairo);
    // The frame colour fills the whole box, then the surface colour is filled inset by FRAME,
    // which leaves a 2 px border.
    FillRect(pCairo, rcAll, FRAME_RGB);
    FillRect(pCairo, {FRAME, FRAME, rcAll.nRight - FRAME, rcAll.nBottom - FRAME}, SURFACE);

    // The caption band is red-toned for the error icon and amber-toned for the warning icon; any
    // other icon uses the frame colour.
    const SRgb& band = layout.m_nIcon == PLATFORM_MB_ICONERROR     ? ERROR_RGB
                       : layout.m_nIcon == PLATFORM_MB_ICONWARNING ? WARNING_RGB
                                                                   : FRAME_RGB;
    FillRect(pCairo, layout.m_rcCaption, band);
    SetColour(pCairo, LIGHT_TEXT);
    // The caption is left-aligned, inset by PAD on both sides; the max keeps its width at least 1
    // px.
    DrawCentredLine(pCairo, layout.m_sCaption, CAPTION_PX,
                    {PAD, 0, std::max(layout.m_rcCaption.nRight - PAD, PAD + 1), layout.m_rcCaption.nBottom}, true);

    // Clips to the text rectangle, so text taller than that rectangle in a capped box never paints
    // over the button.
    cairo_save(pCairo);
    cairo_rectangle(pCairo, layout.m_rcText.nLeft, layout.m_rcText.nTop, layout.m_rcText.Width(),
                    layout.m_rcText.Height());
    cairo_clip(pCairo);
    // m_rcText is nWrapWidth wide, so the text wraps into the same lines that were measured.
    LayoutPtr pText = MakeLayout(pCairo, layout.m_sText, TEXT_PX, false, layout.m_rcText.Width());
    SetColour(pCairo, TEXT_RGB);
    cairo_move_to(pCairo, layout.m_rcText.nLeft, layout.m_rcText.nTop);
    pango_cairo_show_layout(pCairo, pText.get());
    cairo_restore(pCairo);

    FillRect(pCairo, layout.m_rcButton, BUTTON_RGB);
    // A pressed button is darkened by a black overlay at 25% opacity.
    if (bPressed)
    {
        cairo_set_source_rgba(pCairo, 0, 0, 0, 0.25);
        cairo_rectangle(pCairo, layout.m_rcButton.nLeft, layout.m_rcButton.nTop, layout.m_rcButton.Width(),
                        layout.m_rcButton.Height());
        cairo_fill(pCairo);
    }
    SetColour(pCairo, LIGHT_TEXT);
    DrawCentredLine(pCairo, "OK", BUTTON_PX, layout.m_rcButton, false);
    // Restores the outer save, so the caller's source and clip come back as they were.
    cairo_restore(pCairo);
}

bool Platform_MessageBoxButtonAt(const Platform_SMessageBoxLayout& layout, int32_t x, int32_t y)
{
    const Platform_Rect& rc = layout.m_rcButton;
    // Half-open test in box coordinates: the right and bottom edges are outside the button.
    return x >= rc.nLeft && x < rc.nRight && y >= rc.nTop && y < rc.nBottom;
}
