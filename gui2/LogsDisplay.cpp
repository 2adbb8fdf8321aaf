#include "gui2/LogsDisplay.h"

#include <algorithm>
#include <vector>

#include "core/NumText.h"
#include "gui/model/Navigation.h"
#include "gui/model/RequestPaths.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/AppView.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/LogEntryDisplay.h"

namespace GUI2
{

namespace
{

const char16_t* const LOGS_FAILURE = u"Failed to obtain events.";

tstring KindKey(int32_t nKind)
{
    tstring s;
    s.Format(u"%ld", nKind);
    return s;
}

const char16_t* const LOGS_STUCK = u"The device's event iterator does not advance.";
// Said when a fetch of newer events gave up: the list is the newest events then.
const char16_t* const LOGS_LOST = u"The device's event log could not be followed: the newest events are shown.";

// The entry after the current one in the history is a log entry: the operator came back from
// an event of this log (a location reached anew has nothing after it).
bool IsBackFromEntry(CAppView& view)
{
    const CLocationHistory& history = view.GetHistory();
    Core_POSITION pos = history.GetCursor();
    CLocation* pLocation = nullptr;
    if (!pos)
        return false;
    history.GetList().GetNext(pos, pLocation);
    if (!pos || !pLocation || pLocation != history.GetCurrent())
        return false;
    history.GetList().GetNext(pos, pLocation);
    return pLocation && pLocation->GetType() == GUI2_DISPLAY_LOGENTRY;
}

} // namespace

CLogsDisplay::CLogsDisplay(CAppViewHost* pHost)
    : CItemsDisplay(pHost), m_logsFeed(*this, GUI::WEBREQUEST_ID_LOGS, GUI2_LOGS_PERIOD_MS, GUI2_LOGS_TIMEOUT_MS,
                                       LOGS_FAILURE)
{
    m_logsFeed.SetParser([](Core_CLogStream* pLog) { return std::make_unique<GUI::CLogsParser>(pLog); });
}

CLogsDisplay::~CLogsDisplay() = default;

// ---- Events ----

void CLogsDisplay::OnTick()
{
    // Only the top page follows the device; a page of older events stays as it is. Back at the
    // top after paging, the loaded events still end below what came meanwhile: that is fetched
    // as newer events, so nothing is skipped, and once nothing newer comes the newest page is
    // refreshed as usual. That fetch is the display's own, not a press: the page read stays
    // where it is (the events come above it, for "newer" to show page by page). Chunks let go
    // above the list wait for a press; a log that could not be followed has been replaced by
    // the newest events, which the refresh follows.
    if (!m_logsFeed.IsPollDue() || m_nOffset != 0 || !GetLogsPage())
        return;
    if (!m_pager.HasNewer())
        Request(GUI2_LOGS_KIND_REFRESH);
    else if (m_pager.IsOnlyNewestAbove() && !m_logsFeed.GetSlot().IsPending() &&
             Send(GUI2_LOGS_KIND_NEWER))
        m_bAnswerMoves = false;
}

const GUI::CLogsPage* CLogsDisplay::GetLogsPage() const
{
    return GetCurrentPageOf<GUI::CLogsPage>(GUI::XMLPAGE_TYPE_LOGS);
}

void CLogsDisplay::Clear()
{
    m_nOffset = 0;
    m_nShortPage = 0;
    m_sShownName.clear();
    m_nShownLanguage = -1;
    // What is out now answers for data that is gone.
    m_nWaitingKind = GUI2_LOGS_KIND_NONE;
    m_bOutCleared = m_logsFeed.GetSlot().IsPending();
    m_pager.Reset();
}

void CLogsDisplay::OnRequestsDropped()
{
    m_nWaitingKind = GUI2_LOGS_KIND_NONE;
    m_bOutCleared = false;
    m_pager.Cancel();
}

void CLogsDisplay::OnShow()
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    // Back from an entry finds the events where they were; the newest page is brought up to
    // date at once. Any other way here loads the newest events.
    if (m_pager.GetChunkCount() > 0 && pView->GetLocationName() == m_sShownName && GetLanguage() == m_nShownLanguage &&
        GetLogsPage() && IsBackFromEntry(*pView))
    {
        ShowResult();
        if (m_nOffset == 0 && !m_pager.HasNewer() && m_logsFeed.IsDue())
            Request(GUI2_LOGS_KIND_REFRESH);
        return;
    }
    Reload();
}

void CLogsDisplay::Reload()
{
    Clear();
    if (CAppView* pView = GetAppView())
        m_sShownName = pView->GetLocationName();
    m_nShownLanguage = GetLanguage();
    Rebuild();
    if (GetLogsPage())
        Request(GUI2_LOGS_KIND_NEWEST);
}

// ---- Requests ----

int32_t CLogsDisplay::GetKindOut() const
{
    if (!m_logsFeed.GetSlot().IsPending())
        return GUI2_LOGS_KIND_NONE;
    int32_t nKind = GUI2_LOGS_KIND_NONE;
    if (Core_TextToLong(m_logsFeed.GetRequestKey().c_str(), &nKind, true) != CORE_RESULT_OK)
        return GUI2_LOGS_KIND_NONE;
    return nKind;
}

void CLogsDisplay::Request(int32_t nKind)
{
    // The pager's further requests of a fetch move the page as its first answer would have;
    // they are not presses.
    const bool bFollowUp = IsFollowUp(nKind);
    if (m_logsFeed.GetSlot().IsPending())
    {
        // The answer out will do unless it is of another kind or belongs to cleared data.
        if (nKind != GetKindOut() || m_bOutCleared)
            m_nWaitingKind = nKind;
    }
    else if (!Send(nKind))
        return;
    if (nKind != GUI2_LOGS_KIND_REFRESH && (!bFollowUp || m_bAnswerMoves))
        ShowLoading(nullptr, true);
}

bool CLogsDisplay::IsFollowUp(int32_t nKind) const
{
    if (nKind == GUI2_LOGS_KIND_OLDER)
        return m_pager.IsFetchingOlder();
    return nKind == GUI2_LOGS_KIND_NEWER && m_pager.IsBusy() && !m_pager.IsFetchingOlder();
}

bool CLogsDisplay::Send(int32_t nKind)
{
    const GUI::CLogsPage* pPage = GetLogsPage();
    if (!pPage)
        return false;
    const bool bFollowUp = IsFollowUp(nKind);
    const int32_t nPerPage = std::max<int32_t>(ItemsPerPage(), 1);
    int32_t nMax = GUI::LOGPAGER_CHUNK_MAX;
    tstring sIterator;
    switch (nKind)
    {
    case GUI2_LOGS_KIND_OLDER:
    case GUI2_LOGS_KIND_NEWER:
        if (!bFollowUp && !(nKind == GUI2_LOGS_KIND_OLDER ? m_pager.BeginOlder() : m_pager.Begin()))
            return false;
        sIterator = m_pager.GetAskIterator();
        nMax = m_pager.GetAskMax();
        break;
    case GUI2_LOGS_KIND_REFRESH: nMax = 3 * nPerPage; break;
    default: break;
    }
    // The path builder percent-encodes the iterator whole, so its '+' goes out as %2B. Newer
    // events too are asked for older than an iterator (chrondir 0): every device lists those
    // alike.
    const tstring sPath = GUI::MakeLogsPath(GetUserKey(), GetLanguage(), pPage->m_sFilter, pPage->m_sTimestampFormat,
                                            nMax, false, sIterator);
    const bool bPaged = nKind == GUI2_LOGS_KIND_OLDER || nKind == GUI2_LOGS_KIND_NEWER;
    if (!m_logsFeed.Request(sPath, KindKey(nKind)))
    {
        if (bPaged)
            m_pager.Cancel();
        return false;
    }
    m_bOutCleared = false;
    if (bPaged)
        m_pager.OnAsked();
    // An older or newer chunk is asked for by a press that waits for it to move the page; the
    // follow-ups move it as the chunk would have.
    if (!bFollowUp)
        m_bAnswerMoves = nKind == GUI2_LOGS_KIND_OLDER || nKind == GUI2_LOGS_KIND_NEWER;
    return true;
}

bool CLogsDisplay::OnResponse(GUI::CWebRequestBase* pRequest)
{
    if (!pRequest)
        return false;
    const int32_t nKind = GetKindOut();
    // An answer that a later move or a clear has superseded is taken off the slot and dropped;
    // the move waiting for it goes out now.
    const bool bSuperseded = m_nWaitingKind != GUI2_LOGS_KIND_NONE || m_bOutCleared;
    // The device read the request and refused it (its iterator): not a passing failure.
    const uint32_t nStatus = pRequest->GetHttpStatus();
    const bool bRefused = nStatus >= 400 && nStatus < 500;
    const bool bTaken = m_logsFeed.TakeResponse(
        pRequest, !bSuperseded && GetLogsPage(),
        [this, nKind](std::unique_ptr<GUI::CLogs> pLogs) { OnLogs(std::move(pLogs), nKind); });
    if (!bTaken)
        return false;
    ++m_nAnswers;
    m_bOutCleared = false;
    // An iterator the device refused is never sent again: the pager goes on another way (a
    // saved iterator gives way to a walk from the newest; a tail to the other ways to the
    // list's bottom).
    const bool bPaged = nKind == GUI2_LOGS_KIND_NEWER || nKind == GUI2_LOGS_KIND_OLDER;
    if (bPaged && bRefused && !bSuperseded && m_pager.IsBusy() && m_pager.OnRefused())
        m_nWaitingKind = nKind;
    // A fetch whose answer failed or was superseded ends with nothing placed; the next press or
    // poll asks again.
    if (bPaged && m_pager.IsBusy() && m_nWaitingKind != nKind)
        m_pager.Cancel();
    if (m_nWaitingKind != GUI2_LOGS_KIND_NONE)
    {
        const int32_t nWaiting = m_nWaitingKind;
        m_nWaitingKind = GUI2_LOGS_KIND_NONE;
        Request(nWaiting);
    }
    return true;
}

// ---- Answers ----

void CLogsDisplay::OnLogs(std::unique_ptr<GUI::CLogs> pLogs, int32_t nKind)
{
    switch (nKind)
    {
    case GUI2_LOGS_KIND_OLDER:
        if (!OnOlder(std::move(pLogs)))
            return;
        break;
    case GUI2_LOGS_KIND_NEWER:
        if (!OnNewer(std::move(pLogs)))
            return;
        break;
    default:
    {
        if (nKind == GUI2_LOGS_KIND_REFRESH && (m_nOffset != 0 || m_pager.HasNewer()))
            return;
        if (!m_pager.TakeNewest(std::move(pLogs), m_nOffset == 0))
        {
            // Nothing changed: what is shown stays, and an error shown before ends.
            if (GetTotal() > 0)
                HideOverlays(true);
            else
                ShowResult();
            return;
        }
        m_nOffset = 0;
        m_nShortPage = 0;
        break;
    }
    }
    ShowResult();
}

bool CLogsDisplay::OnNewer(std::unique_ptr<GUI::CLogs> pLogs)
{
    if (!m_pager.IsBusy())
        return false;
    switch (m_pager.OnAnswer(std::move(pLogs)))
    {
    case GUI::LOGPAGER_RESULT_ASK:
        // The pager reads on; the loading overlay of a press stays up meanwhile.
        m_nWaitingKind = GUI2_LOGS_KIND_NEWER;
        return false;
    case GUI::LOGPAGER_RESULT_STUCK:
        m_pager.CloseNewer();
        ClampForward();
        Rebuild();
        ReportError(u"%s\r\n\r\n(%s)", LOGS_FAILURE, LOGS_STUCK);
        return false;
    case GUI::LOGPAGER_RESULT_LOST:
        // The list is the newest events now, from the top; older pages lead to those between.
        // Pressed again, nothing would come but the same requests with the same end.
        m_nOffset = 0;
        m_nShortPage = 0;
        m_pager.ForgetNewest();
        m_bAnswerMoves = false;
        ClampForward();
        Rebuild();
        ReportError(u"%s\r\n\r\n(%s)", LOGS_FAILURE, LOGS_LOST);
        return false;
    default: break;
    }
    const bool bAdded = KeepPlace();
    // A press waited for this: the page just newer than the one shown. Fewer events than that
    // page needs came, with more above: asked again.
    if (m_bAnswerMoves && !ShowNewerPage() && bAdded && m_pager.HasNewer())
        m_nWaitingKind = GUI2_LOGS_KIND_NEWER;
    ClampForward();
    return true;
}

bool CLogsDisplay::OnOlder(std::unique_ptr<GUI::CLogs> pLogs)
{
    if (!m_pager.IsFetchingOlder())
        return false;
    const int32_t nResult = m_pager.OnAnswer(std::move(pLogs));
    if (nResult == GUI::LOGPAGER_RESULT_ASK)
    {
        // The pager reads on towards the list's bottom; the loading overlay of a press stays up.
        m_nWaitingKind = GUI2_LOGS_KIND_OLDER;
        return false;
    }
    if (nResult != GUI::LOGPAGER_RESULT_DONE)
    {
        // Nothing below is shown; the way down is closed, and the operator told why.
        ClampForward();
        Rebuild();
        if (nResult == GUI::LOGPAGER_RESULT_STUCK)
            ReportError(u"%s\r\n\r\n(%s)", LOGS_FAILURE, LOGS_STUCK);
        else
            ReportError(u"%s\r\n\r\n(%s)", LOGS_FAILURE,
                        Translate(nResult == GUI::LOGPAGER_RESULT_NO_OLDER ? u"logsnoolder" : u"logsnotfollowed")
                            .c_str());
        return false;
    }
    // A page moved by the operator since the press (a "newer" press while this was out) stays
    // where it is: the chunk is only added below it, if the pager keeps it.
    if (m_bAnswerMoves)
    {
        if (m_nOffset == 0)
            LeaveNewest();
        m_nOffset += ShownCount();
        m_nShortPage = 0;
    }
    const size_t nGone = m_pager.PlaceOlder(m_nOffset, m_bAnswerMoves);
    m_nOffset -= static_cast<uint32_t>(std::min<size_t>(nGone, m_nOffset));
    ClampForward();
    return true;
}

bool CLogsDisplay::KeepPlace()
{
    // The events shown stay where they are in the list, above them the new ones (a list the
    // last chunk held again whole has that chunk's older events below it as well).
    const uint32_t nOffsetBefore = m_nOffset;
    m_nOffset += static_cast<uint32_t>(m_pager.GetNewCount());
    const uint32_t nPerPage = static_cast<uint32_t>(std::max<int32_t>(ItemsPerPage(), 1));
    const size_t nGone = m_pager.KeepWindow(m_nOffset, nPerPage);
    m_nOffset -= static_cast<uint32_t>(std::min<size_t>(nGone, m_nOffset));
    // Only events that stay above the page count: a chunk let go again at once would be asked
    // for again and again.
    return m_nOffset > nOffsetBefore;
}

void CLogsDisplay::ClampForward()
{
    m_pager.ClampPage(m_nOffset, m_nShortPage, static_cast<uint32_t>(std::max<int32_t>(ItemsPerPage(), 1)));
}

void CLogsDisplay::ShowResult()
{
    Rebuild();
    if (GetTotal() > 0)
        return;
    ShowEmpty(Translate(u"noevents"), true);
    UpdatePagingButtons(true);
}

// ---- Items and paging ----

void CLogsDisplay::FillItems()
{
    CItemView* pItemView = GetItemView();
    if (!pItemView)
        return;
    const uint32_t nShown = ShownCount();
    const size_t nTotal = GetTotal();
    for (uint32_t i = 0; i < nShown && m_nOffset + i < nTotal; ++i)
        pItemView->AddItem(m_nOffset + i);
}

void CLogsDisplay::UpdateItem(CElement* pElement, bool bRedraw)
{
    if (!pElement)
        return;
    const GUI::CLogsPage* pPage = GetLogsPage();
    const GUI::CLog* pLog = GetEvent(pElement->GetUserData());
    if (!pPage || !pLog)
        return;
    pElement->SetVisibleByName(u"view.item.datetime", pPage->m_bTimestamp, bRedraw);
    SplitDateTime(pElement, pLog->m_sTime);
    pElement->SetTextByName(u"view.item.text", pLog->m_sText, bRedraw ? 1 : 0);
}

void CLogsDisplay::ItemClicked(CElement* pItem, CElement*)
{
    CAppView* pView = GetAppView();
    const GUI::CLog* pLog = pItem ? GetEvent(pItem->GetUserData()) : nullptr;
    if (!pView || !pLog)
        return;
    pView->NavigateChild(GUI2_DISPLAY_LOGENTRY, CLogEntryDisplay::MakeLocationName(pLog->m_sTime, pLog->m_sText),
                         pLog->m_sTot, true);
}

void CLogsDisplay::NextPage()
{
    const uint32_t nPerPage = static_cast<uint32_t>(std::max<int32_t>(ItemsPerPage(), 1));
    // The page just older than the one shown (a short one included), a whole one.
    const uint32_t nNext = m_nOffset + ShownCount();
    // The offset moves when the older events are there; an answer that brings them moves it.
    if (GetTotal() < nNext + nPerPage && m_pager.HasOlder())
    {
        Request(GUI2_LOGS_KIND_OLDER);
        return;
    }
    if (nNext >= GetTotal())
        return;
    if (m_nOffset == 0)
        LeaveNewest();
    m_nOffset = nNext;
    m_nShortPage = 0;
    // A chunk still on its way no longer moves the page this press has moved.
    m_bAnswerMoves = false;
    ClampForward();
    Rebuild();
}

void CLogsDisplay::LeaveNewest()
{
    // The newest events loaded stay the top of the list while the operator reads older ones:
    // events arriving meanwhile come by "newer" presses, page by page, instead of a refresh
    // that would replace the list and skip those between.
    m_pager.MarkTopStale();
}

void CLogsDisplay::PreviousPage()
{
    if (ShowNewerPage())
    {
        // A chunk still on its way no longer moves the page this press has moved.
        m_bAnswerMoves = false;
        Rebuild();
        // On the top page of what is loaded, whether newer events came while the operator read
        // below is asked at once (newer events that reached the device's newest were the newest
        // only then): what came goes above the page, which stays, and "newer" shows it; the
        // refresh would replace the list over them.
        if (m_nOffset == 0 && !m_logsFeed.GetSlot().IsPending())
        {
            LeaveNewest();
            if (m_pager.HasNewer() && Send(GUI2_LOGS_KIND_NEWER))
                m_bAnswerMoves = false;
        }
        return;
    }
    if (!m_pager.HasNewer())
        return;
    Request(GUI2_LOGS_KIND_NEWER);
    // The display's own fetch of newer events may be out already: its answer now moves the page.
    if (GetKindOut() == GUI2_LOGS_KIND_NEWER && m_nWaitingKind == GUI2_LOGS_KIND_NONE)
        m_bAnswerMoves = true;
}

bool CLogsDisplay::ShowNewerPage()
{
    return m_pager.NewerPage(m_nOffset, m_nShortPage, static_cast<uint32_t>(std::max<int32_t>(ItemsPerPage(), 1)));
}

uint32_t CLogsDisplay::ShownCount()
{
    const uint32_t nPerPage = static_cast<uint32_t>(std::max<int32_t>(ItemsPerPage(), 1));
    return m_nShortPage != 0 && m_nShortPage < nPerPage ? m_nShortPage : nPerPage;
}

void CLogsDisplay::FirstPage()
{
    if (!GetLogsPage())
        return;
    // The newest events again, from the start: the answer replaces whatever it finds.
    m_pager.ForgetNewest();
    Request(GUI2_LOGS_KIND_NEWEST);
}

void CLogsDisplay::LastPage() {}

void CLogsDisplay::Rebuild()
{
    HideOverlays(true);
    CItemsDisplay::Rebuild();
    UpdatePagingButtons(true);
    UpdatePageIndicator();
}

void CLogsDisplay::UpdatePageIndicator() { SetPageText(tstring()); }

void CLogsDisplay::UpdatePagingButtons(bool bRedraw)
{
    const bool bNewer = m_pager.HasNewer() || m_nOffset != 0;
    const bool bOlder = m_pager.HasOlder() || m_nOffset + ShownCount() < GetTotal();
    SetStateByName(u"page.start", bNewer ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.previous", bNewer ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.next", bOlder ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.end", u"disabled", bRedraw);
}

} // namespace GUI2
