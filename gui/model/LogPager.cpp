#include "gui/model/LogPager.h"

#include <algorithm>

namespace GUI
{

namespace
{
std::unique_ptr<tagSLogPagerChunk> MakeChunk(std::unique_ptr<CLogs> pLogs, const tstring& sFetch)
{
    auto pChunk = std::make_unique<tagSLogPagerChunk>();
    pChunk->m_sFetch = sFetch;
    pChunk->m_sTail = pLogs->m_bEndReached ? tstring() : pLogs->m_sIterator;
    pChunk->m_pLogs = std::move(pLogs);
    return pChunk;
}
} // namespace

// ---- The list ----

void CLogPager::Reset()
{
    m_chunks.clear();
    m_above.clear();
    EndFetch();
    m_nNew = 0;
}

void CLogPager::LoadNewest(std::unique_ptr<CLogs> pLogs)
{
    Reset();
    m_chunks.push_back(MakeChunk(std::move(pLogs), tstring()));
}

int32_t CLogPager::AddOlder(std::unique_ptr<CLogs> pLogs, const tstring& sAsked)
{
    const bool bHasEvents = !pLogs->GetItems().empty();
    // Asking again would bring the same events: that way ends here.
    if (bHasEvents && !sAsked.IsEmpty() && pLogs->m_sIterator == sAsked)
    {
        if (!m_chunks.empty())
            m_chunks.back()->m_sTail.clear();
        return LOGPAGER_RESULT_STUCK;
    }
    if (bHasEvents)
        m_chunks.push_back(MakeChunk(std::move(pLogs), sAsked));
    else if (!m_chunks.empty())
        // Nothing older came: there is nothing more to ask for that way.
        m_chunks.back()->m_sTail.clear();
    return LOGPAGER_RESULT_DONE;
}

size_t CLogPager::LetGoBeyondWindow()
{
    size_t nGone = 0;
    while (m_chunks.size() > LOGPAGER_KEEP_CHUNKS)
    {
        // It comes back by the iterator that fetched it, and is checked against the list again.
        nGone += m_chunks.front()->GetCount();
        PushAbove(m_chunks.front()->m_sFetch);
        m_chunks.pop_front();
    }
    return nGone;
}

size_t CLogPager::KeepWindow(size_t nFirst, size_t nShown)
{
    size_t nGone = 0;
    while (m_chunks.size() > LOGPAGER_KEEP_CHUNKS)
    {
        const size_t nTailFirst = GetTotal() - m_chunks.back()->GetCount();
        if (nFirst + nShown <= nTailFirst)
        {
            // Below the page shown: its older events come back by the tail iterator above it.
            m_chunks.pop_back();
            continue;
        }
        const size_t nCount = m_chunks.front()->GetCount();
        nGone += nCount;
        nFirst -= std::min(nCount, nFirst);
        PushAbove(m_chunks.front()->m_sFetch);
        m_chunks.pop_front();
    }
    return nGone;
}

size_t CLogPager::GetTotal() const
{
    size_t nTotal = 0;
    for (const auto& pChunk : m_chunks)
        nTotal += pChunk->GetCount();
    return nTotal;
}

const CLog* CLogPager::GetEvent(size_t nIndex) const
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

tstring CLogPager::GetTailIterator() const { return m_chunks.empty() ? tstring() : m_chunks.back()->m_sTail; }

size_t CLogPager::GetHeldBytes() const
{
    size_t nBytes = 0;
    for (const auto& pChunk : m_chunks)
    {
        nBytes += sizeof(tagSLogPagerChunk) +
                  (pChunk->m_sFetch.capacity() + pChunk->m_sTail.capacity()) * sizeof(char16_t);
        if (!pChunk->m_pLogs)
            continue;
        nBytes += sizeof(CLogs) + pChunk->m_pLogs->GetItems().capacity() * sizeof(CLog*);
        for (const CLog* pLog : pChunk->m_pLogs->GetItems())
            nBytes += sizeof(CLog) +
                      (pLog->m_sTime.capacity() + pLog->m_sText.capacity() + pLog->m_sTot.capacity()) * sizeof(char16_t);
    }
    return nBytes;
}

void CLogPager::DropTop(size_t nDrop)
{
    while (nDrop > 0 && !m_chunks.empty())
    {
        std::vector<CLog*>& top = m_chunks.front()->m_pLogs->GetItems();
        const size_t nHere = std::min(nDrop, top.size());
        for (size_t i = 0; i < nHere; ++i)
            delete top[i];
        top.erase(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(nHere));
        nDrop -= nHere;
        if (top.empty())
            m_chunks.pop_front();
    }
}

// ---- Above the list ----

void CLogPager::MarkTopStale()
{
    if (m_above.empty() && !m_chunks.empty())
        m_above.push_back(tstring());
}

void CLogPager::PushAbove(const tstring& sFetch)
{
    // One walk from the newest brings everything above it: a second one would find nothing.
    if (sFetch.IsEmpty() && !m_above.empty() && m_above.back().IsEmpty())
        return;
    m_above.push_back(sFetch);
    // The farthest give way to the newest events: a walk down from them brings what they held,
    // or says that the log could not be followed; nothing is skipped unsaid.
    if (m_above.size() > LOGPAGER_MAX_ABOVE)
    {
        m_above.pop_front();
        m_above.front().clear();
    }
}

void CLogPager::CloseNewer()
{
    m_above.clear();
    EndFetch();
}

bool CLogPager::Begin()
{
    EndFetch();
    m_nNew = 0;
    if (m_above.empty())
        return false;
    // Farther than the chunks a walk hands over, the events loaded tell nothing more.
    const size_t nMost = LOGPAGER_KEEP_CHUNKS * static_cast<size_t>(LOGPAGER_CHUNK_MAX);
    for (size_t i = 0, nTotal = GetTotal(); i < nTotal && m_loaded.size() < nMost; ++i)
    {
        const CLog* pLog = GetEvent(i);
        m_loaded.push_back({pLog->m_sTime, pLog->m_sText, pLog->m_sTot});
    }
    StartWalk(m_above.back());
    m_bBusy = true;
    return true;
}

void CLogPager::StartWalk(const tstring& sFrom)
{
    m_held.clear();
    m_walkAbove.clear();
    m_pNewest.reset();
    m_nScanFrom = 0;
    m_nAsks = 0;
    m_sAsk = sFrom;
    m_bSaved = !sFrom.IsEmpty();
    m_nAskMax = LOGPAGER_CHUNK_MAX;
}

void CLogPager::EndFetch()
{
    m_bBusy = false;
    m_bSaved = false;
    m_sAsk.clear();
    m_nAskMax = LOGPAGER_CHUNK_MAX;
    m_nAsks = 0;
    m_loaded.clear();
    m_held.clear();
    m_walkAbove.clear();
    m_pNewest.reset();
    m_nScanFrom = 0;
}

bool CLogPager::OnRefused()
{
    if (!m_bBusy || !m_bSaved)
    {
        EndFetch();
        return false;
    }
    // A saved iterator the device no longer knows: the others saved with it are no better.
    m_above.assign(1, tstring());
    StartWalk(tstring());
    return true;
}

bool CLogPager::Same(const CLog* pEvent, const tagSKey& key)
{
    return pEvent && pEvent->m_sTime == key.m_sTime && pEvent->m_sText == key.m_sText && pEvent->m_sTot == key.m_sTot;
}

size_t CLogPager::HeldCount() const
{
    size_t nCount = 0;
    for (const tagSHeld& held : m_held)
        nCount += held.m_pLogs->GetItems().size();
    return nCount;
}

const CLog* CLogPager::HeldEvent(size_t nIndex) const
{
    for (const tagSHeld& held : m_held)
    {
        const std::vector<CLog*>& events = held.m_pLogs->GetItems();
        if (nIndex < events.size())
            return events[nIndex];
        nIndex -= events.size();
    }
    return nullptr;
}

int32_t CLogPager::OnAnswer(std::unique_ptr<CLogs> pLogs)
{
    if (!m_bBusy)
        return LOGPAGER_RESULT_LOST;
    if (!pLogs)
    {
        EndFetch();
        return LOGPAGER_RESULT_LOST;
    }
    // Asking again would bring the same events.
    if (!m_sAsk.IsEmpty() && !pLogs->GetItems().empty() && pLogs->m_sIterator == m_sAsk)
    {
        EndFetch();
        return LOGPAGER_RESULT_STUCK;
    }
    const bool bOldestEnd = pLogs->m_bEndReached || pLogs->GetItems().empty();
    const tstring sNext = pLogs->m_sIterator;
    m_held.push_back({std::move(pLogs), m_sAsk});
    size_t nJunction = 0;
    const int32_t nFound = m_loaded.empty() ? LOGPAGER_RESULT_DONE : FindJunction(bOldestEnd, nJunction);
    if (m_loaded.empty())
        nJunction = HeldCount();
    if (nFound == LOGPAGER_RESULT_DONE)
        return Finish(nJunction);
    const uint32_t nMostAsks = m_bSaved ? LOGPAGER_SAVED_ASKS : LOGPAGER_MAX_ASKS;
    if (nFound == LOGPAGER_RESULT_LOST || bOldestEnd || m_nAsks >= nMostAsks)
    {
        if (!m_bSaved)
            return GiveUp();
        // The saved iterator names something else now (given again, or the device trimmed its
        // log): the whole stack goes, and the same fetch walks from the newest.
        m_above.assign(1, tstring());
        StartWalk(tstring());
        return LOGPAGER_RESULT_ASK;
    }
    // Only the answers near the walk's end are held; those above are fetched again when paged
    // to. A junction that may still start in an answer keeps it.
    while (m_held.size() > LOGPAGER_KEEP_CHUNKS && m_nScanFrom >= m_held.front().m_pLogs->GetItems().size())
    {
        m_nScanFrom -= m_held.front().m_pLogs->GetItems().size();
        m_walkAbove.push_back(m_held.front().m_sFetch);
        if (m_held.front().m_sFetch.IsEmpty())
            m_pNewest = std::move(m_held.front().m_pLogs);
        m_held.pop_front();
    }
    m_sAsk = sNext;
    // Past a saved chunk only the list's top is to be read: as many events as a junction needs.
    m_nAskMax = m_bSaved ? static_cast<int32_t>(LOGPAGER_MATCH_MIN) : LOGPAGER_CHUNK_MAX;
    return LOGPAGER_RESULT_ASK;
}

int32_t CLogPager::FindJunction(bool bOldestEnd, size_t& nJunction)
{
    const size_t nHeld = HeldCount();
    const size_t nLoaded = m_loaded.size();
    const size_t nNeed = std::min(nLoaded, LOGPAGER_MATCH_MIN);
    // The first two places from which the answers go on with the list's top as far as either
    // reaches (through the events loaded, or to the end of what is held).
    size_t nFirst = nHeld;
    size_t nFirstMatch = 0;
    bool bSecond = false;
    bool bSecondWhole = false;
    for (size_t j = m_nScanFrom; j < nHeld && !bSecond; ++j)
    {
        if (!Same(HeldEvent(j), m_loaded[0]))
            continue;
        size_t m = 1;
        while (j + m < nHeld && m < nLoaded && Same(HeldEvent(j + m), m_loaded[m]))
            ++m;
        if (m < nLoaded && j + m < nHeld)
            continue; // a lookalike: the answer goes on with other events
        if (nFirst == nHeld)
        {
            nFirst = j;
            nFirstMatch = m;
        }
        else
        {
            bSecond = true;
            bSecondWhole = m == nLoaded;
        }
    }
    m_nScanFrom = nFirst;
    if (nFirst == nHeld)
        return LOGPAGER_RESULT_ASK;
    // A shorter match at the end of what is held waits for the next answer, unless the log ends.
    if (nFirstMatch < nNeed && nFirstMatch < nLoaded && !bOldestEnd)
        return LOGPAGER_RESULT_ASK;
    if (!bSecond)
    {
        nJunction = nFirst;
        return LOGPAGER_RESULT_DONE;
    }
    // Two places go on with the list's top alike (a run of identical events longer than the
    // match): the next answer may tell them apart, unless both hold all the events loaded or the
    // log ends here.
    return bSecondWhole || bOldestEnd ? LOGPAGER_RESULT_LOST : LOGPAGER_RESULT_ASK;
}

int32_t CLogPager::Finish(size_t nJunction)
{
    // The answers down to the one holding the junction go above the list; one that starts with
    // the junction holds only events loaded and stays out (unless it is the only one).
    size_t nBefore = 0;
    size_t nLast = 0;
    for (; nLast + 1 < m_held.size(); ++nLast)
    {
        const size_t nCount = m_held[nLast].m_pLogs->GetItems().size();
        if (nJunction < nBefore + nCount)
            break;
        nBefore += nCount;
    }
    size_t nPlaced = nBefore + m_held[nLast].m_pLogs->GetItems().size();
    if (nLast > 0 && nJunction == nBefore)
    {
        --nLast;
        nPlaced = nBefore;
    }
    m_nNew = std::min(nJunction, nPlaced);
    // The placed chunks hold the list's top events from the junction on: the list gives them up.
    DropTop(nPlaced - m_nNew);
    for (size_t i = nLast + 1; i-- > 0;)
        if (!m_held[i].m_pLogs->GetItems().empty())
            m_chunks.push_front(MakeChunk(std::move(m_held[i].m_pLogs), m_held[i].m_sFetch));
    if (m_bSaved)
        m_above.pop_back();
    else
    {
        // The newest events are read: above the list now lie only the answers let go on the way.
        m_above.clear();
        for (const tstring& sFetch : m_walkAbove)
            PushAbove(sFetch);
    }
    EndFetch();
    return LOGPAGER_RESULT_DONE;
}

int32_t CLogPager::GiveUp()
{
    std::unique_ptr<CLogs> pNewest = std::move(m_pNewest);
    if (!pNewest && !m_held.empty() && m_held.front().m_sFetch.IsEmpty())
        pNewest = std::move(m_held.front().m_pLogs);
    EndFetch();
    // The events between the newest and the list are not followed; older paging from the
    // newest reaches them.
    if (pNewest)
        LoadNewest(std::move(pNewest));
    return LOGPAGER_RESULT_LOST;
}

} // namespace GUI
