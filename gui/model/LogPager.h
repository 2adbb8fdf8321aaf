#pragma once
// The way to the events newer than those a logs display holds. What a device puts in an answer
// for newer events (chrondir 1) differs among devices: the events just after the iterator or
// the newest of them, newest or oldest first, with or without the end. So newer events are
// never asked for that way: they come from requests whose answers every device lists alike,
// newest first: the newest events (no iterator), and the events just older than an iterator.
//
// Above the list's top the pager keeps a stack of fetches (the nearest last): a non-empty entry
// is the iterator that fetches, with chrondir 0, the chunk just above (one the display let go);
// an empty entry stands for the newest events, which may have grown since the list's top was
// the newest. Fetching that one is a walk: the newest events, then older ones chunk by chunk,
// until an answer goes on with the events loaded (the junction), where the walk ends. Events
// carry no identity but their time, text and tags, so the junction is where the answer matches
// the list's top event by event through all the events loaded, or through
// LOGPAGER_MATCH_MIN of them, or to the log's oldest end; a shorter match at an answer's end
// waits for the next answer. A gap of G events takes G / max + 2 requests at most; a walk
// that takes LOGPAGER_MAX_ASKS requests without a junction, or reaches the log's oldest end
// without one, is given up (the log could not be followed), and so is an answer that names the
// iterator it was asked with (the iterator does not advance).
//
// A walk hands over at most LOGPAGER_KEEP_CHUNKS answers, those nearest the list; the fetches
// of the ones above them go on the stack, so paging newer later takes one request a chunk. The
// stack holds at most LOGPAGER_MAX_ABOVE entries (the farthest are forgotten: the walk from the
// newest then brings them again, or says the log could not be followed). All bookkeeping is
// bounded and nothing is searched linearly beyond the events of the answers held.
//
// The pager owns the answers of a walk until they are taken. One thread (the display's).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/TString.h"
#include "gui/model/Logs.h"

namespace GUI
{

// Events asked for per request; answers of a walk handed over at most; requests one walk may
// take; events loaded an answer must go on with (when fewer are loaded, all of them); entries of
// the stack of fetches above the list.
inline constexpr int32_t LOGPAGER_CHUNK_MAX = 100;
inline constexpr size_t LOGPAGER_KEEP_CHUNKS = 3;
inline constexpr uint32_t LOGPAGER_MAX_ASKS = 40;
inline constexpr size_t LOGPAGER_MATCH_MIN = 50;
inline constexpr size_t LOGPAGER_MAX_ABOVE = 1000;

// What the pager wants after an answer.
enum : int32_t
{
    LOGPAGER_RESULT_ASK = 0,   // send the request GetAskIterator / GetAskMax names
    LOGPAGER_RESULT_DONE = 1,  // the chunks above the list are ready (TakeChunks)
    LOGPAGER_RESULT_STUCK = 2, // an answer named the iterator it was asked with
    LOGPAGER_RESULT_LOST = 3,  // the events loaded were not found within the requests allowed
};

// One chunk handed over: its answer (events newest first) and the iterator that fetched it
// (empty: the newest events).
struct tagSLogPagerChunk
{
    std::unique_ptr<CLogs> m_pLogs;
    tstring m_sFetch;
};

class CLogPager
{
public:
    // The identity the pager compares events by.
    struct tagSKey
    {
        tstring m_sTime;
        tstring m_sText;
        tstring m_sTot;
    };

    // Forgets the stack and any walk: the list's top is the newest.
    void Reset();
    // The list's top was the newest and events may have come since: fetching newer walks from
    // the newest. Nothing changes when fetches are on the stack already.
    void MarkTopStale();
    // The chunk just above the list's top was let go; sFetch fetches it again (empty: the newest).
    void PushAbove(const tstring& sFetch);
    // Forgets the way newer (the device cannot be followed that way).
    void CloseNewer();
    // Something may lie above the list's top.
    bool HasNewer() const { return !m_above.empty(); }
    // The only thing above is the newest events (no chunk let go above the list).
    bool IsOnlyNewestAbove() const { return m_above.size() == 1 && m_above.back().IsEmpty(); }
    size_t GetAboveCount() const { return m_above.size(); }

    // Starts the fetch of what lies just above the list, whose top events are loadedTop (newest
    // first; null entries end it). False, and nothing starts, when nothing is above.
    bool Begin(const std::vector<const CLog*>& loadedTop);
    bool IsBusy() const { return m_bBusy; }
    // The request to send: chrondir 0, this iterator (empty: none) and max.
    const tstring& GetAskIterator() const { return m_sAsk; }
    int32_t GetAskMax() const { return LOGPAGER_CHUNK_MAX; }
    // Requests sent for the fetch so far.
    uint32_t GetAskCount() const { return m_nAsks; }
    // Counts the request as sent (the display calls it when the request went out).
    void OnAsked() { ++m_nAsks; }
    // Takes the answer to the request asked (null: none came). LOGPAGER_RESULT_*; any result but
    // ASK ends the fetch (a STUCK or LOST one changes nothing the display holds).
    int32_t OnAnswer(std::unique_ptr<CLogs> pLogs);
    // After DONE: the chunks to put above the list, the farthest first, each newest first.
    std::vector<tagSLogPagerChunk> TakeChunks() { return std::move(m_done); }
    // After DONE: how many of the list's top events the last chunk holds again (the list drops
    // them; the chunk's iterator continues below them).
    size_t GetLoadedOverlap() const { return m_nOverlap; }
    // After DONE: how many events of the chunks lie above the list's top event, where the
    // events shown keep their place. Not the chunks' events less the overlap: a list shorter
    // than the last chunk below the junction is held again whole, and that chunk goes on with
    // events older than the list's last.
    size_t GetNewCount() const { return m_nNew; }
    // The request out failed or was superseded: the fetch ends, the stack as it was.
    void Cancel();

private:
    struct tagSHeld
    {
        std::unique_ptr<CLogs> m_pLogs;
        tstring m_sFetch;
    };
    // The event at index i of the answers held, in order (the first held answer's first event
    // is index 0).
    const CLog* HeldEvent(size_t nIndex) const;
    size_t HeldCount() const;
    static bool Same(const CLog* pEvent, const tagSKey& key);
    // Where the answers held meet the events loaded: LOGPAGER_RESULT_DONE with m_nJunction set,
    // or ASK to read on.
    int32_t FindJunction(bool bOldestEnd);
    int32_t Finish(size_t nJunction);
    void EndFetch();

    std::deque<tstring> m_above;
    bool m_bBusy = false;
    bool m_bWalk = false;
    tstring m_sAsk;
    uint32_t m_nAsks = 0;
    std::vector<tagSKey> m_loaded;
    // The answers of the walk held (the nearest LOGPAGER_KEEP_CHUNKS + 1), and the fetches of
    // those let go above them, the farthest first.
    std::deque<tagSHeld> m_held;
    std::deque<tstring> m_walkAbove;
    // Index into the answers held from which a junction may still start.
    size_t m_nScanFrom = 0;
    std::vector<tagSLogPagerChunk> m_done;
    size_t m_nOverlap = 0;
    size_t m_nNew = 0;
};

} // namespace GUI
