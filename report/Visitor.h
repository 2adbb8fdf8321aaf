#pragma once
// Visitors walk a report's item tree: each item class calls its own operation (Accept and
// AcceptConst call the same one). The defaults walk the whole tree and do nothing at the
// leaves, so a visitor overrides only what it looks at.

class CPrintItem;
class CCompositePrintItem;
class CReportPage;
class CPageHeader;
class CReportRows;
class CReportRow;
class CReportCell;
class CCellLine;
class CCellBitmap;
class CCellPiece;
class Report_CInstance;

class CVisitor
{
public:
    virtual ~CVisitor() = default;
    // The page header, the page footer and the body rows, each when present.
    virtual void VisitInstance(const Report_CInstance& instance);
    // VisitComposite.
    virtual void VisitPage(const CReportPage& page);
    // The left, centre and right cells and the rows, each when present.
    virtual void VisitPageHeader(const CPageHeader& header);
    virtual void VisitRows(const CReportRows& rows);
    virtual void VisitRow(const CReportRow& row);
    virtual void VisitCell(const CReportCell& cell);
    virtual void VisitLine(const CCellLine& line);
    // VisitItem.
    virtual void VisitBitmap(const CCellBitmap& bitmap);
    virtual void VisitPiece(const CCellPiece& piece);
    // Every child accepts the visitor, in order.
    virtual void VisitComposite(const CCompositePrintItem& composite);
    // Nothing.
    virtual void VisitItem(const CPrintItem& item);
};
