/*
 * Lays a report out on a grid of characters and lines and writes it into text pages.
 * CGetSizeTextVisitor only measures an item in columns and lines. CPrintTextVisitor asks it for
 * sizes before placing children, then writes pieces into the current CCharPage. Both keep a
 * visit's result in m_size and save and restore it around each nested visit, so a parent can
 * measure or write a child in the middle of its own visit. PrintPages measures the header, footer
 * and rows and breaks the rows into pages. For each page it writes cloned, variable-expanded
 * copies, with clip lines set for each region, and then hands the page to a sink; the free
 * functions at the end check the grid size and stream the pages out.
 */
#include "report/PrintTextVisitor.h"

#include <algorithm>
#include <memory>

#include "core/CombiningMarks.h"
#include "core/FileTime.h"
#include "report/CellBitmap.h"
#include "report/CellPiece.h"
#include "report/DataProvider.h"
#include "report/Instance.h"
#include "report/PageHeader.h"
#include "report/ReportItems.h"

namespace
{

int32_t Clamp32(int64_t n)
{
    // Pins a 64-bit result to the int32 range, so 3,000,000,000 becomes INT32_MAX instead of
    // wrapping.
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

bool IsAddingMode(int32_t nMode)
{
    // A range test, so every mode value from REPORT_COMBINE_ADD_MEASURED to
    // REPORT_COMBINE_ADD_BOTH counts as adding.
    return nMode >= REPORT_COMBINE_ADD_MEASURED && nMode <= REPORT_COMBINE_ADD_BOTH;
}

// Modes 3 to 5 add the child's extent, the others take the larger.
int32_t CombineText(int32_t nMode, int32_t v, int32_t m)
{
    // For example, v 2 and m 5 give 7 in an adding mode and 5 otherwise; the sum is taken in 64
    // bits and clamped.
    return IsAddingMode(nMode) ? Clamp32(int64_t(v) + m) : std::max(v, m);
}

// Where an extent of n starts inside room by an alignment (0 start, 1 centre, 2 end).
int32_t AlignOffset(int32_t nAlign, int32_t nRoom, int32_t n)
{
    // An extent that fills or overflows the room starts at the room's start, so the offset is
    // never negative.
    if (n >= nRoom)
        return 0;
    // With room 10 and extent 4, centre gives 3 and right gives 6; the integer division rounds an
    // odd remainder towards the start.
    if (nAlign == REPORT_ALIGN_CENTER)
        return (nRoom - n) / 2;
    if (nAlign == REPORT_ALIGN_RIGHT)
        return nRoom - n;
    return 0;
}

// A piece's width on the grid: its columns, as the page counts them.
int32_t PieceColumns(const CCellPiece& piece)
{
    const tstring& text = piece.GetText();
    // Counts columns, not code units, so combining marks add no width to their letter.
    return Clamp32(static_cast<int64_t>(Core_CountColumns(text.data(), text.size())));
}

REPORT_RECT MakeWindow(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    // Each edge is clamped on its own, so a window past the int32 range is pinned rather than
    // wrapped.
    return REPORT_RECT{Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)};
}

} // namespace

// ---- CGetSizeTextVisitor ---------------------------------------------------------------------------

CGetSizeTextVisitor::CGetSizeTextVisitor(const Report_CInstance& instance) : m_instance(instance)
{
}

REPORT_SIZE CGetSizeTextVisitor::Measure(const CPrintItem& item)
{
    // The caller's running size is saved and restored, so a visit can call Measure for each child
    // without losing its own partial result.
    const REPORT_SIZE saved = m_size;
    m_size = REPORT_SIZE{};
    item.AcceptConst(*this);
    const REPORT_SIZE result = m_size;
    m_size = saved;
    return result;
}

int32_t CGetSizeTextVisitor::GetCharWidth() const
{
    const int32_t n = m_instance.GetCharWidth();
    // A non-positive char width falls back to the default, so the divisions by it below never
    // divide by zero.
    return n > 0 ? n : REPORT_DEFAULT_CHARWIDTH;
}

int32_t CGetSizeTextVisitor::GetCharHeight() const
{
    const int32_t n = m_instance.GetCharHeight();
    return n > 0 ? n : REPORT_DEFAULT_CHARHEIGHT;
}

int32_t CGetSizeTextVisitor::GetHeaderWidth() const
{
    const Report_CPageSetup& setup = m_instance.GetPageSetup();
    // In landscape the paper's length runs across the page, so it gives the header's width.
    const int32_t nPaper = setup.m_bLandscape ? setup.GetUsedPaperLength() : setup.GetUsedPaperWidth();
    // Integer division drops the remainder: a paper width of 2100 with char width 25 gives 84
    // characters.
    return nPaper / GetCharWidth();
}

int32_t CGetSizeTextVisitor::GetRowLines(int32_t nHeight) const
{
    // A height of at most one char height is one line; otherwise the remainder is dropped, so
    // height 100 with char height 40 gives 2 lines.
    return nHeight > GetCharHeight() ? nHeight / GetCharHeight() : 1;
}

void CGetSizeTextVisitor::VisitPageHeader(const CPageHeader& header)
{
    int32_t nCells = 0;
    // The left, centre and right cells share the same lines, so only the tallest counts; the rows
    // below add their own lines.
    for (const CReportCell* pCell : {header.GetLeft(), header.GetCenter(), header.GetRight()})
        if (pCell != nullptr)
            nCells = std::max(nCells, Measure(*pCell).cy);
    const int32_t nRows = header.GetRows() != nullptr ? Measure(*header.GetRows()).cy : 0;
    // The width is always the header width, whatever the content measures.
    m_size = REPORT_SIZE{GetHeaderWidth(), Clamp32(int64_t(nCells) + nRows)};
}

void CGetSizeTextVisitor::VisitRow(const CReportRow& row)
{
    VisitComposite(row);
    // As tall as the print visitor writes it, so that pages are counted as they are filled.
    m_size.cy = std::max(m_size.cy, GetRowLines(row.GetHeight()));
}

void CGetSizeTextVisitor::VisitCell(const CReportCell& cell)
{
    VisitComposite(cell);
}

void CGetSizeTextVisitor::VisitBitmap(const CCellBitmap& /*bitmap*/)
{
    m_size = REPORT_SIZE{};
}

void CGetSizeTextVisitor::VisitPiece(const CCellPiece& piece)
{
    m_size = REPORT_SIZE{PieceColumns(piece), 1};
}

void CGetSizeTextVisitor::VisitComposite(const CCompositePrintItem& composite)
{
    // Starts at 0 by 0, so a composite without children measures 0 by 0.
    REPORT_SIZE size;
    for (const CPrintItem* pChild : composite.GetChildren())
    {
        const REPORT_SIZE child = Measure(*pChild);
        // In a larger-of mode children overlap, so only the widest or tallest counts.
        size.cx = CombineText(composite.GetHMode(), size.cx, child.cx);
        size.cy = CombineText(composite.GetVMode(), size.cy, child.cy);
    }
    m_size = size;
}

void CGetSizeTextVisitor::VisitItem(const CPrintItem& /*item*/)
{
    m_size = REPORT_SIZE{};
}

// ---- CPrintTextVisitor -----------------------------------------------------------------------------

CPrintTextVisitor::CPrintTextVisitor(const Report_CInstance& instance) : m_instance(instance), m_sizer(instance)
{
}

REPORT_SIZE CPrintTextVisitor::Write(const CPrintItem& item, const REPORT_RECT& window)
{
    // The window and size are saved and restored, so a parent's visit keeps its own window while
    // it writes each child.
    const REPORT_RECT savedWindow = m_window;
    const REPORT_SIZE savedSize = m_size;
    m_window = window;
    m_size = REPORT_SIZE{};
    item.AcceptConst(*this);
    const REPORT_SIZE result = m_size;
    m_window = savedWindow;
    m_size = savedSize;
    return result;
}

void CPrintTextVisitor::VisitPiece(const CCellPiece& piece)
{
    // Text is written only with a page set and its line inside the clip band, but the size is
    // reported either way, so the siblings' layout does not change.
    if (m_pPage != nullptr && m_window.top >= m_nClipTop && m_window.top < m_nClipBottom)
        m_pPage->Write(m_window.top, m_window.left, piece.GetText());
    m_size = REPORT_SIZE{PieceColumns(piece), 1};
}

void CPrintTextVisitor::VisitBitmap(const CCellBitmap& /*bitmap*/)
{
    m_size = REPORT_SIZE{};
}

void CPrintTextVisitor::VisitItem(const CPrintItem& /*item*/)
{
    m_size = REPORT_SIZE{};
}

void CPrintTextVisitor::VisitLine(const CCellLine& line)
{
    // Positions are summed in 64 bits and clamped only when a window or result is made.
    int64_t x = m_window.left;
    int32_t nHeight = 0;
    for (const CPrintItem* pChild : line.GetChildren())
    {
        // Each child starts where the previous one ended and may run to the window's right edge.
        const REPORT_SIZE child = Write(*pChild, MakeWindow(x, m_window.top, m_window.right, m_window.bottom));
        x += child.cx;
        nHeight = std::max(nHeight, child.cy);
    }
    m_size = REPORT_SIZE{Clamp32(x - m_window.left), nHeight};
}

void CPrintTextVisitor::VisitCell(const CReportCell& cell)
{
    // The lines stack; their block sits in the cell by the cell's alignments, and each line in
    // the block by its own horizontal alignment (as on a device).
    const REPORT_SIZE block = m_sizer.Measure(cell);
    const int32_t nCellWidth = m_window.Width();
    // With a cell width of 20 and a block of 8 columns, centre alignment puts the block at left +
    // 6.
    const int64_t nBlockLeft = int64_t(m_window.left) + AlignOffset(cell.GetHAlign(), nCellWidth, block.cx);
    int64_t y = int64_t(m_window.top) + AlignOffset(cell.GetVAlign(), m_window.Height(), block.cy);
    for (const CPrintItem* pChild : cell.GetChildren())
    {
        const REPORT_SIZE line = m_sizer.Measure(*pChild);
        // A line aligns inside the block's width, not the cell's, so a short line centres under
        // the block's widest line.
        const int64_t nLeft = nBlockLeft + AlignOffset(pChild->GetHAlign(), block.cx, line.cx);
        Write(*pChild, MakeWindow(nLeft, y, nBlockLeft + block.cx, y + line.cy));
        y += line.cy;
    }
    // The cell reports at least its own width; a wider block reports its width, which lets the row
    // charge the excess to later cells.
    m_size = REPORT_SIZE{std::max(nCellWidth, block.cx), block.cy};
}

void CPrintTextVisitor::VisitRow(const CReportRow& row)
{
    // A row gets at least its nominal lines, and more when a cell's content is taller.
    int32_t nLines = std::max(m_sizer.GetRowLines(row.GetHeight()), m_sizer.Measure(row).cy);
    // A window cut shorter than the row (a row taller than the body) is all the row gets: its
    // cells align inside the cut height.
    if (m_window.Height() > 0)
        nLines = std::min(nLines, m_window.Height());
    const int32_t nCharWidth = m_sizer.GetCharWidth();
    int64_t x = m_window.left;
    int64_t nOwed = 0;
    const std::vector<CPrintItem*>& cells = row.GetChildren();
    for (size_t i = 0; i < cells.size(); ++i)
    {
        // A negative column width counts as 0; a width of 250 with char width 25 gives 10
        // characters.
        const int64_t nColumn = std::max<int32_t>(0, m_instance.GetColumnWidth(i)) / nCharWidth;
        const int64_t nContent = m_sizer.Measure(*cells[i]).cx;
        int64_t nWidth = nColumn;
        if (nContent > nColumn)
        {
            nWidth = nContent;
            // With columns of 10: content 14 takes 14 and owes 4; a next cell with content 7 gives
            // min(4, 3) = 3, is 7 wide, and 1 stays owed.
            nOwed += nContent - nColumn;
        }
        else
        {
            const int64_t nGiven = std::min(nOwed, nColumn - nContent);
            nWidth = nColumn - nGiven;
            nOwed -= nGiven;
        }
        // Every cell gets the row's full line count, so vertical alignment works within the row's
        // height.
        Write(*cells[i], MakeWindow(x, m_window.top, x + nWidth, int64_t(m_window.top) + nLines));
        x += nWidth;
    }
    m_size = REPORT_SIZE{Clamp32(x - m_window.left), nLines};
}

void CPrintTextVisitor::VisitRows(const CReportRows& rows)
{
    int64_t y = m_window.top;
    int32_t nWidth = 0;
    for (const CPrintItem* pChild : rows.GetChildren())
    {
        // Rows stack downwards, each starting below the previous one; the width is the widest row.
        const REPORT_SIZE child = Write(*pChild, MakeWindow(m_window.left, y, m_window.right, m_window.bottom));
        y += child.cy;
        nWidth = std::max(nWidth, child.cx);
    }
    m_size = REPORT_SIZE{nWidth, Clamp32(y - m_window.top)};
}

void CPrintTextVisitor::VisitComposite(const CCompositePrintItem& composite)
{
    // Any other composite: children side by side or stacked as its modes say.
    int64_t x = m_window.left;
    int64_t y = m_window.top;
    REPORT_SIZE size;
    for (const CPrintItem* pChild : composite.GetChildren())
    {
        const REPORT_SIZE child = Write(*pChild, MakeWindow(x, y, m_window.right, m_window.bottom));
        // The position moves on only in adding modes; in larger-of modes every child starts at the
        // same place and overlaps the others.
        if (IsAddingMode(composite.GetHMode()))
            x += child.cx;
        if (IsAddingMode(composite.GetVMode()))
            y += child.cy;
        size.cx = CombineText(composite.GetHMode(), size.cx, child.cx);
        size.cy = CombineText(composite.GetVMode(), size.cy, child.cy);
    }
    m_size = size;
}

void CPrintTextVisitor::VisitPageHeader(const CPageHeader& header)
{
    const int32_t nWidth = m_sizer.GetHeaderWidth();
    int32_t nCells = 0;
    for (const CReportCell* pCell : {header.GetLeft(), header.GetCenter(), header.GetRight()})
        if (pCell != nullptr)
            nCells = std::max(nCells, m_sizer.Measure(*pCell).cy);
    const int32_t nRows = header.GetRows() != nullptr ? m_sizer.Measure(*header.GetRows()).cy : 0;

    const int64_t nLeft = m_window.left;
    const int64_t nTop = m_window.top;
    // With 2 cell lines and 3 row lines, a header puts cells at top and rows at top + 2, while a
    // footer puts rows at top and cells at top + 3.
    const int64_t nCellsTop = m_bFooter ? nTop + nRows : nTop;
    const int64_t nRowsTop = m_bFooter ? nTop : nTop + nCells;
    for (const CReportCell* pCell : {header.GetLeft(), header.GetCenter(), header.GetRight()})
        if (pCell != nullptr)
            Write(*pCell, MakeWindow(nLeft, nCellsTop, nLeft + nWidth, nCellsTop + nCells));
    if (header.GetRows() != nullptr)
        Write(*header.GetRows(), MakeWindow(nLeft, nRowsTop, nLeft + nWidth, nRowsTop + nRows));
    m_size = REPORT_SIZE{nWidth, Clamp32(int64_t(nCells) + nRows)};
}

bool CPrintTextVisitor::PrintPages(int32_t nWidth, int32_t nLength, bool bPaginate, const CPageSink& sink,
                                   Report_CDataProvider* pParent)
{
    nWidth = std::clamp(nWidth, 0, REPORT_MAX_GRID_COLUMNS);
    const CPageHeader* pHeader = m_instance.GetPageHeader();
    const CPageHeader* pFooter = m_instance.GetPageFooter();
    const int32_t nHeaderLines = pHeader != nullptr ? m_sizer.Measure(*pHeader).cy : 0;
    const int32_t nFooterLines = pFooter != nullptr ? m_sizer.Measure(*pFooter).cy : 0;

    // The body rows with their heights, counted into pages.
    std::vector<const CPrintItem*> rows;
    std::vector<int32_t> heights;
    if (const CReportRows* pRows = m_instance.GetRows())
    {
        for (const CPrintItem* pRow : pRows->GetChildren())
        {
            rows.push_back(pRow);
            // Heights are measured on the stored rows, before any copy is expanded.
            heights.push_back(m_sizer.Measure(*pRow).cy);
        }
    }
    if (!bPaginate)
    {
        // Unpaginated, the page is everything plus one line: header 2, footer 1 and rows of 3 and
        // 4 give 11.
        int64_t nTotal = int64_t(nHeaderLines) + nFooterLines + 1;
        for (int32_t h : heights)
            nTotal += h;
        nLength = Clamp32(nTotal);
    }
    nLength = std::clamp(nLength, 0, bPaginate ? REPORT_MAX_GRID_LINES : REPORT_MAX_UNPAGED_LINES);
    // The body keeps at least one line even when the header and footer fill the page; length 60,
    // header 3 and footer 2 give 55.
    const int64_t nBody = std::max<int64_t>(1, int64_t(nLength) - nHeaderLines - nFooterLines);
    // A row taller than the body is cut to it.
    for (int32_t& h : heights)
        h = Clamp32(std::min<int64_t>(h, nBody));
    // There is always at least one page, so a report without rows still prints its header and
    // footer.
    std::vector<size_t> pageStarts{0};
    if (bPaginate)
    {
        int64_t nUsed = 0;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            // A row opens a new page only when the current page already holds a row and would
            // overflow; with a body of 10 and heights 4, 4, 3, pages start at rows 0 and 2.
            if (nUsed > 0 && nUsed + heights[i] > nBody)
            {
                pageStarts.push_back(i);
                nUsed = 0;
            }
            nUsed += heights[i];
        }
    }

    Report_CDataProvider provider(pParent);
    // The page count is set before any page is written, so every page's header can show it.
    provider.SetVariable(REPORT_VAR_NUMPAGES, Core_CVarValue(static_cast<uint32_t>(pageStarts.size())));
    provider.SetVariable(REPORT_VAR_PRINTTIME,
                         Core_CVarValue(Core_FileTimeToLocalTime(Core_GetSystemTimeAsFileTime())));

    const int64_t nBodyEnd = int64_t(nHeaderLines) + nBody;
    bool bGoOn = true;
    for (size_t nPage = 0; nPage < pageStarts.size() && bGoOn; ++nPage)
    {
        // One page at a time: it is handed over and gone before the next is made.
        CCharPage page(nWidth, nLength);
        // m_pPage points at this local page and is cleared before the page goes out of scope.
        m_pPage = &page;
        provider.SetVariable(REPORT_VAR_PAGENUM, Core_CVarValue(static_cast<uint32_t>(nPage + 1)));

        if (pHeader != nullptr)
        {
            // Each page expands a fresh clone, so the stored header keeps its variables and
            // PageNum differs from page to page.
            std::unique_ptr<CPrintItem> copy(pHeader->Clone());
            copy->ExpandVariables(provider);
            m_nClipTop = 0;
            // The clip band keeps the header's text inside the header's own lines.
            m_nClipBottom = nHeaderLines;
            Write(*copy, MakeWindow(0, 0, nWidth, nHeaderLines));
        }
        if (pFooter != nullptr)
        {
            std::unique_ptr<CPrintItem> copy(pFooter->Clone());
            copy->ExpandVariables(provider);
            // m_bFooter makes VisitPageHeader put rows above cells; it is reset right after, so
            // the next page's header keeps its normal order.
            m_bFooter = true;
            m_nClipTop = Clamp32(int64_t(nLength) - nFooterLines);
            m_nClipBottom = nLength;
            Write(*copy, MakeWindow(0, int64_t(nLength) - nFooterLines, nWidth, nLength));
            m_bFooter = false;
        }
        // A page's rows run up to the next page's start, or to the end for the last page.
        const size_t nEnd = nPage + 1 < pageStarts.size() ? pageStarts[nPage + 1] : rows.size();
        int64_t y = nHeaderLines;
        m_nClipTop = nHeaderLines;
        m_nClipBottom = Clamp32(nBodyEnd);
        for (size_t i = pageStarts[nPage]; i < nEnd; ++i)
        {
            std::unique_ptr<CPrintItem> copy(rows[i]->Clone());
            copy->ExpandVariables(provider);
            // The window uses the cut height, and the clip band stops at the body's end, so a tall
            // row never writes over the footer.
            Write(*copy, MakeWindow(0, y, nWidth, y + heights[i]));
            y += heights[i];
        }
        // Clipping is lifted again for any Write made outside PrintPages.
        m_nClipTop = INT32_MIN;
        m_nClipBottom = INT32_MAX;
        m_pPage = nullptr;
        page.TrimRight();
        // The sink sees each page only after its trailing blanks are trimmed; a false return ends
        // the loop and is passed on.
        bGoOn = sink(page, nPage, pageStarts.size());
    }
    return bGoOn;
}

void CPrintTextVisitor::PrintPages(int32_t nWidth, int32_t nLength, bool bPaginate, std::vector<CCharPage*>& out,
                                   Report_CDataProvider* pParent)
{
    // out owns its pages, so the old ones are deleted before it is refilled.
    for (CCharPage* pPage : out)
        delete pPage;
    out.clear();
    PrintPages(
        nWidth, nLength, bPaginate,
        [&out](const CCharPage& page, size_t, size_t) {
            // The page is copied because the original is destroyed once the sink returns.
            out.push_back(new CCharPage(page));
            return true;
        },
        pParent);
}

// ---- Report_CInstance::PrintText -------------------------------------------------------------------

void Report_CInstance::PrintText(std::vector<CCharPage*>& pages, int nPageWidth, int nPageLength, bool bPaginate)
{
    // Print time and page count are dropped from the instance, which is the provider's parent,
    // before the visitor sets fresh values.
    RemoveVariable(REPORT_VAR_PRINTTIME);
    RemoveVariable(REPORT_VAR_NUMPAGES);
    CPrintTextVisitor visitor(*this);
    visitor.PrintPages(nPageWidth, nPageLength, bPaginate, pages, this);
}

bool Report_GetTextGridPage(const Report_CInstance& instance, int32_t& nWidth, int32_t& nLength, std::string* pError)
{
    CGetSizeTextVisitor sizer(instance);
    const Report_CPageSetup& setup = instance.GetPageSetup();
    // The length is taken in the page's orientation: a landscape page is as long as the paper is
    // wide.
    const int32_t nPaperLength = setup.m_bLandscape ? setup.GetUsedPaperWidth() : setup.GetUsedPaperLength();
    nWidth = std::max(1, sizer.GetHeaderWidth());
    nLength = std::max(1, nPaperLength / sizer.GetCharHeight());
    const auto Fail = [pError](const std::string& reason) {
        if (pError != nullptr)
            *pError = reason;
        return false;
    };
    if (nWidth > REPORT_MAX_GRID_COLUMNS)
        return Fail("a text page of " + std::to_string(nWidth) + " characters (paper width / charwidth) is wider than " +
                    std::to_string(REPORT_MAX_GRID_COLUMNS) + ", more than a character printer has");
    if (nLength > REPORT_MAX_GRID_LINES)
        return Fail("a text page of " + std::to_string(nLength) + " lines (paper length / charheight) is longer than " +
                    std::to_string(REPORT_MAX_GRID_LINES) + ", more than a character printer has");
    const int64_t nHeaderLines = instance.GetPageHeader() != nullptr ? sizer.Measure(*instance.GetPageHeader()).cy : 0;
    const int64_t nFooterLines = instance.GetPageFooter() != nullptr ? sizer.Measure(*instance.GetPageFooter()).cy : 0;
    // The check is >= because the body needs at least one line.
    if (nHeaderLines + nFooterLines >= nLength)
        return Fail("the page header and footer take " + std::to_string(nHeaderLines + nFooterLines) +
                    " of the text page's " + std::to_string(nLength) + " lines: no room is left for the report's rows");
    return true;
}

bool Report_WriteTextGrid(Report_CInstance& instance, Core_CStream& stream, uint32_t codePage, int nPage,
                          int* pnPageCount, std::string* pError)
{
    if (pnPageCount != nullptr)
        *pnPageCount = 0;
    int32_t nWidth = 0;
    int32_t nLength = 0;
    std::string probe;
    // Encoding an empty string checks the code page before anything is written.
    if (!Report_GetTextGridPage(instance, nWidth, nLength, pError) || !CCharPage::Encode(tstring(), codePage, probe))
        return false;
    // nPage counts from 1; 0 (all pages) and any negative value start at the first page.
    const size_t nFirst = nPage > 0 ? size_t(nPage) - 1 : 0;
    bool bOk = true;
    bool bWritten = false;
    size_t nCount = 0;
    instance.RemoveVariable(REPORT_VAR_PRINTTIME);
    instance.RemoveVariable(REPORT_VAR_NUMPAGES);
    CPrintTextVisitor visitor(instance);
    visitor.PrintPages(
        nWidth, nLength, true,
        [&](const CCharPage& page, size_t nIndex, size_t nPages) {
            nCount = nPages;
            // Pages before the requested one are still made, since pages are only built in order,
            // but they are not written.
            if (nIndex < nFirst)
                return true;
            // A single requested page, or the report's last page, gets no trailing form feed.
            const bool bLast = nPage > 0 || nIndex + 1 == nPages;
            bOk = page.WriteToStream(stream, codePage, "\r\n", bLast ? "" : "\f");
            bWritten = true;
            // One page asked for: the rest need not be made.
            return bOk && nPage == 0;
        },
        &instance);
    if (pnPageCount != nullptr)
        *pnPageCount = static_cast<int>(nCount);
    // When the requested page is past the end, nothing is written and the result is false, though
    // the page count is still reported.
    return bOk && bWritten && stream.Flush() == CORE_RESULT_OK;
}
