/*
 * Turns the display server's 32-bit event stamps into steady-clock milliseconds and gives them to
 * the input events queued from each raw event. Platform_CServerClock keeps one offset: Observe and
 * Calibrate narrow it and ToLocal applies it, all through Unwrap, which places a stamp by the
 * current offset. Platform_CServerTimeMatcher is fed in the loop's order: OnRawEvent and
 * OnInputQueued while the server's events are read, OnReadEnd after, and Take when an input is
 * handled, which also drops the older unhandled entries.
 */
#include "platform/ServerTime.h"

#include <algorithm>
#include <chrono>

int64_t Platform_SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- Platform_CServerClock ----

int64_t Platform_CServerClock::Unwrap(uint32_t nServerMs, int64_t nReadMs) const
{
    // Example: expected low bits 4294967280 and stamp 16 give a step of 32, so the result is the
    // expected value plus 32, just past the wrap; a stamp 16 behind the expected one gives a step
    // of -16.
    const int64_t nExpected = nReadMs - m_nOffset;
    // The signed 32-bit step from the expected stamp to the real one: right across the wrap.
    return nExpected + static_cast<int32_t>(nServerMs - static_cast<uint32_t>(nExpected));
}

void Platform_CServerClock::Observe(uint32_t nServerMs, int64_t nReadMs)
{
    if (!m_bKnown)
    {
        m_nOffset = nReadMs - static_cast<int64_t>(nServerMs);
        m_bKnown = true;
        return;
    }
    // A smaller difference is a tighter bound, or the server's clock went ahead: either way it is
    // the offset now.
    const int64_t nDifference = nReadMs - Unwrap(nServerMs, nReadMs);
    if (nDifference < m_nOffset)
        m_nOffset = nDifference;
}

void Platform_CServerClock::Calibrate(uint32_t nServerMs, int64_t nSentMs, int64_t nReadMs)
{
    if (!m_bKnown)
    {
        Observe(nServerMs, nReadMs);
        return;
    }
    // Unwrapped with the old offset, which is near enough for the signed step. Example: sent 1000,
    // read 1010, stamp 950 give the bounds 50 and 60; an offset of 100 drops to 60, and one of 40,
    // below 48, is learned anew as 60.
    const int64_t nServer = Unwrap(nServerMs, nReadMs);
    const int64_t nHigh = nReadMs - nServer;
    const int64_t nLow = nSentMs - nServer;
    if (m_nOffset > nHigh || m_nOffset < nLow - CLOCK_GRAIN_MS)
        m_nOffset = nHigh;
}

bool Platform_CServerClock::ToLocal(uint32_t nServerMs, int64_t nReadMs, int64_t& nLocalMs) const
{
    if (!m_bKnown)
        return false;
    nLocalMs = Unwrap(nServerMs, nReadMs) + m_nOffset;
    return true;
}

// ---- Platform_CServerTimeMatcher ----

void Platform_CServerTimeMatcher::OnRawEvent(bool bHasTime, uint32_t nServerMs, int64_t nReadMs,
                                             bool bTranslatedBefore, uint32_t nKinds)
{
    if (bTranslatedBefore)
    {
        // Its inputs were queued since the previous raw event, behind that one's own.
        const size_t nFrom = m_pending.size() - m_nSinceRaw;
        // Only entries of the given kinds take this raw event's time; the others keep what
        // OnInputQueued gave them.
        for (size_t i = nFrom; i < m_pending.size(); ++i)
        {
            Pending& p = m_pending[i];
            if (!(p.nKind & nKinds))
                continue;
            p.bHasTime = bHasTime;
            p.nServerMs = nServerMs;
            p.nReadMs = nReadMs;
        }
        // Nothing queued after it is its own.
        m_bInRaw = false;
    }
    else
    {
        m_bInRaw = true;
        m_bRawHasTime = bHasTime;
        m_nRawServerMs = nServerMs;
        m_nRawReadMs = nReadMs;
    }
    m_nSinceRaw = 0;
}

void Platform_CServerTimeMatcher::OnInputQueued(const Platform_SInputKey& key, uint32_t nKind)
{
    Pending p;
    p.key = key;
    p.nKind = nKind;
    // Core events: the translation follows its raw event, so the time is known now; otherwise the
    // entry starts untimed and a later OnRawEvent may fill it in.
    if (m_bInRaw && m_bRawHasTime)
    {
        p.bHasTime = true;
        p.nServerMs = m_nRawServerMs;
        p.nReadMs = m_nRawReadMs;
    }
    m_pending.push_back(p);
    ++m_nSinceRaw;
    if (m_pending.size() > MAX_PENDING)
        m_pending.pop_front();
    // Dropping the oldest can leave the count above the size; the clamp keeps OnRawEvent's size
    // minus count from underflowing.
    if (m_nSinceRaw > m_pending.size())
        m_nSinceRaw = m_pending.size();
}

void Platform_CServerTimeMatcher::OnReadEnd()
{
    m_bInRaw = false;
    m_nSinceRaw = 0;
}

bool Platform_CServerTimeMatcher::Take(const Platform_SInputKey& key, uint32_t& nServerMs, int64_t& nReadMs)
{
    for (size_t i = 0; i < m_pending.size(); ++i)
    {
        if (!(m_pending[i].key == key))
            continue;
        const Pending p = m_pending[i];
        // Everything up to and including the match goes, since older entries were never handled
        // and would otherwise stay in every later search.
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(i) + 1);
        m_nSinceRaw = std::min(m_nSinceRaw, m_pending.size());
        if (!p.bHasTime)
            return false;
        nServerMs = p.nServerMs;
        nReadMs = p.nReadMs;
        return true;
    }
    return false;
}
