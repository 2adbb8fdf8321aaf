#pragma once
// The logs display: the device's event log of one log page of the navigation, newest events
// first, one screenful at a time. The log can be long, so the display never holds all of it:
// the pager (gui/model/LogPager.h) holds chunks of at most GUI::LOGPAGER_CHUNK_MAX events,
// fetched with the iterator the device gives with each chunk, at most GUI::LOGPAGER_KEEP_CHUNKS
// of them (letting go the one at the far end when the operator moves past the loaded events),
// and the display shows the page at a record offset into their concatenation. While the newest
// events are shown it refreshes them every GUI2_LOGS_PERIOD_MS. A press on an event opens the
// log entry display.
//
// Requests: one of four kinds (newest, older, newer, refresh), at most one out at a time. A move
// asked for while a request is out is remembered (the latest wins) and sent when that answer
// arrives, which is then dropped; an answer is applied only when it answers the latest request,
// its kind travelling with it as the feed's key. An answer is data only when it succeeded with
// HTTP status 200; any other answer shows the error with the device's reason phrase and keeps
// what is shown.
//
// Newer events come through the pager, which asks only for answers every device lists alike (the
// newest events, and events older than an iterator), places above the events loaded only chunks
// that go on with them event by event, and gives up the loaded events those hold again; the
// display asks what the pager names and shows. A newer chunk goes above the events loaded,
// which keep their place: the page shown stays, and a "newer" press that waited for the chunk
// then shows the page just newer than it. Once the operator has left the newest page, the newest events loaded stay the
// list's top: the refresh rests, and events that arrive meanwhile are fetched as newer events
// (by "newer" presses, or by the poll on the top page, which leaves that page shown), so paging
// newer shows every event once, in order, none skipped. A press that lands on the top page asks
// at once whether more came meanwhile, before the refresh would replace the list over them.
// With the newest events loaded, pages count from the newest one: the page that ends just
// above the one read may then be short. A page moved by a press while a chunk is on its way
// stays where that press put it; the chunk is only added.
//
// A fetch of newer events that cannot reach the events loaded within the pager's requests shows
// the newest events from the top and tells the operator that the log could not be followed
// (older pages lead to the events between). A saved iterator the device refuses is dropped and
// the same press walks from the newest. An answer that continues from the very iterator it was
// asked with would be asked for again and again: it is not taken, that way is closed, and the
// operator is told.
//
// Older events come through the pager too: a press past the events loaded asks what the pager
// names, and its follow-ups, until the pager has a chunk that goes on from the list's bottom (a
// refused iterator or a chunk that does not follow is never shown, and the pager finds the
// bottom again another way); the pager decides whether it is placed. A way down that the pager
// could not follow within its requests, or a device that answers older requests with events the
// list holds, closes the way down and tells the operator ("logsnotfollowed", "logsnoolder").
//
// The display owns its pager, which owns the chunks. User-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/TString.h"
#include "gui/model/LogPager.h"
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

// The kinds of logs request (the key of the feed).
enum : int32_t
{
    GUI2_LOGS_KIND_NONE = -1,
    GUI2_LOGS_KIND_NEWEST = 0,  // the newest events, no iterator
    GUI2_LOGS_KIND_OLDER = 1,   // what the pager asks for to bring the events below the list
    GUI2_LOGS_KIND_NEWER = 2,   // what the pager asks for to bring the events above the list
    GUI2_LOGS_KIND_REFRESH = 3, // the newest events again, three pages of them
};

class CLogsDisplay : public CItemsDisplay
{
public:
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

    // A chunk of the list (the pager's).
    using tagSChunk = GUI::CLogPager::tagSChunk;

    // ---- State, for tests and diagnostics ----
    size_t GetChunkCount() const { return m_pager.GetChunkCount(); }
    const tagSChunk* GetChunk(size_t nIndex) const { return m_pager.GetChunk(nIndex); }
    // Events in all chunks.
    size_t GetTotal() const { return m_pager.GetTotal(); }
    // Bytes the held chunks take (documents, events and their texts), roughly.
    size_t GetHeldBytes() const { return m_pager.GetHeldBytes(); }
    uint32_t GetOffset() const { return m_nOffset; }
    // Events on the shown page when it is short (0: a whole page).
    uint32_t GetShortPage() const { return m_nShortPage; }
    // Event i of the concatenation, or null.
    const GUI::CLog* GetEvent(size_t nIndex) const { return m_pager.GetEvent(nIndex); }
    // Something may lie above the list's top (the pager has a way there).
    bool HasNewer() const { return m_pager.HasNewer(); }
    // The tail chunk's tail iterator (empty without chunks).
    tstring GetTailIterator() const { return m_pager.GetTailIterator(); }
    const GUI::CLogPager& GetPager() const { return m_pager; }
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
    // A request the display makes to go on with an answer (the pager's next request of a fetch),
    // not for a press.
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
    // The operator leaves the newest page: what arrives meanwhile is asked for as newer events
    // (never refreshed over).
    void LeaveNewest();
    // Rebuild when there are events, else the "noevents" text.
    void ShowResult();
    // Takes the pager's answer of newer events; false while the pager asks for more.
    bool OnNewer(std::unique_ptr<GUI::CLogs> pLogs);
    // Takes the pager's answer of older events; false while the pager asks for more, or when
    // it ended with a message.
    bool OnOlder(std::unique_ptr<GUI::CLogs> pLogs);
    // The page shown keeps its events after the pager placed chunks above them; true when more
    // events than before lie above the page.
    bool KeepPlace();

    CDocumentFeed<GUI::CLogs> m_logsFeed;
    uint32_t m_nOffset = 0;
    // Events on the shown page when paging newer ended it short of a whole page (0: whole).
    uint32_t m_nShortPage = 0;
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
    // The events loaded, and the ways to those above and below them.
    GUI::CLogPager m_pager;
};

} // namespace GUI2
