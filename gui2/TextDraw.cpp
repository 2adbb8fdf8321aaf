#include "gui2/TextDraw.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/CombiningMarks.h"
#include "core/StrFunc.h"

namespace GUI2
{

namespace
{

// The font preparation's thread, joined before the first measuring or when the program leaves
// its entry (FinishFontPreparation); the destructor is the last resort only.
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

thread_local STextLayoutCount t_layoutCount;

// The ellipsis that ends a text cut for its box, and the break opportunity given to a word
// longer than a line.
constexpr char16_t GUI2_CUT_ELLIPSIS = 0x2026;
constexpr char16_t GUI2_WORD_BREAK = 0x200B;
// Letters between two break opportunities of an overlong word: pango breaks a word that does
// not fit its line by trying every place in it, which costs the square of the word's length;
// pieces this short wrap in linear time and leave a line at most this many letters short.
constexpr int GUI2_LONG_WORD_STEP = 8;

// How many lines and characters a box can ever show with a font of nPixels: a line is at least
// four fifths of the size high, a character that shows at least a fifth of it wide (the
// narrowest letters of common faces are over a quarter). One more of each, so that whatever
// shows is kept whole.
int MaxLinesIn(int nHeight, int nPixels) { return nHeight * 5 / (4 * std::max(nPixels, 1)) + 1; }
int MaxColumnsIn(int nWidth, int nPixels) { return nWidth * 5 / std::max(nPixels, 1) + 1; }

bool IsLineBreak(uint32_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// Characters that take no room of their own: marks on the letter before them, joiners and the
// other invisible format characters, variation selectors and the break opportunity we insert.
bool TakesNoRoom(uint32_t c) { return Core_ExtendsCluster(c); }

// Characters after which pango may break a line anyway; they end a run of letters.
bool EndsRun(uint32_t c)
{
    return c <= 0x20 || c == u'-' || c == 0xAD || c == 0x2010 || c == 0x200B || c == 0x3000 || IsLineBreak(c);
}

// The code point at p[i] (an unpaired surrogate stands for itself) and its length in units.
uint32_t CodePointAt(const char16_t* p, size_t n, size_t i, size_t& nUnits)
{
    const uint32_t c = p[i];
    if (Core_IsHighSurrogate(c) && i + 1 < n && Core_IsLowSurrogate(p[i + 1]))
    {
        nUnits = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
    }
    nUnits = 1;
    return c;
}

// Break opportunities every GUI2_LONG_WORD_STEP letters in each run longer than nRunLimit
// letters; never before a character that belongs to the one before it.
std::u16string BreakLongWords(const std::u16string& text, int nRunLimit)
{
    const size_t n = text.size();
    // Find out first whether any run is that long: most texts have none and are kept as they are.
    bool bAny = false;
    int nRun = 0;
    for (size_t i = 0, nUnits = 0; i < n && !bAny; i += nUnits)
    {
        const uint32_t c = CodePointAt(text.data(), n, i, nUnits);
        nRun = EndsRun(c) ? 0 : nRun + (TakesNoRoom(c) ? 0 : 1);
        bAny = nRun > nRunLimit;
    }
    if (!bAny)
        return text;
    // Runs are measured in a first pass so that a run gets breaks only when it is too long.
    std::vector<int> runLengths;
    nRun = 0;
    for (size_t i = 0, nUnits = 0; i < n; i += nUnits)
    {
        const uint32_t c = CodePointAt(text.data(), n, i, nUnits);
        if (EndsRun(c))
        {
            if (nRun > 0)
                runLengths.push_back(nRun);
            nRun = 0;
        }
        else if (!TakesNoRoom(c))
        {
            ++nRun;
        }
    }
    if (nRun > 0)
        runLengths.push_back(nRun);

    std::u16string out;
    out.reserve(n + n / GUI2_LONG_WORD_STEP + 1);
    size_t nRunIndex = 0;
    bool bInRun = false, bBreaking = false;
    int nLetters = 0;
    for (size_t i = 0, nUnits = 0; i < n; i += nUnits)
    {
        const uint32_t c = CodePointAt(text.data(), n, i, nUnits);
        if (EndsRun(c))
        {
            if (bInRun)
                ++nRunIndex;
            bInRun = false;
        }
        else if (!TakesNoRoom(c))
        {
            if (!bInRun)
            {
                bInRun = true;
                bBreaking = nRunIndex < runLengths.size() && runLengths[nRunIndex] > nRunLimit;
                nLetters = 0;
            }
            if (bBreaking && nLetters > 0 && nLetters % GUI2_LONG_WORD_STEP == 0)
                out.push_back(GUI2_WORD_BREAK);
            ++nLetters;
        }
        out.append(text, i, nUnits);
    }
    return out;
}

// The first nLength units (-1: up to the terminator), never ending inside a pair.
size_t TextLength(const char16_t* pszText, int nLength)
{
    if (!pszText)
        return 0;
    size_t n = nLength < 0 ? Core_StrLen(pszText) : Core_StrLenBounded(pszText, static_cast<size_t>(nLength));
    if (n > 0 && Core_IsHighSurrogate(pszText[n - 1]))
        --n;
    return n;
}

int PixelSizeOf(const PangoFontDescription* pFont)
{
    int nSize = pango_font_description_get_size(pFont);
    if (!pango_font_description_get_size_is_absolute(pFont))
        nSize = nSize * GUI2_SCREEN_DPI / 72;
    return (nSize + PANGO_SCALE / 2) / PANGO_SCALE;
}

// The pixel size one shrinking step makes of nPixels.
int ShrinkStep(int nPixels)
{
    int nNext = nPixels * 9 / 10;
    if (nNext == nPixels)
        --nNext;
    return std::max(nNext, 1);
}

// Lays the text out as the flags ask. nHeightLimit > 0 cuts wrapped text to whole lines within
// that many pixels, the last one ellipsized.
PangoLayout* MakeLayout(const PangoFontDescription* pFont, const std::string& text, int nWidth, uint32_t nFlags,
                        int nHeightLimit)
{
    ++t_layoutCount.m_nLayouts;
    t_layoutCount.m_nBytes += text.size();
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

// The height of the wrapped layout's first lines (at most nMaxLines of them when above 0) that
// fit in nHeight pixels whole (0: not even one). Taken from the wrapped lines themselves: a
// one-line layout of the text is no measure, because it shows each line break as a glyph,
// which can come from another font and be taller than a line (then a text that fits lost its
// last line).
int WholeLinesHeight(PangoLayout* pLayout, int nHeight, int nMaxLines = 0)
{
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
    return nFits;
}

// Whether a line of the layout starts where the text gives no break opportunity: a word too
// long for its line, broken at a letter.
bool BreaksInsideAWord(PangoLayout* pLayout)
{
    int nAttrs = 0;
    const PangoLogAttr* pAttrs = pango_layout_get_log_attrs_readonly(pLayout, &nAttrs);
    const char* pszText = pango_layout_get_text(pLayout);
    GSList* pLines = pango_layout_get_lines_readonly(pLayout);
    if (!pAttrs || !pszText || !pLines)
        return false;
    // Offsets in characters are counted on from one line's start to the next.
    int nByte = 0;
    glong nChar = 0;
    for (GSList* p = pLines->next; p; p = p->next)
    {
        const PangoLayoutLine* pLine = static_cast<const PangoLayoutLine*>(p->data);
        nChar += g_utf8_pointer_to_offset(pszText + nByte, pszText + pLine->start_index);
        nByte = pLine->start_index;
        if (nChar < nAttrs && !pAttrs[nChar].is_line_break)
            return true;
    }
    return false;
}

// The text with the line break that ends the last line lying within nHeight pixels replaced by
// a blank; empty when that line does not end at a line break.
std::string JoinAfterLastShownLine(PangoLayout* pLayout, const std::string& text, int nHeight)
{
    PangoLayoutIter* pIter = pango_layout_get_iter(pLayout);
    int nEnd = -1;
    do
    {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(pIter, nullptr, &logical);
        pango_extents_to_pixels(&logical, nullptr);
        if (logical.y + logical.height > nHeight)
            break;
        const PangoLayoutLine* pLine = pango_layout_iter_get_line_readonly(pIter);
        nEnd = pLine->start_index + pLine->length;
    } while (pango_layout_iter_next_line(pIter));
    pango_layout_iter_free(pIter);
    if (nEnd < 0 || static_cast<size_t>(nEnd) >= text.size())
        return std::string();
    size_t nBreak = static_cast<size_t>(nEnd);
    size_t nBreakLength = 0;
    if (text.compare(nBreak, 2, "\r\n") == 0)
        nBreakLength = 2;
    else if (text[nBreak] == '\n' || text[nBreak] == '\r')
        nBreakLength = 1;
    else if (text.compare(nBreak, 3, "\xE2\x80\xA8") == 0 || text.compare(nBreak, 3, "\xE2\x80\xA9") == 0)
        nBreakLength = 3;
    if (nBreakLength == 0)
        return std::string();
    std::string joined = text;
    joined.replace(nBreak, nBreakLength, 1, ' ');
    return joined;
}

} // namespace

STextLayoutCount GetTextLayoutCount() { return t_layoutCount; }

std::u16string CutTextForBox(const char16_t* pszText, int nLength, int nWidth, int nHeight, int nPixels, bool bWrap,
                             bool bSingleLine, int nMaxLines, bool* pbCut)
{
    const size_t n = TextLength(pszText, nLength);
    const int nBoxWidth = nWidth > 0 ? std::min(nWidth, GUI2_MAX_TEXT_EXTENT) : GUI2_MAX_TEXT_EXTENT;
    const int nBoxHeight = nHeight > 0 ? std::min(nHeight, GUI2_MAX_TEXT_EXTENT) : GUI2_MAX_TEXT_EXTENT;
    int nLineCap = bSingleLine ? 1 : MaxLinesIn(nBoxHeight, nPixels);
    if (nMaxLines > 0)
        nLineCap = std::min(nLineCap, nMaxLines + 1);
    const int nColumnCap = MaxColumnsIn(nBoxWidth, nPixels);

    std::u16string out;
    out.reserve(std::min<size_t>(n, static_cast<size_t>(nLineCap) * (nColumnCap + 2) + 1));
    int nLines = 1, nColumn = 0;
    bool bSkipToLineEnd = false, bCut = false, bLineCut = false;
    for (size_t i = 0, nUnits = 0; i < n; i += nUnits)
    {
        const uint32_t c = CodePointAt(pszText, n, i, nUnits);
        if (!bSingleLine && IsLineBreak(c))
        {
            if (c == u'\r' && i + 1 < n && pszText[i + 1] == u'\n')
                nUnits = 2;
            if (++nLines > nLineCap)
            {
                bCut = true;
                break;
            }
            nColumn = 0;
            bSkipToLineEnd = false;
            out.append(pszText + i, nUnits);
            continue;
        }
        if (bSkipToLineEnd)
            continue;
        if (!TakesNoRoom(c) && ++nColumn > nColumnCap)
        {
            if (!bWrap)
            {
                // The rest of this line lies beyond the box's right edge.
                out.push_back(GUI2_CUT_ELLIPSIS);
                bSkipToLineEnd = bLineCut = true;
                continue;
            }
            nColumn = 1;
            if (++nLines > nLineCap)
            {
                bCut = true;
                break;
            }
        }
        out.append(pszText + i, nUnits);
    }
    if (bCut)
        out.push_back(GUI2_CUT_ELLIPSIS);
    if (pbCut)
        *pbCut = bCut || bLineCut;
    // Marks and format characters take no room, so the cut keeps them all; the shaper's time
    // grows with the square of what rides on one letter.
    out = Core_BoundCombiningMarks(out.data(), out.size());
    if (bWrap)
        out = BreakLongWords(out, nColumnCap);
    return out;
}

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
    nFlags |= DT_NOPREFIX;
    const uint32_t nPlain = nFlags & ~(GUI2_DT_FITTED | GUI2_DT_SHRINK);
    const bool bMeasureOnly = (nFlags & DT_CALCRECT) != 0;
    m_bClip = !(nFlags & DT_NOCLIP);

    if (!(nFlags & GUI2_DT_FITTED))
    {
        // A measurement reports the whole text and an unclipped text may run below its box:
        // then only the screen bounds what can be seen.
        const bool bWrap = (nFlags & DT_WORDBREAK) && !(nFlags & DT_SINGLELINE);
        const int nShownHeight = bMeasureOnly || !m_bClip ? 0 : nHeight;
        const int nShownWidth = !m_bClip && !bWrap ? 0 : nWidth;
        bool bCut = false;
        const std::string text = Core_Utf16ToUtf8(CutTextForBox(pszText, nLength, nShownWidth, nShownHeight,
                                                                PixelSizeOf(pFont), bWrap,
                                                                (nFlags & DT_SINGLELINE) != 0, 0, &bCut));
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
        // A text cut for its box is wider than the box whatever its alignment: it shows its start.
        if (pango_layout_get_width(pLayout) < 0 && !bCut)
        {
            if (nFlags & DT_RIGHT)
                m_dX = nWidth - nTextWidth;
            else if (nFlags & DT_CENTER)
                m_dX = (nWidth - nTextWidth) / 2;
        }
        if (pango_layout_get_width(pLayout) < 0)
            m_dX -= nX;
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
    const bool bShrink = (nFlags & GUI2_DT_SHRINK) && nMaxLines <= 0;
    // The sizes the text may take: the font's own and up to four steps of a tenth below it.
    int sizes[5];
    int nSizes = 1;
    sizes[0] = PixelSizeOf(pFont);
    if (bShrink)
        for (; nSizes < 5; ++nSizes)
            sizes[nSizes] = ShrinkStep(sizes[nSizes - 1]);
    // Cut once for the smallest of them, so every size lays out the same text.
    const std::string text = Core_Utf16ToUtf8(
        CutTextForBox(pszText, nLength, nWidth, nHeight, sizes[nSizes - 1], true, false, nMaxLines));

    // Each size measured at most once, its wrapped layout kept for the line heights below.
    struct SMeasured
    {
        PangoFontDescription* m_pFont = nullptr;
        PangoLayout* m_pLayout = nullptr;
        int m_nWidth = 0;
        int m_nHeight = 0;
        bool m_bSplitsWord = false;
    } measured[5];
    // bWhole: it fits only when no word had to be broken at a letter.
    auto fits = [&](int k, bool bWhole) -> bool {
        SMeasured& m = measured[k];
        if (!m.m_pLayout)
        {
            m.m_pFont = pango_font_description_copy(pFont);
            if (k > 0)
                pango_font_description_set_absolute_size(m.m_pFont, sizes[k] * PANGO_SCALE);
            m.m_pLayout = MakeLayout(m.m_pFont, text, nWidth, nFit | DT_CALCRECT, 0);
            LayoutExtent(m.m_pLayout, text.empty(), m.m_nWidth, m.m_nHeight);
            m.m_bSplitsWord = bShrink && BreaksInsideAWord(m.m_pLayout);
        }
        return m.m_nWidth <= nWidth && m.m_nHeight <= nHeight && !(bWhole && m.m_bSplitsWord);
    };
    // The first size that fits, or the smallest: fitting only gets easier as the size goes down,
    // so the smallest is tried second and the ones between by halving. A size that keeps every
    // word whole is preferred (a smaller font rather than "Ereignisprotok-oll"); when none does,
    // the first that fits at all.
    auto firstFitting = [&](bool bWhole) -> int {
        if (fits(0, bWhole))
            return 0;
        int nFits = nSizes - 1;
        if (!fits(nFits, bWhole))
            return -1;
        int nFails = 0;
        while (nFits - nFails > 1)
        {
            const int nMid = (nFits + nFails) / 2;
            if (fits(nMid, bWhole))
                nFits = nMid;
            else
                nFails = nMid;
        }
        return nFits;
    };
    int nUse = 0;
    if (!fits(0, true) && nSizes > 1 && !text.empty())
    {
        nUse = firstFitting(true);
        if (nUse < 0)
            nUse = firstFitting(false);
        if (nUse < 0)
            nUse = nSizes - 1;
    }
    const SMeasured& used = measured[nUse];
    const int nTextHeight = used.m_nHeight;
    m_rcMeasured = MakeRect(0, 0, used.m_nWidth, nTextHeight);

    int nTop = 0;
    int nLimit = 0;
    // A line limit cuts the text to its first lines at the size it has (no shrinking).
    const int nAllowed = nMaxLines > 0 ? WholeLinesHeight(used.m_pLayout, nHeight, nMaxLines) : nHeight;
    if (nTextHeight <= nAllowed)
    {
        nTop = (nHeight - nTextHeight) / 2;
        nLimit = nHeight - nTop;
    }
    else
    {
        nLimit = nMaxLines > 0 ? nAllowed : WholeLinesHeight(used.m_pLayout, nAllowed);
        nTop = (nHeight - nLimit) / 2;
    }
    std::string shown;
    if (!bMeasureOnly && !text.empty() && nLimit > 0)
    {
        // Pango ends a cut line with the ellipsis only when its paragraph goes on: when the last
        // line shown ends at a line break, the break becomes a blank, so the cut is seen.
        if (nTextHeight > nLimit)
            shown = JoinAfterLastShownLine(used.m_pLayout, text, nLimit);
        m_pLayout = MakeLayout(used.m_pFont, shown.empty() ? text : shown, nWidth, nFit, nLimit);
        m_nDrawnPixels = sizes[nUse];
        m_dX = 0;
        m_dY = nTop;
        m_rcClip = MakeRect(0, nTop, nWidth, nTop + nLimit);
    }
    for (SMeasured& m : measured)
    {
        if (m.m_pLayout)
            g_object_unref(m.m_pLayout);
        if (m.m_pFont)
            pango_font_description_free(m.m_pFont);
    }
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

void FinishFontPreparation()
{
    FontPreparation().Join();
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
