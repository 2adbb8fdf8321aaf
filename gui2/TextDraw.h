#pragma once
// Text measuring and drawing for the whole view layer. Every text on the screen is measured
// and drawn here, through one pango layout path, so a size computed by layout is the size the
// text is drawn at. The flags keep the meaning of the classic DT_ text-format flags; two of
// our own above them add word-wrapped, vertically centred text cut to whole lines with an
// ellipsis (GUI2_DT_FITTED) and shrinking the font until the text fits (GUI2_DT_SHRINK).
//
// Texts are UTF-16 with lengths in code units; they are converted to UTF-8 at the pango call
// and never split inside a surrogate pair. Text goes out in the cairo context's current source
// colour, clipped to the rectangle unless DT_NOCLIP. Fonts are pango font descriptions sized
// in pixels; the rendering options (antialiasing, hinting, 96 dpi) are fixed, so the same text
// gives the same pixels on every machine that has the same font files.
// All of it runs on the user-interface thread; nothing here keeps a cairo context.
//
// A text may come from a device and be of any length. Before anything is laid out it is cut
// to what its box can ever show at the smallest size it may be drawn at (with an ellipsis
// where it was cut), and a word longer than a line can ever hold gets break opportunities
// every few characters, so laying out costs time linear in what the box shows, never in the
// text's length and never the square of a word's length. Combining marks and invisible format
// characters (joiners, the word joiner, ...) take no room and are never cut: a letter keeps at
// most CORE_MAX_MARKS_PER_BASE of them, together, in what is laid out, and the text after
// them stays (core/CombiningMarks.h).

#include <cairo.h>

#include <cstdint>
#include <string>

#include "core/TString.h"
#include "gui2/Rect.h"
#include "report/PangoTypes.h"

namespace GUI2
{

// The classic text-format flags that the view layer uses.
enum : uint32_t
{
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4, // single line only
    DT_BOTTOM = 0x8,  // single line only
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
    // Word-wrapped, centred vertically, cut to whole lines, the last one ended by an ellipsis.
    GUI2_DT_FITTED = 0x20000000,
    // Shrink the font until the text fits (only together with GUI2_DT_FITTED).
    GUI2_DT_SHRINK = 0x40000000,
};

// Screen resolution every size is scaled by: points to pixels is size * 96 / 72.
inline constexpr int GUI2_SCREEN_DPI = 96;
// Points used for a font whose size is unset everywhere (-1) or not positive.
inline constexpr int GUI2_DEFAULT_FONT_POINTS = 12;
// The face used when none is set anywhere.
inline constexpr const char16_t* GUI2_DEFAULT_FONT_FACE = u"DejaVu Sans";
// Longest face name taken from a theme; longer names are cut.
inline constexpr int GUI2_MAX_FACE_LENGTH = 31;
// The extent in pixels taken for a box side that is unbounded (a measurement without a width
// limit, a box of no height): no screen shows more.
inline constexpr int GUI2_MAX_TEXT_EXTENT = 8192;

// What text layout has cost on this thread since it started: layouts made and UTF-8 bytes laid
// out in them. For tests and benchmarks.
struct STextLayoutCount
{
    uint64_t m_nLayouts = 0;
    uint64_t m_nBytes = 0;
};
STextLayoutCount GetTextLayoutCount();

// The text as it is laid out in a box of nWidth x nHeight pixels (0 or below: unbounded) with
// a font of nPixels at the smallest: cut (with a trailing U+2026) where no box of that size
// can show more, each line cut on its own unless bWrap; with bWrap a run of letters longer than
// a line can hold gets a zero-width break opportunity every few characters. bSingleLine: the
// text is one line whatever breaks it holds; nMaxLines above 0 limits the lines. Never splits a
// surrogate pair; a base keeps at most CORE_MAX_MARKS_PER_BASE combining marks and format
// characters (not told as a cut). A null text is empty. *pbCut (may be null) tells whether
// anything was cut.
std::u16string CutTextForBox(const char16_t* pszText, int nLength, int nWidth, int nHeight, int nPixels, bool bWrap,
                             bool bSingleLine, int nMaxLines = 0, bool* pbCut = nullptr);

// Points to pixel height at GUI2_SCREEN_DPI, rounded; a size of 0 or below gives the pixels
// of GUI2_DEFAULT_FONT_POINTS.
int PointsToPixels(int nPoints);
// Start-up: has a thread of its own read the font configuration and open the given faces
// (null-terminated list of family names) while the program does other things; the first
// measuring waits for it to end. Any thread, once; later calls do nothing. The thread is
// joined at the first measuring or by FinishFontPreparation.
void PrepareFontsInBackground(const char* const* ppszFaces);
// Waits for the thread of PrepareFontsInBackground to end (nothing when none runs). Call it
// before the program returns from its entry: the font libraries free their own data in exit
// handlers, which run before the preparation's static would be destroyed.
void FinishFontPreparation();

// A new font description (caller frees it with pango_font_description_free): the face (empty:
// GUI2_DEFAULT_FONT_FACE; cut to GUI2_MAX_FACE_LENGTH units), weight (100 to 1000, others
// clamped; 0 or below: 400), pixel height (1 or more).
PangoFontDescription* CreateFont(const tstring& sFace, int nWeight, int nPixelHeight);

// A pango layout for the context with the view layer's fixed font options; null for a null
// context. The caller unrefs it.
PangoLayout* CreateTextLayout(cairo_t* pCr);

// Draws (or with DT_CALCRECT only measures) the text like the classic text function: nLength
// units or -1 for the whole zero-terminated text; lines break at line breaks, and with
// DT_WORDBREAK also at the rectangle's width; DT_CENTER/DT_RIGHT align each line; DT_VCENTER
// and DT_BOTTOM place a DT_SINGLELINE text; DT_END_ELLIPSIS ends a cut line with "...". With
// DT_CALCRECT the rectangle's right and bottom become left/top plus the text's extent and
// nothing is drawn. Returns the height of the text, or -1 when pCr or prc is null or pFont is
// null. A null text counts as empty.
int DrawTextPlain(cairo_t* pCr, const PangoFontDescription* pFont, const char16_t* pszText, int nLength,
                  RECT* prc, uint32_t nFlags);

// As DrawTextPlain, plus GUI2_DT_FITTED and GUI2_DT_SHRINK: with GUI2_DT_FITTED the text is
// measured wrapped, centred vertically in *prc and cut to whole lines with an ellipsis; with
// GUI2_DT_SHRINK the font first shrinks (at most four times, by a tenth each) until the text
// fits: the size is the first of those five that fits, found in at most four layouts. *prc
// comes back as the measured rectangle (of the text as cut for the box). DT_NOPREFIX is implied. For an empty text
// measured with DT_CALCRECT or GUI2_DT_FITTED the result's right edge equals its left.
// Returns the text height, or -1 for a null context, rectangle or font.
int DrawTextFitted(cairo_t* pCr, const PangoFontDescription* pFont, const char16_t* pszText, int nLength,
                   RECT* prc, uint32_t nFlags);

// A text laid out once for a box size and flags and drawn as often as wanted at any position:
// DrawTextFitted split in two, so that a text painted again and again is not laid out again.
// Owns its pango layout. Not copyable.
class CPreparedText
{
public:
    CPreparedText() = default;
    ~CPreparedText() { Reset(); }
    CPreparedText(const CPreparedText&) = delete;
    CPreparedText& operator=(const CPreparedText&) = delete;

    // Lays the text out for a box of nWidth x nHeight with the DrawTextFitted flags (DT_CALCRECT:
    // measure only). With GUI2_DT_FITTED and nMaxLines above 0 the font never shrinks: the text
    // keeps its size and is cut to at most that many whole lines (fewer when the box is lower),
    // the last one ending in an ellipsis. Returns the text height, or -1 for a null font.
    int Prepare(const PangoFontDescription* pFont, const char16_t* pszText, int nLength, int nWidth, int nHeight,
                uint32_t nFlags, int nMaxLines = 0);
    // The measured rectangle, relative to the box's top-left corner.
    const RECT& GetMeasured() const { return m_rcMeasured; }
    // What Draw shows: the pixel height of the font it uses (0 before a layout), its number of
    // lines and whether the text was cut with an ellipsis.
    int GetDrawnPixels() const { return m_nDrawnPixels; }
    int GetDrawnLineCount() const;
    bool IsEllipsized() const;
    // The layout Draw shows (kept by this object; null when there is nothing to draw), for a
    // look at what it holds.
    PangoLayout* GetLayout() const { return m_pLayout; }
    // Draws with the context's source at the box's top-left; nothing when there is nothing to draw.
    void Draw(cairo_t* pCr, int nLeft, int nTop) const;
    // Forgets the layout.
    void Reset();

private:
    PangoLayout* m_pLayout = nullptr;
    double m_dX = 0;
    double m_dY = 0;
    RECT m_rcClip;
    bool m_bClip = true;
    RECT m_rcMeasured;
    int m_nDrawnPixels = 0;
};

// Something that can be told that part of the window must be painted again.
class CInvalidateTarget
{
public:
    virtual ~CInvalidateTarget() = default;
    // Marks rc for repainting, without erasing.
    virtual void InvalidateRect(const RECT& rc) = 0;
};

// A drawing context for the report preview: a cairo context and the window it paints for,
// both borrowed. Every operation saves the cairo state and restores it before returning, so
// a colour or font set for one call never leaks into the next. Colours are COLORREF
// (0x00bbggrr); a line width below 1 draws 1 pixel wide.
class CDrawContext
{
public:
    // Either may be null: operations on a null context do nothing (Text returns -1).
    CDrawContext(cairo_t* pCr, CInvalidateTarget* pWindow);

    cairo_t* GetContext() const { return m_pCr; }

    // The font Text draws with (borrowed; null: GUI2_DEFAULT_FONT_FACE at the default size).
    void SelectFont(const PangoFontDescription* pFont) { m_pFont = pFont; }
    // Text colour for Text.
    void SetTextColor(uint32_t crColor) { m_crText = crColor; }

    // DrawTextFitted with the selected font and text colour.
    int Text(const char16_t* pszText, int nLength, RECT* prc, uint32_t nFlags);
    // Fills rc intersected with rcClip; nothing when they do not meet.
    void ClippedFill(const RECT& rc, const RECT& rcClip, uint32_t crBrush);
    // A vertical (x1 == x2) or horizontal (y1 == y2) line clamped to the clip, drawn only when
    // it still lies inside it; lines run top to bottom or left to right.
    void ClippedLine(int x1, int y1, int x2, int y2, const RECT& rcClip, uint32_t crPen, int nWidth = 1);
    // A line without clipping.
    void Line(int x1, int y1, int x2, int y2, uint32_t crPen, int nWidth = 1);
    // The rectangle filled with the brush, then outlined with the pen inside its edges.
    void Rectangle(const RECT& rc, uint32_t crPen, uint32_t crBrush, int nPenWidth = 1);
    // Marks rc of the window for repainting; nothing without a window.
    void Invalidate(const RECT& rc);

private:
    cairo_t* m_pCr;
    CInvalidateTarget* m_pWindow;
    const PangoFontDescription* m_pFont = nullptr;
    uint32_t m_crText = 0;
};

// Sets the cairo source to a COLORREF (0x00bbggrr) with an alpha of 0..1.
void SetSourceColor(cairo_t* pCr, uint32_t crColor, double dAlpha = 1.0);

} // namespace GUI2
