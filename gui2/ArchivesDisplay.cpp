#include "gui2/ArchivesDisplay.h"

#include <algorithm>
#include <vector>

#include "core/NumText.h"
#include "gui/model/Navigation.h"
#include "gui/model/RequestPaths.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/AppView.h"
#include "gui2/ArchiveDisplay.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"

namespace GUI2
{

CArchivesDisplay::CArchivesDisplay(CAppViewHost* pHost)
    : CItemsDisplay(pHost),
      m_feed(*this, GUI::WEBREQUEST_ID_ARCHIVES, GUI2_ARCHIVES_PERIOD_MS, GUI2_ARCHIVES_TIMEOUT_MS,
             u"Failed to obtain archive records."),
      m_cache([this]() { return GetNow(); })
{
    m_feed.SetParser([](Core_CLogStream* pLog) { return std::make_unique<GUI::CHistDataParser>(pLog); });
}

CArchivesDisplay::~CArchivesDisplay() = default;

// ---- Events ----

const GUI::CHistDataPage* CArchivesDisplay::GetArchivePage() const
{
    return GetCurrentPageOf<GUI::CHistDataPage>(GUI::XMLPAGE_TYPE_HISTDATA);
}

tstring CArchivesDisplay::MakeCacheKey(int32_t nSkip) const
{
    tstring sKey = m_sShownIdentity;
    sKey.AppendFormat(u"\n%ld", nSkip);
    return sKey;
}

void CArchivesDisplay::Clear()
{
    m_cache.Clear();
    m_pDocument.reset();
    m_sShownIdentity.clear();
    ForgetEnd();
}

void CArchivesDisplay::ForgetEnd()
{
    m_nEnd = -1;
    m_nFilledSkip = -1;
}

void CArchivesDisplay::OnShow()
{
    CAppView* pView = GetAppView();
    if (!pView || !GetItemView())
        return;
    const GUI::CHistDataPage* pPage = GetArchivePage();
    // Pages of another archive, or texts in another language, are not this location's.
    tstring sIdentity = pView->GetLocationName();
    if (pPage)
        sIdentity.AppendFormat(u"\n%s\n%ld", pPage->m_sArchive, GetLanguage());
    if (sIdentity != m_sShownIdentity)
    {
        Clear();
        m_sShownIdentity = sIdentity;
    }
    ApplyPageParameter();
    m_pDocument = m_cache.Find(MakeCacheKey(m_nSkip));
    Rebuild();
    if (m_pDocument || !pPage)
        return;
    if (RequestPage(false))
        ShowLoading(nullptr, true);
}

void CArchivesDisplay::OnTick()
{
    if (!m_feed.IsPollDue() || !GetArchivePage())
        return;
    CAppView* pView = GetAppView();
    if (!pView || pView->GetLocationType() != GUI2_DISPLAY_ARCHIVES)
        return;
    // The first page follows the device; a page that never came (a failed answer, a device
    // that was away) is asked for again at the same pace.
    if (m_pDocument && m_nSkip == 0)
        RequestPage(true);
    else if (!m_pDocument)
        RequestPage(false);
}

int32_t CArchivesDisplay::GetPageSize()
{
    const int32_t n = ItemsPerPage();
    return n > 0 ? n : 1;
}

bool CArchivesDisplay::RequestPage(bool bRefresh)
{
    const GUI::CHistDataPage* pPage = GetArchivePage();
    if (!pPage)
        return false;
    const int32_t nCount = GetPageSize();
    const tstring sKey = MakeCacheKey(m_nSkip);
    bRefresh = bRefresh && m_pDocument;
    const bool bSent =
        bRefresh ? m_feed.Request(GUI::MakeArchiveRefreshPath(GetUserKey(), pPage->m_sArchive, nCount, m_nSkip,
                                                              pPage->m_sTimestampFormat, m_pDocument->m_nChangeStamp,
                                                              m_pDocument->m_nCacheId, GetLanguage(),
                                                              pPage->m_bShortTexts),
                                  sKey)
                 : m_feed.Request(GUI::MakeArchivePath(GetUserKey(), pPage->m_sArchive, nCount, m_nSkip,
                                                       pPage->m_sTimestampFormat, GetLanguage(), pPage->m_bShortTexts),
                                  sKey);
    // Only the request sent last is answered, so this tells what its answer is.
    if (bSent)
        m_bRefreshOut = bRefresh;
    return bSent;
}

bool CArchivesDisplay::OnResponse(GUI::CWebRequestBase* pRequest)
{
    return m_feed.TakeResponse(
        pRequest, true,
        [this](std::unique_ptr<GUI::CHistData> pNew, const tstring& sKey) { OnPage(std::move(pNew), sKey); });
}

void CArchivesDisplay::OnPage(std::unique_ptr<GUI::CHistData> pNew, const tstring& sKey)
{
    const bool bRefresh = m_bRefreshOut;
    const bool bHasRecords = !pNew->GetItems().empty();
    const bool bOurs = sKey.StartsWith((m_sShownIdentity + u"\n").c_str());
    // Asked for a page that is no longer shown (the operator paged on, or left): kept for when
    // the operator comes back to it, nothing on the screen changes.
    if (sKey != MakeCacheKey(m_nSkip))
    {
        if (bHasRecords && bOurs)
        {
            // New records moved every page after the first one.
            if (bRefresh)
            {
                m_cache.Clear();
                ForgetEnd();
            }
            m_cache.Add(sKey, std::shared_ptr<const GUI::CHistData>(std::move(pNew)));
        }
        return;
    }
    const int32_t n = GetPageSize();
    if (bHasRecords)
    {
        if (bRefresh)
        {
            m_cache.Clear();
            ForgetEnd();
        }
        const int64_t nRecords = static_cast<int64_t>(pNew->GetItems().size());
        if (nRecords < n)
            m_nEnd = m_nEnd < 0 ? m_nSkip + nRecords : std::min<int64_t>(m_nEnd, m_nSkip + nRecords);
        m_nFilledSkip = std::max(m_nFilledSkip, m_nSkip);
        m_pDocument = std::shared_ptr<const GUI::CHistData>(std::move(pNew));
        m_cache.Add(sKey, m_pDocument);
        Rebuild();
    }
    else if (bRefresh)
    {
        if (m_pDocument && m_pDocument->m_nCacheId != pNew->m_nCacheId)
        {
            // The device rebuilt its archive cache: no held page is valid, and a refresh by the
            // old stamp would keep finding nothing. The page shown stays until it comes anew.
            m_cache.Clear();
            ForgetEnd();
            RequestPage(false);
        }
        // Nothing changed; a good answer still ends an error shown for an earlier one.
        HideOverlays(true);
    }
    else if (m_nSkip > 0)
    {
        // Nothing at this skip: the archive ends before it, whatever its count said. On to the
        // last page known to hold records, or the one after it when that was full and may be
        // followed by more; this place is left out of the history.
        m_nEnd = m_nEnd < 0 ? m_nSkip : std::min<int64_t>(m_nEnd, m_nSkip);
        int64_t nTarget = m_nFilledSkip < 0 ? 0 : m_nFilledSkip;
        auto pFilled = m_nFilledSkip < 0 ? nullptr : m_cache.Find(MakeCacheKey(m_nFilledSkip));
        if (pFilled && static_cast<int64_t>(pFilled->GetItems().size()) >= n && nTarget + n < m_nEnd)
            nTarget += n;
        if (nTarget >= m_nSkip)
            nTarget = 0;
        m_pDocument.reset();
        // Only while the operator is still on this archive: an answer that lands after the
        // operator left moves nobody anywhere.
        CAppView* pView = GetAppView();
        if (IsShown() && pView && pView->GetLocationType() == GUI2_DISPLAY_ARCHIVES)
            NavigateToSkip(static_cast<int32_t>(nTarget), false);
        return;
    }
    else
    {
        // The archive holds no records (any more).
        m_cache.Clear();
        ForgetEnd();
        m_nEnd = 0;
        m_pDocument.reset();
        Rebuild();
    }
    // What arrived decides, not the count: records shown are never covered by the empty text.
    if (!m_pDocument || m_pDocument->GetItems().empty())
        ShowEmpty(Translate(u"noarchives"), true);
}

// ---- Items ----

void CArchivesDisplay::FillItems()
{
    CItemView* pItemView = GetItemView();
    if (!pItemView || !m_pDocument)
        return;
    for (size_t i = 0; i < m_pDocument->GetItems().size(); ++i)
        pItemView->AddItem(i);
}

void CArchivesDisplay::UpdateItem(CElement* pElement, bool bRedraw)
{
    if (!pElement || !m_pDocument || !GetArchivePage())
        return;
    const uintptr_t nRecord = pElement->GetUserData();
    if (nRecord >= m_pDocument->GetItems().size())
        return;
    const GUI::CHistDataRecord* pRecord = m_pDocument->GetItems()[nRecord];
    pElement->SetVisibleByName(u"view.item.datetime", true, bRedraw);
    SplitDateTime(pElement, pRecord->m_sTimestamp);
    pElement->SetTextByName(u"view.item.text", pRecord->m_sId, bRedraw ? 1 : 0);
}

void CArchivesDisplay::ItemClicked(CElement* pItem, CElement* /*pPressed*/)
{
    CAppView* pView = GetAppView();
    const GUI::CHistDataPage* pPage = GetArchivePage();
    if (!pItem || !pView || !pPage || !m_pDocument)
        return;
    const uintptr_t nRecord = pItem->GetUserData();
    if (nRecord >= m_pDocument->GetItems().size())
        return;
    const GUI::CHistDataRecord* pRecord = m_pDocument->GetItems()[nRecord];
    const tstring sName = CArchiveDisplay::MakeLocationName(
        CArchiveDisplay::MakeTitle(pRecord->m_sId, pRecord->m_sTimestamp),
        CArchiveDisplay::MakeQuery(pPage->m_sArchive, pRecord->m_sTimestamp, pPage->m_sTimestampFormat, GetLanguage(),
                                   pPage->m_bShortTexts));
    if (sName.IsEmpty())
        return;
    pView->NavigateChild(GUI2_DISPLAY_ARCHIVE, sName, tstring(), true);
}

// ---- Paging ----

void CArchivesDisplay::NavigateToSkip(int32_t nSkip, bool bAdd)
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    tstring sParameter;
    sParameter.Format(u"%ld", nSkip);
    pView->NavigateSibling(pView->GetLocationType(), pView->GetLocationName(), sParameter, bAdd);
}

int64_t CArchivesDisplay::GetPagingTotal(bool* pbKnown)
{
    if (pbKnown)
        *pbKnown = true;
    if (!m_pDocument)
        return 0;
    const int64_t n = GetPageSize();
    const int64_t nRecords = static_cast<int64_t>(m_pDocument->GetItems().size());
    const int64_t nShownEnd = m_nSkip + nRecords;
    // A page shorter than asked holds the archive's last record.
    if (nRecords < n)
        return nShownEnd;
    int64_t nTotal = nShownEnd;
    bool bKnown = true;
    if (m_pDocument->m_nNr > nShownEnd)
        nTotal = m_pDocument->m_nNr;
    else if (m_pDocument->m_nNr <= 0)
    {
        // No count: a full page may be followed by another.
        nTotal = nShownEnd + 1;
        bKnown = false;
    }
    // Where earlier pages ended beats the count.
    if (m_nEnd >= nShownEnd && (!bKnown || m_nEnd < nTotal))
    {
        nTotal = m_nEnd;
        bKnown = true;
    }
    if (pbKnown)
        *pbKnown = bKnown;
    return nTotal;
}

void CArchivesDisplay::NextPage()
{
    if (!m_pDocument)
        return;
    const int32_t n = GetPageSize();
    if (static_cast<int64_t>(m_nSkip) + n >= GetPagingTotal())
        return;
    NavigateToSkip(m_nSkip + n);
}

void CArchivesDisplay::PreviousPage()
{
    if (!m_pDocument || m_nSkip == 0)
        return;
    const int32_t n = GetPageSize();
    NavigateToSkip(m_nSkip > n ? m_nSkip - n : 0);
}

void CArchivesDisplay::FirstPage()
{
    if (!m_pDocument || m_nSkip == 0)
        return;
    NavigateToSkip(0);
}

void CArchivesDisplay::LastPage()
{
    if (!m_pDocument)
        return;
    const int32_t n = GetPageSize();
    const int64_t nTotal = GetPagingTotal();
    if (static_cast<int64_t>(m_nSkip) + n >= nTotal)
        return;
    // The page the indicator counts last, so the end shows "n of n" and nothing follows it.
    NavigateToSkip(static_cast<int32_t>((nTotal - 1) / n * n));
}

void CArchivesDisplay::ApplyPageParameter()
{
    CAppView* pView = GetAppView();
    int32_t nSkip = 0;
    if (!pView || Core_TextToLong(pView->GetLocationParameter().c_str(), &nSkip, true) != CORE_RESULT_OK || nSkip < 0)
        nSkip = 0;
    m_nSkip = nSkip;
}

void CArchivesDisplay::Rebuild()
{
    CItemView* pItemView = GetItemView();
    if (!pItemView)
        return;
    HideOverlays(true);
    pItemView->Clear();
    FillItems();
    CAppView* pView = GetAppView();
    cairo_t* pMeasure = pView ? pView->GetMeasureContext() : nullptr;
    if (pMeasure)
        Layout(pMeasure);
    pItemView->LayoutItems(pMeasure);
    // The shown page is one screenful: the item view stays on its first page.
    RefreshVisibleItems();
}

void CArchivesDisplay::UpdatePageIndicator()
{
    if (!m_pDocument || m_pDocument->GetItems().size() == 0)
    {
        SetPageText(tstring());
        return;
    }
    const int64_t n = GetPageSize();
    bool bKnown = true;
    const int64_t nTotal = GetPagingTotal(&bKnown);
    const int32_t nPage = static_cast<int32_t>(m_nSkip / n + 1);
    if (!bKnown)
    {
        tstring sPage;
        sPage.Format(u"%ld", nPage);
        SetPageText(sPage);
        return;
    }
    const int64_t nPages = (nTotal + n - 1) / n;
    SetPageRange(nPage, static_cast<int32_t>(nPages < nPage ? nPage : nPages));
}

void CArchivesDisplay::UpdatePagingButtons(bool bRedraw)
{
    const bool bBack = m_pDocument && m_nSkip != 0;
    const bool bForward = m_pDocument && static_cast<int64_t>(m_nSkip) + GetPageSize() < GetPagingTotal();
    SetStateByName(u"page.start", bBack ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.previous", bBack ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.next", bForward ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.end", bForward ? u"normal" : u"disabled", bRedraw);
}

} // namespace GUI2
