// The controller without a device: texts, input, ticks, the rights of every setting and level,
// kiosk mode with its gesture, the idle time-outs on the test's clock, and the theme archive.

#include <gtest/gtest.h>

#include <dirent.h>
#include <memory>
#include <string>

#include "ApplicationTestSupport.h"
#include "FakeWindowSystem.h"
#include "core/CombiningMarks.h"
#include "gui/model/Tags.h"
#include "gui2/AppView.h"
#include "gui2/History.h"
#include "guimodel/WebRequestFakes.h"
#include "themes/EmbeddedTheme.h"

using namespace GUI;

// Fontconfig keeps its configuration and font sets for the life of the process and never frees
// them; the leak checker is told so, and only about that library. One definition serves the
// folder's whole program (Main_test.cpp builds the real controller with fonts too).
extern "C" const char* __lsan_default_suppressions()
{
    // The string uses the leak sanitizer's suppression format, one "leak:" pattern per line; a
    // leak whose allocation stack passes through a module matching the pattern is not reported.
    return "leak:libfontconfig.so\n";
}

namespace
{

// Packs the pointer position the way the window messages carry it: y in the high 16 bits, x in the
// low 16. For (10, 20) that is 20 * 65536 + 10 = 1310730. Masking x keeps a negative x from
// spilling into y's half, and shifting y as unsigned keeps the shift defined.
constexpr intptr_t MakeLParam(int x, int y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF));
}

// Returns a heap user that the caller hands to SetUserOnly or SetUser, which take ownership. The
// key "k1" is what the host test later reads back through GetUserKey.
CUser* MakeUser(int32_t nLevel)
{
    CUser* p = new CUser();
    p->m_nAuthenticated = 1;
    p->m_nUserLevel = nLevel;
    p->m_sUserKey = u"k1";
    return p;
}

// Each test gets a fresh registry folder, settings, fake pinger and fake window. Members are built
// in declaration order and destroyed in reverse. So the registry variable is set before the others
// exist and removed after them, and the controller, declared last, goes before the objects it
// points to.
class AppTest : public ::testing::Test
{
protected:
    // Builds the controller on first use only, so the orientation of the first call holds for the
    // fixture's life. Tests that vary settings per case reset m_pApp before calling Set, so the
    // next call builds from the new values. Landscape swaps the size to 800 x 480.
    Test_CApplication& App(bool bLandscape = false)
    {
        if (!m_pApp)
            m_pApp = std::make_unique<Test_CApplication>(&m_window, &m_settings, &m_pinger, bLandscape,
                                                         bLandscape ? 800 : 480, bLandscape ? 480 : 800);
        return *m_pApp;
    }
    // The value is parsed from its text form, as a stored setting would be. A failed parse fails
    // the test here instead of leaving the previous value in place.
    void Set(CSetting& setting, const char16_t* pszValue) { ASSERT_TRUE(setting.Parse(pszValue, nullptr)); }
    // Running with pUser (owned from here) logged in and an automatic logout after 60 idle seconds.
    Test_CApplication& RunningWithAutoLogoff(CUser* pUser)
    {
        Test_CApplication& app = App();
        CFramework* pFramework = new CFramework();
        // The time-out is in seconds. The tests below show its edge: with 60, an idle time of
        // 60999 ms keeps the user and 61000 ms logs them out.
        pFramework->m_nAutoLogoffTimeout = 60;
        app.SetFramework(pFramework);
        app.SetUserOnly(pUser);
        // Setting the state directly skips the connection sequence, so no request is sent and no
        // slot is pending.
        app.SetState(GUI_STATE_RUNNING);
        return app;
    }

    // Declared first so TARVO_REGISTRY_DIR is already set when m_settings and the controller are
    // built.
    Test_CRegistryDir m_registry;
    CSettings m_settings;
    CFakePinger m_pinger;
    // The no-op window procedure leaves all input to the test's own OnInput calls.
    Test_CFakeWindow m_window{Platform_WindowOptions(), Test_NoWindowProc};
    std::unique_ptr<Test_CApplication> m_pApp;
};

TEST_F(AppTest, TextsFallBackToTheKeyAndIgnoreCase)
{
    Test_CApplication& app = App();
    ASSERT_TRUE(app.Start());
    // A key with no stored text comes back unchanged, so a missing translation shows its key.
    EXPECT_EQ(app.GetText(u"never.stored"), u"never.stored");
    // Lookup ignores case: "BROWSE" finds the built-in text stored for Start.
    EXPECT_EQ(app.GetText(u"BROWSE"), u"Browse");
    EXPECT_EQ(app.GetText(u"specify"), u"Specify IP");
    app.SetText(u"Connecting", u"Verbinde...");
    EXPECT_EQ(app.GetText(u"connecting"), u"Verbinde...");
    // A device text is shown as it is, never taken as a format.
    app.SetText(u"reconnecting", u"lost %s %d");
    // With one argument the status is the text itself. The "%s %d" must come back literally, not
    // expanded.
    app.SetStatusText(app.GetText(u"reconnecting"));
    EXPECT_EQ(app.GetStatusText(), u"lost %s %d");
    // A device's word that begins with 3,000 combining accents: the status keeps the word and the
    // address after it (with the bounded number of accents); it was cut inside the accents.
    app.SetText(u"connecting", tstring(std::u16string(3000, u'\u0301') + u"Connecting"));
    // With a second argument the status becomes "text (detail)". The test expects the 3000 leading
    // marks to be cut to CORE_MAX_MARKS_PER_BASE with the whole word still there.
    app.SetStatusText(app.GetText(u"connecting"), u"192.168.1.20");
    EXPECT_EQ(app.GetStatusText(),
              tstring(std::u16string(CORE_MAX_MARKS_PER_BASE, u'\u0301') + u"Connecting (192.168.1.20)"));
}

TEST_F(AppTest, WindowInputBecomesViewEvents)
{
    struct Case
    {
        uint32_t m_nMsg;
        uintptr_t m_wParam;
        // A negative value means the message must produce no dispatch at all. This differs from
        // GUI2_EVENT_NONE, which is dispatched.
        int32_t m_nEvent; // -1: no event
        int32_t m_nKeyCode;
        char32_t m_chCharacter;
    };
    // Code 9 yields nothing; 13, 8 and 27 go out as key codes with no character; 65 and 0x20AC go
    // out as characters with key code 0. A plain key-down without Ctrl is dispatched with type
    // NONE, and a paint message dispatches nothing.
    const Case cases[] = {
        {WM_CHAR, 9, -1, 0, 0},
        {WM_CHAR, 13, GUI2::GUI2_EVENT_KEY, 13, 0},
        {WM_CHAR, 8, GUI2::GUI2_EVENT_KEY, 8, 0},
        {WM_CHAR, 27, GUI2::GUI2_EVENT_KEY, 27, 0},
        {WM_CHAR, 65, GUI2::GUI2_EVENT_KEY, 0, 65},
        {WM_CHAR, 0x20AC, GUI2::GUI2_EVENT_KEY, 0, 0x20AC},
        {WM_KEYDOWN, 'A', GUI2::GUI2_EVENT_NONE, 0, 0},
        {WM_LBUTTONDOWN, 0, GUI2::GUI2_EVENT_POINTER_DOWN, 0, 0},
        {WM_LBUTTONUP, 0, GUI2::GUI2_EVENT_POINTER_UP, 0, 0},
        {WM_MOUSEMOVE, 0, GUI2::GUI2_EVENT_POINTER_MOVE, 0, 0},
        {WM_PAINT, 0, -1, 0, 0},
    };
    Test_CApplication& app = App();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_nMsg) + "/" + std::to_string(c.m_wParam));
        // Clearing per case makes each check see only the events of its own message.
        app.m_events.clear();
        app.m_keys.clear();
        app.OnInput(c.m_nMsg, c.m_wParam, MakeLParam(10, 20));
        if (c.m_nEvent < 0)
        {
            EXPECT_TRUE(app.m_events.empty());
            continue;
        }
        ASSERT_EQ(app.m_events.size(), 1u);
        EXPECT_EQ(app.m_events[0], c.m_nEvent);
        if (c.m_nEvent == GUI2::GUI2_EVENT_KEY)
        {
            ASSERT_EQ(app.m_keys.size(), 1u);
            EXPECT_EQ(app.m_keys[0].first, c.m_nKeyCode);
            EXPECT_EQ(app.m_keys[0].second, c.m_chCharacter);
        }
    }
}

// An input that waited while the program was busy reaches the view with the time it happened:
// the view times its press rules from then. Outside input the input time is the clock's.
TEST_F(AppTest, TheViewLearnsWhenAnInputHappened)
{
    Test_CApplication& app = App();
    const uint32_t nNow = app.m_nNow;
    // The fourth argument is how many milliseconds before the clock's now the input happened. Here
    // it is 180, so the view must see nNow - 180 as it gets the press.
    app.OnInput(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 20), 180);
    app.OnInput(WM_LBUTTONUP, 0, MakeLParam(10, 20), 40);
    // Without a delay argument the input counts as happening now.
    app.OnInput(WM_CHAR, 13, 0);
    // The poll tick is dispatched too, but it is no input, so the time the view reads is the plain
    // clock.
    app.OnPollTimer();
    ASSERT_EQ(app.m_eventInputTimes.size(), 4u);
    EXPECT_EQ(app.m_eventInputTimes[0], nNow - 180);
    EXPECT_EQ(app.m_eventInputTimes[1], nNow - 40);
    EXPECT_EQ(app.m_eventInputTimes[2], nNow);
    EXPECT_EQ(app.m_eventInputTimes[3], nNow); // the tick is no input
    app.m_nNow += 700;
    // Outside any dispatch GetInputTime follows the clock: 700 ms later it reads nNow + 700.
    EXPECT_EQ(app.GetInputTime(), nNow + 700);
}

TEST_F(AppTest, PollTicksCountFromZero)
{
    Test_CApplication& app = App();
    app.OnPollTimer();
    app.OnPollTimer();
    ASSERT_EQ(app.m_ticks.size(), 2u);
    // The tick counter starts at 0 for the first poll and grows by one per poll.
    EXPECT_EQ(app.m_ticks[0], 0);
    EXPECT_EQ(app.m_ticks[1], 1);
}

TEST_F(AppTest, DeviceRightsFollowTheirSettingAndKioskMode)
{
    struct Case
    {
        const char16_t* m_pszValue;
        bool m_bKiosk;
        bool m_bSelect; // also browse
        bool m_bLoginVisible; // for hidelogin of the same value
    };
    // Value 0 refuses selecting and browsing and leaves the login visible. Value 1 grants both and
    // hides the login whether or not kiosk mode is on. Value 2 grants them outside kiosk mode,
    // while inside it refuses them and hides the login.
    const Case cases[] = {
        {u"0", false, false, true}, {u"0", true, false, true},  {u"1", false, true, false},
        {u"1", true, true, false},  {u"2", false, true, true},  {u"2", true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(tstring(c.m_pszValue).ToUTF8() + (c.m_bKiosk ? " kiosk" : ""));
        Set(m_settings.m_deviceselection, c.m_pszValue);
        Set(m_settings.m_devicebrowsing, c.m_pszValue);
        Set(m_settings.m_hidelogin, c.m_pszValue);
        Test_CApplication& app = App();
        app.SetKioskActive(c.m_bKiosk);
        EXPECT_EQ(app.MaySelectDevice(), c.m_bSelect);
        EXPECT_EQ(app.MayBrowseDevices(), c.m_bSelect);
        EXPECT_EQ(app.IsLoginVisible(), c.m_bLoginVisible);
    }
}

TEST_F(AppTest, DeviceEditingNeedsTheSealLevelOutsideKioskMode)
{
    struct Case
    {
        const char16_t* m_pszEditing;
        bool m_bKioskSetting;
        bool m_bKioskActive;
        int32_t m_nUserLevel; // -1: nobody
        bool m_bMay;
    };
    // "1" allows editing even in active kiosk mode with nobody logged in, and "0" never allows it.
    // With "2", active kiosk mode refuses. With the kiosk setting on but inactive, editing is
    // allowed with nobody logged in. Without the kiosk setting the user's level must reach the
    // seal lock level of 2, so level 1 is refused and level 2 allowed.
    const Case cases[] = {
        {u"1", false, true, -1, true},  {u"0", true, false, 3, false}, {u"2", true, true, 3, false},
        {u"2", true, false, -1, true},  {u"2", false, false, -1, false}, {u"2", false, false, 1, false},
        {u"2", false, false, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << tstring(c.m_pszEditing).ToUTF8() << " " << c.m_bKioskSetting << " "
                                        << c.m_bKioskActive << " " << c.m_nUserLevel);
        // A new controller per case, so each one is built from that case's settings.
        m_pApp.reset();
        Set(m_settings.m_deviceediting, c.m_pszEditing);
        Set(m_settings.m_kioskmode, c.m_bKioskSetting ? u"1" : u"0");
        Test_CApplication& app = App();
        app.SetKioskActive(c.m_bKioskActive);
        CFramework* pFramework = new CFramework();
        pFramework->m_nSealLockLevel = 2;
        app.SetFramework(pFramework);
        app.SetUserOnly(c.m_nUserLevel >= 0 ? MakeUser(c.m_nUserLevel) : nullptr);
        EXPECT_EQ(app.MayEditDevices(), c.m_bMay);
    }
}

TEST_F(AppTest, CloseFromTheWindowAndFromTheCloseButton)
{
    // Value 2 lets the window close on any display, while editing "0" makes the close button
    // depend on the list being empty.
    Set(m_settings.m_allowclose, u"2");
    Set(m_settings.m_deviceediting, u"0");
    Test_CApplication& app = App();
    // Closing the window itself (true) is allowed on each of these displays.
    for (int32_t nType : {GUI2::GUI2_DISPLAY_STARTING, GUI2::GUI2_DISPLAY_TAGS, GUI2::GUI2_DISPLAY_DEVICES})
    {
        app.m_nLocationType = nType;
        EXPECT_TRUE(app.MayClose(true)) << nType;
    }
    // The close button: only on the device list, and there only while the list is empty or
    // editing is allowed.
    app.m_nLocationType = GUI2::GUI2_DISPLAY_TAGS;
    EXPECT_FALSE(app.MayClose(false));
    app.m_nLocationType = GUI2::GUI2_DISPLAY_DEVICES;
    EXPECT_TRUE(app.MayClose(false));
    Core_CIPAddress address;
    address.Parse(u"10.0.0.7");
    // One device makes the list non-empty. With editing refused, the close button is then refused
    // too.
    app.GetDeviceList()->Add(address);
    EXPECT_FALSE(app.MayClose(false));
    app.SetKioskActive(true);
    // Active kiosk mode refuses even the window's own close under value 2.
    EXPECT_FALSE(app.MayClose(true));

    m_pApp.reset();
    Set(m_settings.m_allowclose, u"0");
    // Value 0 refuses closing outright.
    EXPECT_FALSE(App().MayClose(true));
    m_pApp.reset();
    Set(m_settings.m_allowclose, u"1");
    App().SetKioskActive(true);
    // Value 1 allows the close button even in kiosk mode and away from the device list.
    EXPECT_TRUE(App().MayClose(false));
}

TEST_F(AppTest, LevelRightsOfAlarmsReportsAndTags)
{
    Test_CApplication& app = App();
    // Without framework there is no level to compare, so acknowledging and printing are refused.
    EXPECT_FALSE(app.MayAcknowledgeAlarms());
    EXPECT_FALSE(app.MayPrintReport());

    CFramework* pFramework = new CFramework();
    // A level of -1 opens acknowledging to everyone.
    pFramework->m_nAlarmAckLevel = -1;
    pFramework->m_nReportPrintLevel = 2;
    pFramework->m_nSealLockLevel = 3;
    app.SetFramework(pFramework);
    EXPECT_TRUE(app.MayAcknowledgeAlarms()); // everybody, logged in or not
    EXPECT_FALSE(app.MayPrintReport());
    app.SetUserOnly(MakeUser(1));
    // Level 1 is below the print level 2; the next user, at level 2, reaches it.
    EXPECT_FALSE(app.MayPrintReport());
    app.SetUserOnly(MakeUser(2));
    EXPECT_TRUE(app.MayPrintReport());

    struct Case
    {
        int32_t m_nTagLevel;
        int32_t m_nUserLevel;
        bool m_bSealLocked;
        bool m_bMay;
    };
    // A tag level of -1 is never writable, even for level 3. Otherwise the user's level must reach
    // the tag's level. While the seal is locked, a tag at the seal lock level 3 is refused, but a
    // level 2 tag stays writable for a level 3 user.
    const Case cases[] = {
        {-1, 3, false, false}, {0, 0, false, true},  {2, 1, false, false}, {2, 2, false, true},
        {3, 3, false, true},   {3, 3, true, false},  {2, 3, true, true},
    };
    // A null tag is refused before any level is read.
    EXPECT_FALSE(app.MayWriteTag(nullptr));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_nTagLevel << " " << c.m_nUserLevel << " " << c.m_bSealLocked);
        app.SetUserOnly(MakeUser(c.m_nUserLevel));
        // Each case replaces the dashboard. A seal exists only in the locked cases, so an absent
        // seal must count as unlocked.
        CDashboard* pDashboard = new CDashboard();
        if (c.m_bSealLocked)
        {
            pDashboard->m_pSeal = new CSeal();
            pDashboard->m_pSeal->m_bLocked = true;
        }
        app.SetDashboardOnly(pDashboard);
        EXPECT_EQ(app.IsSealLocked(), c.m_bSealLocked);
        CTag tag;
        tag.m_nLevel = c.m_nTagLevel;
        EXPECT_EQ(app.MayWriteTag(&tag), c.m_bMay);
    }
    app.SetUserOnly(nullptr);
    CTag tag;
    tag.m_nLevel = 0;
    // With nobody logged in, even a level 0 tag is refused.
    EXPECT_FALSE(app.MayWriteTag(&tag));
}

// The view sees the controller only as its host: every right the displays ask is answered
// there by the controller's own rule, across settings, kiosk mode, user levels and framework.
TEST_F(AppTest, RightsReachTheViewThroughTheHost)
{
    struct Case
    {
        const char16_t* m_pszSelect;
        const char16_t* m_pszBrowse;
        const char16_t* m_pszEdit;
        bool m_bKioskSetting;
        bool m_bKioskActive;
        int32_t m_nUserLevel; // -1: nobody
        bool m_bFramework;    // alarm acknowledge level 1, report print and seal lock level 2
        bool m_bSelect, m_bBrowse, m_bEdit, m_bAcknowledge, m_bPrint;
    };
    // Select, browse and edit follow their own settings, and value 2 of edit also needs the user
    // level to reach the seal lock level 2. Acknowledge needs level 1 and print level 2, both only
    // with framework.
    const Case cases[] = {
        {u"1", u"1", u"1", false, false, -1, true, true, true, true, false, false},
        {u"2", u"2", u"2", false, false, 1, true, true, true, false, true, false},
        {u"2", u"2", u"2", false, false, 2, true, true, true, true, true, true},
        // Kiosk mode closes the device rights; the level rights do not depend on it.
        {u"2", u"2", u"2", true, true, 2, true, false, false, false, true, true},
        {u"2", u"2", u"2", true, false, -1, true, true, true, true, false, false},
        {u"1", u"1", u"1", true, true, -1, true, true, true, true, false, false},
        {u"0", u"0", u"0", false, false, 3, true, false, false, false, true, true},
        // Without framework nobody may acknowledge, print or edit by level.
        {u"1", u"0", u"2", false, false, 3, false, true, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << tstring(c.m_pszSelect).ToUTF8() << tstring(c.m_pszBrowse).ToUTF8()
                                        << tstring(c.m_pszEdit).ToUTF8() << " kiosk " << c.m_bKioskSetting
                                        << c.m_bKioskActive << " level " << c.m_nUserLevel << " framework "
                                        << c.m_bFramework);
        m_pApp.reset();
        Set(m_settings.m_deviceselection, c.m_pszSelect);
        Set(m_settings.m_devicebrowsing, c.m_pszBrowse);
        Set(m_settings.m_deviceediting, c.m_pszEdit);
        Set(m_settings.m_kioskmode, c.m_bKioskSetting ? u"1" : u"0");
        Test_CApplication& app = App();
        app.SetKioskActive(c.m_bKioskActive);
        if (c.m_bFramework)
        {
            CFramework* pFramework = new CFramework();
            pFramework->m_nAlarmAckLevel = 1;
            pFramework->m_nReportPrintLevel = 2;
            pFramework->m_nSealLockLevel = 2;
            app.SetFramework(pFramework);
        }
        app.SetUserOnly(c.m_nUserLevel >= 0 ? MakeUser(c.m_nUserLevel) : nullptr);
        // Calls through the view's host interface, so the checks cover what the displays actually
        // reach, not only the controller's own methods.
        GUI2::CAppViewHost& host = app;
        EXPECT_EQ(host.MaySelectDevice(), c.m_bSelect);
        EXPECT_EQ(host.MayBrowseDevices(), c.m_bBrowse);
        EXPECT_EQ(host.MayEditDevices(), c.m_bEdit);
        EXPECT_EQ(host.MayAcknowledgeAlarms(), c.m_bAcknowledge);
        EXPECT_EQ(host.MayPrintReport(), c.m_bPrint);
        CTag tag;
        tag.m_nLevel = 2;
        // In every case, with or without framework or kiosk mode, a level 2 tag is writable
        // exactly when the user's level is 2 or more.
        EXPECT_EQ(host.MayWriteTag(&tag), c.m_nUserLevel >= 2);
    }
}

// The device list, the default device, the user and the log the view reaches are the
// controller's own.
TEST_F(AppTest, TheHostHandsTheViewTheControllersOwnObjects)
{
    Test_CApplication& app = App();
    GUI2::CAppViewHost& host = app;
    EXPECT_EQ(host.GetDeviceList(), app.GetDeviceList());
    EXPECT_EQ(host.GetLogger(), app.GetLogger());
    // Written through the host, read through both sides: one stored value.
    host.SetDefaultDevice(u"10.9.8.6");
    EXPECT_EQ(app.GetDefaultDevice(), u"10.9.8.6");
    EXPECT_EQ(host.GetDefaultDevice(), u"10.9.8.6");
    std::unique_ptr<CUser> pUser(MakeUser(3));
    const CUser* pHeld = pUser.get();
    // SetUser takes the unique pointer over. Comparing with the saved raw pointer shows the
    // controller keeps that very object.
    host.SetUser(std::move(pUser), -1);
    EXPECT_EQ(app.GetUser(), pHeld);
    EXPECT_EQ(host.GetUserKey(), u"k1");
    // A null user logs out, and the user key the view reads becomes empty.
    host.SetUser(nullptr, -1);
    EXPECT_EQ(app.GetUser(), nullptr);
    EXPECT_TRUE(host.GetUserKey().IsEmpty());
}

TEST_F(AppTest, LoginIsNeverRequiredOnTheDeviceItself)
{
    struct Case
    {
        const char16_t* m_pszAddress;
        const char16_t* m_pszSelection;
        bool m_bKiosk;
        bool m_bLocal;
    };
    // The loopback address is local mode when device selection is refused, also in kiosk mode.
    // With selection "2" and kiosk active the right is lost, and the panel counts as remote. Any
    // other address is remote.
    const Case cases[] = {
        {u"127.0.0.1", u"0", false, true},
        {u"127.0.0.1", u"0", true, true},
        // Kiosk mode takes the right to choose a device away; the panel is still remote.
        {u"127.0.0.1", u"2", true, false},
        {u"10.0.0.5", u"0", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(tstring(c.m_pszAddress).ToUTF8() + " " + tstring(c.m_pszSelection).ToUTF8());
        m_pApp.reset();
        Set(m_settings.m_lastip, c.m_pszAddress);
        Set(m_settings.m_deviceselection, c.m_pszSelection);
        Test_CApplication& app = App();
        app.SetKioskActive(c.m_bKiosk);
        CFramework* pFramework = new CFramework();
        // The framework asks for a login, but only a remote panel must honour it.
        pFramework->m_bLoginRequired = true;
        app.SetFramework(pFramework);
        EXPECT_EQ(app.IsLocalMode(), c.m_bLocal);
        EXPECT_EQ(app.IsLoginRequired(), !c.m_bLocal);
        app.SetUserOnly(MakeUser(1));
        // Once someone is logged in, no login is required on either kind of panel.
        EXPECT_FALSE(app.IsLoginRequired());
    }
}

TEST_F(AppTest, AlarmButtonVisibility)
{
    Test_CApplication& app = App(true);
    // In landscape the button needs the running state; the first check has neither.
    EXPECT_FALSE(app.IsAlarmButtonVisible()); // landscape and not running
    app.SetState(GUI_STATE_RUNNING);
    EXPECT_TRUE(app.IsAlarmButtonVisible());
    // The device editor hides the button even while running.
    app.m_nLocationType = GUI2::GUI2_DISPLAY_DEVICEEDIT;
    EXPECT_FALSE(app.IsAlarmButtonVisible());
    app.m_nLocationType = GUI2::GUI2_DISPLAY_TAGS;
    CFramework* pFramework = new CFramework();
    pFramework->m_bAlarmLedVisible = false;
    app.SetFramework(pFramework);
    EXPECT_FALSE(app.IsAlarmButtonVisible());
    // The controller holds this very framework object, so changing its flag after SetFramework is
    // seen at once.
    pFramework->m_bAlarmLedVisible = true;
    EXPECT_TRUE(app.IsAlarmButtonVisible());
    app.SetKioskActive(true);
    // In active kiosk mode, hidealarms value 2 hides the button.
    Set(m_settings.m_hidealarms, u"2");
    EXPECT_FALSE(app.IsAlarmButtonVisible());
}

TEST_F(AppTest, KioskGestureFromTheTopRowsToTheBottomRows)
{
    Set(m_settings.m_kioskmode, u"1");
    Test_CApplication& app = App(); // 480 x 800
    app.SetKioskActive(false);

    // Pressed one row too low: an ordinary press and release for the view.
    app.OnInput(WM_LBUTTONDOWN, 0, MakeLParam(100, 51));
    app.OnInput(WM_LBUTTONUP, 0, MakeLParam(100, 750));
    EXPECT_FALSE(app.IsKioskActive());
    EXPECT_EQ(app.m_events.size(), 2u);

    // Pressed in the top rows (the press itself still reaches the view), released in the bottom.
    app.m_events.clear();
    // y = 50 is still in the top band. The release at y = 750 counts as the bottom even though x
    // moved, and only the release is kept from the view.
    app.OnInput(WM_LBUTTONDOWN, 0, MakeLParam(100, 50));
    app.OnInput(WM_LBUTTONUP, 0, MakeLParam(300, 750));
    EXPECT_TRUE(app.IsKioskActive());
    ASSERT_EQ(app.m_events.size(), 1u);
    EXPECT_EQ(app.m_events[0], GUI2::GUI2_EVENT_POINTER_DOWN);
    // The record reads "notify type text ms": a type 5 notification with that text that closes
    // itself after 3000 ms.
    EXPECT_EQ(app.Count("notify 5 Kiosk-mode: On 3000"), 1u);
    // The caption gains the kiosk suffix in parentheses while kiosk mode is on.
    EXPECT_EQ(app.GetCaption().ToUTF8(), "Tarvo GUI: Not connected (Kiosk-mode: On)");

    // In kiosk mode the gesture asks for the PIN; Ctrl+K does the same.
    app.OnInput(WM_LBUTTONDOWN, 0, MakeLParam(0, 0));
    app.OnInput(WM_LBUTTONUP, 0, MakeLParam(0, 799));
    EXPECT_EQ(app.Count("kioskpin"), 1u);
    app.m_bCtrl = true;
    app.m_events.clear();
    // Ctrl+K is consumed: it asks for the PIN and the view gets no key event.
    app.OnInput(WM_KEYDOWN, 'K', 0);
    EXPECT_EQ(app.Count("kioskpin"), 2u);
    EXPECT_TRUE(app.m_events.empty());
}

TEST_F(AppTest, CtrlKWithoutKioskSettingIsAnOrdinaryKey)
{
    Test_CApplication& app = App();
    app.m_bCtrl = true;
    // Without the kiosk setting Ctrl+K is dispatched like any key, and neither the mode nor the
    // caption changes.
    app.OnInput(WM_KEYDOWN, 'K', 0);
    EXPECT_FALSE(app.IsKioskActive());
    EXPECT_EQ(app.m_events.size(), 1u);
    EXPECT_EQ(app.Count("kioskpin"), 0u);
    EXPECT_EQ(app.GetCaption().ToUTF8(), "Tarvo GUI: Not connected");
}

TEST_F(AppTest, KioskModeComesOnAfterTheIdleTime)
{
    struct Case
    {
        const char16_t* m_pszTimeout;
        uint32_t m_nLastInput;
        uint32_t m_nIdleMs;
        bool m_bOn;
    };
    // With 10 seconds, 10999 ms idle stays off and 11000 ms switches on. A time-out of 0 never
    // switches, even after 100000000 ms.
    const Case cases[] = {
        {u"10", 1000, 10999, false},
        {u"10", 1000, 11000, true},
        {u"0", 1000, 100000000, false},
        // The millisecond counter wraps between the last input and now.
        {u"10", 0xFFFFF000u, 10999, false},
        {u"10", 0xFFFFF000u, 11000, true},
    };
    Set(m_settings.m_kioskmode, u"1");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << tstring(c.m_pszTimeout).ToUTF8() << " " << c.m_nLastInput << " "
                                        << c.m_nIdleMs);
        m_pApp.reset();
        Set(m_settings.m_kiosktimeout, c.m_pszTimeout);
        Test_CApplication& app = App();
        app.SetKioskActive(false);
        app.SetLastInput(c.m_nLastInput);
        // Unsigned addition wraps for the last two cases. For example 0xFFFFF000 + 11000 gives
        // 6904, and the controller must still measure 11000 ms from the last input.
        app.m_nNow = c.m_nLastInput + c.m_nIdleMs;
        app.OnPollTimer();
        EXPECT_EQ(app.IsKioskActive(), c.m_bOn);
    }
}

TEST_F(AppTest, AutomaticLogoutSparesTheAutomaticLoginUser)
{
    Test_CApplication& app = RunningWithAutoLogoff(MakeUser(2));
    app.SetLastInput(5000);
    app.SetAutoLogin(true);
    // 600000 ms is ten times the time-out, yet the automatic login's user stays.
    app.m_nNow = 5000 + 600000;
    app.CheckAutoLogout();
    EXPECT_NE(app.GetUser(), nullptr);
    app.SetAutoLogin(false);
    app.m_nNow = 5000 + 60999;
    app.CheckAutoLogout();
    EXPECT_NE(app.GetUser(), nullptr);
    app.m_nNow = 5000 + 61000;
    app.CheckAutoLogout();
    EXPECT_EQ(app.GetUser(), nullptr);
    // After the logout the controller goes back to loading the units instead of staying in the
    // running state.
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_LOADING_UNITS);
}

// Someone who logs in at the panel over the automatic login's user is not that user: idle, he
// is logged out like anyone else.
TEST_F(AppTest, AutomaticLogoutReachesWhoLoggedInOverTheAutomaticLogin)
{
    Test_CApplication& app = RunningWithAutoLogoff(MakeUser(1));
    app.SetAutoLogin(true);
    // SetUser, unlike SetUserOnly, goes through the controller's login path. After it the user no
    // longer counts as the automatic login's user.
    app.SetUser(std::unique_ptr<CUser>(MakeUser(3)), -1);
    EXPECT_FALSE(app.IsAutoLoginUser());
    // The state is set again after SetUser, so the check starts from the running state.
    app.SetState(GUI_STATE_RUNNING);
    app.SetLastInput(5000);
    app.m_nNow = 5000 + 61000;
    app.CheckAutoLogout();
    EXPECT_EQ(app.GetUser(), nullptr);
}

TEST_F(AppTest, GoHomeOnceAndNotAgainOnTheDeviceList)
{
    for (bool bDevicesHome : {false, true})
    {
        SCOPED_TRACE(bDevicesHome ? "home devices" : "home page");
        m_pApp.reset();
        // "devices" makes the device list home; an empty value keeps the home page.
        Set(m_settings.m_home, bDevicesHome ? u"devices" : u"");
        Test_CApplication& app = App();
        CFramework* pFramework = new CFramework();
        pFramework->m_nGoHomeTimeout = 30;
        app.SetFramework(pFramework);
        app.SetNavigationOnly(new CNavigation());
        app.SetState(GUI_STATE_RUNNING);
        app.m_nLocationType = GUI2::GUI2_DISPLAY_TAGS;
        app.m_bAwayFromHome = true;
        app.SetLastInput(0);
        // At exactly the 30 second time-out nothing happens yet. The loop then moves on to 35000
        // ms in 1000 ms steps.
        app.m_nNow = 30000;
        app.CheckGoHome();
        EXPECT_EQ(app.Count("home"), 0u);
        for (int i = 0; i < 5; ++i)
        {
            app.m_nNow += 1000;
            app.CheckGoHome();
            if (bDevicesHome && app.Count("home") == 1)
                app.m_nLocationType = GUI2::GUI2_DISPLAY_DEVICES; // where the view went
        }
        // With a home page, ViewGoHome clears the away flag, which likewise stops a second call.
        EXPECT_EQ(app.Count("home"), 1u);
    }
}

TEST_F(AppTest, SelectingTheSameDeviceShowsLoginOrRoot)
{
    Set(m_settings.m_lastip, u"10.1.2.3");
    Test_CApplication& app = App();
    // Choosing the device already connected, with no framework, only goes back to the root page.
    app.SelectDevice(u"10.1.2.3");
    EXPECT_EQ(app.Count("root"), 1u);
    CFramework* pFramework = new CFramework();
    pFramework->m_bLoginRequired = true;
    pFramework->m_sHomeLocation = u"/1/";
    app.SetFramework(pFramework);
    app.SelectDevice(u"10.1.2.3");
    // With a login required, the same choice shows the login with the framework's home location as
    // its target.
    EXPECT_EQ(app.Count("login /1/"), 1u);

    app.SelectDevice(u"");
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_NO_DEVICE);
    EXPECT_EQ(app.Count("clearhistory"), 1u);
    // An empty choice drops the connection state and the history but keeps the framework it had.
    EXPECT_EQ(app.GetFramework(), pFramework); // nothing to connect to: documents untouched
    EXPECT_EQ(app.GetCaption().ToUTF8(), "Tarvo GUI: Not connected");
}

TEST_F(AppTest, DefaultDeviceIsStoredOnlyWhenItChanges)
{
    Test_CApplication& app = App();
    app.SetDefaultDevice(u"10.9.8.7");
    EXPECT_EQ(app.GetDefaultDevice(), u"10.9.8.7");
    m_pApp.reset();
    // The second controller shares the fixture's registry folder, so Start reads the default
    // device the first one stored.
    Test_CApplication& again = App();
    ASSERT_TRUE(again.Start());
    EXPECT_EQ(again.GetDefaultDevice(), u"10.9.8.7");
}

// Returns -1 if the folder cannot be opened, otherwise the entries without "." and "..". A result
// of 0 therefore means the folder exists and is empty.
int CountEntries(const std::string& dir)
{
    DIR* p = opendir(dir.c_str());
    if (!p)
        return -1;
    int n = 0;
    while (dirent* e = readdir(p))
        n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(p);
    return n;
}

// A controller that builds its view from the archive inside the program only.
class ArchiveApplication : public Test_CApplication
{
public:
    using Test_CApplication::Test_CApplication;
    bool m_bLoaded = false;

protected:
    // The view must exist before the theme loads into it. The load result becomes the result of
    // building the view.
    bool CreateView() override
    {
        m_pView = new GUI2::CAppView(this, GetLogger(), GetWidth(), GetHeight());
        m_bLoaded = LoadThemeFromResource();
        return m_bLoaded;
    }
};

TEST(ApplicationTheme, EmbeddedArchiveLoadsAndLeavesNothingBehind)
{
    Test_CRegistryDir registry;
    // Pointing TMPDIR at a fresh folder means that anything made there during the load can be
    // counted afterwards.
    const std::string tmp = Test_MakeTempDir("apptmp-XXXXXX");
    setenv("TMPDIR", tmp.c_str(), 1);
    {
        CSettings settings;
        CFakePinger pinger;
        Test_CFakeWindow window{Platform_WindowOptions(), Test_NoWindowProc};
        ArchiveApplication app(&window, &settings, &pinger);
        EXPECT_TRUE(app.Start());
        EXPECT_TRUE(app.m_bLoaded);
        ASSERT_NE(app.GetView(), nullptr);
        // A view with children shows that the archive built real elements.
        EXPECT_GT(app.GetView()->GetChildCount(), 0);
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(CountEntries(tmp), 0);
}

// A controller that builds its view from one theme folder.
class FolderApplication : public Test_CApplication
{
public:
    // The size follows the orientation the same way as in the fixture: 480 x 800 upright, 800 x
    // 480 landscape.
    FolderApplication(Platform_CWindow* pWindow, CSettings* pSettings, CWebRequestPinger* pPinger, bool bLandscape,
                      std::string folder)
        : Test_CApplication(pWindow, pSettings, pPinger, bLandscape, bLandscape ? 800 : 480, bLandscape ? 480 : 800),
          m_folder(std::move(folder))
    {
    }

protected:
    bool CreateView() override
    {
        m_pView = new GUI2::CAppView(this, GetLogger(), GetWidth(), GetHeight());
        tstring folder;
        folder.FromUTF8(m_folder);
        // Start's result follows this one, which is what the layout test checks.
        return LoadThemeFromFolder(folder);
    }

private:
    std::string m_folder;
};

TEST(ApplicationTheme, LayoutFollowsTheWindowShape)
{
    struct Case
    {
        const char* m_pszLayouts; // name:area pairs, in theme order
        bool m_bLandscape;
        const char16_t* m_pszBuilt; // null: no theme
    };
    // Portrait picks "Vertical" and landscape "Horizontal". Landscape without "Horizontal" falls
    // back to "Default". Unknown names fall back to the first layout, and a theme with no layout
    // makes Start fail.
    const Case cases[] = {
        {"Vertical:v Horizontal:h Default:d", false, u"v"},
        {"Vertical:v Horizontal:h Default:d", true, u"h"},
        {"Vertical:v Default:d", true, u"d"},
        {"first:f second:s", true, u"f"},
        {"", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pszLayouts) + (c.m_bLandscape ? " landscape" : " portrait"));
        // A new registry folder per case keeps settings stored by one case out of the next.
        Test_CRegistryDir registry;
        std::string xml = "<theme>";
        std::string layouts = c.m_pszLayouts;
        // Splits the list at spaces and each pair at its first colon. "Vertical:v" becomes a
        // layout named Vertical holding a full-size area named v. An empty list skips the loop and
        // leaves an empty theme.
        for (size_t pos = 0; pos < layouts.size();)
        {
            size_t end = layouts.find(' ', pos);
            if (end == std::string::npos)
                end = layouts.size();
            const std::string pair = layouts.substr(pos, end - pos);
            const size_t colon = pair.find(':');
            xml += "<layout name='" + pair.substr(0, colon) + "'><area name='" + pair.substr(colon + 1) +
                   "' width='100%' height='100%'/></layout>";
            // Skips the space. After the last pair pos passes the end of the string, which stops
            // the loop.
            pos = end + 1;
        }
        xml += "</theme>";
        const std::string dir = Test_MakeTempDir("apptheme-XXXXXX");
        FILE* pFile = fopen((dir + "/theme.xml").c_str(), "w");
        ASSERT_NE(pFile, nullptr);
        fputs(xml.c_str(), pFile);
        fclose(pFile);

        CSettings settings;
        CFakePinger pinger;
        Test_CFakeWindow window{Platform_WindowOptions(), Test_NoWindowProc};
        FolderApplication app(&window, &settings, &pinger, c.m_bLandscape, dir);
        ASSERT_EQ(app.Start(), c.m_pszBuilt != nullptr);
        if (c.m_pszBuilt)
        {
            // The area's name shows which layout was built.
            EXPECT_NE(app.GetView()->FindByName(c.m_pszBuilt), nullptr);
        }
    }
}

TEST(ApplicationTheme, BrokenArchiveFailsAndLeavesNothingBehind)
{
    Test_CRegistryDir registry;
    const std::string tmp = Test_MakeTempDir("apptmp-XXXXXX");
    setenv("TMPDIR", tmp.c_str(), 1);
    {
        CSettings settings;
        CFakePinger pinger;
        Test_CFakeWindow window{Platform_WindowOptions(), Test_NoWindowProc};
        Test_CApplication app(&window, &settings, &pinger);
        // Seven bytes that are not a complete archive; the loader must refuse them.
        const uint8_t garbage[] = {'P', 'K', 3, 4, 0, 0, 0};
        EXPECT_FALSE(app.LoadThemeFromZip(garbage, sizeof(garbage)));
        // A null buffer of size 0 must also be refused.
        EXPECT_FALSE(app.LoadThemeFromZip(nullptr, 0));
    }
    unsetenv("TMPDIR");
    // The failed loads must leave no files in the temporary folder.
    EXPECT_EQ(CountEntries(tmp), 0);
}

} // namespace
