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
    const tstring before = m_sText;
    provider.ExpandVariables(m_sText);
    LimitText(m_sText);
    if (m_sText != before)
    {
        ForgetExtent();
        InvalidateSize();
    }
}

void CCellPiece::Measure(CDeviceContext& dc, REPORT_SIZE& size)
{
    if (!dc.IsDevice())
    {
        MeasureWithoutDevice(size);
        return;
    }
    const REPORT_LOGFONT lf = m_font.MakeLogFont(dc);
    if (m_bExtentKept && lf == m_extentFont)
    {
        size = m_extent;
        return;
    }
    m_font.Select(dc, true);
    size = dc.GetTextExtent(m_sText);
    m_font.Restore(dc, true);
    m_bExtentKept = true;
    m_extentFont = lf;
    m_extent = size;
}

void CCellPiece::MeasureWithoutDevice(REPORT_SIZE& size)
{
    size.cx = static_cast<int32_t>(std::min<size_t>(m_sText.size(), INT32_MAX));
    size.cy = 1;
}

void CCellPiece::Draw(CDeviceContext& dc, const REPORT_RECT& rect)
{
    if (!dc.IsDevice())
        return;
    uint32_t nFlags = REPORT_DT_SINGLELINE;
    if (m_nHAlign == REPORT_ALIGN_CENTER)
        nFlags |= REPORT_DT_CENTER;
    else if (m_nHAlign == REPORT_ALIGN_RIGHT)
        nFlags |= REPORT_DT_RIGHT;
    if (m_nVAlign == REPORT_ALIGN_CENTER)
        nFlags |= REPORT_DT_VCENTER;
    else if (m_nVAlign == REPORT_ALIGN_BOTTOM)
        nFlags |= REPORT_DT_BOTTOM;
    // A text the clip cannot show is not laid out: a row taller than the page draws only the
    // lines near the body, however many it holds. Known only from the kept extent in this
    // context's font; the box lies within the rectangle widened by the extent whatever the
    // alignment, and the ink within REPORT_INK_REACH_LINES lines of the box.
    if (m_bExtentKept && m_font.MakeLogFont(dc) == m_extentFont)
    {
        const int64_t nReachX = int64_t(m_extent.cx) + int64_t(m_extent.cy) * REPORT_INK_REACH_LINES;
        const int64_t nReachY = int64_t(m_extent.cy) * (REPORT_INK_REACH_LINES + 1);
        if (dc.IsOutsideClip(rect, nReachX, nReachY))
            return;
    }
    m_font.Select(dc, false);
    dc.DrawText(m_sText, rect, nFlags);
    m_font.Restore(dc, false);
}
