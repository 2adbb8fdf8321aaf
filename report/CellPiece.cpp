/*
 * A run of text in one font, which may hold variable references. The text is limited on every way
 * in (Create, ReadAttributes, SetText, ExpandVariables) and split into lines at breaks. Each
 * line's extent is kept in m_lines together with the font description it was measured in. GetLines
 * measures again only when nothing is kept or the context yields another font description; text
 * changes call ForgetExtent. Measure and Draw both read GetLines, so drawing reuses the extents
 * found during layout. Draw skips lines whose ink cannot reach the clip and selects the font once,
 * at the first visible line.
 */
#include "report/CellPiece.h"

#include <algorithm>

#include "core/CombiningMarks.h"
#include "report/DataProvider.h"
#include "report/Visitor.h"
#include "xml/TagAttributes.h"

CCellPiece::CCellPiece() : CPrintItem(u"piece")
{
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_BOTTOM;
}

CCellPiece* CCellPiece::Create(const tstring& text, const CTextAttributes& font)
{
    auto* pPiece = new CCellPiece();
    pPiece->m_sText = text;
    // Limited before storing, like every other way text enters a piece.
    LimitText(pPiece->m_sText);
    pPiece->m_font = font;
    return pPiece;
}

void CCellPiece::LimitText(tstring& text) { Core_CutForLayout(text, REPORT_MAX_PIECE_LENGTH); }

void CCellPiece::ReadAttributes(const XML_CTagAttributes& attributes)
{
    attributes.GetString(u"text", m_sText);
    LimitText(m_sText);
    m_font.ReadAttributes(attributes);
    // The text and the font may both change here, so the kept extents are dropped.
    ForgetExtent();
}

CPrintItem* CCellPiece::Clone() const
{
    return new CCellPiece(*this);
}

void CCellPiece::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitPiece(*this);
}

void CCellPiece::Accept(CVisitor& visitor)
{
    visitor.VisitPiece(*this);
}

void CCellPiece::SetText(const tstring& text)
{
    m_sText = text;
    LimitText(m_sText);
    ForgetExtent();
    InvalidateSize();
}

void CCellPiece::ExpandVariables(Report_CDataProvider& provider)
{
    // Most pieces hold no reference: their size, measured for the layout, stays good for drawing.
    if (m_sText.find(u"$(") == tstring::npos)
        return;
    // The text before expansion is kept so an expansion that changes nothing keeps the cached
    // extents and size.
    const tstring before = m_sText;
    provider.ExpandVariables(m_sText);
    // Limited again, since an expansion can make the text longer.
    LimitText(m_sText);
    if (m_sText != before)
    {
        ForgetExtent();
        InvalidateSize();
    }
}

// Example: "a\r\nb\n" gives {0,1}, {3,1}, {5,0}. CR LF counts as one break, and a trailing break
// leaves a final empty line.
void CCellPiece::SplitLines(const tstring& text, std::vector<REPORT_TEXTLINE>& lines)
{
    lines.clear();
    REPORT_TEXTLINE line;
    const size_t nSize = text.size();
    for (size_t i = 0; i < nSize; ++i)
    {
        const char16_t ch = text[i];
        if (ch != u'\r' && ch != u'\n' && ch != u'\u2028' && ch != u'\u2029')
            continue;
        line.m_nLength = static_cast<uint32_t>(i - line.m_nStart);
        lines.push_back(line);
        if (ch == u'\r' && i + 1 < nSize && text[i + 1] == u'\n')
            ++i;
        line.m_nStart = static_cast<uint32_t>(i + 1);
    }
    line.m_nLength = static_cast<uint32_t>(nSize - line.m_nStart);
    lines.push_back(line);
}

const std::vector<REPORT_TEXTLINE>& CCellPiece::GetLines(CDeviceContext& dc)
{
    if (!dc.IsDevice())
    {
        static const std::vector<REPORT_TEXTLINE> s_none;
        return s_none;
    }
    const REPORT_LOGFONT lf = m_font.MakeLogFont(dc);
    // Reused only when lines are kept and this context yields the same font description; any other
    // font description measures the lines again.
    if (m_bExtentKept && lf == m_extentFont)
        return m_lines;
    SplitLines(m_sText, m_lines);
    // Keeps GetKeptBytes close to what the lines really hold.
    m_lines.shrink_to_fit();
    m_font.Select(dc, true);
    for (REPORT_TEXTLINE& line : m_lines)
        line.m_size = dc.GetTextExtent(tstring(m_sText.substr(line.m_nStart, line.m_nLength)));
    m_font.Restore(dc, true);
    m_bExtentKept = true;
    m_extentFont = lf;
    return m_lines;
}

void CCellPiece::Measure(CDeviceContext& dc, REPORT_SIZE& size)
{
    if (!dc.IsDevice())
    {
        MeasureWithoutDevice(size);
        return;
    }
    for (const REPORT_TEXTLINE& line : GetLines(dc))
    {
        // Adds to what size holds on entry, without resetting it: the width is the widest line,
        // and the heights add up with clamping.
        size.cx = std::max(size.cx, line.m_size.cx);
        size.cy = Report_AddClamped(size.cy, line.m_size.cy);
    }
}

void CCellPiece::MeasureWithoutDevice(REPORT_SIZE& size)
{
    size.cx = static_cast<int32_t>(std::min<size_t>(m_sText.size(), INT32_MAX));
    size.cy = 1;
}

bool Report_IsLineOutsideClip(const CDeviceContext& dc, const REPORT_RECT& rect)
{
    // The margin is the line height times REPORT_INK_REACH_LINES, worked out in 64 bits: a 20-unit
    // line gets 640 on each side. A negative height counts as 0.
    const int64_t nReach = int64_t(std::max(rect.Height(), 0)) * REPORT_INK_REACH_LINES;
    return dc.IsOutsideClip(rect, nReach, nReach);
}

namespace
{

// The drawing flags of a line placed from its rectangle's left by a vertical alignment.
uint32_t LineFlags(int32_t nVAlign)
{
    // The horizontal alignment adds no flag, so the line starts at the rectangle's left. Top
    // alignment needs no flag either.
    uint32_t nFlags = REPORT_DT_SINGLELINE;
    if (nVAlign == REPORT_ALIGN_CENTER)
        nFlags |= REPORT_DT_VCENTER;
    else if (nVAlign == REPORT_ALIGN_BOTTOM)
        nFlags |= REPORT_DT_BOTTOM;
    return nFlags;
}

} // namespace

void CCellPiece::DrawSelectedLine(CDeviceContext& dc, const REPORT_TEXTLINE& line, const REPORT_RECT& rect,
                                  uint32_t nFlags)
{
    // An empty line is skipped without calling DrawText.
    if (line.m_nLength == 0)
        return;
    dc.DrawText(tstring(m_sText.substr(line.m_nStart, line.m_nLength)), rect, nFlags);
}

void CCellPiece::DrawLine(CDeviceContext& dc, const REPORT_TEXTLINE& line, const REPORT_RECT& rect)
{
    if (!dc.IsDevice() || line.m_nLength == 0)
        return;
    m_font.Select(dc, false);
    DrawSelectedLine(dc, line, rect, LineFlags(m_nVAlign));
    m_font.Restore(dc, false);
}

void CCellPiece::Draw(CDeviceContext& dc, const REPORT_RECT& rect)
{
    if (!dc.IsDevice())
        return;
    REPORT_SIZE block;
    // The whole block's size sets the vertical start; StackLine then places each line from y in
    // the horizontal alignment.
    Measure(dc, block);
    // The block in the rectangle by the vertical alignment; each line across it by the
    // horizontal one, as every line of a cell is.
    int32_t y = AlignRect(rect, block, REPORT_ALIGN_LEFT, m_nVAlign).top;
    // The font is selected at the first line that is drawn, so a piece whose lines are all clipped
    // never selects or restores it.
    bool bSelected = false;
    for (const REPORT_TEXTLINE& line : GetLines(dc))
    {
        const REPORT_RECT lineRect = StackLine(rect, line.m_size, m_nHAlign, y);
        // A line the clip cannot show is not laid out: a row taller than the page draws only the
        // lines near the body, however many it holds.
        if (line.m_nLength == 0 || Report_IsLineOutsideClip(dc, lineRect))
            continue;
        if (!bSelected)
            m_font.Select(dc, false);
        bSelected = true;
        // Only SINGLELINE is passed, because lineRect already places the line.
        DrawSelectedLine(dc, line, lineRect, REPORT_DT_SINGLELINE);
    }
    if (bSelected)
        m_font.Restore(dc, false);
}
