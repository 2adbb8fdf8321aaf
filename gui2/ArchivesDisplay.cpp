#include "gui2/ArchivesDisplay.h"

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
}

CArchivesDisplay::~CArchivesDisplay() = default;

// ---- Events ----

bool CArchivesDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_TICK:
        OnTick();
        break;
    case GUI2_EVENT_SHOW:
        if (IsVisible())
        {
            Show();
            return true;
        }
        break;
    case GUI2_EVENT_RESPONSE:
        // Answers of other requests travel on to whoever sent them.
        if (HandleResponse(static_cast<SResponseEvent&>(event).m_pRequest))
            return true;
        break;
    case GUI2_EVENT_RESET:
        Clear();
        break;
    default:
        break;
    }
    return CItemsDisplay::HandleEvent(event);
}

const GUI::CHistDataPage* CArchivesDisplay::GetArchivePage() const
{
    CAppView* pView = const_cast<CArchivesDisplay*>(this)->GetAppView();
    if (!pView)
        return nullptr;
    const GUI::CXmlPage* pPage = pView->GetCurrentPage();
    if (!pPage || pPage->GetPageType() != GUI::XMLPAGE_TYPE_HISTDATA)
        return nullptr;
    return static_cast<const GUI::CHistDataPage*>(pPage);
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
}

void CArchivesDisplay::Show()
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
    if (bRefresh && m_pDocument)
        return m_feed.Request(GUI::MakeArchiveRefreshPath(GetUserKey(), pPage->m_sArchive, nCount, m_nSkip,
                                                          pPage->m_sTimestampFormat, m_pDocument->m_nChangeStamp,
                                                          m_pDocument->m_nCacheId, GetLanguage(),
                                                          pPage->m_bShortTexts),
                              sKey);
    return m_feed.Request(GUI::MakeArchivePath(GetUserKey(), pPage->m_sArchive, nCount, m_nSkip,
                                               pPage->m_sTimestampFormat, GetLanguage(), pPage->m_bShortTexts),
                          sKey);
}

bool CArchivesDisplay::HandleResponse(GUI::CWebRequestBase* pRequest)
{
    return m_feed.TakeResponse(
        pRequest, [](Core_CLogStream* pLog) { return std::make_unique<GUI::CHistDataParser>(pLog); },
        [this](std::unique_ptr<GUI::CHistData> pNew, const tstring& sKey) { OnPage(std::move(pNew), sKey); });
}

void CArchivesDisplay::OnPage(std::unique_ptr<GUI::CHistData> pNew, const tstring& sKey)
{
    const bool bHasRecords = !pNew->GetItems().empty();
    // Asked for a page that is no longer shown (the operator paged on, or left): kept for when
    // the operator comes back to it, nothing on the screen changes.
    if (sKey != MakeCacheKey(m_nSkip))
    {
        if (bHasRecords && sKey.StartsWith((m_sShownIdentity + u"\n").c_str()))
            m_cache.Add(sKey, std::shared_ptr<const GUI::CHistData>(std::move(pNew)));
        return;
    }
    if (bHasRecords)
    {
        m_pDocument = std::shared_ptr<const GUI::CHistData>(std::move(pNew));
        m_cache.Add(sKey, m_pDocument);
        Rebuild();
    }
    else if (m_pDocument && m_pDocument->m_nCacheId != pNew->m_nCacheId)
    {
        // The archive changed under the held pages: none of them is valid any more.
        m_cache.Clear();
        m_pDocument = std::shared_ptr<const GUI::CHistData>(std::move(pNew));
        m_cache.Add(sKey, m_pDocument);
        Rebuild();
    }
    else
    {
        // Nothing changed; a good answer still ends an error shown for an earlier one.
        HideOverlays(true);
    }
    if (!m_pDocument || m_pDocument->m_nNr == 0)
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

void CArchivesDisplay::NavigateToSkip(int32_t nSkip)
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    tstring sParameter;
    sParameter.Format(u"%ld", nSkip);
    pView->NavigateSibling(pView->GetLocationType(), pView->GetLocationName(), sParameter, true);
}

void CArchivesDisplay::NextPage()
{
    if (!m_pDocument)
        return;
    const int32_t n = GetPageSize();
    if (static_cast<int64_t>(m_nSkip) + n >= m_pDocument->m_nNr)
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
    if (static_cast<int64_t>(m_nSkip) + n >= m_pDocument->m_nNr)
        return;
    // The page the indicator counts last, so the end shows "n of n" and nothing follows it.
    NavigateToSkip((m_pDocument->m_nNr - 1) / n * n);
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
    if (!m_pDocument || m_pDocument->m_nNr <= 0 || m_pDocument->GetItems().size() == 0)
    {
        SetPageText(tstring());
        return;
    }
    const int64_t n = GetPageSize();
    const int64_t nPages = (static_cast<int64_t>(m_pDocument->m_nNr) + n - 1) / n;
    SetPageRange(static_cast<int32_t>(m_nSkip / n + 1), static_cast<int32_t>(nPages < 1 ? 1 : nPages));
}

void CArchivesDisplay::UpdatePagingButtons(bool bRedraw)
{
    const bool bBack = m_pDocument && m_nSkip != 0;
    const bool bForward = m_pDocument && static_cast<int64_t>(m_nSkip) + GetPageSize() < m_pDocument->m_nNr;
    SetStateByName(u"page.start", bBack ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.previous", bBack ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.next", bForward ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.end", bForward ? u"normal" : u"disabled", bRedraw);
}

} // namespace GUI2
