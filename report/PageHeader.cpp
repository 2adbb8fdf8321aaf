/*
 * Holds up to three side cells and a rows collection for a page header or footer. Each part is
 * owned and swapped in through Replace, which deletes what it displaces. Reading routes children
 * by element name into the parts and forces the side cells' alignment. ExpandVariables and
 * SetColumnWidths pass down to the parts and then invalidate the cached size. Measure stacks the
 * tallest cell over the rows, and Draw places them by vertical alignment: cells above rows for
 * top, rows above cells for bottom.
 */
#include "report/PageHeader.h"

#include <algorithm>

#include "report/ReportItems.h"
#include "report/Visitor.h"

namespace
{

// A null part stays null; Clone returns a CPrintItem, which is cast back to the part's own type.
template <class T> T* CloneOf(const T* p)
{
    return p != nullptr ? static_cast<T*>(p->Clone()) : nullptr;
}

// Passing the pointer already held deletes nothing, since it would otherwise free the object it
// keeps. Passing null clears the part.
template <class T> void Replace(T*& pMember, T* pNew)
{
    if (pMember != pNew)
    {
        delete pMember;
        pMember = pNew;
    }
}

} // namespace

CPageHeader::CPageHeader() : CPrintItem(u"")
{
    m_nHAlign = REPORT_ALIGN_CENTER;
    m_nVAlign = REPORT_ALIGN_TOP;
}

// Each part is deep-copied through Clone, so the copy and the original never share or
// double-delete a part.
CPageHeader::CPageHeader(const CPageHeader& other)
    : CPrintItem(other), m_pLeft(CloneOf(other.m_pLeft)), m_pCenter(CloneOf(other.m_pCenter)),
      m_pRight(CloneOf(other.m_pRight)), m_pRows(CloneOf(other.m_pRows))
{
}

CPageHeader::~CPageHeader()
{
    delete m_pLeft;
    delete m_pCenter;
    delete m_pRight;
    delete m_pRows;
}

void CPageHeader::SetLeft(CReportCell* pCell)
{
    Replace(m_pLeft, pCell);
}

void CPageHeader::SetCenter(CReportCell* pCell)
{
    Replace(m_pCenter, pCell);
}

void CPageHeader::SetRight(CReportCell* pCell)
{
    Replace(m_pRight, pCell);
}

void CPageHeader::SetRows(CReportRows* pRows)
{
    Replace(m_pRows, pRows);
}

namespace
{

// A side cell's lines took the cell's alignment while it was read, before its side was known;
// they follow the side, so the lines of a right cell are right-aligned among themselves.
void ForceAlignment(CReportCell* pCell, int32_t nAlign)
{
    pCell->SetHAlign(nAlign);
    for (CPrintItem* pChild : pCell->GetChildren())
    {
        if (auto* pLine = dynamic_cast<CCellLine*>(pChild))
            pLine->SetHAlign(nAlign);
    }
}

} // namespace

void CPageHeader::AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child)
{
    // The type is tested before the tag, so a cell under "rows", or rows under "left", falls
    // through to the base AddChild.
    if (auto* pCell = dynamic_cast<CReportCell*>(child))
    {
        if (tagName.CompareNoCase(u"left") == 0)
        {
            ForceAlignment(pCell, REPORT_ALIGN_LEFT);
            SetLeft(pCell);
            return;
        }
        if (tagName.CompareNoCase(u"center") == 0)
        {
            ForceAlignment(pCell, REPORT_ALIGN_CENTER);
            SetCenter(pCell);
            return;
        }
        if (tagName.CompareNoCase(u"right") == 0)
        {
            ForceAlignment(pCell, REPORT_ALIGN_RIGHT);
            SetRight(pCell);
            return;
        }
    }
    else if (auto* pRows = dynamic_cast<CReportRows*>(child))
    {
        if (tagName.CompareNoCase(u"rows") == 0)
        {
            SetRows(pRows);
            return;
        }
    }
    CPrintItem::AddChild(tagName, tagId, child);
}

CPrintItem* CPageHeader::Clone() const
{
    return new CPageHeader(*this);
}

void CPageHeader::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitPageHeader(*this);
}

void CPageHeader::Accept(CVisitor& visitor)
{
    visitor.VisitPageHeader(*this);
}

void CPageHeader::ExpandVariables(Report_CDataProvider& provider)
{
    // Absent parts are skipped.
    for (CPrintItem* pPart : {static_cast<CPrintItem*>(m_pLeft), static_cast<CPrintItem*>(m_pCenter),
                              static_cast<CPrintItem*>(m_pRight), static_cast<CPrintItem*>(m_pRows)})
    {
        if (pPart != nullptr)
            pPart->ExpandVariables(provider);
    }
    // Expanded texts can change the parts' sizes, so the cached size must be measured again.
    InvalidateSize();
}

void CPageHeader::Measure(CDeviceContext& dc, REPORT_SIZE& size)
{
    // The incoming width is kept when it is wider than the fixed width or any part.
    size.cx = std::max(size.cx, m_fixedSize.cx);
    int32_t nCellsHeight = 0;
    for (CReportCell* pCell : {m_pLeft, m_pCenter, m_pRight})
    {
        if (pCell == nullptr)
            continue;
        const REPORT_SIZE cell = pCell->GetSize(dc);
        size.cx = std::max(size.cx, cell.cx);
        nCellsHeight = std::max(nCellsHeight, cell.cy);
    }
    int32_t nRowsHeight = 0;
    if (m_pRows != nullptr)
    {
        const REPORT_SIZE rows = m_pRows->GetSize(dc);
        size.cx = std::max(size.cx, rows.cx);
        nRowsHeight = rows.cy;
    }
    // Cells sit side by side and the rows stack under them: cells 40 and 25 tall with rows 30 tall
    // give 40 + 30 = 70.
    size.cy = Report_AddClamped(nCellsHeight, nRowsHeight);
}

void CPageHeader::Draw(CDeviceContext& dc, const REPORT_RECT& rect)
{
    if (m_nVAlign == REPORT_ALIGN_TOP)
    {
        for (CReportCell* pCell : {m_pLeft, m_pCenter, m_pRight})
        {
            if (pCell != nullptr)
                pCell->DrawAt(dc, rect);
        }
        if (m_pRows != nullptr)
        {
            REPORT_RECT rows = rect;
            // The rows' bottom meets the area's bottom: an area from 0 to 100 with rows 30 tall
            // puts the rows at 70.
            rows.top = Report_AddClamped(rect.bottom, -m_pRows->GetSize(dc).cy);
            m_pRows->DrawAt(dc, rows);
        }
    }
    else if (m_nVAlign == REPORT_ALIGN_BOTTOM)
    {
        REPORT_RECT cells = rect;
        if (m_pRows != nullptr)
        {
            m_pRows->DrawAt(dc, rect);
            // The cells start below the rows: an area top of 500 with rows 30 tall puts the cells'
            // top at 530.
            cells.top = Report_AddClamped(rect.top, m_pRows->GetSize(dc).cy);
        }
        for (CReportCell* pCell : {m_pLeft, m_pCenter, m_pRight})
        {
            if (pCell != nullptr)
                pCell->DrawAt(dc, cells);
        }
    }
    else if (m_pRows != nullptr)
    {
        // Any other vertical alignment draws only the rows.
        m_pRows->DrawAt(dc, rect);
    }
}

void CPageHeader::SetColumnWidths(const CDeviceContext& dc, const std::vector<CReportColumn>& columns,
                                  int32_t nDefaultWidth)
{
    // Only the rows take column widths; the side cells are not given any.
    if (m_pRows != nullptr)
        m_pRows->SetColumnWidths(dc, columns, nDefaultWidth);
    InvalidateSize();
}
