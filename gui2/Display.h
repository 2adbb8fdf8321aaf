#pragma once
// The bases of every screen that shows device data. A display is an element of the theme tree
// (created by the element factory, owned by the tree like any element); it adds the keyboard
// actions (Enter and Escape press named buttons), three overlays over its content (a message,
// a loading text, an "empty" text), the page texts, and the common road of a device request:
// one CRequestSlot per kind of request, sent through the controller's queue with the slot's
// next sequence, an answer taken only when the slot accepts it. A document the display fetches
// and shows takes that road through its CDocumentFeed (gui2/DocumentFeed.h).
//
// CItemsDisplay is the base of the list displays: it finds its item view ("view.items") on the
// init event, turns presses on items and on the four paging buttons into its virtual
// operations, and rebuilds, refreshes and pages the list. Paging is navigation: another page
// re-shows the same location with the page index as location parameter, so Back returns to
// the previous page.
//
// A request that only reads is given up as soon as nobody waits for its answer: when the display
// is left (hidden for another display, or reset) every such request it has out is dropped or
// aborted in the queue and its slot gives it up, and a slot that sends again gives up the one it
// had out. The next display's request then goes out at once instead of waiting behind an
// exchange with a device that does not answer, and the answer of a given-up request is never
// shown. A request that changes the device is never given up once the worker has taken it; it
// runs to its end.
//
// An order (a request that changes the device: a write, an acknowledgement, a print) is never
// given up once on the device road and never refused because another is out: it goes into the
// request queue at its press, behind the orders given before it and before the reading requests
// waiting there, so the orders of a display reach the device back to back, each as soon as the
// one before it is answered, with no read between them; its control shows that it waits until
// its request ends. A press repeated within GUI2_PRESS_REPEAT_MS gives no second order
// (CAppView::TakeOrderPress). An order belongs to the user who pressed it: it carries his key,
// taken at the press, and a change of user, as the controller decides it
// (CAppView::OnUserChanged, OnUserChanged), takes it back from the request queue while nothing
// of it has been written (waiting there, or connecting). The same user under a new key (the
// device forgot the old one and his automatic login brought him back) is no change: his orders
// keep the key they were pressed with, and the device's answer to them is told. One that could
// not go to the device within GUI2_ORDER_SEND_BOUND_MS of its press is never sent: the request
// queue's worker keeps that bound (the order carries it), and the tick takes such an order back
// at once; the unwritten ones of a reset go too. The operator is told which were not sent, and
// why (CAppView::TellNotSent): a device not reached while time was left is not told as time run
// out. An order is kept until its request ends
// (answered, failed, timed out, not sent), however late that is, so its outcome is always told:
// its answer is taken by its display wherever the operator is by then (the application view
// offers the answers no shown display took). What an answered order changed keeps the look of a
// waiting order until the display's read sent after the answer brings it (SOrderSpec::m_nHold);
// that read goes ahead of the reads waiting in the request queue (ReadAfterOrders).
//
// An answer is data only when it succeeded (done with HTTP status 200); every other answer is
// reported with the device's reason phrase and the data shown stays. Handlers that need a
// right ask the controller again when they run, whatever the buttons look like. Everything
// runs on the user-interface thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Format.h"
#include "core/LogStream.h"
#include "core/TString.h"
#include "gui/model/RequestSlot.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/Element.h"
#include "gui2/OrderHolds.h"

namespace GUI
{
class CWebRequestBase;
class CXmlPage;
}

namespace GUI2
{

class CItemView;
template <class T> class CDocumentFeed;

// Longest texts the overlays and page texts take, in characters (longer ones are cut).
inline constexpr size_t GUI2_DISPLAY_MESSAGE_MAX = 1024;
inline constexpr size_t GUI2_DISPLAY_PAGE_TEXT_MAX = 256;
// Data older than this (milliseconds since the last accepted answer) is treated as absent
// when a display is shown again.
inline constexpr uint32_t GUI2_DISPLAY_STALE_MS = 20000;
// An order not on the device road this long after its press is not sent any more.
inline constexpr uint32_t GUI2_ORDER_SEND_BOUND_MS = 10000;

// One order as a display gives it (CDisplay::PlaceOrder).
struct SOrderSpec
{
    // What it changes (the tag written, the alarm acknowledged): the name TakeOrderPress and
    // IsOrderWaiting know it by.
    tstring m_sKey;
    // The operator's name for it: the title of its outcome and its line in a "not sent" message.
    tstring m_sTitle;
    // Its finished path with the key of the user who pressed it (empty: it cannot be sent); made
    // when it is placed.
    std::function<tstring(const tstring& sUserKey)> m_makePath;
    // Its answer (borrowed for the call), wherever the operator is by then: called once, when its
    // request ends after it was taken to the device; one that never went out (taken back, or
    // past its bound) is told "not sent" instead.
    std::function<void(GUI::CWebRequestBase* pRequest)> m_onAnswer;
    // What its answer holds in the look of a waiting order until a read sent after the answer
    // shows what it changed (COrderHolds): set before m_onAnswer is called.
    enum EHold
    {
        // Nothing the display reads shows what it changed (a print).
        HOLD_NONE,
        // Whatever the answer, a lost one too.
        HOLD_ALWAYS,
        // Only an answer that is not a success: after a success the display goes back, and the
        // one it goes to reads.
        HOLD_FAILED,
    };
    EHold m_nHold = HOLD_NONE;
};

// "index of count" as the pagers show it, with the device's word for "of": the text as laid out
// (core/CombiningMarks.h), cut to GUI2_DISPLAY_PAGE_TEXT_MAX - 1 units, so a run of marks in the
// word never pushes out what follows it; the word alone is cut so first, so the format always
// holds it.
tstring FormatPageRange(int64_t nIndex, const tstring& sOf, int64_t nCount);

class CDisplay : public CElement
{
public:
    explicit CDisplay(CAppViewHost* pHost);
    ~CDisplay() override;

    // The builder's action setter: pszAction is "ok", "yes", "no", "cancel" or "close" (other
    // words and a null element or word are ignored); pElement must be a CDisplay.
    static void SetActionFromTheme(CElement* pElement, const char16_t* pszAction, const tstring& sTarget);
    void SetActionOk(const tstring& s) { m_sActionOk = s; }
    void SetActionYes(const tstring& s) { m_sActionYes = s; }
    void SetActionNo(const tstring& s) { m_sActionNo = s; }
    void SetActionCancel(const tstring& s) { m_sActionCancel = s; }
    void SetActionClose(const tstring& s) { m_sActionClose = s; }
    const tstring& GetActionOk() const { return m_sActionOk; }
    const tstring& GetActionYes() const { return m_sActionYes; }
    const tstring& GetActionNo() const { return m_sActionNo; }
    const tstring& GetActionCancel() const { return m_sActionCancel; }
    const tstring& GetActionClose() const { return m_sActionClose; }

    // Hide and reset first give up the requests out (DropRequests). Then the hooks below (a
    // visible display takes the show event, an answer taken by OnResponse goes no further); then
    // the element's handling; then Enter (ok, yes, close) and Escape (cancel, no, close) press
    // the first action that names a visible element. True when handled.
    bool HandleEvent(SEvent& event) override;

    // ---- Overlays (each acts on every element of the name below the display) ----
    // The formatted message (cut to GUI2_DISPLAY_MESSAGE_MAX characters) into "view.message",
    // shown; "view.loading" and "view.empty" hidden; all with redraw.
    template <class... A> void ReportError(const char16_t* pszFormat, const A&... args)
    {
        ReportErrorV(pszFormat, Core_MakeFormatArgs(args...));
    }
    void ReportErrorV(const char16_t* pszFormat, const Core_FormatArgs& args);
    // Hides "view.message", "view.loading" and "view.empty".
    void HideOverlays(bool bRedraw);
    // pszText null: the user-interface text "loading". Shows "view.loading", hides the others.
    void ShowLoading(const char16_t* pszText, bool bRedraw);
    // Shows "view.empty" with the text (set with redraw), hides the others.
    void ShowEmpty(const tstring& sText, bool bRedraw);

    // ---- Page texts ("page.range", "page.index", "page.count" and the view's range text) ----
    void SetPageText(const tstring& sText);
    void SetPageRange(int32_t nIndex, int32_t nCount);

    // Presses the first element named by the action ("#name": looked up under the application
    // view) that is on the screen (it and its ancestors visible) and not disabled (a state that
    // ends with "disabled"), with a command event. False for an empty action or when there is
    // no such element; the caller then tries its next choice.
    bool ExecuteAction(const tstring& sAction);

    // The answer of an order of this display: true when it was one; its outcome handler ran (or
    // it was told not sent, when the worker came to it past its bound). Tried before OnResponse
    // while the display is shown; the application view offers it every answer that no shown
    // display took.
    bool TakeOrderAnswer(GUI::CWebRequestBase* pRequest);
    // Takes back from the request queue (and tells) the orders not yet written past
    // GUI2_ORDER_SEND_BOUND_MS (the worker keeps the bound too; this tells at once). On each tick
    // (the application view's tick reaches hidden displays too). OnOrdersChanged follows a change.
    void DropLateOrders();
    // Another user, or nobody, took the place of the one who pressed the orders (the application
    // view passes on the controller's decision): every order not yet written to the device is
    // taken back and the operator told; those written are still answered. OnOrdersChanged
    // follows when any went.
    void OnUserChanged();
    // An order of this display whose answer was held for the user (CAppView::HoldOrder), placed
    // now that he is back, as PlaceOrder does under the press that gave it (the view's press
    // scope): with his key now, and told not sent when its bound has passed.
    void PlaceHeldOrder(GUI::CRequestSlot& slot, SOrderSpec spec);
    // The orders waiting, out or held for the user changed elsewhere: the look of their controls
    // follows (OnOrdersChanged).
    void RefreshOrderLook() { OnOrdersChanged(); }
    // Names this display for the life of the process: no other display, even one made later at
    // the same address, has it.
    uint64_t GetSerial() const { return m_nSerial; }
    // Orders of this display waiting in the request queue or out, until their request ends.
    bool HasOrders() const { return !m_orders.empty(); }
    // An order for sKey is queued or out: its control shows that it waits (also in another display
    // that shows what it changes, CAppView::IsOrderWaitingAnywhere).
    bool IsOrderWaiting(const tstring& sKey) const;
    // The controller took a new dashboard (CAppView::UpdateAlarmButton): a display that shows
    // what it holds follows it. The base does nothing.
    virtual void OnDashboardChanged();
    // An order given in another display was answered (CAppView::NoteOrderAnswered), within the
    // handling of its answer: a shown display that shows what it changed sends its read of it
    // now, ahead of the reads waiting, before the request queue lets them go. The base does
    // nothing.
    virtual void OnOrderAnsweredElsewhere();

protected:
    // ---- Hooks of the common events (the defaults do nothing) ----
    // Shown while visible: the display brings itself up to date.
    virtual void OnShow() {}
    // The timer tick: polls that are due.
    virtual void OnTick() {}
    // A completed request the controller did not keep (borrowed; may be null). True when this
    // display took it; other answers travel on to whoever sent them.
    virtual bool OnResponse(GUI::CWebRequestBase* pRequest);
    // The connection is going away and the program starts over: drop what was shown and cached.
    virtual void OnReset() {}
    // The display is left (its requests are given up already): drop what holds only while shown.
    virtual void OnHide() {}

    // The application view's current page as TPage when its type is nPageType (the
    // GUI::XMLPAGE_TYPE_* of TPage); null without a view or page, or for another type.
    template <class TPage> const TPage* GetCurrentPageOf(int32_t nPageType) const
    {
        return static_cast<const TPage*>(GetCurrentPageOfType(nPageType));
    }

    // The controller's clock (hookable in tests); the core's tick count without one.
    uint32_t GetNow() const;
    // Sends a GET for the slot: its id, its time-out, its next sequence (the slot is marked
    // sent at GetNow). Text arguments are passed raw; the queue percent-encodes them. False
    // (slot untouched) without a request queue, or when the queue refuses the request.
    template <class... A> bool SendSlotRequest(GUI::CRequestSlot& slot, const char16_t* pszFormat, const A&... args)
    {
        GUI::CWebRequestQueue* pQueue = GetRequestQueue();
        if (!pQueue)
            return false;
        return SendPreparedSlotRequest(slot, [&](int32_t nSequence) {
            return pQueue->SendWebRequest(slot.GetId(), slot.GetTimeout(), nSequence, pszFormat, args...);
        });
    }
    // The same for a finished path (gui/model/RequestPaths.h), which goes out as it is; parse
    // (may be empty) reads a successful answer on the request queue's reader. False (slot
    // untouched) for an empty path, which is what a builder gives for a text it cannot encode.
    bool SendSlotPath(GUI::CRequestSlot& slot, const tstring& sPath,
                      GUI::WebRequestParse parse = GUI::WebRequestParse())
    {
        GUI::CWebRequestQueue* pQueue = GetRequestQueue();
        if (sPath.IsEmpty() || !pQueue)
            return false;
        return SendPreparedSlotRequest(slot, [&](int32_t nSequence) {
            return pQueue->SendWebRequestPath(slot.GetId(), slot.GetTimeout(), nSequence, sPath, std::move(parse));
        });
    }
    // A request of the slot went out with that id and sequence: it is given up when the
    // display is left or the slot sends again. The slot's own sends note theirs; a display that
    // sends past them notes its own. Requests that change the device are not noted.
    void NoteSlotRequest(GUI::CRequestSlot& slot, int32_t nRequestId, int32_t nSequence);
    // Gives up in the queue the noted request that the slot still has out (pending, same
    // sequence): unsent, its exchange aborted or its read stopped; the slot itself is left as it
    // is, for the send that supersedes it.
    void DropSlotRequest(GUI::CRequestSlot& slot);
    // Gives up every noted request still out: given up in the queue as above, and its slot
    // gives it up (CRequestSlot::GiveUp). OnRequestsDropped follows when there was any.
    void DropRequests();
    // After DropRequests gave up at least one request: a display that keeps state about what
    // it has out forgets it here. The base does nothing.
    virtual void OnRequestsDropped();
    // The slot is due at GetNow.
    bool IsSlotDue(const GUI::CRequestSlot& slot) const;
    // At least GUI2_DISPLAY_STALE_MS since the slot's last answer, at GetNow.
    bool IsSlotStale(const GUI::CRequestSlot& slot) const;
    // ---- Orders ----
    // The application view's TakeOrderPress (true without a view): false for the repeat of a
    // press, which then orders nothing and changes nothing the screen shows (OnOrdersChanged
    // puts the look of the orders back over the look its release left).
    bool TakeOrderPress(const tstring& sOrder);
    // An order of the slot, pressed now by the user logged in now (his key goes with it): it goes
    // into the request queue at once, behind the orders given before it. OnOrdersChanged
    // follows. False when the queue did not take it (the operator is told). While the view holds
    // orders for a user not yet known (CAppView::IsHoldingOrders), it is handed to the view
    // instead (true), which has this display place it once the user is known.
    bool PlaceOrder(GUI::CRequestSlot& slot, SOrderSpec order);
    // The look of the button that gives an order: "disabled" without the right; "pressed" while
    // its order waits; else it keeps its own look (pressed while held), a look of a state gone
    // back to "normal".
    void SetOrderButtonState(const char16_t* pszName, bool bMay, bool bWaiting, bool bRedraw);
    // The orders waiting or out changed: the display updates the look of their controls. The base
    // does nothing.
    virtual void OnOrdersChanged();
    // What the orders of sKey changed is not shown as current: an order of it waits or is out,
    // or its answer came and is held until a read sent after it (SOrderSpec::m_nHold).
    bool IsOrderOrHoldWaiting(const tstring& sKey) const
    {
        return IsOrderWaiting(sKey) || m_orderHolds.IsHeld(sKey);
    }
    // The answer of an order of sKey came and is held (COrderHolds::IsHeld).
    bool IsOrderHeld(const tstring& sKey) const { return m_orderHolds.IsHeld(sKey); }
    // An order of sKey given in another display was answered: held here as one of this
    // display's own (COrderHolds::Hold).
    void HoldOrder(const tstring& sKey) { m_orderHolds.Hold(sKey); }
    // The display's read of what its orders change went out with nSequence, or its good answer
    // was taken (true when that released a held order); a reset or another location drops
    // every hold (COrderHolds).
    void OrderReadSent(int32_t nSequence) { m_orderHolds.ReadSent(nSequence); }
    bool OrderReadAnswered(int32_t nSequence) { return m_orderHolds.ReadAnswered(nSequence); }
    void ClearOrderHolds() { m_orderHolds.Clear(); }
    // After the last order of a run was answered (OnOrdersChanged): when a held order wants a
    // read, read sends it, ahead of the reads waiting in the request queue, so it is the first
    // to reach the device after the answer. True when one wanted it. A hidden display reads when
    // it is shown again, which is after the answer too: read looks at that itself.
    bool ReadAfterOrders(const std::function<void()>& read);
    // The slot's AcceptResponse, with the answer's time taken from GetNow.
    bool AcceptSlotResponse(GUI::CRequestSlot& slot, const GUI::CWebRequestBase* pRequest);
    // The user key and language of every path; empty and 0 from the null host.
    tstring GetUserKey() const;
    int32_t GetLanguage() const;
    // The translated user-interface text of the key (the key itself from the null host).
    tstring Translate(const char16_t* pszKey) const;
    GUI::CWebRequestQueue* GetRequestQueue() const;
    // The controller's logger for the document parsers (the null host's discards; never null).
    Core_CLogStream* GetLogStream() const;

private:
    // The feeds send, accept and report through the display they belong to.
    template <class T> friend class CDocumentFeed;

    template <class F> bool SendPreparedSlotRequest(GUI::CRequestSlot& slot, F&& send)
    {
        // The new sequence refuses the answer of a request still out, so nobody waits for that
        // one any more. A refused send leaves a counted sequence behind, which only costs one
        // poll.
        DropSlotRequest(slot);
        const int32_t nSequence = slot.NextSequence(false);
        if (!send(nSequence))
            return false;
        slot.MarkSent(GetNow());
        NoteSlotRequest(slot, slot.GetId(), nSequence);
        return true;
    }
    bool HandleKey(int32_t nKey);
    const GUI::CXmlPage* GetCurrentPageOfType(int32_t nPageType) const;

    // The reading requests sent and not known to be answered: at most one per slot.
    struct SOutstanding
    {
        GUI::CRequestSlot* m_pSlot;
        int32_t m_nRequestId;
        int32_t m_nSequence;
    };
    std::vector<SOutstanding> m_outstanding;

    // Orders in the request queue, waiting there or out, oldest first.
    struct SOrder
    {
        GUI::CRequestSlot* m_pSlot = nullptr;
        SOrderSpec m_spec;
        // The key of the user who pressed it (empty: nobody was logged in), and when.
        tstring m_sUserKey;
        uint32_t m_nPressed = 0;
        // The sequence it was sent with.
        int32_t m_nSequence = 0;
    };
    // Why orders were not sent: the key of the text that says so.
    enum ENotSent
    {
        NOTSENT_USER,
        // Its bound ended it: the worker came to it too late, or the connection took the rest.
        NOTSENT_LATE,
        NOTSENT_RESET,
        // The device could not be reached while time was left in its bound.
        NOTSENT_UNREACHABLE,
        NOTSENT_COUNT,
    };
    // Hands the order to the request queue with what is left of its bound; false when that is
    // nothing, the path is empty or the queue refused it.
    bool SendOrder(SOrder& order);
    // The order is taken back from the request queue while nothing of it was written: waiting
    // there, or held by its worker unwritten (connecting, say); true when it was (it never
    // reaches the device, and its request's end is delivered to nobody).
    bool WithdrawOrder(SOrder& order);
    // Takes back the orders not written yet that drop says yes to (setting the reason), noting
    // each one's title under its reason; true when any went.
    bool DropWaitingOrders(const std::function<bool(const SOrder&, ENotSent&)>& drop,
                           std::vector<tstring> (&notSent)[NOTSENT_COUNT]);
    // The operator is told which orders were not sent, by reason.
    void TellNotSent(std::vector<tstring> (&notSent)[NOTSENT_COUNT]);
    std::vector<SOrder> m_orders;
    // The orders answered whose change no read sent since has shown yet.
    COrderHolds m_orderHolds;
    const uint64_t m_nSerial;

    tstring m_sActionOk;
    tstring m_sActionYes;
    tstring m_sActionNo;
    tstring m_sActionCancel;
    tstring m_sActionClose;
};

class CItemsDisplay : public CDisplay
{
public:
    explicit CItemsDisplay(CAppViewHost* pHost);
    ~CItemsDisplay() override;

    // Init finds the item view; presses on items and paging buttons become the operations
    // below; the rest goes to CDisplay.
    bool HandleEvent(SEvent& event) override;

    // Null until the init event found a "view.items" item view.
    CItemView* GetItemView() const { return m_pItemView; }
    // UpdateItem for every materialised element of the current page.
    void UpdateVisibleItems(bool bRedraw);
    // Columns times rows of the item template in the item view (each at least 1; a percent
    // template size is that share of the view); 0 without item view.
    int32_t ItemsPerPage();
    // "date time" of the item: the part before the last blank into "view.item.date.text", the
    // rest into "view.item.time.text"; "view.item.datetime" state "empty" or "datetime".
    void SplitDateTime(CElement* pItem, const tstring& sText);

    // ---- The operations the list displays replace ----
    // One item-view entry per data item.
    virtual void FillItems() = 0;
    // Fills one materialised item (or header) element from its data.
    virtual void UpdateItem(CElement* pElement, bool bRedraw) = 0;
    // pItem: the "view.item" element pressed or holding the pressed element; pPressed: that
    // element, null when the item itself was pressed.
    virtual void ItemClicked(CElement* pItem, CElement* pPressed);
    virtual void ItemHook(CElement* pElement, CElement* pOther);
    virtual void NextPage();
    virtual void PreviousPage();
    virtual void FirstPage();
    virtual void LastPage();
    // The page index from the location parameter when it is a number below the page count.
    virtual void ApplyPageParameter();
    // Clear, FillItems, layout, ApplyPageParameter, RefreshVisibleItems.
    virtual void Rebuild();
    virtual void UpdatePageIndicator();
    // Materialise the current page, fill it, page texts and buttons, layout, invalidate.
    virtual void RefreshVisibleItems();
    // "page.start"/"page.previous" and "page.next"/"page.end" "normal" or "disabled".
    virtual void UpdatePagingButtons(bool bRedraw);

protected:
    // Navigates to the same location with the page index as parameter (added to history).
    void NavigateToPageIndex(uint32_t nPage);

private:
    CItemView* m_pItemView = nullptr;
};

// Registers the display classes of the element factory (with their action setter).
void RegisterDisplayClasses();

} // namespace GUI2
