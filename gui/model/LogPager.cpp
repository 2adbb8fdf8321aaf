#include "gui/model/LogPager.h"

#include <algorithm>

namespace GUI
{

void CLogPager::Reset()
{
    m_above.clear();
    EndFetch();
    m_done.clear();
    m_nOverlap = 0;
    m_nNew = 0;
}

void CLogPager::MarkTopStale()
{
    if (m_above.empty())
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

bool CLogPager::Begin(const std::vector<const CLog*>& loadedTop)
{
    EndFetch();
    m_done.clear();
    m_nOverlap = 0;
    m_nNew = 0;
    if (m_above.empty())
        return false;
    // Farther than the chunks a walk hands over, the events loaded tell nothing more.
    const size_t nMost = LOGPAGER_KEEP_CHUNKS * static_cast<size_t>(LOGPAGER_CHUNK_MAX);
    for (const CLog* pLog : loadedTop)
    {
        if (!pLog || m_loaded.size() >= nMost)
            break;
        m_loaded.push_back({pLog->m_sTime, pLog->m_sText, pLog->m_sTot});
    }
    m_sAsk = m_above.back();
    m_bWalk = m_sAsk.IsEmpty();
    m_bBusy = true;
    return true;
}

void CLogPager::Cancel() { EndFetch(); }

void CLogPager::EndFetch()
{
    m_bBusy = false;
    m_bWalk = false;
    m_sAsk.clear();
    m_nAsks = 0;
    m_loaded.clear();
    m_held.clear();
    m_walkAbove.clear();
    m_nScanFrom = 0;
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
    if (!m_bWalk)
    {
        // The chunk just above, as it was fetched before: it goes on with the list's top.
        m_above.pop_back();
        m_nNew = pLogs->GetItems().size();
        if (!pLogs->GetItems().empty())
            m_done.push_back({std::move(pLogs), m_sAsk});
        EndFetch();
        return LOGPAGER_RESULT_DONE;
    }
    const bool bOldestEnd = pLogs->m_bEndReached || pLogs->GetItems().empty();
    const tstring sNext = pLogs->m_sIterator;
    m_held.push_back({std::move(pLogs), m_sAsk});
    if (m_loaded.empty())
        return Finish(HeldCount());
    if (FindJunction(bOldestEnd) == LOGPAGER_RESULT_DONE)
        return Finish(m_nScanFrom);
    if (bOldestEnd || m_nAsks >= LOGPAGER_MAX_ASKS)
    {
        // The events loaded are not where the device's log is read, or too far to find.
        EndFetch();
        return LOGPAGER_RESULT_LOST;
    }
    // Only the answers near the walk's end are held; those above are fetched again when paged
    // to. A junction that may still start in an answer keeps it.
    while (m_held.size() > LOGPAGER_KEEP_CHUNKS && m_nScanFrom >= m_held.front().m_pLogs->GetItems().size())
    {
        m_nScanFrom -= m_held.front().m_pLogs->GetItems().size();
        m_walkAbove.push_back(m_held.front().m_sFetch);
        m_held.pop_front();
    }
    m_sAsk = sNext;
    return LOGPAGER_RESULT_ASK;
}

int32_t CLogPager::FindJunction(bool bOldestEnd)
{
    const size_t nHeld = HeldCount();
    const size_t nLoaded = m_loaded.size();
    const size_t nNeed = std::min(nLoaded, LOGPAGER_MATCH_MIN);
    for (size_t j = m_nScanFrom; j < nHeld; ++j)
    {
        if (!Same(HeldEvent(j), m_loaded[0]))
            continue;
        size_t m = 1;
        while (j + m < nHeld && m < nLoaded && Same(HeldEvent(j + m), m_loaded[m]))
            ++m;
        if (m == nLoaded)
        {
            m_nScanFrom = j;
            return LOGPAGER_RESULT_DONE;
        }
        if (j + m < nHeld)
            continue; // a lookalike: the answer goes on with other events
        // The match runs to the end of what is held: long enough, or the log ends there, or the
        // next answer tells.
        m_nScanFrom = j;
        return m >= nNeed || bOldestEnd ? LOGPAGER_RESULT_DONE : LOGPAGER_RESULT_ASK;
    }
    m_nScanFrom = nHeld;
    return LOGPAGER_RESULT_ASK;
}

int32_t CLogPager::Finish(size_t nJunction)
{
    // The answers down to the one holding the junction go above the list; those after it hold
    // only events loaded.
    size_t nBefore = 0;
    size_t nLast = 0;
    for (; nLast + 1 < m_held.size(); ++nLast)
    {
        const size_t nCount = m_held[nLast].m_pLogs->GetItems().size();
        if (nJunction < nBefore + nCount)
            break;
        nBefore += nCount;
    }
    const size_t nLastCount = m_held[nLast].m_pLogs->GetItems().size();
    m_nNew = std::min(nJunction, nBefore + nLastCount);
    m_nOverlap = std::min(nBefore + nLastCount - m_nNew, m_loaded.size());
    m_done.clear();
    for (size_t i = 0; i <= nLast; ++i)
        if (!m_held[i].m_pLogs->GetItems().empty())
            m_done.push_back({std::move(m_held[i].m_pLogs), m_held[i].m_sFetch});
    // The newest events are read: above the list now lie only the answers let go on the way.
    m_above.pop_back();
    for (const tstring& sFetch : m_walkAbove)
        PushAbove(sFetch);
    EndFetch();
    return LOGPAGER_RESULT_DONE;
}

} // namespace GUI
