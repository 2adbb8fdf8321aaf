#pragma once
// The events a logs display holds, and the ways to those above and below them. The pager owns
// the list: the chunks loaded (each an answer of the device, newest events first, with the
// iterator that fetched it and the one that continues below it), at most LOGPAGER_KEEP_CHUNKS of
// them, and above the list's top a stack of the fetches of chunks let go that way (the nearest
// last; an empty entry stands for the newest events, which may have grown since the list's top
// was the newest). The display asks for answers, shows events and says where its page is; what
// lies above and below the list, whether a chunk is placed, what the list holds again and where
// a page at the list's edges starts are decided here alone.
//
// What a device puts in an answer for newer events (chrondir 1) differs among devices, so newer
// events are never asked for that way: they come from requests whose answers every device
// lists alike, newest first: the newest events (no iterator), and the events just older than an
// iterator. Neither is trusted to go on with the list: a device may have trimmed its log, given
// a cursor handle again with another chunk, forgotten it, ignore it, or hold a run of identical
// events. Events carry no identity but their time, text and tags, so every chunk placed above
// the list must first go on with the list's top event by event (the junction): through all the
// events loaded, or through LOGPAGER_MATCH_MIN of them, or to the log's oldest end; a shorter
// match at an answer's end waits for the next answer; and no other place in the answers read may
// go on with the list's top as well (a run of identical events longer than the match), else more
// is read above, or below the list (the events under its bottom tell where a run of identical
// events ends), or, when nothing more can tell, the log could not be followed. Where the chunk
// holds events of the list's top again, the list gives them up (found again each time, never
// remembered as a count, so a chunk trimmed once is trimmed again when it comes back).
//
// A fetch of newer events starts at the nearest entry of the stack. A saved iterator gets
// LOGPAGER_SAVED_ASKS requests to meet the list's top; one the device refuses, or whose answers
// do not meet it, is dropped with the whole stack and the same fetch walks down from the newest
// instead. A walk reads chunk by chunk until the junction, at most LOGPAGER_MAX_ASKS requests (a
// gap of G events takes G / max + 2 at most); it hands over at most LOGPAGER_KEEP_CHUNKS answers,
// those nearest the list, and the fetches of those above them go on the stack (at most
// LOGPAGER_MAX_ABOVE entries; the farthest are forgotten, and a walk from the newest then brings
// them again). A walk that reaches its cap, the log's oldest end or a junction that cannot be
// told without one makes the newest answer it read the whole list (nothing above): the log
// could not be followed, and older paging from the newest events reaches those between. An
// answer that names the iterator it was asked with is never taken (the iterator does not
// advance).
//
// A fetch of older events goes on from the list's bottom, as far as the pager can tell: no
// event of the list again below it (but for the run of events alike the bottom one, which may
// go on below). The tail iterator is asked as it is while it is sound; it is spent, and never
// sent again, once the device refused it (then every iterator it gave before it too: a device
// forgets the older first), gave the same text again with other events (a handle reused), or
// answered it with a chunk that does not go on from the bottom (never shown). Without a sound
// tail the bottom is reached again by asking with an overlap: from the iterator that fetched a
// chunk the list holds (the nearest the bottom first; its answers must bring the list's events
// from that chunk down to the bottom again, event by event), else by a walk down from the newest
// that finds the list's last events (LOGPAGER_MATCH_MIN of them, or all) at one place only; what
// lies beyond them is the older chunk, and its iterator the new tail. A walk past
// LOGPAGER_MAX_ASKS requests, or a bottom found at two places, ends with the list as it was: the
// log could not be followed further down (the way down closes). A chunk that comes by an
// iterator just given with an answer that met the bottom and still does not go on from it means
// the device does not serve older events: the way down closes. A bottom that is no longer in the
// log (trimmed) has nothing below it either. All bookkeeping is bounded by the answers held. One
// thread (the display's).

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
// Times a request answered with no events and no end is asked again before that answer is taken
// (for older events: the operator is told that the log could not be followed further down).
inline constexpr uint32_t LOGPAGER_EMPTY_ASKS = 2;

// What the pager says after an answer.
enum : int32_t
{
    LOGPAGER_RESULT_ASK = 0,      // send the request GetAskIterator / GetAskMax names
    LOGPAGER_RESULT_DONE = 1,     // done: newer events above the list (GetNewCount), or an older chunk to place
    LOGPAGER_RESULT_STUCK = 2,    // an answer named the iterator it was asked with: that way is closed
    LOGPAGER_RESULT_LOST = 3,     // newer: the list is the newest events read; older: not followed further down
    LOGPAGER_RESULT_NO_OLDER = 4, // the device answers older requests with events the list holds: closed
};

class CLogPager
{
public:
    // One chunk of the list: the iterator that fetched it (empty: the newest events), the one
    // that continues it towards older events (empty: nothing more that way) and its answer,
    // events newest first (owned); the answers the pager had seen when each iterator came
    // (older ones a device forgets first) and whether it is spent (never sent again).
    struct tagSChunk
    {
        tstring m_sFetch;
        tstring m_sTail;
        std::unique_ptr<CLogs> m_pLogs;
        uint32_t m_nFetchSerial = 0;
        uint32_t m_nTailSerial = 0;
        bool m_bFetchSpent = false;
        bool m_bTailSpent = false;
        // Events of the answer to m_sFetch left out at the chunk's top (held by the list above it).
        size_t m_nSkipped = 0;
        size_t GetCount() const { return m_pLogs ? m_pLogs->GetItems().size() : 0; }
    };

    // ---- The list ----

    // Forgets the list, the stack and any fetch.
    void Reset();
    // The newest events become the whole list (pLogs not null; kept even without events, its
    // tail says whether older ones may come); nothing lies above it.
    void LoadNewest(std::unique_ptr<CLogs> pLogs);
    // An answer to a request for the newest events (pLogs not null). With bKeepSame, one that
    // holds the list's top again (the list made by the newest answer, this answer with the same
    // iterator and the same events as its top) changes nothing: false. Else LoadNewest: true.
    bool TakeNewest(std::unique_ptr<CLogs> pLogs, bool bKeepSame);
    // The next TakeNewest loads whatever comes.
    void ForgetNewest() { m_bNewestKnown = false; }
    // Appends an answer below the list as it is, unchecked (pLogs not null; asked with sAsked):
    // STUCK when it names sAsked again with events (nothing taken, the tail closed), else DONE:
    // appended when it has events, or the tail closed when it has none. Display paging goes
    // through BeginOlder.
    int32_t AddOlder(std::unique_ptr<CLogs> pLogs, const tstring& sAsked);
    // Lets chunks beyond LOGPAGER_KEEP_CHUNKS go above the list, the head first; the events let go.
    size_t LetGoBeyondWindow();
    // Lets chunks beyond LOGPAGER_KEEP_CHUNKS go: below the page of nShown events from index
    // nFirst first, then above it; the events let go above (the page's index shrinks by them).
    size_t KeepWindow(size_t nFirst, size_t nShown);

    size_t GetChunkCount() const { return m_chunks.size(); }
    const tagSChunk* GetChunk(size_t nIndex) const
    {
        return nIndex < m_chunks.size() ? m_chunks[nIndex].get() : nullptr;
    }
    // Events in all chunks; event i of their concatenation (null past the end); the tail
    // chunk's tail iterator (empty without chunks); bytes the chunks take, roughly.
    size_t GetTotal() const;
    const CLog* GetEvent(size_t nIndex) const;
    tstring GetTailIterator() const;
    size_t GetHeldBytes() const;
    // Older events may lie below the list (a way down is open, its tail sound or not).
    bool HasOlder() const { return !GetTailIterator().IsEmpty(); }

    // ---- Pages at the list's edges (nPerPage at least 1; nShort 0: a whole page) ----

    // The page from nFirst within the events loaded: a short page that no longer fits becomes
    // whole, a whole one past the end moves up to end with the list (or starts at 0).
    void ClampPage(uint32_t& nFirst, uint32_t& nShort, uint32_t nPerPage) const;
    // The page just newer than the one from nFirst: false (nothing changed) when its events are
    // not loaded. With nothing above the list pages count from its top event, so the page that
    // ends just above the one read may be short.
    bool NewerPage(uint32_t& nFirst, uint32_t& nShort, uint32_t nPerPage) const;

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
    // Starts the fetch of the older events just below the list. False, and nothing starts, when
    // no way leads down.
    bool BeginOlder();
    // A fetch is on (either way); the one on is of older events.
    bool IsBusy() const { return m_nFetch != FETCH_NONE; }
    bool IsFetchingOlder() const { return m_nFetch == FETCH_OLDER; }
    // The request to send: chrondir 0, this iterator (empty: none) and max.
    const tstring& GetAskIterator() const { return m_sAsk; }
    int32_t GetAskMax() const { return m_nAskMax; }
    // Requests sent for the current walk so far (a fetch of older events: for the whole fetch).
    uint32_t GetAskCount() const { return m_nAsks; }
    // Counts the request as sent (the display calls it when the request went out).
    void OnAsked() { ++m_nAsks; }
    // Takes the answer to the request asked (null: none came). LOGPAGER_RESULT_*; any result but
    // ASK ends the fetch. Newer: DONE: the chunks are above the list, which gave up the top
    // events they hold again; STUCK changes nothing the list holds; LOST replaced the list.
    // Older: DONE: the older chunks wait for PlaceOlder (none when the log ends at the bottom);
    // STUCK, LOST and NO_OLDER change no event the list holds and close the way down.
    int32_t OnAnswer(std::unique_ptr<CLogs> pLogs);
    // The device refused the request asked (its iterator): true when the fetch goes on another
    // way (ask GetAskIterator), false when it ended with no event changed.
    bool OnRefused();
    // After DONE of newer events: how many events of the placed chunks lie above what was the
    // list's top event.
    size_t GetNewCount() const { return m_nNew; }
    // After DONE of older events: places the older chunks below the list unless that would let
    // go the chunk of the page from nFirst (the window full, the page in the head chunk and not
    // moving with them: they are dropped and come again by the same way). The events let go
    // above (the page's index shrinks by them).
    size_t PlaceOlder(size_t nFirst, bool bPageMoves);
    // The request out failed or was superseded: the fetch ends, the stack and the tail as they were.
    void Cancel() { EndFetch(); }

private:
    enum EFetch
    {
        FETCH_NONE,
        FETCH_NEWER,
        FETCH_OLDER,
    };
    // How a fetch of older events meets the bottom: the tail as it is, the fetch of a chunk held
    // (its answers repeat the list from that chunk down), a walk from the newest.
    enum EBelow
    {
        BELOW_TAIL,
        BELOW_SAVED,
        BELOW_WALK,
    };
    struct tagSHeld
    {
        std::unique_ptr<CLogs> m_pLogs;
        tstring m_sFetch;
        uint32_t m_nFetchSerial = 0;
        uint32_t m_nSerial = 0;
    };
    struct tagSKey
    {
        tstring m_sTime;
        tstring m_sText;
        tstring m_sTot;
    };
    // A chunk of an answer seen as answer nSerial, fetched by sFetch (seen as answer nFetchSerial).
    static std::unique_ptr<tagSChunk> MakeChunk(std::unique_ptr<CLogs> pLogs, const tstring& sFetch,
                                                uint32_t nFetchSerial, uint32_t nSerial);
    // The chunk's events are those the answer ends with (all of them, or the chunk lost its top).
    static bool IsChunkOf(const tagSChunk& chunk, const CLogs& logs);
    // An answer came with its iterator: a chunk iterator of the same text now names other events
    // (a handle given again) and is spent.
    void NoteAnswer(const CLogs& logs);
    // Every chunk iterator given no later than nSerial is spent (the device forgot them).
    void SpendUpTo(uint32_t nSerial);
    // Pushes a fetch above the list (bounded; an empty one once).
    void PushAbove(const tstring& sFetch);
    // The walk from the newest, with the events loaded as they are.
    void StartWalk(const tstring& sFrom);
    const CLog* HeldEvent(size_t nIndex) const;
    size_t HeldCount() const;
    static bool Same(const CLog* pEvent, const tagSKey& key);
    static bool SameEvent(const CLog* pA, const CLog* pB);
    // Where the answers held meet the events loaded: DONE with nJunction set, ASK to read on,
    // ASK with m_bBelow set to read under the list, or LOST when nothing more can tell (two
    // places go on with the list's top alike).
    int32_t FindJunction(bool bOldestEnd, size_t& nJunction);
    int32_t Finish(size_t nJunction);
    // The walk gives up: its newest answer becomes the list.
    int32_t GiveUp();
    // An answer read under the list for the junction: its events extend those loaded.
    int32_t OnBelowAnswer(std::unique_ptr<CLogs> pLogs);
    // Deletes the first nDrop events of the list.
    void DropTop(size_t nDrop);
    void EndFetch();

    // ---- Below the list ----
    int32_t OnOlderAnswer(std::unique_ptr<CLogs> pLogs);
    // The next way to the bottom after the one tried failed: ASK, or LOST past the cap.
    int32_t NextBelow();
    // Asks for the events under the last answer held: ASK, or LOST past the cap.
    int32_t AskOn();
    // Where the answers held go on below the list's bottom (m_nBottomAt), if they show it yet:
    // ASK to read on, DONE when found (or the log ends at it), LOST/NO_OLDER when they cannot
    // show it, or ASK after NextBelow when this way failed.
    int32_t FindBottom(bool bOldestEnd);
    // The events from index nFrom of the answers held repeat none of the list's (but for those
    // alike its bottom event).
    bool GoesOnBelow(size_t nFrom) const;
    // Ends the fetch of older events with the held events from m_nBottomAt as the chunks to place.
    int32_t FinishBelow();
    // The way down closes (the tail chunk's tail emptied) and the fetch ends with nResult.
    int32_t CloseOlder(int32_t nResult);

    std::deque<std::unique_ptr<tagSChunk>> m_chunks;
    std::deque<tstring> m_above;
    EFetch m_nFetch = FETCH_NONE;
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
    // Reading under the list for the junction: the iterator the walk goes on with meanwhile, the
    // one under the events read so far, and whether the log's oldest end was read.
    bool m_bBelow = false;
    tstring m_sWalkNext;
    tstring m_sBelowNext;
    bool m_bBelowEnd = false;
    // Answers seen so far (any request); the iterator asked came with this one.
    uint32_t m_nSerial = 0;
    uint32_t m_nAskSerial = 0;
    // The newest answer that made the list: its iterator, and whether the list is still it.
    tstring m_sNewest;
    bool m_bNewestKnown = false;
    // The fetch of older events: its way, the chunk whose fetch it asked (BELOW_SAVED), where
    // the first event below the bottom lies in the answers held (npos: not found yet), whether
    // the bottom was met by a fresh iterator's answers, and the chunks waiting to be placed.
    EBelow m_nBelowWay = BELOW_TAIL;
    size_t m_nSavedChunk = 0;
    size_t m_nBottomAt = 0;
    // The iterator asked was given again with its answer: asked once more to tell a ring's handle
    // from one that does not advance.
    bool m_bAskedAgain = false;
    // Answers in a row to the request asked that brought no events and no end.
    uint32_t m_nEmptyAnswers = 0;
    // The walk let go of its first answers: a match that reaches the top of those held may go on
    // above them.
    bool m_bWalkTrimmed = false;
    std::vector<std::unique_ptr<tagSChunk>> m_older;
};

} // namespace GUI
