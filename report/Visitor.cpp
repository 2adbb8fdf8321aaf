/*
 * Supplies CVisitor's default walk. The instance passes the visitor to its header, then its
 * footer, then its rows. Containers hand it to each child through AcceptConst. Leaves end in
 * VisitItem, which does nothing. Since every step dispatches through AcceptConst, a derived
 * visitor's override is reached at any depth, and an override that skips the base call stops the
 * descent below that item.
 */
#include "report/Visitor.h"

#include "report/CellBitmap.h"
#include "report/CellPiece.h"
#include "report/Instance.h"
#include "report/PageHeader.h"
#include "report/ReportItems.h"

void CVisitor::VisitInstance(const Report_CInstance& instance)
{
    if (const CPageHeader* pHeader = instance.GetPageHeader())
        pHeader->AcceptConst(*this);
    if (const CPageHeader* pFooter = instance.GetPageFooter())
        pFooter->AcceptConst(*this);
    if (const CReportRows* pRows = instance.GetRows())
        pRows->AcceptConst(*this);
}

void CVisitor::VisitPage(const CReportPage& page)
{
    VisitComposite(page);
}

void CVisitor::VisitPageHeader(const CPageHeader& header)
{
    // Each part is cast to CPrintItem so the braced list has one element type and deduces a
    // std::initializer_list; the rows are visited after the three cells.
    for (const CPrintItem* pPart : {static_cast<const CPrintItem*>(header.GetLeft()),
                                    static_cast<const CPrintItem*>(header.GetCenter()),
                                    static_cast<const CPrintItem*>(header.GetRight()),
                                    static_cast<const CPrintItem*>(header.GetRows())})
    {
        if (pPart != nullptr)
            pPart->AcceptConst(*this);
    }
}

void CVisitor::VisitRows(const CReportRows& rows)
{
    VisitComposite(rows);
}

void CVisitor::VisitRow(const CReportRow& row)
{
    VisitComposite(row);
}

void CVisitor::VisitCell(const CReportCell& cell)
{
    VisitComposite(cell);
}

void CVisitor::VisitLine(const CCellLine& line)
{
    VisitComposite(line);
}

void CVisitor::VisitBitmap(const CCellBitmap& bitmap)
{
    VisitItem(bitmap);
}

void CVisitor::VisitPiece(const CCellPiece& piece)
{
    VisitItem(piece);
}

void CVisitor::VisitComposite(const CCompositePrintItem& composite)
{
    for (const CPrintItem* pChild : composite.GetChildren())
        pChild->AcceptConst(*this);
}

void CVisitor::VisitItem(const CPrintItem& /*item*/)
{
}
