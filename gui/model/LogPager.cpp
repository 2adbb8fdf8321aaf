#include "gui/model/LogPager.h"

#include <algorithm>
#include <unordered_map>

namespace GUI
{

namespace
{
constexpr size_t NOT_FOUND = static_cast<size_t>(-1);
// The junction asks for events under the list (FindJunction's own result).
constexpr int32_t READ_BELOW = -1;

tstring KeyOf(const CLog* pLog)
{
    tstring sKey = pLog->m_sTime;
    sKey += u'\x1f';
    sKey += pLog->m_sText;
    sKey += u'\x1f';
    sKey += pLog->m_sTot;
    return sKey;
}
} // namespace

std::unique_ptr<CLogPager::tagSChunk> CLogPager::MakeChunk(std::unique_ptr<CLogs> pLogs, const tstring& sFetch,
                                                           uint32_t nFetchSerial, uint32_t nSerial)
{
    auto pChunk = std::make_unique<tagSChunk>();
    pChunk->m_sFetch = sFetch;
    pChunk->m_nFetchSerial = nFetchSerial;
    pChunk->m_sTail = pLogs->m_bEndReached ? tstring() : pLogs->m_sIterator;
    pChunk->m_nTailSerial = nSerial;
    pChunk->m_pLogs = std::move(pLogs);
    return pChunk;
}

bool CLogPager::IsChunkOf(const tagSChunk& chunk, const CLogs& logs)
{
    const std::vector<CLog*>& mine = chunk.m_pLogs->GetItems();
    const std::vector<CLog*>& theirs = logs.GetItems();
    if (mine.size() > theirs.size())
        return false;
    const size_t nFrom = theirs.size() - mine.size();
    for (size_t i = 0; i < mine.size(); ++i)
        if (!SameEvent(mine[i], theirs[nFrom + i]))
            return false;
    return true;
}

// ---- The list ----

void CLogPager::Reset()
{
    m_chunks.clear();
    m_above.clear();
    EndFetch();
    m_older.clear();
    m_nNew = 0;
    m_bNewestKnown = false;
    m_sNewest.clear();
}

void CLogPager::LoadNewest(std::unique_ptr<CLogs> pLogs)
{
    Reset();
    ++m_nSerial;
    m_sNewest = pLogs->m_sIterator;
    m_bNewestKnown = true;
    m_chunks.push_back(MakeChunk(std::move(pLogs), tstring(), 0, m_nSerial));
}

bool CLogPager::TakeNewest(std::unique_ptr<CLogs> pLogs, bool bKeepSame)
{
    // The same iterator alone proves nothing: a device handing out handles from a small ring
    // gives the same one again with other events.
    bool bSame = bKeepSame && m_bNewestKnown && m_above.empty() && !IsBusy() &&
                 pLogs->m_sIterator == m_sNewest && pLogs->GetItems().size() <= GetTotal();
    for (size_t i = 0; bSame && i < pLogs->GetItems().size(); ++i)
        bSame = SameEvent(pLogs->GetItems()[i], GetEvent(i));
    if (bSame)
    {
        NoteAnswer(*pLogs);
        return false;
    }
    LoadNewest(std::move(pLogs));
    return true;
}

int32_t CLogPager::AddOlder(std::unique_ptr<CLogs> pLogs, const tstring& sAsked)
{
    NoteAnswer(*pLogs);
    const bool bHasEvents = !pLogs->GetItems().empty();
    // Asking again would bring the same events: that way ends here.
    if (bHasEvents && !sAsked.IsEmpty() && pLogs->m_sIterator == sAsked)
    {
        if (!m_chunks.empty())
            m_chunks.back()->m_sTail.clear();
        return LOGPAGER_RESULT_STUCK;
    }
    if (bHasEvents)
    {
        const uint32_t nFetchSerial = m_chunks.empty() ? 0 : m_chunks.back()->m_nTailSerial;
        m_chunks.push_back(MakeChunk(std::move(pLogs), sAsked, nFetchSerial, m_nSerial));
    }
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
        nBytes += sizeof(tagSChunk) + (pChunk->m_sFetch.capacity() + pChunk->m_sTail.capacity()) * sizeof(char16_t);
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
        m_chunks.front()->m_nSkipped += nHere;
        nDrop -= nHere;
        if (top.empty())
            m_chunks.pop_front();
    }
}

void CLogPager::NoteAnswer(const CLogs& logs)
{
    ++m_nSerial;
    const tstring& sIterator = logs.m_sIterator;
    if (sIterator.IsEmpty())
        return;
    for (size_t k = 0; k < m_chunks.size(); ++k)
    {
        tagSChunk& chunk = *m_chunks[k];
        // The same chunk again (a device whose iterators are places names it alike) changes
        // nothing; other events with the text mean the handle names them now.
        if (chunk.m_sTail == sIterator && !IsChunkOf(chunk, logs))
            chunk.m_bTailSpent = true;
        if (chunk.m_sFetch == sIterator &&
            !(k > 0 && m_chunks[k - 1]->m_sTail == sIterator && IsChunkOf(*m_chunks[k - 1], logs)))
            chunk.m_bFetchSpent = true;
    }
}

void CLogPager::SpendUpTo(uint32_t nSerial)
{
    for (const auto& pChunk : m_chunks)
    {
        if (pChunk->m_nTailSerial <= nSerial)
            pChunk->m_bTailSpent = true;
        if (pChunk->m_nFetchSerial <= nSerial)
            pChunk->m_bFetchSpent = true;
    }
}

// ---- Pages at the list's edges ----

void CLogPager::ClampPage(uint32_t& nFirst, uint32_t& nShort, uint32_t nPerPage) const
{
    nPerPage = std::max<uint32_t>(nPerPage, 1);
    const size_t nTotal = GetTotal();
    const uint32_t nShown = nShort != 0 && nShort < nPerPage ? nShort : nPerPage;
    if (nFirst + nShown <= nTotal)
        return;
    nShort = 0;
    if (nTotal <= nPerPage)
        nFirst = 0;
    else if (nFirst + nPerPage > nTotal)
        nFirst = static_cast<uint32_t>(nTotal - nPerPage);
}

bool CLogPager::NewerPage(uint32_t& nFirst, uint32_t& nShort, uint32_t nPerPage) const
{
    nPerPage = std::max<uint32_t>(nPerPage, 1);
    const uint32_t nFrom = nFirst;
    if (!HasNewer())
    {
        // The newest events are loaded: pages count from the newest event, so the top page is
        // the one the refresh shows, and the page that ends just above the one read takes
        // only the events between (no event is shown on two pages).
        if (nFrom == 0)
            return false;
        nFirst = (nFrom - 1) / nPerPage * nPerPage;
        nShort = nFrom - nFirst < nPerPage ? nFrom - nFirst : 0;
        return true;
    }
    // More may come above: a whole page when it is loaded.
    if (nFrom < nPerPage)
        return false;
    nFirst = nFrom - nPerPage;
    nShort = 0;
    return true;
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
    m_older.clear();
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
    // Under a list loaded whole, more events may be read to tell a run of identical ones apart.
    if (m_loaded.size() == GetTotal() && !m_chunks.empty() && !m_chunks.back()->m_bTailSpent)
        m_sBelowNext = m_chunks.back()->m_sTail;
    StartWalk(m_above.back());
    m_nFetch = FETCH_NEWER;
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
    m_nAskSerial = 0;
    m_bSaved = !sFrom.IsEmpty();
    m_nAskMax = LOGPAGER_CHUNK_MAX;
    m_bBelow = false;
    m_sWalkNext.clear();
}

void CLogPager::EndFetch()
{
    m_nFetch = FETCH_NONE;
    m_bSaved = false;
    m_sAsk.clear();
    m_nAskMax = LOGPAGER_CHUNK_MAX;
    m_nAsks = 0;
    m_nAskSerial = 0;
    m_loaded.clear();
    m_held.clear();
    m_walkAbove.clear();
    m_pNewest.reset();
    m_nScanFrom = 0;
    m_bBelow = false;
    m_sWalkNext.clear();
    m_sBelowNext.clear();
    m_bBelowEnd = false;
    m_nBelowWay = BELOW_TAIL;
    m_nSavedChunk = 0;
    m_nBottomAt = NOT_FOUND;
    m_bAskedAgain = false;
    m_nEmptyAnswers = 0;
    m_bWalkTrimmed = false;
}

bool CLogPager::OnRefused()
{
    if (m_nFetch == FETCH_OLDER)
    {
        // A device that forgot this iterator has forgotten those it gave before it too.
        SpendUpTo(m_nAskSerial);
        if (m_nBelowWay == BELOW_SAVED && m_nSavedChunk < m_chunks.size())
            m_chunks[m_nSavedChunk]->m_bFetchSpent = true;
        return NextBelow() == LOGPAGER_RESULT_ASK;
    }
    if (m_nFetch != FETCH_NEWER || !m_bSaved || m_bBelow)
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

bool CLogPager::SameEvent(const CLog* pA, const CLog* pB)
{
    return pA && pB && pA->m_sTime == pB->m_sTime && pA->m_sText == pB->m_sText && pA->m_sTot == pB->m_sTot;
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
    if (m_nFetch == FETCH_NONE)
        return LOGPAGER_RESULT_LOST;
    if (!pLogs)
    {
        EndFetch();
        return LOGPAGER_RESULT_LOST;
    }
    if (pLogs->GetItems().empty() && !pLogs->m_bEndReached)
    {
        // Nothing, yet not the log's end: a device may answer so once and bring the events at
        // the next request. Asked again, bounded; the way down is never taken for ending at the
        // oldest event in silence.
        if (++m_nEmptyAnswers <= LOGPAGER_EMPTY_ASKS && m_nAsks < LOGPAGER_MAX_ASKS)
            return LOGPAGER_RESULT_ASK;
        if (m_nFetch == FETCH_OLDER)
            return CloseOlder(LOGPAGER_RESULT_LOST);
    }
    m_nEmptyAnswers = 0;
    NoteAnswer(*pLogs);
    if (m_nFetch == FETCH_OLDER)
        return OnOlderAnswer(std::move(pLogs));
    // Asking again would bring the same events.
    if (!m_sAsk.IsEmpty() && !pLogs->GetItems().empty() && pLogs->m_sIterator == m_sAsk)
    {
        EndFetch();
        return LOGPAGER_RESULT_STUCK;
    }
    if (m_bBelow)
        return OnBelowAnswer(std::move(pLogs));
    const bool bOldestEnd = pLogs->m_bEndReached || pLogs->GetItems().empty();
    const tstring sNext = pLogs->m_sIterator;
    m_held.push_back({std::move(pLogs), m_sAsk, m_nAskSerial, m_nSerial});
    size_t nJunction = 0;
    const int32_t nFound = m_loaded.empty() ? LOGPAGER_RESULT_DONE : FindJunction(bOldestEnd, nJunction);
    if (m_loaded.empty())
        nJunction = HeldCount();
    if (nFound == LOGPAGER_RESULT_DONE)
        return Finish(nJunction);
    const uint32_t nMostAsks = m_bSaved ? LOGPAGER_SAVED_ASKS : LOGPAGER_MAX_ASKS;
    if (nFound == READ_BELOW && m_nAsks < nMostAsks)
    {
        // Two places go on with all the events loaded alike: the events under the list tell
        // which one the list's own continuation follows.
        m_bBelow = true;
        m_sWalkNext = bOldestEnd ? tstring() : sNext;
        m_sAsk = m_sBelowNext;
        m_nAskSerial = 0;
        m_nAskMax = LOGPAGER_CHUNK_MAX;
        return LOGPAGER_RESULT_ASK;
    }
    if (nFound != LOGPAGER_RESULT_ASK || bOldestEnd || m_nAsks >= nMostAsks)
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
    m_nAskSerial = m_nSerial;
    // Past a saved chunk only the list's top is to be read: as many events as a junction needs.
    m_nAskMax = m_bSaved ? static_cast<int32_t>(LOGPAGER_MATCH_MIN) : LOGPAGER_CHUNK_MAX;
    return LOGPAGER_RESULT_ASK;
}

int32_t CLogPager::OnBelowAnswer(std::unique_ptr<CLogs> pLogs)
{
    for (const CLog* pLog : pLogs->GetItems())
        m_loaded.push_back({pLog->m_sTime, pLog->m_sText, pLog->m_sTot});
    m_bBelowEnd = pLogs->m_bEndReached || pLogs->GetItems().empty();
    m_sBelowNext = m_bBelowEnd ? tstring() : pLogs->m_sIterator;
    m_bBelow = false;
    // The answers held are read again against the longer list of events loaded.
    const bool bOldestEnd = m_sWalkNext.IsEmpty();
    m_nScanFrom = 0;
    size_t nJunction = 0;
    const int32_t nFound = FindJunction(bOldestEnd, nJunction);
    if (nFound == LOGPAGER_RESULT_DONE)
        return Finish(nJunction);
    if (m_nAsks >= LOGPAGER_MAX_ASKS || nFound == LOGPAGER_RESULT_LOST || (nFound == LOGPAGER_RESULT_ASK && bOldestEnd))
        return GiveUp();
    if (nFound == READ_BELOW)
    {
        m_bBelow = true;
        m_sAsk = m_sBelowNext;
        m_nAskSerial = m_nSerial;
        return LOGPAGER_RESULT_ASK;
    }
    m_sAsk = m_sWalkNext;
    m_nAskSerial = 0;
    m_nAskMax = LOGPAGER_CHUNK_MAX;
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
    // match): the next answer may tell them apart; when both hold all the events loaded, the
    // events under the list may (where the run ends below it); else, or when the log ends here,
    // nothing can.
    if (bSecondWhole)
        return !m_bBelowEnd && !m_sBelowNext.IsEmpty() && !m_bSaved ? READ_BELOW : LOGPAGER_RESULT_LOST;
    return bOldestEnd ? LOGPAGER_RESULT_LOST : LOGPAGER_RESULT_ASK;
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
            m_chunks.push_front(MakeChunk(std::move(m_held[i].m_pLogs), m_held[i].m_sFetch, m_held[i].m_nFetchSerial,
                                          m_held[i].m_nSerial));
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

// ---- Below the list ----

bool CLogPager::BeginOlder()
{
    EndFetch();
    m_older.clear();
    if (m_chunks.empty() || m_chunks.back()->m_sTail.IsEmpty())
        return false;
    m_nFetch = FETCH_OLDER;
    m_nSavedChunk = m_chunks.size();
    const tagSChunk& tail = *m_chunks.back();
    if (!tail.m_bTailSpent)
    {
        m_nBelowWay = BELOW_TAIL;
        m_sAsk = tail.m_sTail;
        m_nAskSerial = tail.m_nTailSerial;
        return true;
    }
    m_nBelowWay = BELOW_TAIL;
    return NextBelow() == LOGPAGER_RESULT_ASK;
}

int32_t CLogPager::CloseOlder(int32_t nResult)
{
    if (!m_chunks.empty())
        m_chunks.back()->m_sTail.clear();
    EndFetch();
    return nResult;
}

int32_t CLogPager::AskOn()
{
    if (m_nAsks >= LOGPAGER_MAX_ASKS || m_held.empty())
        return CloseOlder(LOGPAGER_RESULT_LOST);
    m_sAsk = m_held.back().m_pLogs->m_sIterator;
    m_nAskSerial = m_held.back().m_nSerial;
    m_nAskMax = LOGPAGER_CHUNK_MAX;
    return LOGPAGER_RESULT_ASK;
}

int32_t CLogPager::NextBelow()
{
    m_held.clear();
    m_bWalkTrimmed = false;
    m_nBottomAt = NOT_FOUND;
    m_nAskMax = LOGPAGER_CHUNK_MAX;
    if (m_nAsks >= LOGPAGER_MAX_ASKS || m_nBelowWay == BELOW_WALK)
        return CloseOlder(LOGPAGER_RESULT_LOST);
    // The fetch of a chunk held, the nearest the bottom first: its answers must bring the list
    // again from that chunk down.
    for (size_t k = m_nSavedChunk; k-- > 0;)
    {
        const tagSChunk& chunk = *m_chunks[k];
        if (chunk.m_sFetch.IsEmpty() || chunk.m_bFetchSpent)
            continue;
        m_nBelowWay = BELOW_SAVED;
        m_nSavedChunk = k;
        m_sAsk = chunk.m_sFetch;
        m_nAskSerial = chunk.m_nFetchSerial;
        return LOGPAGER_RESULT_ASK;
    }
    m_nBelowWay = BELOW_WALK;
    m_sAsk.clear();
    m_nAskSerial = 0;
    return LOGPAGER_RESULT_ASK;
}

int32_t CLogPager::OnOlderAnswer(std::unique_ptr<CLogs> pLogs)
{
    const bool bOldestEnd = pLogs->m_bEndReached || pLogs->GetItems().empty();
    const bool bNamesAsked = !m_sAsk.IsEmpty() && !pLogs->GetItems().empty() && pLogs->m_sIterator == m_sAsk;
    const size_t nFrom = HeldCount();
    m_held.push_back({std::move(pLogs), m_sAsk, m_nAskSerial, m_nSerial});
    if (m_bAskedAgain)
    {
        m_bAskedAgain = false;
        const std::vector<CLog*>& before = m_held[m_held.size() - 2].m_pLogs->GetItems();
        const std::vector<CLog*>& again = m_held.back().m_pLogs->GetItems();
        bool bSame = before.size() == again.size();
        for (size_t i = 0; bSame && i < again.size(); ++i)
            bSame = SameEvent(before[i], again[i]);
        if (bSame)
            return CloseOlder(LOGPAGER_RESULT_STUCK);
    }
    if (!bNamesAsked)
        return FindBottom(bOldestEnd);
    // Events the list holds again: by the tail, that iterator was not the way on (another is
    // tried); by any other, the device does not follow its iterators down.
    if (!GoesOnBelow(nFrom))
    {
        if (m_nBelowWay != BELOW_TAIL)
            return CloseOlder(LOGPAGER_RESULT_NO_OLDER);
        m_chunks.back()->m_bTailSpent = true;
        return NextBelow();
    }
    // The same iterator asked once more tells: the same events again, it does not advance;
    // others, the device gave the handle again for what lies under this answer (a ring).
    if (m_nAsks >= LOGPAGER_MAX_ASKS)
        return CloseOlder(LOGPAGER_RESULT_LOST);
    m_bAskedAgain = true;
    return LOGPAGER_RESULT_ASK;
}

int32_t CLogPager::FindBottom(bool bOldestEnd)
{
    const size_t nHeld = HeldCount();
    const size_t nTotal = GetTotal();
    const CLog* pBottom = nTotal > 0 ? GetEvent(nTotal - 1) : nullptr;
    if (m_nBottomAt == NOT_FOUND)
    {
        switch (m_nBelowWay)
        {
        case BELOW_TAIL:
            if (nHeld == 0)
                return CloseOlder(LOGPAGER_RESULT_DONE);
            // An answer that repeats the list was not the way on: the bottom is asked for with
            // an overlap.
            if (!GoesOnBelow(0))
            {
                m_chunks.back()->m_bTailSpent = true;
                return NextBelow();
            }
            m_nBottomAt = 0;
            break;
        case BELOW_SAVED:
        {
            const tagSChunk& chunk = *m_chunks[m_nSavedChunk];
            size_t nStart = 0;
            for (size_t k = 0; k < m_nSavedChunk; ++k)
                nStart += m_chunks[k]->GetCount();
            const size_t nSpan = chunk.m_nSkipped + nTotal - nStart;
            for (size_t i = chunk.m_nSkipped; i < std::min(nHeld, nSpan); ++i)
                if (!SameEvent(HeldEvent(i), GetEvent(nStart + i - chunk.m_nSkipped)))
                {
                    m_chunks[m_nSavedChunk]->m_bFetchSpent = true;
                    return NextBelow();
                }
            if (nHeld < nSpan)
            {
                if (!bOldestEnd)
                    return AskOn();
                // The log ends above the bottom: that iterator names another place.
                m_chunks[m_nSavedChunk]->m_bFetchSpent = true;
                return NextBelow();
            }
            m_nBottomAt = nSpan;
            break;
        }
        case BELOW_WALK:
        {
            // The list's last events (all of them, or LOGPAGER_MATCH_MIN) at one place only. A
            // run of identical events longer than that at the list's bottom would match at many
            // places: the bottom is placed by the events above the run, as far up as it takes.
            // The walk holds the log from its newest event down, so the list's place holds the
            // whole list above its bottom; a place whose events part from the list's further up
            // is not it. Only once the walk let go of its first answers may a place go on above
            // what is held, and it stands while it matches up to there.
            const size_t nNeed = std::min(nTotal, LOGPAGER_MATCH_MIN);
            size_t nFound = NOT_FOUND;
            for (size_t p = 1; p <= nHeld; ++p)
            {
                if (!SameEvent(HeldEvent(p - 1), pBottom))
                    continue;
                size_t m = 0;
                while (m < p && m < nTotal && SameEvent(HeldEvent(p - 1 - m), GetEvent(nTotal - 1 - m)))
                    ++m;
                const bool bStands = m == nTotal || (m == p && m_bWalkTrimmed);
                if (m < nNeed || !bStands)
                    continue;
                if (nFound != NOT_FOUND)
                    return CloseOlder(LOGPAGER_RESULT_LOST);
                nFound = p;
            }
            if (nFound == NOT_FOUND)
            {
                // The bottom is no longer in the log (trimmed): nothing lies below it either.
                if (bOldestEnd)
                    return CloseOlder(LOGPAGER_RESULT_DONE);
                // Only what a match may still need is held.
                for (size_t nLeft = nHeld;
                     m_held.size() > 1 &&
                     nLeft - m_held.front().m_pLogs->GetItems().size() >= nTotal + LOGPAGER_CHUNK_MAX;)
                {
                    nLeft -= m_held.front().m_pLogs->GetItems().size();
                    m_held.pop_front();
                    m_bWalkTrimmed = true;
                }
                return AskOn();
            }
            m_nBottomAt = nFound;
            break;
        }
        }
    }
    if (m_nBottomAt < HeldCount())
        return FinishBelow();
    // The log ends at the bottom.
    if (bOldestEnd)
        return CloseOlder(LOGPAGER_RESULT_DONE);
    return AskOn();
}

bool CLogPager::GoesOnBelow(size_t nFrom) const
{
    // Events are alike by time, text and tags only; two events of the list again in a row (or
    // the only one an answer holds) are the list again, not a coincidence. A run alike the
    // bottom event may go on below it.
    const size_t nTotal = GetTotal();
    const size_t nHeld = HeldCount();
    if (nTotal == 0 || nFrom >= nHeld)
        return true;
    const CLog* pBottom = GetEvent(nTotal - 1);
    std::unordered_map<tstring, std::vector<size_t>> places;
    for (size_t i = 0; i < nTotal; ++i)
        if (!SameEvent(GetEvent(i), pBottom))
            places[KeyOf(GetEvent(i))].push_back(i);
    for (size_t i = nFrom; i < nHeld; ++i)
    {
        const auto it = places.find(KeyOf(HeldEvent(i)));
        if (it == places.end())
            continue;
        if (nHeld - nFrom == 1)
            return false;
        for (size_t j : it->second)
            if ((i + 1 < nHeld && j + 1 < nTotal && SameEvent(HeldEvent(i + 1), GetEvent(j + 1))) ||
                (i > nFrom && j > 0 && SameEvent(HeldEvent(i - 1), GetEvent(j - 1))))
                return false;
    }
    return true;
}

int32_t CLogPager::FinishBelow()
{
    if (!GoesOnBelow(m_nBottomAt))
    {
        // The answers met the bottom and what comes next repeats the list: the device does not
        // follow its iterators down.
        return CloseOlder(LOGPAGER_RESULT_NO_OLDER);
    }
    size_t nBefore = 0;
    for (tagSHeld& held : m_held)
    {
        std::vector<CLog*>& events = held.m_pLogs->GetItems();
        const size_t nCount = events.size();
        if (m_nBottomAt >= nBefore + nCount)
        {
            nBefore += nCount;
            continue;
        }
        // The answer that holds the bottom leaves out what the list holds.
        const size_t nSkip = m_nBottomAt > nBefore ? m_nBottomAt - nBefore : 0;
        for (size_t i = 0; i < nSkip; ++i)
            delete events[i];
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(nSkip));
        m_older.push_back(MakeChunk(std::move(held.m_pLogs), held.m_sFetch, held.m_nFetchSerial, held.m_nSerial));
        m_older.back()->m_nSkipped = nSkip;
        nBefore += nCount;
    }
    EndFetch();
    return LOGPAGER_RESULT_DONE;
}

size_t CLogPager::PlaceOlder(size_t nFirst, bool bPageMoves)
{
    std::vector<std::unique_ptr<tagSChunk>> older = std::move(m_older);
    m_older.clear();
    if (older.empty())
        return 0;
    // With the window full and the page in its head, chunks that do not move the page would
    // push the page's own chunk out: they are left, and come again by the same way.
    const bool bShownInHead = !m_chunks.empty() && nFirst < m_chunks.front()->GetCount();
    if (m_chunks.size() >= LOGPAGER_KEEP_CHUNKS && !bPageMoves && bShownInHead)
        return 0;
    for (auto& pChunk : older)
        m_chunks.push_back(std::move(pChunk));
    return LetGoBeyondWindow();
}

} // namespace GUI
