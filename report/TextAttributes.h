#pragma once
// The font of a piece of report text: colour, size in points and the four style flags, read
// from and written to the attributes "size", "color", "bold", "italic", "underline" and
// "strikeout". Select and Restore bracket every measuring or drawing call on a device context;
// between them the attributes hold one reference on the context's font (shared ownership), so
// copies never release a font twice and a forgotten Restore cannot leak it.

#include <cstdint>

#include "report/DeviceContext.h"
#include "xml/GenericItem.h"

// A font size that is not read keeps this.
inline constexpr int32_t REPORT_DEFAULT_FONT_POINTS = 10;

class CTextAttributes : public XML_CGenericItem
{
public:
    CTextAttributes() = default;
    // Copies the description; the copy selects nothing.
    CTextAttributes(const CTextAttributes& other);
    CTextAttributes& operator=(const CTextAttributes& other);
    // A font still selected is released (and the omission logged to stderr in debug builds).
    ~CTextAttributes() override;

    // Reads the six attributes; a value that is not a number (or a malformed colour) leaves the
    // member as it was.
    void ReadAttributes(const XML_CTagAttributes& attributes) override;

    // Makes the font (Tahoma, size x REPORT_LAYOUT_DPI / 72 layout units high, rounded; a size
    // of 0 or below taken as REPORT_DEFAULT_FONT_POINTS, a huge one clamped) current on the
    // context and, unless bKeepColor, the colour the text colour. Does nothing in text mode.
    void Select(CDeviceContext& dc, bool bKeepColor);
    // Undoes Select with the same flag.
    void Restore(CDeviceContext& dc, bool bKeepColor);
    bool IsSelected() const { return m_font != nullptr; }

    // The description Select asks the context for.
    REPORT_LOGFONT MakeLogFont(const CDeviceContext& dc) const;

    // "#" + six hex digits taken as one number (so "#0000FF" is 0x0000FF, red); anything else
    // gives false and leaves out as it was.
    static bool ParseColor(const tstring& text, REPORT_COLORREF& out);

    bool operator==(const CTextAttributes& other) const;

    REPORT_COLORREF m_nColor = 0;
    int32_t m_nSize = REPORT_DEFAULT_FONT_POINTS;
    uint8_t m_bBold = 0;
    uint8_t m_bItalic = 0;
    uint8_t m_bUnderline = 0;
    uint8_t m_bStrikeOut = 0;

private:
    Report_PFont m_font;         // selected by the last Select
    Report_PFont m_previousFont; // what the context had before
    REPORT_COLORREF m_nPreviousColor = 0;
};
