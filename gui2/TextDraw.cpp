#include "gui2/TextDraw.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/StrFunc.h"

namespace GUI2
{

namespace
{

// The font preparation's thread, joined before the first measuring or at exit.
struct CFontPreparation
{
    std::mutex m_lock;
    std::thread m_thread;
    bool m_bStarted = false;
    void Join()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_thread.joinable())
            m_thread.join();
    }
    ~CFontPreparation() { Join(); }
};
CFontPreparation& FontPreparation()
{
    static CFontPreparation s_preparation;
    return s_preparation;
}

// One pango context per thread (the view runs on one), made with the fixed rendering options
// so that measuring and drawing agree and do not depend on the surface drawn to.
PangoContext* SharedContext()
{
    struct CHolder
    {
        PangoContext* m_pContext = nullptr;
        ~CHolder()
        {
            if (m_pContext)
                g_object_unref(m_pContext);
        }
    };
    thread_local CHolder holder;
    if (!holder.m_pContext)
    {
        FontPreparation().Join();
        PangoFontMap* pMap = pango_cairo_font_map_get_default();
        holder.m_pContext = pango_font_map_create_context(pMap);
        cairo_font_options_t* pOptions = cairo_font_options_create();
        cairo_font_options_set_antialias(pOptions, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(pOptions, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(pOptions, CAIRO_HINT_METRICS_ON);
        cairo_font_options_set_subpixel_order(pOptions, CAIRO_SUBPIXEL_ORDER_DEFAULT);
        pango_cairo_context_set_font_options(holder.m_pContext, pOptions);
        cairo_font_options_destroy(pOptions);
        pango_cairo_context_set_resolution(holder.m_pContext, GUI2_SCREEN_DPI);
    }
    return holder.m_pContext;
}

// The first nLength units (-1: up to the terminator) as UTF-8, never ending inside a pair.
std::string ToUtf8(const char16_t* pszText, int nLength)
{
    if (!pszText)
        return std::string();
    size_t n = nLength < 0 ? Core_StrLen(pszText) : static_cast<size_t>(nLength);
    if (nLength >= 0)
        n = Core_StrLenBounded(pszText, n);
    if (n > 0 && Core_IsHighSurrogate(pszText[n - 1]))
        --n;
    return Core_Utf16ToUtf8(pszText, n);
}

int PixelSizeOf(const PangoFontDescription* pFont)
{
    int nSize = pango_font_description_get_size(pFont);
    if (!pango_font_description_get_size_is_absolute(pFont))
        nSize = nSize * GUI2_SCREEN_DPI / 72;
    return (nSize + PANGO_SCALE / 2) / PANGO_SCALE;
}

// Lays the text out as the flags ask. nHeightLimit > 0 cuts wrapped text to whole lines within
// that many pixels, the last one ellipsized.
PangoLayout* MakeLayout(const PangoFontDescription* pFont, const std::string& text, int nWidth, uint32_t nFlags,
                        int nHeightLimit)
{
    PangoLayout* pLayout = pango_layout_new(SharedContext());
    pango_layout_set_font_description(pLayout, pFont);
    pango_layout_set_text(pLayout, text.data(), static_cast<int>(text.size()));
    const bool bSingle = (nFlags & DT_SINGLELINE) != 0;
    if (bSingle)
        pango_layout_set_single_paragraph_mode(pLayout, TRUE);
    const bool bWrap = (nFlags & DT_WORDBREAK) && !bSingle;
    // Measuring reports the whole text: an ellipsis only cuts what is drawn.
    const bool bEllipsis = (nFlags & DT_END_ELLIPSIS) && !(nFlags & DT_CALCRECT);
    if (bWrap || bEllipsis)
    {
        pango_layout_set_width(pLayout, std::max(nWidth, 1) * PANGO_SCALE);
        pango_layout_set_wrap(pLayout, PANGO_WRAP_WORD_CHAR);
    }
    if (bEllipsis)
    {
        pango_layout_set_ellipsize(pLayout, PANGO_ELLIPSIZE_END);
        if (bWrap && nHeightLimit > 0)
            pango_layout_set_height(pLayout, nHeightLimit * PANGO_SCALE);
    }
    if (nFlags & DT_RIGHT)
        pango_layout_set_alignment(pLayout, PANGO_ALIGN_RIGHT);
    else if (nFlags & DT_CENTER)
        pango_layout_set_alignment(pLayout, PANGO_ALIGN_CENTER);
    return pLayout;
}

// The text's logical extent (width 0 for an empty text).
void LayoutExtent(PangoLayout* pLayout, bool bEmpty, int& nWidth, int& nHeight, int* pnX = nullptr)
{
    PangoRectangle logical;
    pango_layout_get_pixel_extents(pLayout, nullptr, &logical);
    nWidth = bEmpty ? 0 : logical.width;
    nHeight = logical.height;
    if (pnX)
        *pnX = logical.x;
}

void Measure(const PangoFontDescription* pFont, const std::string& text, int nWidth, uint32_t nFlags, int& nTextWidth,
             int& nTextHeight)
{
    PangoLayout* pLayout = MakeLayout(pFont, text, nWidth, nFlags | DT_CALCRECT, 0);
    LayoutExtent(pLayout, text.empty(), nTextWidth, nTextHeight);
    g_object_unref(pLayout);
}

// The height of the wrapped text's first lines (at most nMaxLines of them when above 0) that
// fit in nHeight pixels whole (0: not even one). Taken from the wrapped lines themselves: a one-line layout of the text is no measure,
// because it shows each line break as a glyph, which can come from another font and be taller
// than a line (then a text that fits lost its last line).
int WholeLinesHeight(const PangoFontDescription* pFont, const std::string& text, int nWidth, uint32_t nFlags,
                     int nHeight, int nMaxLines = 0)
{
    PangoLayout* pLayout = MakeLayout(pFont, text, nWidth, nFlags | DT_CALCRECT, 0);
    PangoLayoutIter* pIter = pango_layout_get_iter(pLayout);
    int nFits = 0;
    do
    {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(pIter, nullptr, &logical);
        pango_extents_to_pixels(&logical, nullptr);
        const int nBottom = logical.y + logical.height;
        if (nBottom > nHeight)
            break;
        nFits = nBottom;
        if (--nMaxLines == 0)
            break;
    } while (pango_layout_iter_next_line(pIter));
    pango_layout_iter_free(pIter);
    g_object_unref(pLayout);
    return nFits;
}

} // namespace

int PointsToPixels(int nPoints)
{
    if (nPoints <= 0)
        nPoints = GUI2_DEFAULT_FONT_POINTS;
    // Rounded like the classic MulDiv.
    return (nPoints * GUI2_SCREEN_DPI * 2 + 72) / (72 * 2);
}

PangoFontDescription* CreateFont(const tstring& sFace, int nWeight, int nPixelHeight)
{
    PangoFontDescription* pFont = pango_font_description_new();
    tstring sName = sFace.IsEmpty() ? tstring(GUI2_DEFAULT_FONT_FACE) : sFace;
    if (sName.GetLength() > GUI2_MAX_FACE_LENGTH)
        sName.resize(GUI2_MAX_FACE_LENGTH);
    // A face pango does not know falls back through fontconfig, ending at our default face.
    std::string family = sName.ToUTF8() + ",DejaVu Sans";
    pango_font_description_set_family(pFont, family.c_str());
    if (nWeight <= 0)
        nWeight = 400;
    pango_font_description_set_weight(pFont, static_cast<PangoWeight>(std::clamp(nWeight, 100, 1000)));
    pango_font_description_set_absolute_size(pFont, std::max(nPixelHeight, 1) * PANGO_SCALE);
    return pFont;
}

PangoLayout* CreateTextLayout(cairo_t* pCr)
{
    if (!pCr)
        return nullptr;
    return pango_layout_new(SharedContext());
}

void CPreparedText::Reset()
{
    if (m_pLayout)
        g_object_unref(m_pLayout);
    m_pLayout = nullptr;
    m_rcMeasured = RECT{};
    m_nDrawnPixels = 0;
}

int CPreparedText::GetDrawnLineCount() const { return m_pLayout ? pango_layout_get_line_count(m_pLayout) : 0; }

bool CPreparedText::IsEllipsized() const { return m_pLayout && pango_layout_is_ellipsized(m_pLayout); }

int CPreparedText::Prepare(const PangoFontDescription* pFont, const char16_t* pszText, int nLength, int nWidth,
                           int nHeight, uint32_t nFlags, int nMaxLines)
{
    Reset();
    if (!pFont)
        return -1;
    const std::string text = ToUtf8(pszText, nLength);
    nFlags |= DT_NOPREFIX;
    const uint32_t nPlain = nFlags & ~(GUI2_DT_FITTED | GUI2_DT_SHRINK);
    const bool bMeasureOnly = (nFlags & DT_CALCRECT) != 0;
    m_bClip = !(nFlags & DT_NOCLIP);

    if (!(nFlags & GUI2_DT_FITTED))
    {
        PangoLayout* pLayout = MakeLayout(pFont, text, nWidth, nPlain, nHeight);
        int nTextWidth = 0, nTextHeight = 0, nX = 0;
        LayoutExtent(pLayout, text.empty(), nTextWidth, nTextHeight, &nX);
        m_rcMeasured = MakeRect(0, 0, nTextWidth, nTextHeight);
        if (bMeasureOnly || text.empty())
        {
            g_object_unref(pLayout);
            return nTextHeight;
        }
        m_dX = 0;
        // With a width set, pango aligns inside it; without, the block is placed here.
        if (pango_layout_get_width(pLayout) < 0)
        {
            if (nFlags & DT_RIGHT)
                m_dX = nWidth - nTextWidth;
            else if (nFlags & DT_CENTER)
                m_dX = (nWidth - nTextWidth) / 2;
            m_dX -= nX;
        }
        m_dY = 0;
        if (nFlags & DT_SINGLELINE)
        {
            if (nFlags & DT_BOTTOM)
                m_dY = nHeight - nTextHeight;
            else if (nFlags & DT_VCENTER)
                m_dY = (nHeight - nTextHeight) / 2;
        }
        m_rcClip = MakeRect(0, 0, nWidth, nHeight);
        m_pLayout = pLayout;
        m_nDrawnPixels = PixelSizeOf(pFont);
        return nTextHeight;
    }

    const uint32_t nFit = nPlain | DT_END_ELLIPSIS | DT_WORDBREAK;
    int nTextWidth = 0, nTextHeight = 0;
    Measure(pFont, text, nWidth, nFit, nTextWidth, nTextHeight);
    PangoFontDescription* pShrunk = nullptr;
    const PangoFontDescription* pUse = pFont;
    if ((nFlags & GUI2_DT_SHRINK) && nMaxLines <= 0 && !text.empty())
    {
        // At most four steps of a tenth; the measurement after the last step is the result.
        int nPixels = PixelSizeOf(pFont);
        for (int i = 0; i < 4 && (nTextWidth > nWidth || nTextHeight > nHeight); ++i)
        {
            int nNext = nPixels * 9 / 10;
            if (nNext == nPixels)
                --nNext;
            nPixels = std::max(nNext, 1);
            if (!pShrunk)
                pShrunk = pango_font_description_copy(pFont);
            pango_font_description_set_absolute_size(pShrunk, nPixels * PANGO_SCALE);
            pUse = pShrunk;
            Measure(pUse, text, nWidth, nFit, nTextWidth, nTextHeight);
        }
    }
    m_rcMeasured = MakeRect(0, 0, nTextWidth, nTextHeight);

    int nTop = 0;
    int nLimit = 0;
    // A line limit cuts the text to its first lines at the size it has (no shrinking).
    const int nAllowed = nMaxLines > 0 ? WholeLinesHeight(pUse, text, nWidth, nFit, nHeight, nMaxLines) : nHeight;
    if (nTextHeight <= nAllowed)
    {
        nTop = (nHeight - nTextHeight) / 2;
        nLimit = nHeight - nTop;
    }
    else
    {
        nLimit = WholeLinesHeight(pUse, text, nWidth, nFit, nAllowed, nMaxLines);
        nTop = (nHeight - nLimit) / 2;
    }
    if (!bMeasureOnly && !text.empty() && nLimit > 0)
    {
        m_pLayout = MakeLayout(pUse, text, nWidth, nFit, nLimit);
        m_nDrawnPixels = PixelSizeOf(pUse);
        m_dX = 0;
        m_dY = nTop;
        m_rcClip = MakeRect(0, nTop, nWidth, nTop + nLimit);
    }
    if (pShrunk)
        pango_font_description_free(pShrunk);
    return nTextHeight;
}

void CPreparedText::Draw(cairo_t* pCr, int nLeft, int nTop) const
{
    if (!m_pLayout || !pCr)
        return;
    cairo_save(pCr);
    if (m_bClip)
    {
        cairo_rectangle(pCr, nLeft + m_rcClip.left, nTop + m_rcClip.top, m_rcClip.right - m_rcClip.left,
                        m_rcClip.bottom - m_rcClip.top);
        cairo_clip(pCr);
    }
    cairo_move_to(pCr, nLeft + m_dX, nTop + m_dY);
    pango_cairo_show_layout(pCr, m_pLayout);
    cairo_restore(pCr);
}

int DrawTextPlain(cairo_t* pCr, const PangoFontDescription* pFont, const char16_t* pszText, int nLength,
                  RECT* prc, uint32_t nFlags)
{
    if (!pCr || !prc || !pFont)
        return -1;
    CPreparedText text;
    const int nHeight = text.Prepare(pFont, pszText, nLength, prc->right - prc->left, prc->bottom - prc->top,
                                     nFlags & ~(GUI2_DT_FITTED | GUI2_DT_SHRINK));
    if (nFlags & DT_CALCRECT)
    {
        prc->right = prc->left + text.GetMeasured().right;
        prc->bottom = prc->top + text.GetMeasured().bottom;
    }
    else
    {
        text.Draw(pCr, prc->left, prc->top);
    }
    return nHeight;
}

int DrawTextFitted(cairo_t* pCr, const PangoFontDescription* pFont, const char16_t* pszText, int nLength,
                   RECT* prc, uint32_t nFlags)
{
    if (!pCr || !prc || !pFont)
        return -1;
    CPreparedText text;
    const int nHeight =
        text.Prepare(pFont, pszText, nLength, prc->right - prc->left, prc->bottom - prc->top, nFlags);
    if (!(nFlags & DT_CALCRECT))
        text.Draw(pCr, prc->left, prc->top);
    // The fitted form always hands back what it measured; the plain one only when asked.
    if (nFlags & (DT_CALCRECT | GUI2_DT_FITTED))
    {
        prc->right = prc->left + text.GetMeasured().right;
        prc->bottom = prc->top + text.GetMeasured().bottom;
    }
    return nHeight;
}

void SetSourceColor(cairo_t* pCr, uint32_t crColor, double dAlpha)
{
    cairo_set_source_rgba(pCr, (crColor & 0xFF) / 255.0, ((crColor >> 8) & 0xFF) / 255.0,
                          ((crColor >> 16) & 0xFF) / 255.0, dAlpha);
}

CDrawContext::CDrawContext(cairo_t* pCr, CInvalidateTarget* pWindow) : m_pCr(pCr), m_pWindow(pWindow) {}

int CDrawContext::Text(const char16_t* pszText, int nLength, RECT* prc, uint32_t nFlags)
{
    if (!m_pCr)
        return -1;
    PangoFontDescription* pDefault = nullptr;
    const PangoFontDescription* pFont = m_pFont;
    if (!pFont)
        pFont = pDefault = CreateFont(tstring(), 400, PointsToPixels(GUI2_DEFAULT_FONT_POINTS));
    cairo_save(m_pCr);
    SetSourceColor(m_pCr, m_crText);
    int nResult = DrawTextFitted(m_pCr, pFont, pszText, nLength, prc, nFlags);
    cairo_restore(m_pCr);
    if (pDefault)
        pango_font_description_free(pDefault);
    return nResult;
}

void CDrawContext::ClippedFill(const RECT& rc, const RECT& rcClip, uint32_t crBrush)
{
    RECT r;
    if (!m_pCr || !IntersectRect(r, rc, rcClip))
        return;
    cairo_save(m_pCr);
    SetSourceColor(m_pCr, crBrush);
    cairo_rectangle(m_pCr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(m_pCr);
    cairo_restore(m_pCr);
}

void CDrawContext::ClippedLine(int x1, int y1, int x2, int y2, const RECT& rcClip, uint32_t crPen, int nWidth)
{
    if (x1 == x2)
    {
        y1 = std::max(y1, rcClip.top);
        y2 = std::min(y2, rcClip.bottom);
    }
    else if (y1 == y2)
    {
        x1 = std::max(x1, rcClip.left);
        x2 = std::min(x2, rcClip.right);
    }
    if (x1 < rcClip.left || x2 > rcClip.right || y1 < rcClip.top || y2 > rcClip.bottom)
        return;
    if (x1 > x2 || y1 > y2)
        return; // clamped away entirely
    Line(x1, y1, x2, y2, crPen, nWidth);
}

void CDrawContext::Line(int x1, int y1, int x2, int y2, uint32_t crPen, int nWidth)
{
    if (!m_pCr)
        return;
    cairo_save(m_pCr);
    SetSourceColor(m_pCr, crPen);
    const double dWidth = std::max(nWidth, 1);
    cairo_set_line_width(m_pCr, dWidth);
    cairo_set_line_cap(m_pCr, CAIRO_LINE_CAP_SQUARE);
    // Pixel centres, so a 1-pixel line covers exactly one row or column.
    const double dHalf = (static_cast<int>(dWidth) % 2) ? 0.5 : 0.0;
    cairo_move_to(m_pCr, x1 + dHalf, y1 + dHalf);
    cairo_line_to(m_pCr, x2 + dHalf, y2 + dHalf);
    cairo_stroke(m_pCr);
    cairo_restore(m_pCr);
}

void CDrawContext::Rectangle(const RECT& rc, uint32_t crPen, uint32_t crBrush, int nPenWidth)
{
    if (!m_pCr || IsRectEmpty(rc))
        return;
    cairo_save(m_pCr);
    SetSourceColor(m_pCr, crBrush);
    cairo_rectangle(m_pCr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    cairo_fill(m_pCr);
    const double dWidth = std::max(nPenWidth, 1);
    SetSourceColor(m_pCr, crPen);
    cairo_set_line_width(m_pCr, dWidth);
    cairo_rectangle(m_pCr, rc.left + dWidth / 2, rc.top + dWidth / 2, rc.right - rc.left - dWidth,
                    rc.bottom - rc.top - dWidth);
    cairo_stroke(m_pCr);
    cairo_restore(m_pCr);
}

void CDrawContext::Invalidate(const RECT& rc)
{
    if (m_pWindow)
        m_pWindow->InvalidateRect(rc);
}

void PrepareFontsInBackground(const char* const* ppszFaces)
{
    CFontPreparation& preparation = FontPreparation();
    std::lock_guard<std::mutex> guard(preparation.m_lock);
    if (preparation.m_bStarted)
        return;
    preparation.m_bStarted = true;
    std::vector<std::string> faces;
    for (; ppszFaces && *ppszFaces; ++ppszFaces)
        faces.emplace_back(*ppszFaces);
    // Reading the font configuration and its caches is process-wide and the slowest part of the
    // first text; the thread's own font map goes with it, what it read stays.
    preparation.m_thread = std::thread([faces] {
        PangoFontMap* pMap = pango_cairo_font_map_new();
        PangoContext* pContext = pango_font_map_create_context(pMap);
        for (const std::string& face : faces)
            for (PangoWeight weight : {PANGO_WEIGHT_NORMAL, PANGO_WEIGHT_BOLD})
            {
                PangoFontDescription* pFont = pango_font_description_new();
                pango_font_description_set_family(pFont, face.c_str());
                pango_font_description_set_weight(pFont, weight);
                pango_font_description_set_absolute_size(pFont, 16 * PANGO_SCALE);
                PangoLayout* pLayout = pango_layout_new(pContext);
                pango_layout_set_font_description(pLayout, pFont);
                pango_layout_set_text(pLayout, "0123456789 Aa", -1);
                int w = 0, h = 0;
                pango_layout_get_pixel_size(pLayout, &w, &h);
                g_object_unref(pLayout);
                pango_font_description_free(pFont);
            }
        g_object_unref(pContext);
        g_object_unref(pMap);
    });
}

} // namespace GUI2
