#pragma once
// The application view: the root of the element tree and the navigation controller of the
// screen. It owns the tree, the image store, the navigation history and a measuring context (a
// cairo context on a 1 x 1 image surface with the same font options as every paint); builds the
// tree from a theme layout; keeps the bars around the current display up to date; shows
// notifications and a full-screen area above everything; and owns its rendering (gui2/Renderer.h):
// the rectangles elements invalidate gather in the renderer's one dirty region, and a paint
// draws the tree into the renderer's back buffer for the controller to present. The input
// focus and the pointer capture are the view's own: several views in one process never share
// them. The view also makes one order of one press (gui2/AppViewPresses.cpp): the same order
// taken again within GUI2_PRESS_REPEAT_MS is the same press, and a press after which the screen
// changed leaves its place to nothing for that long, so the second tap of a double tap reaches
// nothing it uncovered; the control pressed, while it stays where it was, takes every press.
// These rules are timed by when each press happened (the host's input time), not by when the
// view got to it.
//
// Display changes are never made synchronously: every navigation changes the history and posts
// GUI_NOTIFY_UPDATEDISPLAY through the host, which then calls UpdateDisplay. The host (the
// controller, CAppViewHost) is borrowed; without one the view has no documents, no rights and
// posts nothing. The focus, capture and overlay pointers point into the tree and are dropped
// whenever the tree is rebuilt; the focus and the capture also when their holder leaves the
// tree. User-interface thread only.

#include <cairo.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "core/LogStream.h"
#include "core/TString.h"
#include "gui2/AppViewHost.h"
#include "gui2/Display.h"
#include "gui2/Element.h"
#include "gui2/History.h"
#include "gui2/Renderer.h"
#include "gui2/Resources.h"
#include "gui2/TextDraw.h"
#include "gui2/Theme.h"

namespace GUI
{
class CWebRequestBase;
class CXmlPage;
} // namespace GUI

namespace GUI2
{

class CDisplay;

// Notification types (the state words of notification.type).
enum : int32_t
{
    GUI2_NOTIFICATION_INFO = 0,
    GUI2_NOTIFICATION_ERROR = 1,
    GUI2_NOTIFICATION_QUESTION = 2,
    GUI2_NOTIFICATION_ENABLE = 3,
    GUI2_NOTIFICATION_DISABLE = 4,
    GUI2_NOTIFICATION_MESSAGE = 5,
};

// Buttons of a notification named by the pressed and disabled arguments.
enum : int32_t
{
    GUI2_NOTIFICATION_BUTTON_NONE = 0,
    GUI2_NOTIFICATION_BUTTON_YES = 1,
    GUI2_NOTIFICATION_BUTTON_NO = 2,
};

// A notification ignores the presses that begin within this time of its showing (of the press
// that showed it), or before it: they belong to the press that opened it (the second tap of a
// double tap), not to an answer.
inline constexpr uint32_t GUI2_NOTIFICATION_TAP_GUARD_MS = 500;
// Keys of orders answered for another display kept at most (CAppView::NoteOrderAnswered).
inline constexpr size_t GUI2_ANSWERED_ORDERS_MAX = 32;
// A finger's double tap is one press: within this time of a press, a press of the same order,
// or one at the place of a press that changed the screen (unless on the control it pressed,
// still there), is the first one again. Timed from when each press happened.
inline constexpr uint32_t GUI2_PRESS_REPEAT_MS = 500;
// Most notifications that wait behind the one shown; more are logged and left out.
inline constexpr size_t GUI2_NOTIFICATION_QUEUE_MAX = 32;

// Registers every element class of the view (widgets, item view, displays) with the element
// factory. Whoever starts a view calls it once before the first build from a theme.
void RegisterViewClasses();

class CAppView : public CElement
{
public:
    // pLog receives image and build errors (may be null; not owned). The view is nWidth x
    // nHeight pixels (its explicit size). pHost (borrowed) may be null: the view then asks the
    // null host until SetHost.
    CAppView(CAppViewHost* pHost, Core_CLogStream* pLog, int nWidth, int nHeight);
    ~CAppView() override;

    // The controller the view asks is the element's host (CElement::SetHost: borrowed, set on
    // the whole tree; null detaches).

    // Clears the images, the focus and the overlays, deletes every child, builds the layout's
    // root area under the view with the search list [layout, template layout] and lays the
    // view out. True when the root element was built.
    bool BuildFromTheme(const CThemeLayout* pLayout, const CThemeLayout* pTemplateLayout,
                        const tstring& sThemeFolder);
    // A new size (of the back buffer too); the tree is laid out again and everything is marked
    // dirty.
    void SetViewSize(int nWidth, int nHeight);

    cairo_t* GetMeasureContext() const { return m_pMeasure; }
    cairo_t* GetDC() const { return m_pMeasure; }
    CResources& GetResources() { return m_resources; }
    Core_CLogStream* GetLog() const { return m_pLog; }
    CLocationHistory& GetHistory() { return m_history; }

    // Rectangles to repaint are collected in the renderer's dirty region (clipped to the view),
    // and the window, when one is set, is told of each.
    void InvalidateRect(const RECT& rc);
    void SetWindow(CInvalidateTarget* pWindow) { m_renderer.SetWindow(pWindow); }
    // Copies the dirty rectangles into the region and forgets them; false when nothing is dirty.
    bool TakeDirtyRegion(CUpdateRegion& region) { return m_renderer.TakeDirtyRegion(region); }
    bool IsDirty() const { return m_renderer.IsDirty(); }

    // Paints the tree limited to the region onto pCr.
    void PaintView(cairo_t* pCr, const CUpdateRegion& region);
    // The window's paint: the window's rectangles joined with the dirty region are painted into
    // the window's frame buffer pTarget (may be null) or else the renderer's back buffer
    // (CRenderer::Render); false when there was nothing to paint.
    bool Render(const Platform_Rect& rcPaint, const std::vector<Platform_Rect>& region,
                const Platform_FrameBuffer* pTarget = nullptr);
    // The back buffer and the rectangles the last Render painted, for the window to present.
    const CRenderer& GetRenderer() const { return m_renderer; }

    // Bar commands, ticks, init and modal routing of input to the overlays; the rest as any
    // element.
    bool HandleEvent(SEvent& event) override;

    // ---- Location queries (on the history's current location) ----
    int32_t GetLocationType() const { return m_history.GetCurrentType(); }
    const tstring& GetLocationName() const { return m_history.GetCurrentName(); }
    const tstring& GetLocationParameter() const { return m_history.GetCurrentParameter(); }
    tstring GetLocationTitle() const;
    // The page's name for a page of that type and name; else the name, except for the current
    // location itself, whose title is the one its display set.
    tstring GetTitle(int32_t nType, const tstring& sName) const;
    // "a / b / " for the ancestors from the top down, then (with bWithTitle) the current title.
    tstring GetLocationPath(bool bWithTitle) const;
    const GUI::CXmlPage* GetCurrentPage() const;
    const GUI::CXmlPage* GetHomePage() const;
    const GUI::CXmlPage* GetAlarmPage() const;
    const GUI::CXmlPage* GetRootPage() const;
    // Null for a type that is not page-backed, without navigation or for an unknown id.
    const GUI::CXmlPage* FindPage(int32_t nType, const tstring& sName) const;
    // "/" (or "") is the root page, "/a/b/12/" page 12; null without a slash or a number.
    const GUI::CXmlPage* FindPageByPath(const tstring& sPath) const;
    static bool IsPageType(int32_t nType) { return IsPageBackedDisplay(nType); }

    // ---- Navigation (each posts a display update) ----
    void Navigate(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd);
    void NavigateChild(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd);
    void NavigateSibling(int32_t nType, const tstring& sName, const tstring& sParameter, bool bAdd);
    // False for null; the ancestors are entered first without history.
    bool NavigateToPage(const GUI::CXmlPage* pPage, bool bAdd);
    bool GoToPath(const tstring& sPath, bool bAdd);
    bool GoToRootPage();
    bool GoHome();
    bool GoUp();
    bool GoBack();
    bool GoForward();
    bool GoBackSkipping(const CLocationHistory::SkipPredicate& skip, bool bAdd);
    void ShowStartPage();
    void ShowLogin(bool bAdd, const tstring& sTargetPath);
    void ShowKioskPin();
    void ClearHistory() { m_history.ClearList(); }
    // Moves off a page-backed location whose page the navigation no longer has.
    void ValidateLocation();
    bool CanGoHome() const;
    bool CanGoUp() const;
    bool CanGoBack() const;
    bool CanGoForward() const;

    // ---- Bars ----
    // A navigation posted its display update, which has not run yet (UpdateDisplay).
    bool IsUpdatePending() const { return m_bUpdatePending; }
    void UpdateDisplay();
    void UpdateUserState();
    void UpdateDeviceState();
    void UpdateAlarmButton();
    void UpdateLanguage();
    // The location texts; the range text goes to "location.range" only when it is one line.
    void UpdateLocationTexts();
    void UpdateSystemInfo();
    void UpdateButtonTexts();
    // Stored (and the location texts updated) only when it differs.
    void SetTitle(const tstring& sTitle);
    void SetRangeText(const tstring& sText);
    const tstring& GetTitleText() const { return m_sTitle; }
    const tstring& GetRangeText() const { return m_sRange; }
    void OnAlarmButton();

    // ---- Input state: focus and pointer capture ----
    CElement* GetFocusElement() const { return m_pFocus; }
    // Null or an element inside this view (any other is refused). A different element is
    // stored and GUI2_EVENT_FOCUS_CHANGED goes to the root of the new holder and, when that
    // differs, to the root of the old one.
    void SetFocusElement(CElement* pElement);
    CElement* GetPointerCapture() const { return m_pCapture; }
    // pElement (null or an element inside this view; any other is refused) keeps the pointer
    // until ReleasePointerCapture: moves and the release go to it alone.
    void SetPointerCapture(CElement* pElement);
    // Releases the capture when pElement holds it (null: whoever holds it); otherwise nothing.
    void ReleasePointerCapture(CElement* pElement);
    // Drops the focus, the capture and the last press's control held by pElement itself,
    // without events (a widget's destructor). Null does nothing.
    void ForgetInputHolder(const CElement* pElement);
    // Drops the focus, the pointer capture and the last press's control when they lie inside
    // pSubtree, without events (the subtree leaves the tree or is about to go).
    void ForgetFocusAndCaptureIn(const CElement* pSubtree);

    // ---- One press, one order (timed by the presses themselves) ----
    // A press of the control that gives the order sOrder (the display's name for what it
    // orders: the tag written, the alarm acknowledged), by pointer or key: false when the same
    // order was taken by a press less than GUI2_PRESS_REPEAT_MS before this one (the second tap
    // of a double tap, or Enter right after the tap), which is then the same press; else it is
    // taken (true). The press is the one being handled (GetPressTime).
    bool TakeOrderPress(const tstring& sOrder);
    // Whether a pointer press at x, y now (the host's clock) would go nowhere as the repeat of
    // one before: it lands within GUI2_PRESS_REPEAT_MS on the place of a press after which the
    // screen changed (navigation, a notification or the full-screen area shown or closed) and
    // not on the control that press took, still where it was; or an order was taken within that
    // time. For a driver that presses as an operator does (tests).
    bool IsPressHeld(int32_t x, int32_t y) const;
    // While a press, its release or a key is handled (and whatever they fire): when that press
    // happened, the host's input time of the press (a release shares its press's). Otherwise
    // the host's clock now.
    uint32_t GetPressTime() const;

    // ---- Notifications ----
    // Notifications queue: one is shown at a time, and one that comes while another is shown
    // waits until that one is answered or closed, so none replaces another unseen (an outcome
    // never closes an open question); only a shown GUI2_NOTIFICATION_MESSAGE (a passing status
    // word) gives way to the next at once, closed with GUI2_NOTIFICATION_RESULT_CLOSED. An exact
    // copy of one still waiting is not queued twice: an error (the outcome of another press that
    // failed alike) is counted in it instead, its title then followed by " (count)"; at most
    // GUI2_NOTIFICATION_QUEUE_MAX wait.
    // Empty yes/no texts take the translated "yes" and "no". nAutoCloseMs 0: no auto-close
    // (counted from its showing). Presses that begin within GUI2_NOTIFICATION_TAP_GUARD_MS of the
    // showing (of the press that showed it), or before it, reach nothing; keys do. sOrder: the
    // notification asks before an order of that title (its line in a "not sent" message); a
    // change of user ends it (OnUserChanged).
    void ShowNotification(int32_t nType, const tstring& sTitle, const tstring& sText, const tstring& sKey,
                          const tstring& sYesText = tstring(), const tstring& sNoText = tstring(),
                          int32_t nPressedButton = GUI2_NOTIFICATION_BUTTON_NONE,
                          int32_t nDisabledButton = GUI2_NOTIFICATION_BUTTON_NONE, int32_t nAutoCloseMs = 0,
                          int32_t nAutoCloseResult = GUI2_NOTIFICATION_RESULT_CLOSED,
                          const tstring& sOrder = tstring());
    void ShowRestartRequired();
    // False when no notification is visible; else hides it, reports the result and shows the
    // next one waiting.
    bool CloseNotification(int32_t nResult);
    bool IsNotificationVisible() const;
    // Notifications waiting behind the one shown.
    size_t GetQueuedNotificationCount() const { return m_queuedNotifications.size(); }
    // Orders that were not sent, by their titles, for the reason whose text key is
    // pszReasonKey: an error notification titled with the text "notsent", the reason's text and
    // one line per title, followed by " (count)" when that title was not sent more than once.
    // Lines for the same reason join a "not sent" notification still waiting, counted with its own.
    void TellNotSent(const char16_t* pszReasonKey, const std::vector<tstring>& titles);

    // ---- Orders of every display ----
    // Another user, or nobody, took the place of the one before, as the controller decided (the
    // same user under a new key is no change and never comes here): every display drops the
    // orders that wait (CDisplay::OnUserChanged), and every question before an order, shown or
    // waiting, ends (a shown one is closed with GUI2_NOTIFICATION_RESULT_CLOSED); the operator
    // is told which orders were not sent for that reason, the questions' and the orders held for
    // the user who left (HoldOrder) among them.
    void OnUserChanged();
    // The user the controller awaited came back under a new key (no change): the orders of the
    // answers held for him (HoldOrder) are placed now by the displays that asked, each as the tap
    // that gave it, so its bound runs from then and one past it is told not sent; a display gone
    // since is told as such.
    void OnUserKept();
    // While the answer to a question before an order, given while the controller has not decided
    // who the user is (CAppViewHost::IsUserUndecided), is reported: the order it gives is not
    // placed but held here (CDisplay::PlaceOrder hands it to HoldOrder).
    bool IsHoldingOrders() const { return m_bHoldingOrders; }
    // Keeps the order of slot of that display, given by the press being handled, until the user
    // is known. It ends exactly once: placed by OnUserKept; or told not sent because the user
    // changed (OnUserChanged), its bound passed (the tick), the connection or the device changed
    // (the reset event) or its display is gone (a rebuild of the tree, told at the new tree's init
    // event); a view that goes with orders held logs them. The slot is the display's and lives as long as it.
    void HoldOrder(CDisplay& display, GUI::CRequestSlot& slot, SOrderSpec spec);
    // Orders held for the user.
    size_t GetHeldOrderCount() const { return m_heldOrders.size(); }
    // The order sOrder was answered (whatever its outcome) in a display other than the one that
    // shows what it changed (a write of the tag edit display, a row of the tags page): the key
    // is kept for that display, which holds it as its own order's (TakeAnsweredOrders). Kept
    // once; at most GUI2_ANSWERED_ORDERS_MAX, the oldest giving way (a key never taken only
    // costs a read).
    void NoteOrderAnswered(const tstring& sOrder);
    // An order for sOrder is held for the user (HoldOrder), or queued or out in any display, shown
    // or not (CDisplay::IsOrderWaiting): a display that shows what another's order changes shows
    // it waiting too.
    bool IsOrderWaitingAnywhere(const tstring& sOrder);
    // The kept keys that isMine names, oldest first; they are kept no more.
    std::vector<tstring> TakeAnsweredOrders(const std::function<bool(const tstring&)>& isMine);

    // ---- Full-screen area ----
    // Takes ownership of pElement on success; refused (false, nothing owned) without the area,
    // for null, for an element with a parent or while the area is visible.
    bool ShowFullscreen(CElement* pElement);
    bool RequestCloseFullscreen();
    void CloseFullscreen();
    bool IsFullscreenVisible() const;

private:
    // While an element holds the capture, a move or the release goes to it alone (true); a press
    // first releases the holder far outside itself and goes on (false), as does any event
    // while nobody holds it.
    bool RouteToCapture(SPointerEvent& event);
    // A pointer event of a press that began (nTime) within GUI2_NOTIFICATION_TAP_GUARD_MS of the
    // notification's showing or before it, or at the place a press uncovered (true: it goes
    // nowhere).
    bool IgnoresPress(const SPointerEvent& event, uint32_t nTime);
    // A press at x, y made at nTime lands on what the last press uncovered within
    // GUI2_PRESS_REPEAT_MS, and not on the control that press took.
    bool IsUncoveredPress(int32_t x, int32_t y, uint32_t nTime) const;
    // The control the last press took is still shown where it was, reachable by a press now.
    bool IsPressedControlThere() const;
    // The control the last press took is still shown where it was (in the tree as it stands).
    bool IsPressedControlInPlace() const;
    // Remembers where and when (nTime) a press that went into the tree landed: the element that
    // took it (the capture holder) or, without one, a touch target around the point.
    void NotePress(int32_t x, int32_t y, uint32_t nScreenBefore, uint32_t nTime);
    // Marks the input being handled (GetPressTime) for its lifetime; nests.
    class CPressScope
    {
    public:
        CPressScope(CAppView& view, uint32_t nTime);
        ~CPressScope();
        CPressScope(const CPressScope&) = delete;
        CPressScope& operator=(const CPressScope&) = delete;

    private:
        CAppView& m_view;
        bool m_bWasInPress;
        uint32_t m_nWasTime;
    };
    // Input to the overlays while one shows (they are modal), else to the tree.
    bool RouteInput(SEvent& event);
    // Something that covers or replaces what a press reached was shown or closed.
    void NoteScreenChange() { ++m_nScreenChanges; }
    tstring Translate(const char16_t* pszKey) const;
    // One notification as ShowNotification takes it.
    struct SNotification
    {
        int32_t m_nType = 0;
        tstring m_sTitle;
        tstring m_sText;
        tstring m_sKey;
        tstring m_sYesText;
        tstring m_sNoText;
        int32_t m_nPressedButton = 0;
        int32_t m_nDisabledButton = 0;
        int32_t m_nAutoCloseMs = 0;
        int32_t m_nAutoCloseResult = 0;
        tstring m_sOrder;
        // Outcomes alike that it stands for (the title shows a count above 1).
        uint32_t m_nCount = 1;
        // A "not sent" notification's titles and how often each was not sent (its text says them).
        std::vector<std::pair<tstring, uint32_t>> m_notSent;
        // The same words: all but the counts.
        bool IsAlike(const SNotification& other) const;
    };
    // Queues it as ShowNotification describes.
    void QueueNotification(SNotification notification);
    // Shows the first one waiting when none is shown (and no answer is being reported).
    void ShowNextNotification();
    void PresentNotification(const SNotification& notification);
    // Runs fn on every display of the tree (hidden ones too).
    static void ForEachDisplay(CElement* pElement, const std::function<void(CDisplay&)>& fn);
    // Offers an answer no display on the screen took to every display under pElement, until one
    // takes it as the answer of its order.
    static bool OfferOrderAnswer(CElement* pElement, GUI::CWebRequestBase* pRequest);
    void PostUpdateDisplay();
    // The page's ancestors (without history), then the page; posts nothing.
    void EnterPage(const GUI::CXmlPage* pPage, bool bAdd);
    bool IsHomeDevices() const;
    bool UpOrLoginLeadsToDevices() const;
    void SetStateAndRedraw(const char16_t* pszName, const tstring& sState);
    void SetVisibleAndRedraw(const char16_t* pszName, bool bVisible);
    void SetText(const char16_t* pszName, const tstring& sText);
    void OnTick();
    void OnLoginCommand();

    Core_CLogStream* m_pLog;
    CResources m_resources;
    CLocationHistory m_history;
    tstring m_sTitle;
    tstring m_sRange;
    CElement* m_pNotification = nullptr;
    CElement* m_pFullscreen = nullptr;
    CElement* m_pFullscreenContent = nullptr;
    tstring m_sNotificationKey;
    // The title of the order the shown notification asks before (empty: it asks before none).
    tstring m_sNotificationOrder;
    // The shown "not sent" notification's titles with their counts: more of its kind join it.
    std::vector<std::pair<tstring, uint32_t>> m_notificationNotSent;
    int32_t m_nNotificationType = 0;
    int32_t m_nAutoCloseMs = 0;
    int32_t m_nAutoCloseResult = GUI2_NOTIFICATION_RESULT_CLOSED;
    uint32_t m_nNotificationStart = 0;
    std::deque<SNotification> m_queuedNotifications;
    // A closed notification's answer is being reported: what it shows waits for the others.
    bool m_bReportingClose = false;
    // A press the notification ignored: its moves and release go nowhere either.
    bool m_bIgnoringPress = false;
    // Counts navigations and the showing and closing of the overlays.
    uint32_t m_nScreenChanges = 0;
    // A navigation posted its display update, which has not run: the screen still shows the
    // location before, whose controls act on the new one.
    bool m_bUpdatePending = false;
    // The last press that went into the tree: when it happened, where, the count of screen
    // changes before it, and the control that took it (borrowed; dropped when it leaves the
    // tree; null when no control held the pointer).
    struct SLastPress
    {
        bool m_bSet = false;
        uint32_t m_nTime = 0;
        RECT m_rc;
        uint32_t m_nScreen = 0;
        const CElement* m_pControl = nullptr;
        // A control took it (not a key of the on-screen keyboard): the place is uncovered once
        // that control is gone from it, even with the screen otherwise the same.
        bool m_bOnControl = false;
    };
    SLastPress m_lastPress;
    // The input being handled (CPressScope), and when the last press came down: its release is
    // timed by it.
    bool m_bInPress = false;
    uint32_t m_nPressTime = 0;
    uint32_t m_nDownTime = 0;
    // Orders taken within GUI2_PRESS_REPEAT_MS: the order and when its press happened.
    std::vector<std::pair<tstring, uint32_t>> m_orderPresses;
    // Orders answered for another display (NoteOrderAnswered), oldest first.
    std::vector<tstring> m_answeredOrders;
    // Orders of answers given while the user was not decided (HoldOrder), oldest first: the
    // display that gave each (borrowed; named by its serial too, so one deleted since is never
    // mistaken for another at its address), its slot, the order, and when its tap happened.
    struct SHeldOrder
    {
        CDisplay* m_pDisplay;
        uint64_t m_nDisplaySerial;
        GUI::CRequestSlot* m_pSlot;
        SOrderSpec m_spec;
        uint32_t m_nPressTime;
    };
    std::vector<SHeldOrder> m_heldOrders;
    // The titles of held orders whose displays went with a rebuilt tree, told at the new tree's
    // init event.
    std::vector<tstring> m_heldOrdersGone;
    // An answer is being reported to the displays while the user is not decided.
    bool m_bHoldingOrders = false;
    // Ends the held orders that end says yes to, telling them not sent for the reason whose text
    // key is pszReasonKey; the look of their displays' controls follows.
    void EndHeldOrders(const char16_t* pszReasonKey, const std::function<bool(const SHeldOrder&)>& end);
    // Held orders of those titles (none: nothing) are told not sent for that reason, and logged.
    void TellHeldNotSent(const char16_t* pszReasonKey, const std::vector<tstring>& titles);
    // The held order's display is still in the tree (null when it is gone).
    CDisplay* FindHeldDisplay(const SHeldOrder& held);
    cairo_surface_t* m_pMeasureSurface;
    cairo_t* m_pMeasure;
    CRenderer m_renderer;
    CElement* m_pFocus = nullptr;
    CElement* m_pCapture = nullptr;
};

} // namespace GUI2
