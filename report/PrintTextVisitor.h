#pragma once
// Text-grid output: a report written into pages of characters (CCharPage) for a character
// printer or a text file. In the grid the report's charwidth is the width of one character and
// its charheight the height of one line, both in tenths of mm; a charwidth or charheight that
// is not positive is taken as REPORT_DEFAULT_CHARWIDTH / REPORT_DEFAULT_CHARHEIGHT, so no
// report divides by zero.
//
// Placement: a piece is its text on one line; a line puts its pieces side by side; a cell
// stacks its lines, the block of lines placed by the cell's horizontal alignment in the cell's
// width (each line inside the block by its own) and by the cell's vertical alignment in the
// row's height; a row is max(row height / charheight, 1) lines high, or as tall as its tallest
// cell; cell i is column i's width / charwidth characters wide, and a cell whose content is
// wider takes what it needs and owes the excess, which later narrower cells pay back from their
// own width. Bitmaps take no room. A page header (and footer) is paper width / charwidth
// characters wide: cells on top and rows below (a footer: rows on top, cells below).
//
// Sizes and positions are computed in 64 bits and clamped to the int32 range. Visitors are
// used on one thread and do not own the instance.

#include <cstdint>
#include <vector>

#include "report/CharPage.h"
#include "report/DeviceContext.h"
#include "report/Visitor.h"

class Report_CDataProvider;
class Report_CInstance;

// The size of an item in characters and lines.
class CGetSizeTextVisitor : public CVisitor
{
public:
    explicit CGetSizeTextVisitor(const Report_CInstance& instance);

    // The item's size: 0 by 0, then what the item's visit finds.
    REPORT_SIZE Measure(const CPrintItem& item);

    void VisitPageHeader(const CPageHeader& header) override;
    void VisitRow(const CReportRow& row) override;
    void VisitCell(const CReportCell& cell) override;
    void VisitBitmap(const CCellBitmap& bitmap) override;
    void VisitPiece(const CCellPiece& piece) override;
    void VisitComposite(const CCompositePrintItem& composite) override;
    void VisitItem(const CPrintItem& item) override;

    // The grid's units: positive values (see the header).
    int32_t GetCharWidth() const;
    int32_t GetCharHeight() const;
    // Characters across a page header: paper width (in the page's orientation) / charwidth.
    int32_t GetHeaderWidth() const;
    // Lines of a row of that height in tenths of mm: max(height / charheight, 1).
    int32_t GetRowLines(int32_t nHeight) const;

private:
    const Report_CInstance& m_instance;
    REPORT_SIZE m_size;
};

// Writes items into the current page.
class CPrintTextVisitor : public CVisitor
{
public:
    explicit CPrintTextVisitor(const Report_CInstance& instance);

    // Replaces the pages of out (deleting those it held; the new ones are the caller's) with
    // the report in pages of nWidth characters and nLength lines: with bPaginate the body rows
    // are spread over pages between the header and the footer; without, one page as long as
    // the whole report (plus one line). "NumPages", "PrintTime" and "PageNum" are set on a
    // provider whose parent is pParent (may be null) and the header, footer and rows are
    // written as copies expanded with it. Every line loses its trailing blanks.
    void PrintPages(int32_t nWidth, int32_t nLength, bool bPaginate, std::vector<CCharPage*>& out,
                    Report_CDataProvider* pParent);

    // Writes the item into the window (left column, top line, right column, bottom line) of
    // the page; returns what it occupied.
    REPORT_SIZE Write(const CPrintItem& item, const REPORT_RECT& window);
    void SetPage(CCharPage* pPage) { m_pPage = pPage; }

    void VisitPageHeader(const CPageHeader& header) override;
    void VisitRows(const CReportRows& rows) override;
    void VisitRow(const CReportRow& row) override;
    void VisitCell(const CReportCell& cell) override;
    void VisitLine(const CCellLine& line) override;
    void VisitBitmap(const CCellBitmap& bitmap) override;
    void VisitPiece(const CCellPiece& piece) override;
    void VisitComposite(const CCompositePrintItem& composite) override;
    void VisitItem(const CPrintItem& item) override;

private:
    const Report_CInstance& m_instance;
    CGetSizeTextVisitor m_sizer;
    CCharPage* m_pPage = nullptr;
    REPORT_SIZE m_size;
    REPORT_RECT m_window;
    bool m_bFooter = false;
};

// The report as a text file for a character printer: pages of paper width / charwidth
// characters and paper length / charheight lines (in the page's orientation, at least one
// of each), paginated, each line followed by CR LF, pages joined by a form feed, in the code
// page (see report/CharPage.h); nPage (from 1) writes that page alone, 0 every page.
// pnPageCount (may be null) gets the report's page count. False at the first write failure,
// for an unknown code page or a page the report does not have.
bool Report_WriteTextGrid(Report_CInstance& instance, Core_CStream& stream, uint32_t codePage, int nPage = 0,
                          int* pnPageCount = nullptr);
