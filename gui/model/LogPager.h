#pragma once
// The events a logs display holds, and the way to those above them. The pager owns the list: the
// chunks loaded (each an answer of the device, newest events first, with the iterator that
// fetched it and the one that continues below it), at most LOGPAGER_KEEP_CHUNKS of them, and
// above the list's top a stack of the fetches of chunks let go that way (the nearest last; an
// empty entry stands for the newest events, which may have grown since the list's top was the
// newest). The display asks for answers, shows events and says where its page is; what lies
// above the list and what the list holds again is decided here alone.
//
// What a device puts in an answer for newer events (chrondir 1) differs among devices, so newer
// events are never asked for that way: they come from requests whose answers every device
// lists alike, newest first: the newest events (no iterator), and the events just older than an
// iterator. Neither is trusted to go on with the list: a device may have trimmed its log, given
// a cursor handle again with another chunk, forgotten it, or hold a run of identical events.
// Events carry no identity but their time, text and tags, so every chunk placed above the list
// must first go on with the list's top event by event (the junction): through all the events
// loaded, or through LOGPAGER_MATCH_MIN of them, or to the log's oldest end; a shorter match at
// an answer's end waits for the next answer; and no other place in the answers read may go on
// with the list's top as well (a run of identical events longer than the match), else more is
// read, or, when more cannot tell, the log could not be followed. Where the chunk holds events
// of the list's top again, the list gives them up (found again each time, never remembered as a
// count, so a chunk trimmed once is trimmed again when it comes back).
//
// A fetch starts at the nearest entry of the stack. A saved iterator gets LOGPAGER_SAVED_ASKS
// requests to meet the list's top; one the device refuses, or whose answers do not meet it, is
// dropped with the whole stack and the same fetch walks down from the newest instead. A walk
// reads chunk by chunk until the junction, at most LOGPAGER_MAX_ASKS requests (a gap of G
// events takes G / max + 2 at most); it hands over at most LOGPAGER_KEEP_CHUNKS answers, those
// nearest the list, and the fetches of those above them go on the stack (at most
// LOGPAGER_MAX_ABOVE entries; the farthest are forgotten, and a walk from the newest then brings
// them again). A walk that reaches its cap, the log's oldest end or a junction that cannot be
// told without one makes the newest answer it read the whole list (nothing above): the log
// could not be followed, and older paging from the newest events reaches those between. An
// answer that names the iterator it was asked with is never taken (the iterator does not
// advance). All bookkeeping is bounded by the answers held. One thread (the display's).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/TString.h"
#include "gui/model/Logs.h"

namespace GUI
{

// Events asked for per request; chunks the list holds at most (and answers of a walk handed
// over); requests one walk may take; requests a saved iterator gets to meet the list's top;
// events loaded an answer must go on with (when fewer are loaded, all of them); entries of the
// stack of fetches above the list.
inline constexpr int32_t LOGPAGER_CHUNK_MAX = 100;
inline constexpr size_t LOGPAGER_KEEP_CHUNKS = 3;
inline constexpr uint32_t LOGPAGER_MAX_ASKS = 40;
inline constexpr uint32_t LOGPAGER_SAVED_ASKS = 2;
inline constexpr size_t LOGPAGER_MATCH_MIN = 50;
inline constexpr size_t LOGPAGER_MAX_ABOVE = 1000;

// What the pager says after an answer.
enum : int32_t
{
    LOGPAGER_RESULT_ASK = 0,   // send the request GetAskIterator / GetAskMax names
    LOGPAGER_RESULT_DONE = 1,  // done: newer events above the list (GetNewCount), or an older chunk below
    LOGPAGER_RESULT_STUCK = 2, // an answer named the iterator it was asked with: that way is closed
    LOGPAGER_RESULT_LOST = 3,  // the log could not be followed: the list is the newest events read
};

// One chunk of the list: the iterator that fetched it (empty: the newest events), the one that
// continues it towards older events (empty: nothing more that way) and its answer, events
// newest first (owned).
struct tagSLogPagerChunk
{
    tstring m_sFetch;
    tstring m_sTail;
    std::unique_ptr<CLogs> m_pLogs;
    size_t GetCount() const { return m_pLogs ? m_pLogs->GetItems().size() : 0; }
};

class CLogPager
{
public:
    // ---- The list ----

    // Forgets the list, the stack and any fetch.
    void Reset();
    // The newest events become the whole list (pLogs not null; kept even without events, its
    // tail says whether older ones may come); nothing lies above it.
    void LoadNewest(std::unique_ptr<CLogs> pLogs);
    // The answer to a request for events older than the list's tail, asked with sAsked (pLogs
    // not null): LOGPAGER_RESULT_STUCK when it names sAsked again with events (nothing taken, the
    // tail closed), else DONE: appended when it has events (LetGoBeyondWindow then keeps the
    // window), or the tail closed when it has none.
    int32_t AddOlder(std::unique_ptr<CLogs> pLogs, const tstring& sAsked);
    // Lets chunks beyond LOGPAGER_KEEP_CHUNKS go above the list, the head first; the events let go.
    size_t LetGoBeyondWindow();
    // Lets chunks beyond LOGPAGER_KEEP_CHUNKS go: below the page of nShown events from index
    // nFirst first, then above it; the events let go above (the page's index shrinks by them).
    size_t KeepWindow(size_t nFirst, size_t nShown);

    size_t GetChunkCount() const { return m_chunks.size(); }
    const tagSLogPagerChunk* GetChunk(size_t nIndex) const
    {
        return nIndex < m_chunks.size() ? m_chunks[nIndex].get() : nullptr;
    }
    // Events in all chunks; event i of their concatenation (null past the end); the tail
    // chunk's tail iterator (empty without chunks); bytes the chunks take, roughly.
    size_t GetTotal() const;
    const CLog* GetEvent(size_t nIndex) const;
    tstring GetTailIterator() const;
    size_t GetHeldBytes() const;

    // ---- Above the list ----

    // The list's top was the newest and events may have come since: fetching newer walks from
    // the newest. Nothing changes when fetches are on the stack already.
    void MarkTopStale();
    // Forgets the way newer (the device cannot be followed that way).
    void CloseNewer();
    // Something may lie above the list's top.
    bool HasNewer() const { return !m_above.empty(); }
    // The only thing above is the newest events (no chunk let go above the list).
    bool IsOnlyNewestAbove() const { return m_above.size() == 1 && m_above.back().IsEmpty(); }
    size_t GetAboveCount() const { return m_above.size(); }

    // Starts the fetch of what lies just above the list. False, and nothing starts, when
    // nothing is above.
    bool Begin();
    bool IsBusy() const { return m_bBusy; }
    // The request to send: chrondir 0, this iterator (empty: none) and max.
    const tstring& GetAskIterator() const { return m_sAsk; }
    int32_t GetAskMax() const { return m_nAskMax; }
    // Requests sent for the current walk so far.
    uint32_t GetAskCount() const { return m_nAsks; }
    // Counts the request as sent (the display calls it when the request went out).
    void OnAsked() { ++m_nAsks; }
    // Takes the answer to the request asked (null: none came). LOGPAGER_RESULT_*; any result but
    // ASK ends the fetch. DONE: the chunks are above the list, which gave up the top events
    // they hold again; STUCK changes nothing the list holds; LOST replaced the list.
    int32_t OnAnswer(std::unique_ptr<CLogs> pLogs);
    // The device refused the request asked (its iterator): true when the fetch goes on from
    // the newest instead (a saved iterator, now gone with the stack; ask GetAskIterator), false
    // when it ended with nothing changed.
    bool OnRefused();
    // After DONE: how many events of the placed chunks lie above what was the list's top event.
    size_t GetNewCount() const { return m_nNew; }
    // The request out failed or was superseded: the fetch ends, the stack as it was.
    void Cancel() { EndFetch(); }

private:
    struct tagSHeld
    {
        std::unique_ptr<CLogs> m_pLogs;
        tstring m_sFetch;
    };
    struct tagSKey
    {
        tstring m_sTime;
        tstring m_sText;
        tstring m_sTot;
    };
    // Pushes a fetch above the list (bounded; an empty one once).
    void PushAbove(const tstring& sFetch);
    // The walk from the newest, with the events loaded as they are.
    void StartWalk(const tstring& sFrom);
    const CLog* HeldEvent(size_t nIndex) const;
    size_t HeldCount() const;
    static bool Same(const CLog* pEvent, const tagSKey& key);
    // Where the answers held meet the events loaded: DONE with nJunction set, ASK to read on, or
    // LOST when more answers cannot tell (two places go on with the list's top alike).
    int32_t FindJunction(bool bOldestEnd, size_t& nJunction);
    int32_t Finish(size_t nJunction);
    // The walk gives up: its newest answer becomes the list.
    int32_t GiveUp();
    // Deletes the first nDrop events of the list.
    void DropTop(size_t nDrop);
    void EndFetch();

    std::deque<std::unique_ptr<tagSLogPagerChunk>> m_chunks;
    std::deque<tstring> m_above;
    bool m_bBusy = false;
    // The fetch started at a saved iterator (else it walks from the newest).
    bool m_bSaved = false;
    tstring m_sAsk;
    int32_t m_nAskMax = LOGPAGER_CHUNK_MAX;
    uint32_t m_nAsks = 0;
    std::vector<tagSKey> m_loaded;
    // The answers of the fetch held (the nearest LOGPAGER_KEEP_CHUNKS + 1), the fetches of those
    // let go above them (the farthest first), and the walk's first answer once let go.
    std::deque<tagSHeld> m_held;
    std::deque<tstring> m_walkAbove;
    std::unique_ptr<CLogs> m_pNewest;
    // Index into the answers held from which a junction may still start.
    size_t m_nScanFrom = 0;
    size_t m_nNew = 0;
};

} // namespace GUI
