#pragma once
// The logs display: the device's event log of one log page of the navigation, newest events
// first, one screenful at a time. The log can be long, so the display never holds all of it:
// it fetches chunks of at most GUI2_LOGS_CHUNK_MAX events with the iterator the device gives
// with each chunk, keeps at most GUI2_LOGS_MAX_CHUNKS of them (dropping the one at the far end
// when the operator moves past the loaded events) and shows the page at a record offset into
// their concatenation. While the newest events are shown it refreshes them every
// GUI2_LOGS_PERIOD_MS. A press on an event opens the log entry display.
//
// Requests: one of six kinds (newest, older, newer, refresh, and two that go on with a newer
// answer: gap and probe), at most one out at a time. A move asked for while a request is out
// is remembered (the latest wins) and sent when that answer arrives, which is then dropped; an
// answer is applied only when it answers the latest request, its kind travelling with it as
// the feed's key. An answer is data only when it succeeded with HTTP status 200; any other
// answer shows the error with the device's reason phrase and keeps what is shown.
//
// Newer events (chrondir 1) may come newest or oldest first, whatever their time stamps say (a
// second holds many events, and equal stamps tell nothing). The order is learned from the
// device for each answer, never read from the stamps: an answer of two or more newer events is
// held while the same request asks for one event (the probe). A probe answer that ends the list
// is the newest event, else the one just newer than those loaded; the end of the held answer
// that is that event tells its order. A probe that cannot tell (both ends alike, or the event
// at neither: the log moved meanwhile) drops the held answer, and the next newer request asks
// for a single event, whose order is plain. Answers of chrondir 0 are newest first.
//
// A newer chunk goes above the events loaded, which keep their place: the page shown stays,
// and a "newer" press that waited for the chunk then shows the page just newer than it. Once
// the operator has left the newest page, the newest events loaded stay the list's top: the
// refresh rests, and events that arrive meanwhile are fetched as newer events (by "newer"
// presses, or by the poll on the top page, which leaves that page shown), so paging newer
// shows every event once, in order, none skipped. That holds after newer events that reached
// the device's newest too: a press that lands on the top page asks at once whether more came
// meanwhile, before the refresh would replace the list over them. With the newest events loaded,
// pages count from the newest one: the page that ends just above the one read may then be
// short. A page moved by a press while a chunk is on its way stays where that press put it;
// the chunk is only added.
//
// Some devices answer newer events with only the newest of them (the probe shows which an answer
// holds): a full chunk that reached the end may then lie above a gap. Such a chunk is held
// while the events older than it are asked for (chrondir 0 with its iterator) until the events
// loaded are reached, or the end; what lies between joins the chunk, each event once, and the
// whole goes above the events loaded (of a long gap only its lowest events, the rest asked for
// again as newer events). Events are told apart only by time, text and tags, so the events
// loaded count as reached only where the device names them as going on: the rest of an answer
// is the list's top event by event through every event loaded, or up to an answer that ends
// the log. A run that reaches only the answer's end (lookalikes, maybe) waits for the next
// answer, the events the device names as coming below it: the run was the events loaded only
// when those go on with the events loaded below the run.
//
// An answer that brings events but continues from the very iterator it was asked with (or, in
// a gap, from one the walk has asked with before) would be asked for again and again: it is
// not taken, that way is closed, and the operator is told.
//
// The display owns its chunks and their documents. User-interface thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/TString.h"
#include "gui/model/Logs.h"
#include "gui2/Display.h"
#include "gui2/DocumentFeed.h"

namespace GUI
{
class CLogsPage;
class CWebRequestBase;
} // namespace GUI

namespace GUI2
{

// The event poll of the newest page; every request gives up after ten seconds.
inline constexpr uint32_t GUI2_LOGS_PERIOD_MS = 5000;
inline constexpr int32_t GUI2_LOGS_TIMEOUT_MS = 10000;
// Events asked for per chunk, and the chunks held at most.
inline constexpr int32_t GUI2_LOGS_CHUNK_MAX = 100;
inline constexpr size_t GUI2_LOGS_MAX_CHUNKS = 3;

// The kinds of logs request (the key of the feed).
enum : int32_t
{
    GUI2_LOGS_KIND_NONE = -1,
    GUI2_LOGS_KIND_NEWEST = 0,  // the newest events, no iterator
    GUI2_LOGS_KIND_OLDER = 1,   // older than the tail, with the list's tail iterator
    GUI2_LOGS_KIND_NEWER = 2,   // newer than the head, with the list's head iterator (chrondir 1)
    GUI2_LOGS_KIND_REFRESH = 3, // the newest events again, three pages of them
    GUI2_LOGS_KIND_GAP = 4,     // older than a held newer chunk, down to the events loaded
    GUI2_LOGS_KIND_PROBE = 5,   // one event newer than the head: learns the device's order
};

// How a device listed the events newer than an iterator in one answer, as the probe found it.
enum : int32_t
{
    GUI2_LOGS_NEWER_UNKNOWN = 0,
    GUI2_LOGS_NEWER_NEWEST_FIRST = 1,
    GUI2_LOGS_NEWER_OLDEST_FIRST = 2,
};

class CLogsDisplay : public CItemsDisplay
{
public:
    // One loaded chunk: the iterators that continue it towards newer (head) and older (tail)
    // events (empty: nothing more that way) and its document, events newest first.
    struct tagSChunk
    {
        tstring m_sHead;
        tstring m_sTail;
        std::unique_ptr<GUI::CLogs> m_pLogs;
        size_t GetCount() const { return m_pLogs ? m_pLogs->GetItems().size() : 0; }
    };

    explicit CLogsDisplay(CAppViewHost* pHost);
    ~CLogsDisplay() override;

    // One item per event of the shown page (data: its index in the concatenation).
    void FillItems() override;
    void UpdateItem(CElement* pElement, bool bRedraw) override;
    // Opens the log entry display of the pressed event.
    void ItemClicked(CElement* pItem, CElement* pPressed) override;
    void NextPage() override;
    void PreviousPage() override;
    // Reloads the newest events.
    void FirstPage() override;
    // The log has no last page to jump to.
    void LastPage() override;
    void Rebuild() override;
    // No page numbers: the page text is emptied.
    void UpdatePageIndicator() override;
    void UpdatePagingButtons(bool bRedraw) override;

    // ---- State, for tests and diagnostics ----
    size_t GetChunkCount() const { return m_chunks.size(); }
    const tagSChunk* GetChunk(size_t nIndex) const
    {
        return nIndex < m_chunks.size() ? m_chunks[nIndex].get() : nullptr;
    }
    // Events in all chunks.
    size_t GetTotal() const;
    // Bytes the held chunks take (documents, events and their texts), roughly.
    size_t GetHeldBytes() const;
    uint32_t GetOffset() const { return m_nOffset; }
    // Events on the shown page when it is short (0: a whole page).
    uint32_t GetShortPage() const { return m_nShortPage; }
    // Event i of the concatenation, or null.
    const GUI::CLog* GetEvent(size_t nIndex) const;
    // The iterators of the whole list (empty without chunks).
    tstring GetHeadIterator() const;
    tstring GetTailIterator() const;
    // The kind of the request out (GUI2_LOGS_KIND_NONE when none) and the one waiting for it.
    int32_t GetKindOut() const;
    int32_t GetKindWaiting() const { return m_nWaitingKind; }
    // The logs slot: its sequence counts the requests sent.
    const GUI::CRequestSlot& GetLogsSlot() const { return m_logsFeed.GetSlot(); }
    // Logs answers taken off the slot, superseded ones included.
    uint32_t GetAnswerCount() const { return m_nAnswers; }

protected:
    // The request out was given up: no answer comes to send the move waiting for it.
    void OnRequestsDropped() override;

private:
    // The view's current page when it is a log page, else null.
    const GUI::CLogsPage* GetLogsPage() const;
    void Clear();
    void OnReset() override { Clear(); }
    // The same log shown again keeps its chunks and position; anything else reloads.
    void OnShow() override;
    // The refresh of the newest page.
    void OnTick() override;
    void Reload();
    // Sends the request of the kind now, or remembers it while another is out. Shows the
    // loading overlay unless it is a refresh.
    void Request(int32_t nKind);
    bool Send(int32_t nKind);
    // A request the display makes to go on with an answer, not for a press.
    bool IsFollowUp(int32_t nKind) const;
    bool OnResponse(GUI::CWebRequestBase* pRequest) override;
    void OnLogs(std::unique_ptr<GUI::CLogs> pLogs, int32_t nKind);
    // Clamps the page into the loaded events (a short page that no longer fits becomes whole).
    void ClampForward();
    // Moves to the page that ends just above the first event shown; false (nothing moved) when
    // its events are not loaded yet.
    bool ShowNewerPage();
    // Events on the shown page: a whole page, or fewer on a short one.
    uint32_t ShownCount();
    // The operator leaves the newest page: the list's head gets the newest chunk's iterator, so
    // what arrives meanwhile is asked for as newer events (never refreshed over).
    void LeaveNewest();
    // Rebuild when there are events, else the "noevents" text.
    void ShowResult();
    // Places a newer chunk in the order nOrder (GUI2_LOGS_NEWER_*; unknown: a chunk of two or
    // more events is held for the probe) above the loaded events, or holds it while the gap
    // below it is filled. bNewestOnly: the probe found the chunk to be the newest events rather
    // than those just newer.
    void OnNewer(std::unique_ptr<GUI::CLogs> pLogs, int32_t nOrder, bool bNewestOnly);
    // Learns the order from the probe's event and places the held newer chunk with it; a probe
    // that cannot tell drops the chunk and asks again, one event at a time.
    // True when the chunk was placed (or held for its gap).
    bool OnProbe(const GUI::CLogs& probe);
    // A newer chunk (newest first) that may not reach down to the events loaded: full, the end
    // reached, with events loaded below it, and not known to be the events just newer.
    bool MayLeaveAGap(const GUI::CLogs& logs, bool bJustNewer) const;
    // Takes a gap answer into the held chunk: true when the gap is closed (the events loaded
    // reached, or the end), the events that were loaded then moved into the held chunk.
    bool FillGap(GUI::CLogs& logs);
    // Deletes the first nDrop events of the list (they moved into the held chunk).
    void DropLoadedTop(size_t nDrop);
    // The events from nAnswer on, as many as are loaded from nLoaded on, are those loaded.
    bool IsLoadedRun(const std::vector<GUI::CLog*>& events, size_t nAnswer, size_t nLoaded) const;
    // An answer with events whose iterator is the one it was asked with (or, in a gap walk, one
    // asked with before): the operator is told and that way is closed. True when it was so.
    bool RefuseStuck(const GUI::CLogs& logs, int32_t nKind);
    // Puts a newer chunk above the loaded events, the page shown staying; nAdded of its events
    // are new to the list.
    void AddNewer(std::unique_ptr<GUI::CLogs> pLogs, const tstring& sHead, const tstring& sTail, uint32_t nAdded);

    CDocumentFeed<GUI::CLogs> m_logsFeed;
    std::deque<std::unique_ptr<tagSChunk>> m_chunks;
    uint32_t m_nOffset = 0;
    // Events on the shown page when paging newer ended it short of a whole page (0: whole).
    uint32_t m_nShortPage = 0;
    tstring m_sNewestIterator;
    // A newest answer has been applied since the last clear (its iterator may be empty).
    bool m_bNewestKnown = false;
    // The location and language the chunks were loaded for.
    tstring m_sShownName;
    int32_t m_nShownLanguage = -1;
    // The request to send once the one out is answered (GUI2_LOGS_KIND_NONE: none); the answer
    // out is then superseded and dropped.
    int32_t m_nWaitingKind = GUI2_LOGS_KIND_NONE;
    // The answer out belongs to data that was cleared since (reset): it is dropped.
    bool m_bOutCleared = false;
    // The older or newer chunk out moves the page when it lands; a page move made by the
    // operator meanwhile takes that away (the chunk is then only added).
    bool m_bAnswerMoves = false;
    uint32_t m_nAnswers = 0;
    // The newer chunk held while the gap below it is filled (events newest first, those of the
    // gap appended), its head iterator, and the iterator the next gap request continues from.
    std::unique_ptr<GUI::CLogs> m_pGapTop;
    tstring m_sGapHead;
    tstring m_sGapTail;
    // Events of m_pGapTop that were loaded already (moved there from the list's top).
    uint32_t m_nGapLoaded = 0;
    // The last events of m_pGapTop look like the list's top, this many of them, at the end of
    // the last gap answer: the next answer tells whether the events loaded go on below them.
    uint32_t m_nGapRun = 0;
    // Every iterator the gap walk has asked with.
    std::vector<tstring> m_gapAsked;
    // The iterator and max of the request out (newer, probe, older or gap).
    tstring m_sAsked;
    int32_t m_nAskedMax = GUI2_LOGS_CHUNK_MAX;
    // The newer chunk held for the probe, the iterator and max it was asked with, and whether
    // the next newer request asks for one event only.
    std::unique_ptr<GUI::CLogs> m_pProbeHeld;
    tstring m_sProbeIterator;
    int32_t m_nProbeMax = GUI2_LOGS_CHUNK_MAX;
    bool m_bStepNewer = false;
};

} // namespace GUI2
