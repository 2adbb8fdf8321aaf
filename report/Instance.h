#pragma once
// A report instance: a stored report as the device returns it, parsed (Report_ParseInstance)
// into its default font, page setup, columns, page header and footer and body rows, laid out on
// a device context into pages and printed page by page. It is its own data provider: printing
// sets "NumPages", "PrintTime" and "PageNum" before the texts of each page are expanded; the
// report's own header, footer and rows keep their references (each page expands copies).
//
// Ownership: the instance owns its header, footer, body rows and laid-out pages. Pages live
// from Layout until the next Layout or the instance's end. It owns the pictures of its bitmaps
// too (report/ImageCache.h): Print and RenderPage draw them through its cache, so each file is
// decoded once for the report, whatever the pages and contexts it is drawn on.
//
// A document without colwidth, charwidth or charheight (or with a value that is no positive
// number) gets REPORT_DEFAULT_COLWIDTH, REPORT_DEFAULT_CHARWIDTH, REPORT_DEFAULT_CHARHEIGHT.
//
// Threads: one thread at a time: a fetched report is read and laid out on the request queue's
// reader thread, then handed to the user-interface thread, which alone uses it after.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Stream.h"
#include "core/TString.h"
#include "report/DataProvider.h"
#include "report/ImageCache.h"
#include "report/PageSetup.h"
#include "report/PrintItem.h"
#include "report/ReportItems.h"
#include "report/ReportParts.h"
#include "report/TextAttributes.h"

class CPageHeader;
class CReportRows;
class CReportPage;
class CCharPage;

class Report_CInstance : public CPrintItem, public Report_CDataProvider, public Report_CReportParts
{
public:
    Report_CInstance();
    ~Report_CInstance() override;
    Report_CInstance(const Report_CInstance&) = delete;
    Report_CInstance& operator=(const Report_CInstance&) = delete;

    // "colwidth", "charwidth", "charheight" (see the header comment for defaults).
    void ReadAttributes(const XML_CTagAttributes& attributes) override;
    // "font", "column", "pagesetup" are copied (and deleted); "pageheader" becomes the header
    // (vertical alignment top), "pagefooter" the footer (bottom), "rows" the body; a second one
    // replaces the first. Anything else is deleted.
    void AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child) override;
    // Not cloneable: null.
    CPrintItem* Clone() const override;
    void AcceptConst(CVisitor& visitor) const override;
    void Accept(CVisitor& visitor) override;

    // Pages of body rows between header and footer on the context's printable rectangle; at
    // least one page (an empty one without body rows). A row taller than the body gets a page
    // of its own and is cut to the body (drawn inside it). When the header and footer leave no
    // body, one empty page and HasRoomForBody is false. Every drawing context measures in layout
    // units, so a report has the same pages on every context, whatever its resolution. pGiveUp
    // (may be null; set from any thread) is looked at before each row: once it is set, the layout
    // ends there, its pages unfinished, fit only to be laid out again or thrown away.
    void Layout(CDeviceContext& dc, const std::atomic<bool>* pGiveUp = nullptr);
    // False after a Layout whose header and footer filled the printable area: such a page
    // setup is refused (nothing of it can be shown as written).
    bool HasRoomForBody() const { return m_bBodyFits; }
    void DeletePages();
    // Draws the page pnPage (1-based; null: every page) with the layout made first when
    // bLayout; pnPageCount (may be null) gets the page count. Each page is framed by the
    // context's StartPage and EndPage.
    void Print(CDeviceContext& dc, const int* pnPage, int* pnPageCount, bool bLayout);
    // Lays out and draws page nPageIndex (from 0) scaled into the target rectangle (in the
    // context's units), on white when bWhiteBackground; beyond the last page only the header and
    // footer. Returns the page count (also into pnPageCount when not null). An empty target
    // (width or height 0 or less) draws nothing and leaves the context and the layout as they
    // were.
    int RenderPage(CDeviceContext& dc, const REPORT_RECT& target, int nPageIndex, int* pnPageCount,
                   bool bWhiteBackground);
    // Column nIndex's width in tenths of mm; the report's colwidth past the declared columns
    // (as on paper).
    int32_t GetColumnWidth(size_t nIndex) const;

    // Printing to a named printer and the text grid and saving services. Defined by the printing,
    // text-grid and saving code respectively.
    bool PrintTo(const tstring& deviceName, const tstring& driverName, const tstring& portName);
    void PrintText(std::vector<CCharPage*>& pages, int nPageWidth, int nPageLength, bool bPaginate);
    bool Save(Core_CStream* pStream);

    // About the bytes the instance holds: its items, texts, laid-out pages and decoded pictures
    // (a cache's measure).
    size_t GetMemoryBytes() const;
    // Drops the decoded pictures (for a report no longer shown); a later drawing decodes anew.
    void ReleaseImages() { m_images.Clear(); }

    // The parts, their getters and setters: Report_CReportParts.
    const std::vector<CReportPage*>& GetPages() const { return m_pages; }
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    const REPORT_RECT& GetHeaderRect() const { return m_headerRect; }
    const REPORT_RECT& GetFooterRect() const { return m_footerRect; }
    const REPORT_RECT& GetBodyRect() const { return m_bodyRect; }

private:
    // Sets "NumPages" and "PrintTime".
    void SetPrintVariables();
    // "PageNum", then header, page and footer as expanded copies.
    void DrawPage(CDeviceContext& dc, int nPageIndex);
    void DrawHeaderAndFooter(CDeviceContext& dc);

    std::vector<CReportPage*> m_pages;
    REPORT_RECT m_headerRect;
    REPORT_RECT m_footerRect;
    REPORT_RECT m_bodyRect;
    bool m_bBodyFits = true;
    Report_CImageCache m_images;
};

// Parses a report instance document; the result is the caller's, null when the document is not
// well-formed, holds no element, leaves elements unclosed, nests deeper than
// REPORT_MAX_NESTING or has a root other than "report". bitmapFolder is where bitmap names are
// looked up (the configuration folder's "ReportTemplates/"). Nothing is logged.
Report_CInstance* Report_ParseInstance(Core_CStream* pStream, const tstring& bitmapFolder);
