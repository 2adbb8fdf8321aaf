#pragma once
// The surface the report engine measures and draws on: a cairo context with its resolution
// (pixels per inch) and one pango layout for text (literal text, no markup; a line break in the
// text, CR LF, LF or CR, starts a new line), or a text-mode context in which items measure in
// characters and lines and draw nothing.
//
// Rendering: every text of a context, measured or drawn, on any surface, goes through its one
// layout, whose font options are fixed (unhinted outlines, unhinted metrics, grey smoothing)
// whatever the machine's fontconfig says: a text looks and measures the same at every resolution.
//
// Fonts: a font description (REPORT_LOGFONT) becomes a CReportFont held by shared ownership.
// The context keeps the last font it made, so consecutive pieces in one font reuse one font
// object; the holder that selected a font gives its reference back by resetting its pointer.
//
// Numbers from a device (sizes in tenths of mm or points, resolutions) are converted in 64 bits
// and clamped (Report_TenthsMmToDevice, Report_PointsToDevice): no document can overflow the
// arithmetic or ask for a surface or a glyph of absurd size.
//
// Colours are COLORREF values, 0x00BBGGRR (red in the low byte).
//
// Threads: a context, and the fonts it made, belong to the thread that made it (its pango
// layout comes from that thread's font map); contexts on different threads (the request worker
// laying a fetched report out, the user-interface thread drawing one) never share a map. Only
// the reference counts of fonts are atomic.

#include <cstdint>
#include <memory>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "core/TString.h"

class Report_CImageCache;

typedef uint32_t REPORT_COLORREF;

// Device-capability indexes of GetDeviceCaps.
enum : int
{
    REPORT_LOGPIXELSX = 88,
    REPORT_LOGPIXELSY = 90,
};

// Font quality bytes: the preview asks for REPORT_QUALITY_CLEARTYPE, printing and PDF for
// REPORT_QUALITY_DEFAULT. Both draw the same smoothed, unhinted text; the byte is part of the font
// description, as on the devices.
enum : uint8_t
{
    REPORT_QUALITY_DEFAULT = 0,
    REPORT_QUALITY_CLEARTYPE = 5,
};

// Clamps of device numbers: resolutions, the extent of anything on a page in device units
// (cairo's image surfaces end at 32767), font sizes in points.
inline constexpr int REPORT_MIN_DPI = 1;
inline constexpr int REPORT_MAX_DPI = 2400;
inline constexpr int32_t REPORT_MAX_DEVICE_EXTENT = 16384;
inline constexpr int32_t REPORT_MIN_FONT_POINTS = 1;
inline constexpr int32_t REPORT_MAX_FONT_POINTS = 400;
// The face every report font asks for; the devices size their columns for its metrics.
inline constexpr const char16_t* REPORT_FONT_FACE = u"Tahoma";
// What pango is given: the face, then the fallback when fontconfig knows no Tahoma.
inline constexpr const char* REPORT_FONT_FAMILIES = "Tahoma,DejaVu Sans";

// A rectangle in device units; right and bottom are exclusive.
struct tagREPORT_RECT
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // In 64 bits, clamped: the corners of a rectangle aligned around a saturated size can lie
    // further apart than an int32 reaches.
    int32_t Width() const { return Clamp(int64_t(right) - left); }
    int32_t Height() const { return Clamp(int64_t(bottom) - top); }
    static int32_t Clamp(int64_t n) { return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int32_t(n); }
    bool operator==(const tagREPORT_RECT&) const = default;
};
typedef tagREPORT_RECT REPORT_RECT;

struct tagREPORT_SIZE
{
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const tagREPORT_SIZE&) const = default;
};
typedef tagREPORT_SIZE REPORT_SIZE;

// A font description, compared as a whole: two equal descriptions are one font.
struct tagREPORT_LOGFONT
{
    int32_t m_nHeight = 0; // negative: character height in device units (as Windows' lfHeight)
    int32_t m_nWeight = 400; // 400 normal, 700 bold
    uint8_t m_bItalic = 0;
    uint8_t m_bUnderline = 0;
    uint8_t m_bStrikeOut = 0;
    uint8_t m_nQuality = REPORT_QUALITY_DEFAULT;
    char16_t m_szFaceName[32] = {};

    bool operator==(const tagREPORT_LOGFONT&) const = default;
};
typedef tagREPORT_LOGFONT REPORT_LOGFONT;

// 64-bit products, truncating as the devices' integer arithmetic does, clamped to
// [-REPORT_MAX_DEVICE_EXTENT, REPORT_MAX_DEVICE_EXTENT].
int32_t Report_TenthsMmToDevice(int64_t nTenthsMm, int nDpi);
int32_t Report_PointsToDevice(int64_t nPoints, int nDpi);
// A font height: points x dpi / 72 rounded half away from zero, as Windows' MulDiv rounds (8 pt at
// 96 dpi is 11 px, not 10), clamped as above.
int32_t Report_FontPointsToDevice(int64_t nPoints, int nDpi);
// A font size in points clamped to [REPORT_MIN_FONT_POINTS, REPORT_MAX_FONT_POINTS].
int32_t Report_ClampFontPoints(int32_t nPoints);
// a + b without overflow, clamped to the int32 range.
int32_t Report_AddClamped(int32_t a, int32_t b);

// Makes the metric-compatible Tahoma face of the system (fonts-wine) known to fontconfig when
// it is installed outside its folders. Idempotent.
void Report_RegisterFonts();
// The pango font map the report contexts of the calling thread measure and draw with, made at
// the thread's first call, after Report_RegisterFonts (whatever text the process drew before), on
// the process's one fontconfig configuration for reports: the machine's, with the Tahoma and
// rules that make every report font render from unhinted outlines smoothed in grey (never
// embedded bitmaps or subpixel colours). One map per thread, freed when the thread ends: a
// pango map may not be shared between threads, and every map measures alike.
PangoFontMap* Report_GetFontMap();

// A reference-counted font made from a description: pango's font description and the text
// attributes (underline, strikeout) of the layout.
class CReportFont
{
public:
    explicit CReportFont(const REPORT_LOGFONT& lf);
    ~CReportFont();
    CReportFont(const CReportFont&) = delete;
    CReportFont& operator=(const CReportFont&) = delete;

    const REPORT_LOGFONT& GetLogFont() const { return m_logFont; }
    const PangoFontDescription* GetDescription() const { return m_pDescription; }
    // Null when the font is neither underlined nor struck out.
    PangoAttrList* GetAttributes() const { return m_pAttributes; }
    // Unique per font object made in this process.
    uint64_t GetSerial() const { return m_nSerial; }

private:
    REPORT_LOGFONT m_logFont;
    uint64_t m_nSerial;
    PangoFontDescription* m_pDescription;
    PangoAttrList* m_pAttributes;
};
typedef std::shared_ptr<CReportFont> Report_PFont;

// Text drawing flags of DrawText (the values of Windows' DrawText).
enum : uint32_t
{
    REPORT_DT_LEFT = 0x0,
    REPORT_DT_CENTER = 0x1,
    REPORT_DT_RIGHT = 0x2,
    REPORT_DT_VCENTER = 0x4,
    REPORT_DT_BOTTOM = 0x8,
    REPORT_DT_SINGLELINE = 0x20,
    REPORT_DT_NOCLIP = 0x100,
};

class CDeviceContext
{
public:
    // A text-mode context: items measure in characters and lines; nothing is drawn.
    CDeviceContext();
    // A drawing context over cr (not owned; may be null for measuring without a surface, then a
    // private measuring surface is used). The resolutions are clamped to
    // [REPORT_MIN_DPI, REPORT_MAX_DPI].
    CDeviceContext(cairo_t* cr, int nDpiX, int nDpiY, uint8_t nFontQuality = REPORT_QUALITY_DEFAULT);
    // Releases the cached font; the cairo context is left to its owner.
    ~CDeviceContext();
    CDeviceContext(const CDeviceContext&) = delete;
    CDeviceContext& operator=(const CDeviceContext&) = delete;

    // The cairo context; null for a text-mode context.
    cairo_t* GetHDC() const { return m_pCairo; }
    // Unique per context object: the key of the items' measured-size caches.
    uint64_t GetId() const { return m_nId; }
    uint8_t GetFontQuality() const { return m_nFontQuality; }
    // False for a text-mode context.
    bool IsDevice() const { return m_bDevice; }
    // REPORT_LOGPIXELSX and REPORT_LOGPIXELSY; 0 for any other index (and in text mode).
    int GetDeviceCaps(int nIndex) const;

    // The cached font when lf equals its description, else a new one that replaces it in the
    // cache. Null for a null description. The caller holds the returned reference.
    Report_PFont SelectFont(const REPORT_LOGFONT* plf);
    // Fonts made by SelectFont since construction (the font cache's effect).
    uint32_t GetFontCreationCount() const { return m_nFontsCreated; }

    // The font that text is measured and drawn in; returns the previous one. Null selects none
    // (text then uses the fallback description at 10 points).
    Report_PFont SelectObject(Report_PFont font);
    const Report_PFont& GetSelectedFont() const { return m_selected; }
    // Returns the previous colour.
    REPORT_COLORREF SetTextColor(REPORT_COLORREF color);
    REPORT_COLORREF GetTextColor() const { return m_nTextColor; }

    // Size of the text in the selected font (logical extents of all its lines); 0 by 0 in text
    // mode.
    REPORT_SIZE GetTextExtent(const tstring& text);
    // Texts laid out (shaped) by this context since construction, for measuring and drawing.
    uint64_t GetTextLayoutCount() const { return m_nTextLayouts; }
    // Draws the text in the selected font and text colour, placed in the rectangle by the
    // REPORT_DT_* flags (a text of several lines as one block, its lines aligned among themselves
    // by the horizontal flag). Unless REPORT_DT_NOCLIP it is clipped to the rectangle widened to
    // the text's ink (accents above the ascent, descenders, slanted glyphs): no glyph is cut.
    void DrawText(const tstring& text, const REPORT_RECT& rect, uint32_t nFlags);
    // True when the rectangle, widened by nReachX either side and nReachY above and below, lies
    // wholly outside the clip of the cairo context (in its user space); false in text mode.
    bool IsOutsideClip(const REPORT_RECT& rect, int64_t nReachX, int64_t nReachY) const;
    void FillRect(const REPORT_RECT& rect, REPORT_COLORREF color);
    // A one-pixel outline inside the rectangle.
    void FrameRect(const REPORT_RECT& rect, REPORT_COLORREF color);
    // Draws a picture file (report/ImageFile.h: PNG, JPEG, GIF, TIFF, BMP) stretched into the rectangle;
    // false when it cannot be read. The picture comes from the image cache when one is set.
    bool DrawImageFile(const tstring& path, const REPORT_RECT& rect);
    // The pictures of the report being drawn (not owned; null: every drawing decodes its file).
    void SetImageCache(Report_CImageCache* pImages) { m_pImages = pImages; }
    Report_CImageCache* GetImageCache() const { return m_pImages; }

    // A paged context (a PDF or a printer) ends each page with cairo_show_page; others keep the
    // drawing where it is.
    void SetPaged(bool bPaged) { m_bPaged = bPaged; }
    bool IsPaged() const { return m_bPaged; }
    void StartPage();
    void EndPage();
    int GetPagesEnded() const { return m_nPagesEnded; }

private:
    PangoLayout* Layout();
    void ApplyFont(PangoLayout* pLayout);

    cairo_t* m_pCairo;
    uint64_t m_nId;
    uint8_t m_nFontQuality;
    bool m_bDevice;
    bool m_bPaged = false;
    int m_nDpiX;
    int m_nDpiY;
    int m_nPagesEnded = 0;
    Report_PFont m_font;     // the one-entry cache of SelectFont
    Report_PFont m_selected; // what text is drawn in
    REPORT_COLORREF m_nTextColor = 0;
    uint32_t m_nFontsCreated = 0;
    uint64_t m_nTextLayouts = 0;
    // A measuring surface when no cairo context was given, and the layout of the context.
    cairo_surface_t* m_pOwnSurface = nullptr;
    cairo_t* m_pOwnCairo = nullptr;
    PangoLayout* m_pLayout = nullptr;
    uint64_t m_nLayoutFont = 0; // the serial of the font the layout is set to; 0 none
    bool m_bLayoutFallback = false;
    Report_CImageCache* m_pImages = nullptr;
};
