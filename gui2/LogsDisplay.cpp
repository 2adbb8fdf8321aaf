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

// Two events the operator cannot tell apart: same time, text and tags.
bool SameEvent(const GUI::CLog* pA, const GUI::CLog* pB)
{
    return pA && pB && pA->m_sTime == pB->m_sTime && pA->m_sText == pB->m_sText && pA->m_sTot == pB->m_sTot;
}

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
    // top after paging, the loaded events still end at a head iterator: what came meanwhile is
    // fetched as newer than it, so nothing is skipped, and once nothing newer comes the
    // newest page is refreshed as usual. That fetch is the display's own, not a press: the page
    // read stays where it is (the events come above it, for "newer" to show page by page).
    if (!m_logsFeed.IsPollDue() || m_nOffset != 0 || !GetLogsPage())
        return;
    if (GetHeadIterator().IsEmpty())
        Request(GUI2_LOGS_KIND_REFRESH);
    else if (!m_logsFeed.GetSlot().IsPending() && Send(GUI2_LOGS_KIND_NEWER))
        m_bAnswerMoves = false;
}

const GUI::CLogsPage* CLogsDisplay::GetLogsPage() const
{
    return GetCurrentPageOf<GUI::CLogsPage>(GUI::XMLPAGE_TYPE_LOGS);
}

void CLogsDisplay::Clear()
{
    m_chunks.clear();
    m_nOffset = 0;
    m_nShortPage = 0;
    m_sNewestIterator.clear();
    m_bNewestKnown = false;
    m_sShownName.clear();
    m_nShownLanguage = -1;
    // What is out now answers for data that is gone.
    m_nWaitingKind = GUI2_LOGS_KIND_NONE;
    m_bOutCleared = m_logsFeed.GetSlot().IsPending();
    m_pGapTop.reset();
    m_pProbeHeld.reset();
    m_bStepNewer = false;
}

void CLogsDisplay::OnRequestsDropped()
{
    m_nWaitingKind = GUI2_LOGS_KIND_NONE;
    m_bOutCleared = false;
    m_pGapTop.reset();
    m_pProbeHeld.reset();
}

void CLogsDisplay::OnShow()
{
    CAppView* pView = GetAppView();
    if (!pView)
        return;
    // Back from an entry finds the events where they were; the newest page is brought up to
    // date at once. Any other way here loads the newest events.
    if (!m_chunks.empty() && pView->GetLocationName() == m_sShownName && GetLanguage() == m_nShownLanguage &&
        GetLogsPage() && IsBackFromEntry(*pView))
    {
        ShowResult();
        if (m_nOffset == 0 && GetHeadIterator().IsEmpty() && m_logsFeed.IsDue())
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
    // The display's own follow-ups of an answer (the gap below newer events, the probe of their
    // order, the single event after a probe that could not tell) move the page as that answer
    // would have; they are not presses.
    const bool bFollowUp = IsFollowUp(nKind);
    if (m_logsFeed.GetSlot().IsPending())
    {
        // The answer out will do unless it is of another kind or belongs to cleared data; a
        // follow-up out brings newer events.
        const int32_t nOut = GetKindOut();
        const bool bOutBringsNewer = nOut == GUI2_LOGS_KIND_GAP || nOut == GUI2_LOGS_KIND_PROBE;
        if ((nKind != nOut && !(nKind == GUI2_LOGS_KIND_NEWER && bOutBringsNewer)) || m_bOutCleared)
            m_nWaitingKind = nKind;
    }
    else if (!Send(nKind))
        return;
    if (nKind != GUI2_LOGS_KIND_REFRESH && (!bFollowUp || m_bAnswerMoves))
        ShowLoading(nullptr, true);
}

bool CLogsDisplay::IsFollowUp(int32_t nKind) const
{
    return nKind == GUI2_LOGS_KIND_GAP || nKind == GUI2_LOGS_KIND_PROBE ||
           (nKind == GUI2_LOGS_KIND_NEWER && m_bStepNewer);
}

bool CLogsDisplay::Send(int32_t nKind)
{
    const GUI::CLogsPage* pPage = GetLogsPage();
    if (!pPage)
        return false;
    const int32_t nPerPage = std::max<int32_t>(ItemsPerPage(), 1);
    int32_t nMax = GUI2_LOGS_CHUNK_MAX;
    tstring sIterator;
    bool bChronological = false;
    switch (nKind)
    {
    case GUI2_LOGS_KIND_OLDER: sIterator = GetTailIterator(); break;
    case GUI2_LOGS_KIND_NEWER:
        sIterator = GetHeadIterator();
        bChronological = true;
        // After a probe that could not tell the order: one event, whose order is plain.
        if (m_bStepNewer)
            nMax = 1;
        break;
    case GUI2_LOGS_KIND_PROBE:
        sIterator = m_sProbeIterator;
        bChronological = true;
        nMax = 1;
        break;
    case GUI2_LOGS_KIND_GAP: sIterator = m_sGapTail; break;
    case GUI2_LOGS_KIND_REFRESH: nMax = 3 * nPerPage; break;
    default: break;
    }
    // The path builder percent-encodes the iterator whole, so its '+' goes out as %2B.
    const tstring sPath = GUI::MakeLogsPath(GetUserKey(), GetLanguage(), pPage->m_sFilter, pPage->m_sTimestampFormat,
                                            nMax, bChronological, sIterator);
    if (!m_logsFeed.Request(sPath, KindKey(nKind)))
        return false;
    m_bOutCleared = false;
    m_sAsked = sIterator;
    m_nAskedMax = nMax;
    if (nKind == GUI2_LOGS_KIND_GAP)
        m_gapAsked.push_back(sIterator);
    // An older or newer chunk is asked for by a press that waits for it to move the page; the
    // follow-ups move it as the chunk would have.
    if (!IsFollowUp(nKind))
        m_bAnswerMoves = nKind == GUI2_LOGS_KIND_OLDER || nKind == GUI2_LOGS_KIND_NEWER;
    if (nKind == GUI2_LOGS_KIND_NEWER)
        m_bStepNewer = false;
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
    const bool bTaken = m_logsFeed.TakeResponse(
        pRequest, !bSuperseded && GetLogsPage(),
        [this, nKind](std::unique_ptr<GUI::CLogs> pLogs) { OnLogs(std::move(pLogs), nKind); });
    if (!bTaken)
        return false;
    ++m_nAnswers;
    m_bOutCleared = false;
    // A follow-up that failed or was superseded leaves its chunk unplaced: it is dropped, and
    // the list's head iterator asks for those events again.
    if (nKind == GUI2_LOGS_KIND_GAP && m_nWaitingKind != GUI2_LOGS_KIND_GAP)
        m_pGapTop.reset();
    if (nKind == GUI2_LOGS_KIND_PROBE && m_nWaitingKind != GUI2_LOGS_KIND_GAP)
        m_pProbeHeld.reset();
    if (m_nWaitingKind != GUI2_LOGS_KIND_NONE)
    {
        const int32_t nWaiting = m_nWaitingKind;
        m_nWaitingKind = GUI2_LOGS_KIND_NONE;
        Request(nWaiting);
    }
    return true;
}

// ---- Answers ----

bool CLogsDisplay::RefuseStuck(const GUI::CLogs& logs, int32_t nKind)
{
    if (logs.GetItems().empty())
        return false;
    bool bStuck = !m_sAsked.IsEmpty() && logs.m_sIterator == m_sAsked;
    if (nKind == GUI2_LOGS_KIND_GAP)
        bStuck = bStuck || std::find(m_gapAsked.begin(), m_gapAsked.end(), logs.m_sIterator) != m_gapAsked.end();
    if (!bStuck)
        return false;
    // Asking again would bring the same events: that way ends here.
    if (!m_chunks.empty())
    {
        if (nKind == GUI2_LOGS_KIND_OLDER)
            m_chunks.back()->m_sTail.clear();
        else
            m_chunks.front()->m_sHead.clear();
    }
    m_pGapTop.reset();
    m_pProbeHeld.reset();
    ClampForward();
    Rebuild();
    ReportError(u"%s\r\n\r\n(%s)", LOGS_FAILURE, LOGS_STUCK);
    return true;
}

void CLogsDisplay::OnLogs(std::unique_ptr<GUI::CLogs> pLogs, int32_t nKind)
{
    const bool bHasEvents = !pLogs->GetItems().empty();
    if ((nKind == GUI2_LOGS_KIND_OLDER || nKind == GUI2_LOGS_KIND_NEWER || nKind == GUI2_LOGS_KIND_GAP ||
         nKind == GUI2_LOGS_KIND_PROBE) &&
        RefuseStuck(*pLogs, nKind))
        return;
    switch (nKind)
    {
    case GUI2_LOGS_KIND_OLDER:
    {
        // A page moved by the operator since the press (a "newer" press while this was out)
        // stays where it is: the chunk is only added below it.
        if (m_bAnswerMoves)
        {
            if (m_nOffset == 0)
                LeaveNewest();
            m_nOffset += ShownCount();
            m_nShortPage = 0;
        }
        const bool bShownInHead = !m_chunks.empty() && m_nOffset < m_chunks.front()->GetCount();
        if (bHasEvents && !(m_chunks.size() >= GUI2_LOGS_MAX_CHUNKS && !m_bAnswerMoves && bShownInHead))
        {
            auto pChunk = std::make_unique<tagSChunk>();
            pChunk->m_sHead = m_chunks.empty() ? tstring() : pLogs->m_sIterator;
            pChunk->m_sTail = pLogs->m_bEndReached ? tstring() : pLogs->m_sIterator;
            pChunk->m_pLogs = std::move(pLogs);
            m_chunks.push_back(std::move(pChunk));
            if (m_chunks.size() > GUI2_LOGS_MAX_CHUNKS)
            {
                m_nOffset -= static_cast<uint32_t>(std::min<size_t>(m_chunks.front()->GetCount(), m_nOffset));
                m_chunks.pop_front();
            }
        }
        else if (!bHasEvents && !m_chunks.empty())
            // Nothing older came: there is nothing more to ask for that way.
            m_chunks.back()->m_sTail.clear();
        ClampForward();
        break;
    }
    case GUI2_LOGS_KIND_NEWER:
        OnNewer(std::move(pLogs), GUI2_LOGS_NEWER_UNKNOWN, false);
        if (m_pProbeHeld || m_pGapTop)
            return;
        break;
    case GUI2_LOGS_KIND_PROBE:
        if (!OnProbe(*pLogs) || m_pGapTop)
            return;
        break;
    case GUI2_LOGS_KIND_GAP:
    {
        if (!m_pGapTop)
            return;
        if (!FillGap(*pLogs))
        {
            m_nWaitingKind = GUI2_LOGS_KIND_GAP;
            return;
        }
        const uint32_t nAdded = static_cast<uint32_t>(m_pGapTop->GetItems().size()) - m_nGapLoaded;
        AddNewer(std::move(m_pGapTop), m_sGapHead, m_sGapTail, nAdded);
        m_gapAsked.clear();
        if (m_bAnswerMoves && !ShowNewerPage() && !GetHeadIterator().IsEmpty())
            m_nWaitingKind = GUI2_LOGS_KIND_NEWER;
        ClampForward();
        break;
    }
    default:
    {
        if (nKind == GUI2_LOGS_KIND_REFRESH && (m_nOffset != 0 || !GetHeadIterator().IsEmpty()))
            return;
        if (m_bNewestKnown && m_nOffset == 0 && pLogs->m_sIterator == m_sNewestIterator)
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
        m_chunks.clear();
        m_sNewestIterator = pLogs->m_sIterator;
        m_bNewestKnown = true;
        // Kept even without events: its tail says whether older ones may still come.
        auto pChunk = std::make_unique<tagSChunk>();
        pChunk->m_sTail = pLogs->m_bEndReached ? tstring() : pLogs->m_sIterator;
        pChunk->m_pLogs = std::move(pLogs);
        m_chunks.push_back(std::move(pChunk));
        break;
    }
    }
    ShowResult();
}

void CLogsDisplay::OnNewer(std::unique_ptr<GUI::CLogs> pLogs, int32_t nOrder, bool bNewestOnly)
{
    const uint32_t nPerPage = static_cast<uint32_t>(std::max<int32_t>(ItemsPerPage(), 1));
    const size_t nCount = pLogs->GetItems().size();
    const bool bShownInTail =
        !m_chunks.empty() && m_nOffset + nPerPage > GetTotal() - m_chunks.back()->GetCount();
    if (nCount > 0 && !(m_chunks.size() >= GUI2_LOGS_MAX_CHUNKS && !m_bAnswerMoves && bShownInTail))
    {
        if (nCount > 1 && nOrder == GUI2_LOGS_NEWER_UNKNOWN)
        {
            // Held until the probe tells which end is the newest.
            m_sProbeIterator = m_sAsked;
            m_nProbeMax = m_nAskedMax;
            m_pProbeHeld = std::move(pLogs);
            m_nWaitingKind = GUI2_LOGS_KIND_PROBE;
            return;
        }
        std::vector<GUI::CLog*>& events = pLogs->GetItems();
        if (nOrder == GUI2_LOGS_NEWER_OLDEST_FIRST)
            std::reverse(events.begin(), events.end());
        const tstring sHead = pLogs->m_bEndReached ? tstring() : pLogs->m_sIterator;
        if (MayLeaveAGap(*pLogs, nOrder != GUI2_LOGS_NEWER_UNKNOWN && !bNewestOnly))
        {
            // Held until the events between it and those loaded are there.
            m_sGapHead = sHead;
            m_sGapTail = pLogs->m_sIterator;
            m_nGapLoaded = 0;
            m_nGapRun = 0;
            m_gapAsked.clear();
            m_pGapTop = std::move(pLogs);
            m_nWaitingKind = GUI2_LOGS_KIND_GAP;
            return;
        }
        const tstring sTail = pLogs->m_sIterator;
        AddNewer(std::move(pLogs), sHead, sTail, static_cast<uint32_t>(nCount));
    }
    else if (nCount == 0 && !m_chunks.empty())
        m_chunks.front()->m_sHead.clear();
    // A press waited for this: the page just newer than the one shown. A device that answers
    // fewer events than a page needs is asked again.
    if (m_bAnswerMoves && !ShowNewerPage() && nCount > 0 && !GetHeadIterator().IsEmpty())
        m_nWaitingKind = GUI2_LOGS_KIND_NEWER;
    ClampForward();
}

bool CLogsDisplay::OnProbe(const GUI::CLogs& probe)
{
    std::unique_ptr<GUI::CLogs> pHeld = std::move(m_pProbeHeld);
    if (!pHeld)
        return false;
    const std::vector<GUI::CLog*>& events = pHeld->GetItems();
    const std::vector<GUI::CLog*>& one = probe.GetItems();
    int32_t nOrder = GUI2_LOGS_NEWER_UNKNOWN;
    bool bNewestOnly = false;
    if (one.size() == 1 && events.size() > 1)
    {
        const bool bAtFront = SameEvent(events.front(), one.front());
        const bool bAtBack = SameEvent(events.back(), one.front());
        // An answer that ends the list holds the newest event; one that does not, the event
        // just newer than those loaded (the device then lists the events just newer).
        const bool bNewest = probe.m_bEndReached;
        if (bAtFront != bAtBack)
        {
            nOrder = bAtFront == bNewest ? GUI2_LOGS_NEWER_NEWEST_FIRST : GUI2_LOGS_NEWER_OLDEST_FIRST;
            bNewestOnly = bNewest;
        }
    }
    if (nOrder == GUI2_LOGS_NEWER_UNKNOWN)
    {
        // Both ends alike, or the log moved meanwhile: the held chunk goes, and the next newer
        // request asks for one event, whose order is plain.
        m_bStepNewer = true;
        m_nWaitingKind = GUI2_LOGS_KIND_NEWER;
        return false;
    }
    // The probe asked with the chunk's iterator; the chunk's own max tells whether it was full.
    m_nAskedMax = m_nProbeMax;
    OnNewer(std::move(pHeld), nOrder, bNewestOnly);
    return true;
}

bool CLogsDisplay::MayLeaveAGap(const GUI::CLogs& logs, bool bJustNewer) const
{
    if (bJustNewer)
        return false;
    return logs.m_bEndReached && logs.GetItems().size() >= static_cast<size_t>(std::max<int32_t>(m_nAskedMax, 1)) &&
           GetTotal() > 0;
}

bool CLogsDisplay::IsLoadedRun(const std::vector<GUI::CLog*>& events, size_t nAnswer, size_t nLoaded) const
{
    for (; nAnswer < events.size(); ++nAnswer, ++nLoaded)
    {
        const GUI::CLog* pLoaded = GetEvent(nLoaded);
        if (!pLoaded)
            return true;
        if (!SameEvent(events[nAnswer], pLoaded))
            return false;
    }
    return true;
}

void CLogsDisplay::DropLoadedTop(size_t nDrop)
{
    while (nDrop > 0 && !m_chunks.empty())
    {
        std::vector<GUI::CLog*>& top = m_chunks.front()->m_pLogs->GetItems();
        const size_t nHere = std::min(nDrop, top.size());
        for (size_t i = 0; i < nHere; ++i)
            delete top[i];
        top.erase(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(nHere));
        nDrop -= nHere;
        if (top.empty())
            m_chunks.pop_front();
    }
}

bool CLogsDisplay::FillGap(GUI::CLogs& logs)
{
    std::vector<GUI::CLog*>& events = logs.GetItems();
    std::vector<GUI::CLog*>& held = m_pGapTop->GetItems();
    const size_t nTotal = GetTotal();
    // The last answer ended with a run that looks like the list's top; it is in the held chunk,
    // whose tail iterator continues below it. This answer is what the device names as coming
    // below that run: when it goes on with the events loaded below the run (or nothing comes),
    // the run was those events, which leave the list's top, and the gap closes above them.
    if (m_nGapRun > 0)
    {
        const size_t nRun = m_nGapRun;
        m_nGapRun = 0;
        if (events.empty() || IsLoadedRun(events, 0, nRun))
        {
            DropLoadedTop(nRun);
            m_nGapLoaded += static_cast<uint32_t>(nRun);
            return true;
        }
        // Lookalikes: they stay in the held chunk as events of the gap.
    }
    // Where the rest of the answer is the list's top, event by event, up to the answer's end or
    // through every event loaded.
    size_t nGap = 0;
    for (; nGap < events.size(); ++nGap)
        if (SameEvent(events[nGap], GetEvent(0)) && IsLoadedRun(events, nGap, 0))
            break;
    if (nGap == events.size())
    {
        // None of the events loaded yet: all of it is gap. A long gap holds only its lowest
        // events: the held chunk then starts with this answer, and its head iterator (the
        // events newer than this answer) asks for the rest again later.
        if (held.size() + events.size() > GUI2_LOGS_MAX_CHUNKS * GUI2_LOGS_CHUNK_MAX)
        {
            for (GUI::CLog* pLog : held)
                delete pLog;
            held.clear();
            m_nGapLoaded = 0;
            m_sGapHead = logs.m_sIterator;
        }
        held.insert(held.end(), events.begin(), events.end());
        events.clear();
        m_sGapTail = logs.m_bEndReached ? tstring() : logs.m_sIterator;
        return logs.m_bEndReached || held.empty();
    }
    const size_t nLoaded = std::min(events.size() - nGap, nTotal);
    if (nGap + nLoaded < events.size())
    {
        // Every event loaded is in the answer, with older ones after them: the gap is what lies
        // above them. The chunk keeps the iterator it was asked with.
        held.insert(held.end(), events.begin(), events.begin() + static_cast<std::ptrdiff_t>(nGap));
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(nGap));
        return true;
    }
    const bool bConfirmed = nLoaded == nTotal || logs.m_bEndReached;
    if (nGap == 0 && bConfirmed)
        // The answer is the events loaded: there was no gap, and the chunk keeps its iterator.
        return true;
    // The run reaches the answer's end: the whole answer joins the held chunk, whose tail
    // iterator then continues below the run. The run is the events loaded when it holds them
    // all or the log ends there; otherwise the next answer tells.
    held.insert(held.end(), events.begin(), events.end());
    events.clear();
    m_sGapTail = logs.m_sIterator;
    if (!bConfirmed)
    {
        m_nGapRun = static_cast<uint32_t>(nLoaded);
        return false;
    }
    DropLoadedTop(nLoaded);
    m_nGapLoaded += static_cast<uint32_t>(nLoaded);
    return true;
}

void CLogsDisplay::AddNewer(std::unique_ptr<GUI::CLogs> pLogs, const tstring& sHead, const tstring& sTail,
                            uint32_t nAdded)
{
    auto pChunk = std::make_unique<tagSChunk>();
    pChunk->m_sHead = sHead;
    pChunk->m_sTail = sTail;
    pChunk->m_pLogs = std::move(pLogs);
    m_chunks.push_front(std::move(pChunk));
    if (m_chunks.size() > GUI2_LOGS_MAX_CHUNKS)
        m_chunks.pop_back();
    // The events shown stay where they are in the list, above them the new ones.
    m_nOffset += nAdded;
}

void CLogsDisplay::ClampForward()
{
    const uint32_t nPerPage = static_cast<uint32_t>(std::max<int32_t>(ItemsPerPage(), 1));
    const size_t nTotal = GetTotal();
    if (m_nOffset + ShownCount() <= nTotal)
        return;
    m_nShortPage = 0;
    if (nTotal <= nPerPage)
        m_nOffset = 0;
    else if (m_nOffset + nPerPage > nTotal)
        m_nOffset = static_cast<uint32_t>(nTotal - nPerPage);
}

void CLogsDisplay::ShowResult()
{
    Rebuild();
    if (GetTotal() > 0)
        return;
    ShowEmpty(Translate(u"noevents"), true);
    UpdatePagingButtons(true);
}

// ---- Chunks ----

size_t CLogsDisplay::GetTotal() const
{
    size_t nTotal = 0;
    for (const auto& pChunk : m_chunks)
        nTotal += pChunk->GetCount();
    return nTotal;
}

size_t CLogsDisplay::GetHeldBytes() const
{
    size_t nBytes = 0;
    for (const auto& pChunk : m_chunks)
    {
        nBytes += sizeof(tagSChunk) + (pChunk->m_sHead.capacity() + pChunk->m_sTail.capacity()) * sizeof(char16_t);
        if (!pChunk->m_pLogs)
            continue;
        nBytes += sizeof(GUI::CLogs) + pChunk->m_pLogs->GetItems().capacity() * sizeof(GUI::CLog*);
        for (const GUI::CLog* pLog : pChunk->m_pLogs->GetItems())
            nBytes += sizeof(GUI::CLog) +
                      (pLog->m_sTime.capacity() + pLog->m_sText.capacity() + pLog->m_sTot.capacity()) * sizeof(char16_t);
    }
    return nBytes;
}

const GUI::CLog* CLogsDisplay::GetEvent(size_t nIndex) const
{
    for (const auto& pChunk : m_chunks)
    {
        const size_t nCount = pChunk->GetCount();
        if (nIndex < nCount)
            return pChunk->m_pLogs->GetItems()[nIndex];
        nIndex -= nCount;
    }
    return nullptr;
}

tstring CLogsDisplay::GetHeadIterator() const { return m_chunks.empty() ? tstring() : m_chunks.front()->m_sHead; }

tstring CLogsDisplay::GetTailIterator() const { return m_chunks.empty() ? tstring() : m_chunks.back()->m_sTail; }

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
    if (GetTotal() < nNext + nPerPage && !GetTailIterator().IsEmpty())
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
    if (!m_chunks.empty() && m_chunks.front()->m_sHead.IsEmpty() && m_chunks.front()->m_pLogs)
        m_chunks.front()->m_sHead = m_chunks.front()->m_pLogs->m_sIterator;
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
            if (!GetHeadIterator().IsEmpty() && Send(GUI2_LOGS_KIND_NEWER))
                m_bAnswerMoves = false;
        }
        return;
    }
    if (GetHeadIterator().IsEmpty())
        return;
    Request(GUI2_LOGS_KIND_NEWER);
    // The display's own fetch of newer events may be out already: its answer now moves the page.
    const int32_t nOut = GetKindOut();
    if ((nOut == GUI2_LOGS_KIND_NEWER || nOut == GUI2_LOGS_KIND_GAP || nOut == GUI2_LOGS_KIND_PROBE) &&
        m_nWaitingKind == GUI2_LOGS_KIND_NONE)
        m_bAnswerMoves = true;
}

bool CLogsDisplay::ShowNewerPage()
{
    const uint32_t nPerPage = static_cast<uint32_t>(std::max<int32_t>(ItemsPerPage(), 1));
    const uint32_t nFirst = m_nOffset;
    if (GetHeadIterator().IsEmpty())
    {
        // The newest events are loaded: pages count from the newest event, so the top page is
        // the one the refresh shows, and the page that ends just above the one read takes
        // only the events between (no event is shown on two pages).
        if (nFirst == 0)
            return false;
        m_nOffset = (nFirst - 1) / nPerPage * nPerPage;
        m_nShortPage = nFirst - m_nOffset < nPerPage ? nFirst - m_nOffset : 0;
        return true;
    }
    // More may come above: a whole page when it is loaded.
    if (nFirst < nPerPage)
        return false;
    m_nOffset = nFirst - nPerPage;
    m_nShortPage = 0;
    return true;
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
    m_bNewestKnown = false;
    m_sNewestIterator.clear();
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
    const bool bNewer = !GetHeadIterator().IsEmpty() || m_nOffset != 0;
    const bool bOlder = !GetTailIterator().IsEmpty() || m_nOffset + ShownCount() < GetTotal();
    SetStateByName(u"page.start", bNewer ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.previous", bNewer ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.next", bOlder ? u"normal" : u"disabled", bRedraw);
    SetStateByName(u"page.end", u"disabled", bRedraw);
}

} // namespace GUI2
