#pragma once
// The running program without a screen, for the display tests: the real controller and view,
// built from themes/default at a chosen size, connected to the device simulator on a free
// loopback port. Time is the test's: the controller's clock moves only in Tick, the
// simulator's stands at Test_SIMULATOR_TIME unless a test moves it, so values, the bar clock
// and screenshots are the same on every run. Fonts are pinned. Posted notifications are handed
// to the controller by Settle, in the order the program posted them, as the message loop
// would. One object per test; user-interface work happens on the test's thread. Process-wide
// state set up for the program (the element classes it registers, the registry folder, the
// zone) is undone when the object goes, so the next test starts as if no program had run.

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LogStream.h"
#include "core/TString.h"
#include "gui/app/Application.h"
#include "gui/app/Settings.h"
#include "gui/model/WebRequestPinger.h"
#include "gui2/AppView.h"
#include "tools/devsim/Simulator.h"

class Test_CFakeWindow;

// Mon 2026-06-15 09:30:00 UTC: the simulator's clock in the display tests.
inline constexpr int64_t Test_SIMULATOR_TIME = 1781515800;

class Test_CLiveApplication : public GUI::CApplication
{
public:
    // The request queue keeps the bounds of orders by the test's clock too.
    Test_CLiveApplication(Platform_CWindow* pWindow, GUI::CSettings* pSettings, GUI::CWebRequestPinger* pPinger,
                          bool bLandscape, int32_t nWidth, int32_t nHeight);
    // The request queue stops first: its worker reads the clock, which goes with this object.
    ~Test_CLiveApplication() override;
    // Moved by the test's thread, read by the request queue's worker too (the bound of an order).
    std::atomic<uint32_t> m_nNow{1000000};
    const GUI::CFramePacer* GetPacer() const { return m_pPacer.get(); }

protected:
    uint32_t GetNow() const override { return m_nNow; }
    bool IsControlKeyDown() const override { return false; }
    // The default theme comes parsed once per process (tests/gui2/DefaultTheme.h); any other
    // folder is read as the program reads it.
    std::shared_ptr<const GUI2::CTheme> ReadTheme(const tstring& sFolder) override;
};

// Every host answers the reachability check at once.
class Test_CAlwaysPinger : public GUI::CWebRequestPinger
{
public:
    uint32_t Ping(const Core_CIPAddress&, uint32_t, Platform_CEvent*) override { return 1; }
};

class Test_CLiveProgram
{
public:
    // Starts the simulator (options as given; the port is always a free one, the clock fixed
    // unless options.m_device.m_nFixedTime says otherwise). The test fails when it cannot.
    Test_CLiveProgram();
    explicit Test_CLiveProgram(DevSim_SOptions options);
    ~Test_CLiveProgram();

    // Settings to change before Start (lastip already points at the simulator).
    GUI::CSettings& Settings() { return m_settings; }
    // Before Start: the user the program logs in with (null leaves the settings' own), and a
    // device at that loopback port instead of the simulator (a peer in front of it).
    void SetUser(const char16_t* pszUser, const char16_t* pszPassword);
    bool SetDevicePort(uint16_t nPort);
    // Makes and starts the program at that size (landscape when wider than tall) and runs it
    // to the running state; false (with the reason in Failure) when it did not get there.
    // Without bUntilRunning it only starts and settles (a panel without a device).
    bool Start(int32_t nWidth = 480, int32_t nHeight = 800, bool bUntilRunning = true);

    Test_CLiveApplication& App() { return *m_pApp; }
    GUI2::CAppView& View() { return *m_pApp->GetView(); }
    DevSim_CSimulator& Sim() { return *m_pSim; }
    const std::string& Failure() const { return m_sFailure; }

    // Hands every posted notification to the controller, waiting (up to 30 s of real time)
    // for the answers of the requests on their way, until nothing is out. False on time-out.
    bool Settle();
    // Hands the notifications posted so far to the controller and returns at once, with
    // requests maybe still out (a slow device seen tick by tick).
    void Pump();
    // nTicks poll ticks of 500 ms of the controller's clock, settling after each.
    bool Tick(int nTicks = 1);
    // A device that takes its time, on the program's clock: nTicks poll ticks of 500 ms with
    // nothing handed over (what they send goes to the device; its answers stay posted).
    void Advance(int nTicks);
    // The device answers what it was sent so far: waits (up to 30 s of real time) until no
    // request is pending or in its exchange, then hands over the notifications posted until
    // then, and only those: what their handling sends is answered at the next call. False on
    // time-out.
    bool AnswerOut();

    // Navigation as the operator's presses make it, then Settle.
    bool Navigate(int32_t nType, const tstring& sName, const tstring& sParameter = tstring());
    // "/1/12/" style page path (see CAppView::GoToPath), then Settle.
    bool GoToPath(const tstring& sPath);
    // Start at that size, then GoToPath; a start that fails is a test failure with its reason.
    bool StartOn(const tstring& sPath, int32_t nWidth = 480, int32_t nHeight = 800);

    // The first visible element of the name under the view (null when none).
    GUI2::CElement* FindVisible(const tstring& sName);
    // The display of type T around the first visible element of the name (null when there is
    // no such element, or it is not inside a T).
    template <class T> T* DisplayAround(const tstring& sInside)
    {
        for (GUI2::CElement* p = FindVisible(sInside); p; p = p->GetParent())
            if (T* pDisplay = dynamic_cast<T*>(p))
                return pDisplay;
        return nullptr;
    }
    // The text of the first visible element of the name ("<none>" when there is none).
    std::string TextOf(const tstring& sName);
    // The value of the first visible element of the name as a display reads it (an edit's
    // clear value, without password or cursor characters); "<none>" when there is none.
    std::string ValueOf(const tstring& sName);
    // Press and release at the centre of the first visible element of the name, through the
    // controller's input; false when there is none. Like an operator, who reads a notification
    // before he answers it, a click while one is shown first moves the clock on by
    // GUI2_NOTIFICATION_TAP_GUARD_MS, and a click that a press before would hold back as its
    // repeat (CAppView::IsPressHeld) moves it on by GUI2_PRESS_REPEAT_MS (a Tap does neither: it
    // is the second tap of a double tap).
    bool Click(const tstring& sName);
    bool ClickAt(int32_t x, int32_t y);
    // A press and release at the centre of the first visible element of the name, as the
    // operator's finger makes it, then Settle: false when there is none, when it has no room, or
    // when a press at its centre reaches another element (something covers it).
    bool Touch(const tstring& sName);
    // The text typed with presses on the shown on-screen keyboard (its layout and case keys
    // included), each a Touch of the key; false when no keyboard shows, a character has no key
    // or a key is covered.
    bool TouchType(const tstring& sText);
    // Whether a press at the centre of the element, laid out as the next paint shows it, would
    // reach it as the view routes presses: into the notification or full-screen overlay while
    // one shows, else to the visible element under the point. x and y get the centre. False
    // for null or an element without room.
    bool ReachesCentre(GUI2::CElement* pElement, int32_t& x, int32_t& y);
    // The same press and release without settling: what the press sent is still out, its answer
    // not handed over (a double tap is two Taps, then Settle). False when there is no element.
    bool Tap(const tstring& sName);
    // The same at a point of the view (an element that is not the first of its name).
    void TapAt(int32_t x, int32_t y);
    // PressKey without settling.
    void TapKey(uint32_t nVirtualKey);

    // ---- Input that waits while the program is busy ----
    // An input made at nTime on the program's clock, as the window layer hands it over: when the
    // program is free by then, its clock moves on to nTime and the input comes at once; when it
    // is still busy (its clock past nTime: a test moved it on by the work of a slow panel), the
    // input comes now, with the age it waited.
    void InputAt(uint32_t nMsg, uintptr_t wParam, intptr_t lParam, uint32_t nTime);
    // A finger's tap at the point: down at nTime, up nHoldMs later, each by InputAt; not settled.
    void TapAtTime(int32_t x, int32_t y, uint32_t nTime, uint32_t nHoldMs);
    // One WM_CHAR per code point, as the window layer sends typed text.
    void Type(const tstring& sText);
    // WM_KEYDOWN with a virtual key (13 Enter, 27 Escape, 8 Backspace).
    void Key(uint32_t nVirtualKey);
    // A key as the window layer delivers it: WM_KEYDOWN, and for Backspace, Tab, Enter and
    // Escape also their WM_CHAR, which is what the controller turns into the view's key event.
    // Key and PressKey first move the clock past the repeat time of an order just taken, as an
    // operator's next key comes (TapKey does not).
    void PressKey(uint32_t nVirtualKey);

    // The whole view painted onto a new RGB24 surface (the caller destroys it).
    cairo_surface_t* Paint();
    // Only what the view marked for repainting since the last call, painted onto pSurface (a
    // surface of the view's size that holds what was shown before), as the window's paint
    // does; false when nothing was marked.
    bool PaintDirty(cairo_surface_t* pSurface);

    // With bOn, paints as the message loop would: whenever the window was asked to repaint,
    // after a tick, an input or a handled notification, its region goes through the
    // controller's paint (render and present to the window). Off by default: the screenshot
    // tests paint the view's dirty region themselves.
    void PaintLikeTheLoop(bool bOn) { m_bLoopPaints = bOn; }
    // The window (its invalidations and presents are counted).
    Test_CFakeWindow& Window() { return *m_pWindow; }

    // The simulator's recorded requests of that path, oldest first.
    std::vector<DevSim_SRecord> Requests(const std::string& sPath) const;
    // The decoded value of the key in the newest request of that path; "<absent>" when none.
    std::string LastQueryValue(const std::string& sPath, const std::string& sKey) const;
    // A fault in its written form (tools/devsim/Faults.h); "off" clears it.
    bool SetFault(const char* pszFault);

private:
    void HandlePosted(bool& bAnyHandled);
    // Moves the clock by GUI2_PRESS_REPEAT_MS when an order was taken within that time.
    void HoldOffRepeat();
    // Touch of that element (null: false).
    bool TouchElement(GUI2::CElement* pElement);
    void LoopPaint();
    bool NothingOutstanding();

    std::string m_sRegistryDir;
    // The zone (TZ) the process had before; put back at the end.
    std::string m_sZone;
    bool m_bHadZone = false;
    Core_CLogStream m_simLog;
    std::unique_ptr<DevSim_CSimulator> m_pSim;
    GUI::CSettings m_settings;
    Test_CAlwaysPinger m_pinger;
    std::unique_ptr<Test_CFakeWindow> m_pWindow;
    std::unique_ptr<Test_CLiveApplication> m_pApp;
    size_t m_nSeen = 0;
    bool m_bLoopPaints = false;
    std::string m_sFailure;
};

// Compares the surface with tests/gui2/reference/<name>.png with the screenshot tolerance;
// with TARVO_UPDATE_REFERENCES=1 it writes the reference instead. Empty on success, else the
// failure text (the actual picture and a difference image are then written to the working
// folder).
std::string Test_MatchReference(cairo_surface_t* pActual, const char* pszName);

namespace GUI2
{
class CItemView;
}

// The elements of the item view's current page, in order (a place not built yet is null);
// empty for a null view.
std::vector<GUI2::CElement*> Test_PageElements(GUI2::CItemView* pView);
// The first element of the name inside pTop that is shown there (it and its ancestors visible
// up to pTop's parent); null for a null pTop or when there is none.
GUI2::CElement* Test_FindShownIn(GUI2::CElement* pTop, const tstring& sName);
// The text (UTF-8) of that element; "<none>" when there is none.
std::string Test_ShownTextIn(GUI2::CElement* pTop, const tstring& sName);
