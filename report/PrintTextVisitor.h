#pragma once
// Text-grid output: a report written into pages of characters (CCharPage) for a character
// printer or a text file. In the grid the report's charwidth is the width of one character and
// its charheight the height of one line, both in tenths of mm; a charwidth or charheight that
// is not positive is taken as REPORT_DEFAULT_CHARWIDTH / REPORT_DEFAULT_CHARHEIGHT, so no
// report divides by zero.
//
// Placement: a piece is its text on one line, as wide as its columns (report/CharPage.h: a
// letter with its marks is one); a line puts its pieces side by side; a cell stacks its lines,
// the block of lines placed by the cell's horizontal alignment in the cell's width (each line
// inside the block by its own) and by the cell's vertical alignment in the row's height; a row
// is max(row height / charheight, 1) lines high, or as tall as its tallest cell; cell i is
// column i's width / charwidth characters wide, and a cell whose content is wider takes what it
// needs and owes the excess, which later narrower cells pay back from their own width. Bitmaps
// take no room. A page header (and footer) is paper width / charwidth characters wide: cells on
// top and rows below (a footer: rows on top, cells below).
//
// Bounds: a character printer's page is at most REPORT_MAX_GRID_COLUMNS characters wide and
// REPORT_MAX_GRID_LINES lines long; a text file refuses a report whose page would be larger (or
// whose header and footer leave no line for the body), and pages are written one at a time as
// they are made, so no document makes more than one page live at once. A row taller than the
// body is cut to the body (its top part shown, alignments inside the cut height): nothing of a
// row is written over the header or the footer.
//
// Sizes and positions are computed in 64 bits and clamped to the int32 range. Visitors are
// used on one thread and do not own the instance.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/CharPage.h"
#include "report/DeviceContext.h"
#include "report/Visitor.h"

class Report_CDataProvider;
class Report_CInstance;

inline constexpr int32_t REPORT_MAX_GRID_COLUMNS = 400;
inline constexpr int32_t REPORT_MAX_GRID_LINES = 400;
// The one page of an unpaginated grid ends there; rows below it are cut.
inline constexpr int32_t REPORT_MAX_UNPAGED_LINES = 16384;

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

    // Gets each finished page with its index (from 0) and the page count; false stops.
    using CPageSink = std::function<bool(const CCharPage& page, size_t nIndex, size_t nCount)>;

    // The report in pages of nWidth characters (at most REPORT_MAX_GRID_COLUMNS) and nLength
    // lines (at most REPORT_MAX_GRID_LINES), handed to the sink one by one as they are made:
    // with bPaginate the body rows are spread over pages between the header and the footer;
    // without, one page as long as the whole report plus one line (at most
    // REPORT_MAX_UNPAGED_LINES). "NumPages", "PrintTime" and "PageNum" are set on a provider
    // whose parent is pParent (may be null) and the header, footer and rows are written as
    // copies expanded with it. Every line loses its trailing blanks. False when the sink
    // stopped.
    bool PrintPages(int32_t nWidth, int32_t nLength, bool bPaginate, const CPageSink& sink,
                    Report_CDataProvider* pParent);
    // The same into out (deleting the pages it held; the new ones are the caller's).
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
    // The lines [top, bottom) that text may be written on: the part of the page (header, body,
    // footer) being written.
    int32_t m_nClipTop = INT32_MIN;
    int32_t m_nClipBottom = INT32_MAX;
};

// The page of the text grid: paper width / charwidth characters and paper length / charheight
// lines (in the page's orientation, at least one of each). False, with the reason in pError
// (may be null), when no character printer has such a page (see the bounds above) or the page
// header and footer leave no line for the body.
bool Report_GetTextGridPage(const Report_CInstance& instance, int32_t& nWidth, int32_t& nLength,
                            std::string* pError = nullptr);

// The report as a text file for a character printer: pages of Report_GetTextGridPage,
// paginated, each line followed by CR LF, pages joined by a form feed, in the code page (see
// report/CharPage.h), each page written as soon as it is made; nPage (from 1) writes that page
// alone, 0 every page. pnPageCount (may be null) gets the report's page count. False at the
// first write failure, for an unknown code page, a page the report does not have or a page
// Report_GetTextGridPage refuses (nothing is written then; its reason in pError, may be null).
bool Report_WriteTextGrid(Report_CInstance& instance, Core_CStream& stream, uint32_t codePage, int nPage = 0,
                          int* pnPageCount = nullptr, std::string* pError = nullptr);
