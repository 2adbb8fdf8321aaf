#include "gui2/ReportsDisplay.h"

#include <vector>

#include "core/CombiningMarks.h"
#include "gui/model/Navigation.h"
#include "gui/model/RequestPaths.h"
#include "gui/model/WebRequestBase.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/AppView.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/ReportDisplay.h"

namespace GUI2
{

namespace
{

const char16_t* const FAILURE_TEXT = u"Failed to obtain reports.";

} // namespace

CReportsDisplay::CReportsDisplay(CAppViewHost* pHost)
    : CItemsDisplay(pHost),
      m_cache([this] { return GetNow(); }),
      m_slot(GUI::WEBREQUEST_ID_REPORTS, GUI2_REPORTS_PERIOD_MS, GUI2_REPORTS_TIMEOUT_MS)
{
}

CReportsDisplay::~CReportsDisplay() = default;

bool CReportsDisplay::ParsePageParameter(const tstring& sParameter, bool& bBefore, tstring& sSkip, bool* pbKeepBound)
{
    bBefore = true;
    sSkip = u"now";
    if (pbKeepBound)
        *pbKeepBound = false;
    if (sParameter.size() <= 2 || sParameter[1] != u'|' || sParameter[0] < u'0' || sParameter[0] > u'3')
        return false;
    bBefore = sParameter[0] == u'1' || sParameter[0] == u'2';
    if (pbKeepBound)
        *pbKeepBound = sParameter[0] >= u'2';
    sSkip = tstring(sParameter.substr(2));
    return true;
}

bool CReportsDisplay::DropShownBound(GUI::CReports& reports, const tstring& sParameter)
{
    bool bBefore = true, bKeep = false;
    tstring sSkip;
    if (!ParsePageParameter(sParameter, bBefore, sSkip, &bKeep) || bKeep || reports.GetItems().empty())
        return false;
    std::vector<GUI::CReport*>& items = reports.GetItems();
    // The report at the position was the far end of the page the operator paged from; the
    // newest page (before the latest) and the oldest one (after the oldest) keep theirs.
    if (bBefore && reports.m_sLast == sSkip && sSkip != reports.m_sLatest)
    {
        delete items.front();
        items.erase(items.begin());
        return true;
    }
    if (!bBefore && reports.m_sFirst == sSkip && sSkip != reports.m_sOldest)
    {
        delete items.back();
        items.pop_back();
        return true;
    }
    return false;
}

bool CReportsDisplay::IsBoundDropped(bool bNewestEnd) const
{
    CAppView* pView = const_cast<CReportsDisplay*>(this)->GetAppView();
    if (!pView || !m_pReports)
        return false;
    bool bBefore = true, bKeep = false;
    tstring sSkip;
    if (!ParsePageParameter(pView->GetLocationParameter(), bBefore, sSkip, &bKeep) || bKeep)
        return false;
    if (bNewestEnd)
        return bBefore && m_pReports->m_sLast == sSkip && sSkip != m_pReports->m_sLatest;
    return !bBefore && m_pReports->m_sFirst == sSkip && sSkip != m_pReports->m_sOldest;
}

// ---- Events ----

void CReportsDisplay::OnReset()
{
    Clear();
    m_sShownName.clear();
}

const GUI::CReportsPage* CReportsDisplay::GetReportsPage() const
{
    return GetCurrentPageOf<GUI::CReportsPage>(GUI::XMLPAGE_TYPE_REPORTS);
}

bool CReportsDisplay::IsShownLocation() const
{
    CAppView* pView = const_cast<CReportsDisplay*>(this)->GetAppView();
    return pView && pView->GetLocationType() == GUI2_DISPLAY_REPORTS && pView->GetLocationName() == m_sShownName;
}

void CReportsDisplay::Clear()
{
    m_cache.Clear();
    m_pReports.reset();
}

void CReportsDisplay::OnShow()
{
    CAppView* pView = GetAppView();
    if (!pView || !GetItemView())
        return;
    if (pView->GetLocationName() != m_sShownName)
    {
        Clear();
        m_sShownName = pView->GetLocationName();
    }
    ApplyPageParameter();
    m_pReports = m_cache.Find(pView->GetLocationParameter());
    HideOverlays(false);
    Rebuild();
    if (m_pReports)
        return;
    if (GetReportsPage() && SendPageRequest())
        ShowLoading(nullptr, true);
}

void CReportsDisplay::OnTick()
{
    if (!IsShown() || !IsSlotDue(m_slot) || !IsShownLocation() || !GetReportsPage())
        return;
    if (!m_pReports)
        SendPageRequest();
    else if (IsAtNewestEnd(*m_pReports))
        SendCheckRequest();
}

bool CReportsDisplay::SendPageRequest()
{
    const GUI::CReportsPage* pPage = GetReportsPage();
    if (!pPage)
        return false;
    const int32_t nCount = ItemsPerPage();
    if (nCount <= 0)
        return false;
    m_nRequestedCount = nCount;
    return SendReportsRequest(GUI::WEBREQUEST_ID_REPORTS,
                              GUI::MakeReportsPath(GetUserKey(), GetLanguage(), pPage->m_sType,
                                                   pPage->m_sTimestampFormat, nCount, m_sSkip, m_bBefore),
                              REQUEST_PAGE);
}

bool CReportsDisplay::SendCheckRequest()
{
    const GUI::CReportsPage* pPage = GetReportsPage();
    if (!pPage)
        return false;
    return SendReportsRequest(
        GUI::WEBREQUEST_ID_REPORTS_NEWEST,
        GUI::MakeReportsCheckPath(GetUserKey(), GetLanguage(), pPage->m_sType, pPage->m_sTimestampFormat),
        REQUEST_CHECK);
}

bool CReportsDisplay::SendReportsRequest(int32_t nRequestId, const tstring& sPath, int32_t nKind)
{
    GUI::CWebRequestQueue* pQueue = GetRequestQueue();
    CAppView* pView = GetAppView();
    if (!pQueue || !pView || sPath.IsEmpty())
        return false;
    // Both kinds count on the one slot, so the request sent last is the only one answered,
    // and the one out before it is given up.
    DropSlotRequest(m_slot);
    const int32_t nSequence = m_slot.NextSequence(false);
    // Read on the request queue's reader; the answer brings the finished list.
    if (!pQueue->SendWebRequestPath(nRequestId, m_slot.GetTimeout(), nSequence, sPath,
                                    GUI::MakeWebRequestParse(std::make_unique<GUI::CReportsParser>(GetLogStream()))))
        return false;
    m_slot.MarkSent(GetNow());
    NoteSlotRequest(m_slot, nRequestId, nSequence);
    m_nRequestKind = nKind;
    m_sRequestName = pView->GetLocationName();
    m_sRequestParameter = pView->GetLocationParameter();
    return true;
}

bool CReportsDisplay::OnResponse(GUI::CWebRequestBase* pRequest)
{
    if (!pRequest || pRequest->GetUserData() != m_slot.GetSequence() || m_nRequestKind == REQUEST_NONE)
        return false;
    const bool bCheck = pRequest->GetId() == GUI::WEBREQUEST_ID_REPORTS_NEWEST;
    if (pRequest->GetId() != (m_nRequestKind == REQUEST_CHECK ? GUI::WEBREQUEST_ID_REPORTS_NEWEST
                                                              : GUI::WEBREQUEST_ID_REPORTS))
        return false;
    m_slot.MarkReceived(GetNow());
    m_nRequestKind = REQUEST_NONE;
    CAppView* pView = GetAppView();
    // Asked for a report page the operator has left: its answer belongs to nothing shown now.
    if (!pView || m_sRequestName != m_sShownName || !IsShownLocation())
        return true;
    const bool bCurrent = pView->GetLocationParameter() == m_sRequestParameter;
    // A document in the body of a failed answer is not data.
    if (!pRequest->IsSucceeded())
    {
        if (bCurrent)
        {
            ReportError(u"%s\r\n\r\n(%s)", FAILURE_TEXT, pRequest->GetStateText());
            m_bError = true;
        }
        return true;
    }
    std::shared_ptr<GUI::CReports> pNew(pRequest->TakeDocument<GUI::CReports>());
    // The device's bounds include the report at the position; a page reached by paging shows
    // it only on the page it came from. What the device answered counts for paging, also the
    // entries that name no report.
    const size_t nAnswered = pNew ? pNew->GetItems().size() : 0;
    if (pNew)
        pNew->RemoveUnnamedReports(GUI2_REPORTS_NAME_MAX, GetLogStream(), Host().GetLogSource(), &m_warnedEntries);
    if (pNew && !bCheck)
        DropShownBound(*pNew, m_sRequestParameter);
    if (!pNew)
    {
        if (bCurrent)
        {
            ReportError(u"%s\r\n\r\n(Unable to parse response)", FAILURE_TEXT);
            m_bError = true;
        }
        return true;
    }
    if (!bCurrent)
    {
        // A page asked for an earlier position: kept for when the operator pages back to it.
        if (!bCheck && !pNew->GetItems().empty())
            m_cache.Add(m_sRequestParameter, std::move(pNew));
        return true;
    }
    OnReports(std::move(pNew), bCheck, m_sRequestParameter, nAnswered);
    return true;
}

void CReportsDisplay::OnReports(std::shared_ptr<GUI::CReports> pNew, bool bCheck, const tstring& sKey,
                                size_t nAnswered)
{
    const bool bShortNewest = !bCheck && IsAtNewestEnd(*pNew) && !IsAtOldestEnd(*pNew) &&
                              static_cast<int32_t>(nAnswered) != m_nRequestedCount;
    const bool bNewer = bCheck && m_pReports && pNew->m_sLatest != m_pReports->m_sLatest;
    // A device that answers every page short would send a short newest page back each time:
    // one jump per latest position.
    if (bNewer || (bShortNewest && pNew->m_sLatest != m_sJumpedLatest))
    {
        m_sJumpedLatest = pNew->m_sLatest;
        NavigateToParameter(u"1|%s", pNew->m_sLatest);
        return;
    }
    bool bRebuild = m_bError;
    if (pNew->m_sOldest.IsEmpty() && !m_cache.IsEmpty())
    {
        Clear();
        bRebuild = true;
    }
    if (!bCheck && !pNew->GetItems().empty())
    {
        m_cache.Add(sKey, pNew);
        m_pReports = std::move(pNew);
        bRebuild = true;
    }
    if (bRebuild)
        Rebuild();
    // A check finds the page as it was; only the loading text of a first request goes.
    if (!m_pReports || m_pReports->GetItems().empty())
        ShowEmpty(Translate(u"noreports"), true);
    else if (!bCheck)
        HideOverlays(true);
}

void CReportsDisplay::NavigateToParameter(const char16_t* pszFormat, const tstring& sPosition)
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    tstring sParameter;
    sParameter.Format(pszFormat, sPosition);
    pView->NavigateSibling(pView->GetLocationType(), pView->GetLocationName(), sParameter, true);
}

// ---- Items ----

void CReportsDisplay::ApplyPageParameter()
{
    CAppView* pView = GetAppView();
    ParsePageParameter(pView ? pView->GetLocationParameter() : tstring(), m_bBefore, m_sSkip);
}

void CReportsDisplay::Rebuild()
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
    // Page texts and buttons come with the refresh.
    RefreshVisibleItems();
    m_bError = false;
}

void CReportsDisplay::FillItems()
{
    CItemView* pItemView = GetItemView();
    if (!pItemView || !m_pReports)
        return;
    const size_t nCount = m_pReports->GetItems().size();
    for (size_t i = 0; i < nCount; ++i)
        pItemView->AddItem(i);
}

void CReportsDisplay::UpdateItem(CElement* pElement, bool bRedraw)
{
    if (!pElement)
        return;
    const size_t nIndex = pElement->GetUserData();
    const GUI::CReport* pReport =
        m_pReports && nIndex < m_pReports->GetItems().size() ? m_pReports->GetItems()[nIndex] : nullptr;
    const GUI::CReportsPage* pPage = GetReportsPage();
    pElement->SetVisibleByName(u"view.item.datetime", pPage && pPage->m_bTimestamp, bRedraw);
    SplitDateTime(pElement, pReport ? pReport->m_sTime : tstring());
    pElement->SetTextByName(u"view.item.text", pReport ? pReport->m_sText : tstring(), bRedraw ? 1 : 0);
}

void CReportsDisplay::ItemClicked(CElement* pItem, CElement*)
{
    CAppView* pView = GetAppView();
    if (!pItem || !pView || !m_pReports)
        return;
    const size_t nIndex = pItem->GetUserData();
    if (nIndex >= m_pReports->GetItems().size())
        return;
    const GUI::CReport* pReport = m_pReports->GetItems()[nIndex];
    // Entries whose name is longer than a location takes were dropped when the page came.
    pView->NavigateChild(GUI2_DISPLAY_REPORT, CReportDisplay::MakeLocationName(pReport->m_sTime, pReport->GetReportName()),
                         u"1", true);
}

void CReportsDisplay::UpdatePageIndicator()
{
    if (!m_pReports)
    {
        SetPageText(tstring());
        return;
    }
    // Joined, not formatted: a position of thousands of marks is more than the formatter takes,
    // and laid out it keeps few of them.
    tstring sText = m_pReports->m_sFirst + u"\r\n-\r\n" + m_pReports->m_sLast;
    Core_CutForLayout(sText, 511);
    SetPageText(sText);
}

void CReportsDisplay::UpdatePagingButtons(bool bRedraw)
{
    const bool bNewer = m_pReports && !IsAtNewestEnd(*m_pReports);
    const bool bOlder = m_pReports && !IsAtOldestEnd(*m_pReports);
    SetStateByName(u"page.start", bNewer ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.previous", bNewer ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.next", bOlder ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.end", bOlder ? u"normal" : u"disabled", bRedraw);
}

void CReportsDisplay::NextPage()
{
    // A first position whose report this page left out (it was shown on the newer page it
    // came from) is the top of the older page.
    if (m_pReports)
        NavigateToParameter(IsBoundDropped(false) ? u"2|%s" : u"1|%s", m_pReports->m_sFirst);
}

void CReportsDisplay::PreviousPage()
{
    if (m_pReports)
        NavigateToParameter(IsBoundDropped(true) ? u"3|%s" : u"0|%s", m_pReports->m_sLast);
}

void CReportsDisplay::FirstPage()
{
    if (m_pReports)
        NavigateToParameter(u"1|%s", m_pReports->m_sLatest);
}

void CReportsDisplay::LastPage()
{
    if (m_pReports)
        NavigateToParameter(u"0|%s", m_pReports->m_sOldest);
}

} // namespace GUI2
