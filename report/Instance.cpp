#include "report/Instance.h"

#include <algorithm>
#include <memory>

#include "core/FileTime.h"
#include "report/CellPiece.h"
#include "report/PageHeader.h"
#include "report/ReportItems.h"
#include "report/Visitor.h"
#include "xml/TagAttributes.h"

namespace
{

// An expanded copy of an item drawn into the rectangle, then deleted: the original keeps its
// references for the next page.
void DrawExpandedCopy(CDeviceContext& dc, const CPrintItem& item, Report_CDataProvider& provider,
                      const REPORT_RECT& rect)
{
    std::unique_ptr<CPrintItem> pCopy(item.Clone());
    if (!pCopy)
        return;
    pCopy->ExpandVariables(provider);
    pCopy->DrawAt(dc, rect);
}

// What an item and everything below it hold in memory, about: the objects and the texts.
size_t ItemBytes(const CPrintItem* pItem)
{
    if (pItem == nullptr)
        return 0;
    if (const auto* pPiece = dynamic_cast<const CCellPiece*>(pItem))
        return sizeof(CCellPiece) + pPiece->GetText().capacity() * sizeof(char16_t) + pPiece->GetKeptBytes();
    if (const auto* pHeader = dynamic_cast<const CPageHeader*>(pItem))
        return sizeof(CPageHeader) + ItemBytes(pHeader->GetLeft()) + ItemBytes(pHeader->GetCenter()) +
               ItemBytes(pHeader->GetRight()) + ItemBytes(pHeader->GetRows());
    size_t nBytes = sizeof(CReportRow);
    if (const auto* pComposite = dynamic_cast<const CCompositePrintItem*>(pItem))
    {
        nBytes += pComposite->GetChildren().capacity() * sizeof(CPrintItem*);
        for (const CPrintItem* pChild : pComposite->GetChildren())
            nBytes += ItemBytes(pChild);
    }
    return nBytes;
}

// Has the context draw its pictures from the cache while it lives, then gives the context the
// cache it had back.
class CImageCacheScope
{
public:
    CImageCacheScope(CDeviceContext& dc, Report_CImageCache& images)
        : m_dc(dc), m_pPrevious(dc.GetImageCache())
    {
        m_dc.SetImageCache(&images);
    }
    ~CImageCacheScope() { m_dc.SetImageCache(m_pPrevious); }
    CImageCacheScope(const CImageCacheScope&) = delete;
    CImageCacheScope& operator=(const CImageCacheScope&) = delete;

private:
    CDeviceContext& m_dc;
    Report_CImageCache* m_pPrevious;
};

} // namespace

size_t Report_CInstance::GetMemoryBytes() const
{
    size_t nBytes = sizeof(Report_CInstance) + ItemBytes(m_pPageHeader) + ItemBytes(m_pPageFooter) +
                    ItemBytes(m_pRows) + m_columns.capacity() * sizeof(CReportColumn) + m_images.GetBytes();
    for (const CReportPage* pPage : m_pages)
        nBytes += ItemBytes(pPage);
    return nBytes;
}

Report_CInstance::Report_CInstance() : CPrintItem(u""), Report_CReportParts(u"")
{
}

Report_CInstance::~Report_CInstance()
{
    DeletePages();
}

void Report_CInstance::ReadAttributes(const XML_CTagAttributes& attributes)
{
    ReadLayoutAttributes(attributes);
}

void Report_CInstance::AddChild(const tstring& tagName, int tagId, XML_CGenericItem* child)
{
    if (!AttachPart(tagName, child))
        CPrintItem::AddChild(tagName, tagId, child);
}

CPrintItem* Report_CInstance::Clone() const
{
    return nullptr;
}

void Report_CInstance::AcceptConst(CVisitor& visitor) const
{
    visitor.VisitInstance(*this);
}

void Report_CInstance::Accept(CVisitor& visitor)
{
    visitor.VisitInstance(*this);
}

int32_t Report_CInstance::GetColumnWidth(size_t nIndex) const
{
    // Past the declared columns the report's colwidth, as the layout on paper gives such cells.
    return nIndex < m_columns.size() ? m_columns[nIndex].m_nWidth : m_nColWidth;
}

void Report_CInstance::DeletePages()
{
    for (CReportPage* pPage : m_pages)
        delete pPage;
    m_pages.clear();
}

void Report_CInstance::Layout(CDeviceContext& dc, const std::atomic<bool>* pGiveUp)
{
    const REPORT_RECT printable = m_pageSetup.GetPrintableRect(dc);
    m_headerRect = printable;
    m_footerRect = printable;
    m_bodyRect = printable;
    const REPORT_SIZE whole{printable.Width(), printable.Height()};

    if (m_pPageHeader != nullptr)
    {
        m_pPageHeader->SetFixedSize(whole);
        m_pPageHeader->SetColumnWidths(dc, m_columns, m_nColWidth);
        const REPORT_SIZE size = m_pPageHeader->GetSize(dc);
        m_pPageHeader->SetFixedSize(size);
        m_headerRect.bottom = Report_AddClamped(printable.top, size.cy);
        m_bodyRect.top = Report_AddClamped(m_bodyRect.top, Report_AddClamped(size.cy, 1));
    }
    if (m_pPageFooter != nullptr)
    {
        m_pPageFooter->SetFixedSize(whole);
        m_pPageFooter->SetColumnWidths(dc, m_columns, m_nColWidth);
        const REPORT_SIZE size = m_pPageFooter->GetSize(dc);
        m_pPageFooter->SetFixedSize(size);
        m_footerRect.top = Report_AddClamped(m_bodyRect.bottom, -size.cy);
        m_bodyRect.bottom = Report_AddClamped(m_bodyRect.bottom, -Report_AddClamped(size.cy, 1));
    }

    DeletePages();
    const REPORT_SIZE body{m_bodyRect.Width(), m_bodyRect.Height()};
    // A header and footer that fill the printable area leave no body: every row would get a
    // page of its own below the paper. One empty page; the caller refuses the page setup.
    m_bBodyFits = m_bodyRect.Height() > 0;
    if (m_pRows == nullptr || !m_bBodyFits)
    {
        auto* pPage = new CReportPage();
        pPage->SetFixedSize(body);
        m_pages.push_back(pPage);
        return;
    }

    const std::vector<CPrintItem*>& rows = m_pRows->GetChildren();
    size_t nNext = 0;
    do
    {
        auto* pPage = new CReportPage();
        int64_t y = m_bodyRect.top;
        while (nNext < rows.size())
        {
            if (pGiveUp != nullptr && pGiveUp->load(std::memory_order_relaxed))
            {
                m_pages.push_back(pPage);
                return;
            }
            // The source row is measured before it is cloned: the clone takes its sizes along,
            // and the next layout on the same context measures no text again.
            CPrintItem* pSource = rows[nNext];
            if (auto* pRow = dynamic_cast<CReportRow*>(pSource))
                pRow->SetColumnWidths(dc, m_columns, m_nColWidth);
            pSource->GetSize(dc);
            std::unique_ptr<CPrintItem> pClone(pSource->Clone());
            int64_t h = pClone->GetSize(dc).cy;
            if (y + h <= m_bodyRect.bottom || pPage->GetChildren().empty())
            {
                // A row taller than the body is placed alone on a page of its own, cut to the
                // body: its cells align inside the body's height and nothing of it reaches the
                // footer.
                if (h > m_bodyRect.Height())
                {
                    if (auto* pRow = dynamic_cast<CReportRow*>(pClone.get()))
                    {
                        pRow->SetMaxHeight(m_bodyRect.Height());
                        h = pRow->GetSize(dc).cy;
                    }
                }
                pPage->AppendChild(pClone.release());
                y += h;
                ++nNext;
                if (y > m_bodyRect.bottom)
                    break;
            }
            else
            {
                break;
            }
        }
        pPage->SetFixedSize(body);
        m_pages.push_back(pPage);
    } while (nNext < rows.size());
}

void Report_CInstance::SetPrintVariables()
{
    SetVariable(REPORT_VAR_NUMPAGES, Core_CVarValue(static_cast<uint32_t>(m_pages.size())));
    SetVariable(REPORT_VAR_PRINTTIME, Core_CVarValue(Core_FileTimeToLocalTime(Core_GetSystemTimeAsFileTime())));
}

void Report_CInstance::DrawHeaderAndFooter(CDeviceContext& dc)
{
    if (m_pPageHeader != nullptr)
        DrawExpandedCopy(dc, *m_pPageHeader, *this, m_headerRect);
    if (m_pPageFooter != nullptr)
        DrawExpandedCopy(dc, *m_pPageFooter, *this, m_footerRect);
}

void Report_CInstance::DrawPage(CDeviceContext& dc, int nPageIndex)
{
    SetVariable(REPORT_VAR_PAGENUM, Core_CVarValue(static_cast<uint32_t>(nPageIndex + 1)));
    if (m_pPageHeader != nullptr)
        DrawExpandedCopy(dc, *m_pPageHeader, *this, m_headerRect);
    // The laid-out page keeps its references too: printing a page again shows its values anew.
    // Its rows are clipped to the body, whatever their content measures: wide content never
    // reaches the margins, tall content never the footer. What a row draws from above the
    // body's top (a row cut to the body, its cell taller than the body and aligned to the bottom
    // or centre) is cut at that top, so it never rises over the page header or above the sheet;
    // what starts in the body keeps its ink, and the accents of every row's first line, cut or
    // not, rise whole above the body's top, up to the paper's top.
    const CReportPage& page = *m_pages[static_cast<size_t>(nPageIndex)];
    REPORT_RECT clip = m_bodyRect;
    clip.top = std::min(m_bodyRect.top, m_pageSetup.GetPaperRect(dc).top);
    dc.PushClip(clip);
    const int32_t nPreviousCut = dc.SetTopCut(m_bodyRect.top);
    DrawExpandedCopy(dc, page, *this, m_bodyRect);
    dc.SetTopCut(nPreviousCut);
    dc.PopClip();
    if (m_pPageFooter != nullptr)
        DrawExpandedCopy(dc, *m_pPageFooter, *this, m_footerRect);
}

void Report_CInstance::Print(CDeviceContext& dc, const int* pnPage, int* pnPageCount, bool bLayout)
{
    if (bLayout)
        Layout(dc);
    if (pnPageCount != nullptr)
        *pnPageCount = GetPageCount();
    SetPrintVariables();
    const CImageCacheScope images(dc, m_images);
    for (int i = 1; i <= GetPageCount(); ++i)
    {
        if (pnPage != nullptr && *pnPage != i)
            continue;
        dc.StartPage();
        DrawPage(dc, i - 1);
        dc.EndPage();
    }
}

int Report_CInstance::RenderPage(CDeviceContext& dc, const REPORT_RECT& target, int nPageIndex, int* pnPageCount,
                                 bool bWhiteBackground)
{
    // An empty target would scale the caller's context by 0, which no later drawing on it
    // survives.
    if (target.Width() <= 0 || target.Height() <= 0)
    {
        if (pnPageCount != nullptr)
            *pnPageCount = GetPageCount();
        return GetPageCount();
    }
    cairo_t* cr = dc.GetHDC();
    const REPORT_RECT paper = m_pageSetup.GetPaperRect(dc);
    if (cr != nullptr && dc.IsDevice())
    {
        cairo_save(cr);
        cairo_translate(cr, target.left, target.top);
        if (paper.Width() > 0 && paper.Height() > 0)
            cairo_scale(cr, double(target.Width()) / paper.Width(), double(target.Height()) / paper.Height());
        if (bWhiteBackground)
            dc.FillRect(paper, 0xFFFFFF);
    }
    Layout(dc);
    SetPrintVariables();
    const CImageCacheScope images(dc, m_images);
    if (nPageIndex >= 0 && nPageIndex < GetPageCount())
    {
        DrawPage(dc, nPageIndex);
    }
    else
    {
        DrawHeaderAndFooter(dc);
    }
    if (cr != nullptr && dc.IsDevice())
        cairo_restore(cr);
    const int nCount = GetPageCount();
    if (pnPageCount != nullptr)
        *pnPageCount = nCount;
    return nCount;
}
