#pragma once
// The surface the report engine measures and draws on: a cairo context and one pango layout for
// text (literal text, no markup; a line break in the text, CR LF, LF or CR, starts a new line),
// or a text-mode context in which items measure in characters and lines and draw nothing.
//
// Units: every context measures and draws in layout units, REPORT_LAYOUT_DPI to the inch (a
// tenth of a millimetre, the documents' own length), whatever the resolution of its surface. A
// context scales its cairo context from those units to the surface's pixels (or a PDF's points)
// while it lives, so a report is laid out into pages once, in its own units, and the preview, a
// picture, a PDF and a printer draw those same pages at their resolutions. On a picture surface,
// clips, fills and pictures lie on whole pixels.
//
// Rendering: every text of a context, measured or drawn, goes through its one layout, shaped in
// layout units whatever the surface's scale, with fixed font options (unhinted outlines,
// unhinted metrics, glyph positions never rounded, grey smoothing) whatever the machine's
// fontconfig says: a text measures the same on every context and is drawn where it was measured.
// A line of text is as tall as the devices' text extent: the Windows ascent plus descent of the
// face pango sets the font in, at the font's size, rounded up to whole units; its baseline lies
// that ascent below its top. Bold text is set in the face's bold weight where the machine has one;
// glyphs fontconfig asks to embolden are drawn emboldened across and kept within the regular
// glyph's height (report/TextRenderer.h), so bold ink stays within its line.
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
// Threads: the report fonts' configuration is made once for the process (Report_InitFonts, at
// start-up) and only read after. A context is used by the thread that made it: its pango layout
// comes from that thread's font map (Report_GetFontMap); contexts on different threads (the
// request queue's reader laying a fetched report out, the user-interface thread drawing one)
// never share a map, and all maps measure alike. The line heights of font descriptions are read
// once for the process, into a table shared under a lock. A CReportFont holds a font description
// and text attributes only, nothing of a map; the fonts a context made stay with it. The ids of
// contexts and fonts come from atomic counters, and the reference counts of the shared fonts are
// atomic.

#include <cstdint>
#include <memory>

#include <cairo.h>

#include "core/TString.h"
#include "report/PangoTypes.h"

class Core_CLogStream;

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

// The units every drawing context measures and draws in: 254 to the inch, a tenth of a mm.
inline constexpr int REPORT_LAYOUT_DPI = 254;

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

// Makes the report fonts' configuration, once for the process: the machine's fontconfig
// configuration (its files and fonts, as FONTCONFIG_FILE or the system gives them), with the
// metric-compatible Tahoma of fonts-wine when the machine knows none, and rules that make every
// report font render from unhinted outlines smoothed in grey (never embedded bitmaps or subpixel
// colours); never rescanned. It is a configuration of its own: fontconfig's current one, which
// the view layer's text reads, is never changed. Call it at start-up, before any thread measures
// or draws a report (the program's start, tarvo-report and the tests that draw reports); a
// context made before that makes it on its first use, logging nothing. Later calls make nothing:
// they give the first call's result and tell pLog again.
// False when the configuration cannot be made (reports are then set with fontconfig's current
// configuration); true when it is ready. pLog (may be null) is told why at level error, and at
// level warning when no Tahoma can be found (reports are then set in DejaVu Sans, wider than the
// devices' columns are made for); source REPORT_LOG_SOURCE.
inline constexpr const char16_t* REPORT_LOG_SOURCE = u"Report";
bool Report_InitFonts(Core_CLogStream* pLog);
// The pango font map the report contexts of the calling thread measure and draw with, made at
// the thread's first call on the report fonts' configuration (Report_InitFonts), whatever text
// the process drew before. One map per thread, freed when the thread ends: a pango map may not
// be shared between threads, and every map measures alike.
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
    // private measuring surface is used). nDpiX and nDpiY are the resolution of cr's user space
    // (pixels to the inch; 72 for a PDF surface in points), clamped to [REPORT_MIN_DPI,
    // REPORT_MAX_DPI]: while the context lives, cr is scaled from layout units to it.
    CDeviceContext(cairo_t* cr, int nDpiX, int nDpiY, uint8_t nFontQuality = REPORT_QUALITY_DEFAULT);
    // Releases the cached font and gives cr its transformation back; the cairo context is left to
    // its owner.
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
    // REPORT_LOGPIXELSX and REPORT_LOGPIXELSY: REPORT_LAYOUT_DPI, the units the context measures
    // and draws in; 0 for any other index (and in text mode).
    int GetDeviceCaps(int nIndex) const;
    // The resolution of the surface the context draws on (as constructed, clamped); 0 in text mode.
    int GetDeviceDpiX() const { return m_nDeviceDpiX; }
    int GetDeviceDpiY() const { return m_nDeviceDpiY; }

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

    // Size of the text in the selected font (its widest line's logical width; its lines' heights,
    // each as described above); 0 by 0 in text mode.
    REPORT_SIZE GetTextExtent(const tstring& text);
    // Texts laid out (shaped) by this context since construction, for measuring and drawing.
    uint64_t GetTextLayoutCount() const { return m_nTextLayouts; }
    // The lines of those texts (a text with line breaks counts each of its lines).
    uint64_t GetTextLineCount() const { return m_nTextLines; }
    // Draws the text in the selected font and text colour, placed in the rectangle by the
    // REPORT_DT_* flags (a text of several lines as one block, its lines aligned among themselves
    // by the horizontal flag). Unless REPORT_DT_NOCLIP it is clipped to the rectangle widened to
    // the text's ink (accents above the ascent, descenders, slanted glyphs): no glyph is cut.
    // A text whose rectangle starts above the top cut is cut there (see SetTopCut).
    void DrawText(const tstring& text, const REPORT_RECT& rect, uint32_t nFlags);
    // What is drawn from a rectangle that starts above nTop (a text, a picture, a fill) is cut
    // at nTop, while what starts at or below it keeps all its ink, the accents that rise above
    // nTop too; INT32_MIN cuts nothing (the default). The page cuts the rows it draws at the top
    // of its body: a row taller than the body, aligned to its bottom, never rises over the page
    // header, and the first line of every row keeps its accents. Returns the previous cut.
    int32_t SetTopCut(int32_t nTop);
    int32_t GetTopCut() const { return m_nTopCut; }
    // Limits drawing to the rectangle until the matching PopClip (pairs nest); on a picture
    // surface its edges are rounded to whole pixels. Nothing in text mode.
    void PushClip(const REPORT_RECT& rect);
    void PopClip();
    // True when the rectangle, widened by nReachX either side and nReachY above and below, lies
    // wholly outside the clip of the cairo context (in its user space); false in text mode.
    bool IsOutsideClip(const REPORT_RECT& rect, int64_t nReachX, int64_t nReachY) const;
    // Fills and outlines, and pictures below, lie on whole pixels of a picture surface.
    void FillRect(const REPORT_RECT& rect, REPORT_COLORREF color);
    // An outline one pixel of the surface wide, inside the rectangle.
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
    // The line height and ascent of the description (read once per description in the process).
    void SetLineMetrics(const PangoFontDescription* pDescription);
    // On a picture surface, the rectangle's edges moved to the nearest whole pixels (fills and
    // pictures stay sharp), or outward to whole pixels with bOutward; elsewhere as they are.
    void SnapToPixels(double& dLeft, double& dTop, double& dRight, double& dBottom, bool bOutward) const;
    // The size of one pixel of the surface in layout units, each positive.
    void GetPixelSize(double& dX, double& dY) const;
    // Clips to the rectangle in user space, on a picture surface widened to whole pixels.
    void ClipTo(double dLeft, double dTop, double dRight, double dBottom);
    // Starts a clip that cuts what a rectangle starting above the top cut draws; false (nothing
    // to undo) when it does not start above it.
    bool BeginTopCut(const REPORT_RECT& rect);

    cairo_t* m_pCairo;
    uint64_t m_nId;
    uint8_t m_nFontQuality;
    bool m_bDevice;
    bool m_bPaged = false;
    int m_nDeviceDpiX;
    int m_nDeviceDpiY;
    // Whether the surface is a picture (pixels to round clips to) and cr's transformation before
    // the context scaled it.
    bool m_bRaster = false;
    cairo_matrix_t m_previousMatrix;
    int32_t m_nTopCut = INT32_MIN;
    int m_nPagesEnded = 0;
    Report_PFont m_font;     // the one-entry cache of SelectFont
    Report_PFont m_selected; // what text is drawn in
    REPORT_COLORREF m_nTextColor = 0;
    uint32_t m_nFontsCreated = 0;
    uint64_t m_nTextLayouts = 0;
    uint64_t m_nTextLines = 0;
    // A measuring surface when no cairo context was given, and the layout of the context.
    cairo_surface_t* m_pOwnSurface = nullptr;
    cairo_t* m_pOwnCairo = nullptr;
    PangoLayout* m_pLayout = nullptr;
    uint64_t m_nLayoutFont = 0; // the serial of the font the layout is set to; 0 none
    bool m_bLayoutFallback = false;
    int32_t m_nLineHeight = 1; // of the layout's font, in layout units
    double m_dLineAscent = 0;  // its baseline below a line's top
    Report_CImageCache* m_pImages = nullptr;
};
