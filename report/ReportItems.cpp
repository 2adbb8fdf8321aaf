/*
 * Implements the composites of a report body (page, rows, row, cell, cell line) and the column.
 * Each constructor fixes how the composite combines its children's sizes and sets its default
 * alignments. The ReadAttributesInContext methods run while the parser still has the enclosing
 * elements open, so a cell takes alignment from an open rows or page header, and a line takes it
 * from its cell. Before layout, SetColumnWidths on a rows collection gives every cell of every row
 * a fixed device size from the columns. On a device, a cell line flows its pieces and bitmaps into
 * printed lines through SLineFlow, which Measure and Draw each build anew.
 */
#include "report/ReportItems.h"

#include <algorithm>

#include "report/CellPiece.h"
#include "report/TextAttributes.h"
#include "report/Visitor.h"
#include "xml/TagAttributes.h"

namespace
{

// An alignment attribute: a number 0..2 is taken, another number leaves the item's own default,
// and an absent or non-numeric value is copied from the inherited item (when there is one).
void ReadAlignment(const XML_CTagAttributes& attributes, const char16_t* pszName, const CPrintItem* pInherited,
                   bool bHorizontal, int32_t& nAlign)
{
    int32_t n = 0;
    if (attributes.GetInt(pszName, n))
    {
        if (n >= 0 && n <= 2)
            nAlign = n;
        return;
    }
    // With no inherited item, nAlign keeps whatever the item's constructor set.
    if (pInherited != nullptr)
        nAlign = bHorizontal ? pInherited->GetHAlign() : pInherited->GetVAlign();
}

// The dynamic_cast turns an open element of that id that is not a print item into null, so callers
// test only for null.
const CPrintItem* FindPrintItem(const XML_CStack<tagXML_SParseElement>& openElements, int nId)
{
    return dynamic_cast<const CPrintItem*>(openElements.FindItem(nId));
}

// Uses the context's horizontal resolution; a negative result from the conversion becomes 0, so no
// cell gets a negative width.
int32_t DeviceWidth(const CDeviceContext& dc, int32_t nTenthsMm)
{
    return std::max(0, Report_TenthsMmToDevice(nTenthsMm, dc.GetDeviceCaps(REPORT_LOGPIXELSX)));
}

// The same for heights, with the vertical resolution, so a device whose two resolutions differ
// still gets the right height.
int32_t DeviceHeight(const CDeviceContext& dc, int32_t nTenthsMm)
{
    return std::max(0, Report_TenthsMmToDevice(nTenthsMm, dc.GetDeviceCaps(REPORT_LOGPIXELSY)));
}

} // namespace

// ---- CReportPage -----------------------------------------------------------------------------------

CReportPage::CReportPage() : CCompositePrintItem(u"", REPORT_COMBINE_MAX_FIXED, REPORT_COMBINE_ADD_BOTH)
{
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_TOP;
}

CPrintItem* CReportPage::Clone() const
{
    return new CReportPage(*this);
}

void CReportPage::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitPage(*this);
}

void CReportPage::Accept(CVisitor& visitor)
{
    visitor.VisitPage(*this);
}

// ---- CReportRows -----------------------------------------------------------------------------------

CReportRows::CReportRows() : CCompositePrintItem(u"rows", REPORT_COMBINE_MAX_FIXED, REPORT_COMBINE_ADD_BOTH)
{
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_TOP;
}

CPrintItem* CReportRows::Clone() const
{
    return new CReportRows(*this);
}

void CReportRows::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitRows(*this);
}

void CReportRows::Accept(CVisitor& visitor)
{
    visitor.VisitRows(*this);
}

void CReportRows::SetColumnWidths(const CDeviceContext& dc, const std::vector<CReportColumn>& columns,
                                  int32_t nDefaultWidth)
{
    // Only direct children that are rows are sized; other children, such as template sections, are
    // left as they are.
    for (CPrintItem* pChild : m_children)
    {
        if (auto* pRow = dynamic_cast<CReportRow*>(pChild))
            pRow->SetColumnWidths(dc, columns, nDefaultWidth);
    }
}

// ---- CReportRow ------------------------------------------------------------------------------------

CReportRow::CReportRow() : CCompositePrintItem(u"row", REPORT_COMBINE_ADD_FIXED, REPORT_COMBINE_MAX_BOTH)
{
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_TOP;
}

CPrintItem* CReportRow::Clone() const
{
    return new CReportRow(*this);
}

void CReportRow::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitRow(*this);
}

void CReportRow::Accept(CVisitor& visitor)
{
    visitor.VisitRow(*this);
}

void CReportRow::ReadAttributes(const XML_CTagAttributes& attributes)
{
    // The getter leaves 0 for a value that is no number, as the devices' reader does.
    int32_t n = 0;
    attributes.GetInt(u"height", n);
    m_nHeight = n;
}

void CReportRow::SetColumnWidths(const CDeviceContext& dc, const std::vector<CReportColumn>& columns,
                                 int32_t nDefaultWidth)
{
    // Converted once, so every cell of the row gets the same device height, whatever its column.
    const int32_t nHeight = DeviceHeight(dc, m_nHeight);
    for (size_t i = 0; i < m_children.size(); ++i)
    {
        // Example: with columns of widths 250 and 300 and nDefaultWidth 50, a row of three cells
        // gives them 250, 300 and 50 tenths of mm; columns past the cell count are ignored.
        const int32_t nWidth = i < columns.size() ? columns[i].m_nWidth : nDefaultWidth;
        m_children[i]->SetFixedSize(REPORT_SIZE{DeviceWidth(dc, nWidth), nHeight});
    }
    // Called after the cells' fixed sizes change, so the row's size is worked out again rather
    // than kept from before.
    InvalidateSize();
}

void CReportRow::SetMaxHeight(int32_t nMaxHeight)
{
    // A negative limit becomes 0; IsCut then reports true, as it does for any limit below
    // INT32_MAX.
    m_nMaxHeight = std::max(0, nMaxHeight);
    InvalidateSize();
}

void CReportRow::Measure(CDeviceContext& dc, REPORT_SIZE& size)
{
    CCompositePrintItem::Measure(dc, size);
    // Example: content measuring 900 units under a maximum of 600 reports 600; with the default
    // INT32_MAX the composite's height passes unchanged.
    size.cy = std::min(size.cy, m_nMaxHeight);
}

// ---- CReportCell -----------------------------------------------------------------------------------

CReportCell::CReportCell() : CCompositePrintItem(u"cell", REPORT_COMBINE_MAX_MEASURED, REPORT_COMBINE_ADD_MEASURED)
{
    // These defaults hold only when ReadAttributesInContext finds neither an attribute nor an open
    // rows or page header, or when the attribute is a number outside 0..2.
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_BOTTOM;
}

CPrintItem* CReportCell::Clone() const
{
    return new CReportCell(*this);
}

void CReportCell::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitCell(*this);
}

void CReportCell::Accept(CVisitor& visitor)
{
    visitor.VisitCell(*this);
}

void CReportCell::ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                          const XML_CStack<tagXML_SParseElement>& openElements)
{
    // Rows come first, then a page header: a cell in a header's rows takes its alignment from
    // those rows, while a left, center or right cell, with no rows open, takes it from the header
    // itself.
    const CPrintItem* pInherited = FindPrintItem(openElements, REPORT_TAG_ROWS);
    if (pInherited == nullptr)
        pInherited = FindPrintItem(openElements, REPORT_TAG_PAGEHEADER);
    // Both alignments are read before the text shortcut, so the shortcut line below gets the
    // cell's final horizontal alignment.
    ReadAlignment(attributes, u"halign", pInherited, true, m_nHAlign);
    ReadAlignment(attributes, u"valign", pInherited, false, m_nVAlign);

    tstring text;
    // Without a text attribute the cell gets its lines from child line elements, and no font
    // attributes are read here.
    if (!attributes.GetString(u"text", text))
        return;
    // The font of the enclosing template or report as read so far, then the cell's own.
    CTextAttributes font;
    if (const Report_CLayoutDefaults* pDefaults = Report_FindLayoutDefaults(openElements))
        font = pDefaults->GetDefaultFont();
    font.ReadAttributes(attributes);
    auto* pLine = new CCellLine();
    // This line is built here rather than parsed, so CCellLine::ReadAttributesInContext never runs
    // for it; its alignment has to be copied from the cell directly.
    pLine->SetHAlign(m_nHAlign);
    pLine->AppendChild(CCellPiece::Create(text, font));
    AppendChild(pLine);
}

// ---- CCellLine -------------------------------------------------------------------------------------

CCellLine::CCellLine() : CCompositePrintItem(u"line", REPORT_COMBINE_ADD_MEASURED, REPORT_COMBINE_MAX_MEASURED)
{
    m_nHAlign = REPORT_ALIGN_LEFT;
    m_nVAlign = REPORT_ALIGN_BOTTOM;
}

CPrintItem* CCellLine::Clone() const
{
    return new CCellLine(*this);
}

void CCellLine::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitLine(*this);
}

void CCellLine::Accept(CVisitor& visitor)
{
    visitor.VisitLine(*this);
}

void CCellLine::ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                        const XML_CStack<tagXML_SParseElement>& openElements)
{
    tstring text;
    if (attributes.GetString(u"text", text))
    {
        CTextAttributes font;
        font.ReadAttributes(attributes);
        AppendChild(CCellPiece::Create(text, font));
    }
    // The enclosing cell's alignment replaces the line's own, so a line element has no way to set
    // its horizontal alignment.
    if (const CPrintItem* pCell = FindPrintItem(openElements, REPORT_TAG_CELL))
        m_nHAlign = pCell->GetHAlign();
}

namespace
{

// One part of a printed line: a line of a piece's text, or a child drawn whole (a bitmap).
struct SLinePart
{
    // The child the part came from; it is drawn whole when m_pPiece is null.
    CPrintItem* m_pItem;
    CCellPiece* m_pPiece; // null for a child drawn whole
    // Points into the vector returned by the piece's GetLines. Each SLineFlow is built and used
    // within a single Measure or Draw call.
    const REPORT_TEXTLINE* m_pLine;
    REPORT_SIZE m_size;
};

// A printed line: the parts up to m_nEnd (from the previous line's end), side by side.
struct SPrintedLine
{
    // One past the index in m_parts of this line's last part. The line's first part is at the
    // previous line's m_nEnd, or at 0 for the first line.
    size_t m_nEnd = 0;
    REPORT_SIZE m_size;
};

// The children of a cell line flowed into printed lines on the context.
struct SLineFlow
{
    SLineFlow(CDeviceContext& dc, const std::vector<CPrintItem*>& children);

    std::vector<SLinePart> m_parts;
    std::vector<SPrintedLine> m_lines;
};

SLineFlow::SLineFlow(CDeviceContext& dc, const std::vector<CPrintItem*>& children)
{
    // With no children there are no printed lines, so Measure leaves the size as passed in and
    // Draw draws nothing.
    if (children.empty())
        return;
    // The tallest part that counts, and the tallest of all (a line of nothing but the empty rests
    // of pieces).
    int32_t nShown = -1;
    int32_t nAny = 0;
    SPrintedLine current;
    const auto EndLine = [&] {
        current.m_nEnd = m_parts.size();
        // Example: parts of heights 40 (counting) and 60 (an empty rest) give 40; a line made only
        // of empty rests of heights 30 and 60 gives 60.
        current.m_size.cy = nShown >= 0 ? nShown : nAny;
        m_lines.push_back(current);
        current = SPrintedLine();
        nShown = -1;
        nAny = 0;
    };
    const auto Add = [&](const SLinePart& part, bool bShows) {
        m_parts.push_back(part);
        // Widths add up along the line, and heights take the maximum.
        current.m_size.cx = Report_AddClamped(current.m_size.cx, part.m_size.cx);
        nAny = std::max(nAny, part.m_size.cy);
        if (bShows)
            nShown = std::max(nShown, part.m_size.cy);
    };
    for (CPrintItem* pChild : children)
    {
        auto* pPiece = dynamic_cast<CCellPiece*>(pChild);
        if (pPiece == nullptr)
        {
            // A child that is not a piece, such as a bitmap, is one part on the current line and
            // always counts for height.
            Add(SLinePart{pChild, nullptr, nullptr, pChild->GetSize(dc)}, true);
            continue;
        }
        const std::vector<REPORT_TEXTLINE>& textLines = pPiece->GetLines(dc);
        for (size_t i = 0; i < textLines.size(); ++i)
        {
            if (i > 0)
                EndLine();
            // The empty rest of a piece after its last break takes no height beside what the
            // next pieces print on that line.
            Add(SLinePart{pChild, pPiece, &textLines[i], textLines[i].m_size}, i == 0 || textLines[i].m_nLength > 0);
        }
    }
    // Closes the last line, so any non-empty list of children yields at least one printed line.
    EndLine();
}

} // namespace

void CCellLine::Measure(CDeviceContext& dc, REPORT_SIZE& size)
{
    // Off a device (the text grid), the composite's side-by-side layout is used unchanged.
    if (!dc.IsDevice())
    {
        CCompositePrintItem::Measure(dc, size);
        return;
    }
    const SLineFlow flow(dc, m_children);
    for (const SPrintedLine& line : flow.m_lines)
    {
        // Widths take the maximum and heights add onto the size as passed in: starting from 0 by
        // 0, lines of 300 by 40 and 120 by 40 give 300 by 80.
        size.cx = std::max(size.cx, line.m_size.cx);
        size.cy = Report_AddClamped(size.cy, line.m_size.cy);
    }
}

void CCellLine::Draw(CDeviceContext& dc, const REPORT_RECT& rect)
{
    if (!dc.IsDevice())
    {
        CCompositePrintItem::Draw(dc, rect);
        return;
    }
    const SLineFlow flow(dc, m_children);
    const std::vector<SLinePart>& parts = flow.m_parts;
    int32_t y = rect.top;
    size_t nPart = 0;
    for (const SPrintedLine& line : flow.m_lines)
    {
        const REPORT_RECT lineRect = StackLine(rect, line.m_size, m_nHAlign, y);
        const size_t nFirst = nPart;
        // nPart moves on before the clip test, so a skipped line still leaves nPart at the next
        // line's first part.
        nPart = line.m_nEnd;
        // Judged by this line's own height: the lines of a piece of many lines are near the clip
        // one by one, not all of them because the piece is.
        if (Report_IsLineOutsideClip(dc, lineRect))
            continue;
        // Parts are laid left to right at their own widths, and each spans the full height of its
        // line.
        int32_t x = lineRect.left;
        for (size_t i = nFirst; i < line.m_nEnd; ++i)
        {
            const SLinePart& part = parts[i];
            const REPORT_RECT partRect{x, lineRect.top, Report_AddClamped(x, part.m_size.cx), lineRect.bottom};
            x = partRect.right;
            // A piece draws only its one text line into the slot; other children are drawn whole.
            if (part.m_pPiece != nullptr)
                part.m_pPiece->DrawLine(dc, *part.m_pLine, partRect);
            else
                part.m_pItem->DrawAt(dc, partRect);
        }
    }
}

// ---- CReportColumn ---------------------------------------------------------------------------------

void CReportColumn::ReadAttributesInContext(const XML_CTagAttributes& attributes,
                                            const XML_CStack<tagXML_SParseElement>& openElements)
{
    int32_t n = 0;
    // An explicit width is taken as read, 0 and negative numbers included; only an absent or
    // non-numeric value falls back.
    if (attributes.GetInt(u"width", n))
    {
        m_nWidth = n;
        return;
    }
    // With no defaults holder among the open elements, m_nWidth keeps its initial value.
    if (const Report_CLayoutDefaults* pDefaults = Report_FindLayoutDefaults(openElements))
        m_nWidth = pDefaults->GetDefaultColumnWidth();
}
