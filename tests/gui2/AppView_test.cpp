/*
 * Tests CAppView against a scripted host. CFakeHost supplies the framework, navigation, dashboard
 * and user documents, the rights flags and the tick count, and records every post, quit, device
 * selection and user change the view asks for. The AppViewTest fixture parses those documents and
 * a small theme, builds the view from the theme, and plants a CRecorder under display.current so
 * the tests can see which events reach the display. Tests drive the view through its methods, by
 * pressing named theme elements, or by dispatching ticks and pointer events, then check the
 * location through Where() and the texts, states and visibility of elements. Two further suites
 * run the shipped default theme and a live program in portrait and landscape sizes, and check
 * painting as well as state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DefaultTheme.h"
#include "Gui2TestSupport.h"
#include "LiveProgram.h"
#include "core/HttpTestServer.h"
#include "core/LogStream.h"
#include "core/Stream.h"
#include "gui/app/Settings.h"
#include "gui/model/Dashboard.h"
#include "gui/model/Framework.h"
#include "gui/model/Navigation.h"
#include "gui/model/User.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/AppView.h"
#include "guimodel/WebRequestFakes.h"
#include "platform/WindowMessages.h"

using namespace GUI2;

namespace
{
// Parses an XML string with parser type P and hands the result to a unique_ptr. The return type
// comes from decltype on P(nullptr).ParseStream(nullptr), which is never evaluated, so any parser
// whose ParseStream returns a pointer fits. A null result simply yields an empty pointer, which
// several tests check with ASSERT_TRUE.
template <class P> auto ParseDoc(const std::string& xml) -> std::unique_ptr<std::remove_pointer_t<decltype(P(nullptr).ParseStream(nullptr))>>
{
    P parser(nullptr);
    Core_CMemStream stream;
    // The string is written into an in-memory stream without a terminating zero; the casts are
    // needed because Write takes bytes and a 32-bit length.
    stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
    return std::unique_ptr<std::remove_pointer_t<decltype(parser.ParseStream(nullptr))>>(parser.ParseStream(&stream));
}

// The controller as the view sees it: documents, rights and a record of what was asked.
class CFakeHost : public CAppViewHost
{
public:
    // Records only the notification code from wParam and ignores lParam; tests read the list back
    // through CountPosts, or compare it whole as the fullscreen test does with
    // GUI_NOTIFY_CLOSEFULLSCREEN.
    bool PostNotify(uintptr_t wParam, intptr_t) override
    {
        m_posts.push_back(static_cast<int>(wParam));
        return true;
    }
    // Quit codes are recorded, not acted on; the command test expects a single entry of 0 after a
    // permitted close.
    void QuitMessageLoop(int32_t nExitCode) override { m_quits.push_back(nExitCode); }
    // Answers from the live settings object, so a test can make the device list home by parsing
    // "devices" into m_home.
    bool IsDeviceListHome() const override { return m_settings.m_home.GetString() == u"devices"; }
    bool IsSystemInfoShown() const override { return m_settings.m_showsysteminfo.GetValue() != 0; }
    // The border setting is read on each call; AlarmButtonAndBarTexts parses "1" into it and
    // expects the close button to hide at the next UpdateDeviceState.
    bool HasWindowBorder() const override { return m_settings.m_border.GetValue() != 0; }
    // The document getters return whatever the members hold at the moment of the call, null
    // included, so tests swap or reset a document between calls to stand for a device sending a
    // new one.
    const GUI::CFramework* GetFramework() const override { return m_pFramework.get(); }
    const GUI::CNavigation* GetNavigation() const override { return m_pNavigation.get(); }
    const GUI::CDashboard* GetDashboard() const override { return m_pDashboard.get(); }
    const GUI::CUser* GetUser() const override { return m_pUser.get(); }
    // Null unless a test installs a queue; only the logout request test does, and it clears the
    // pointer again before its queue goes out of scope.
    GUI::CWebRequestQueue* GetRequestQueue() override { return m_pQueue; }
    int32_t GetLanguage() const override { return m_nLanguage; }
    // Prefixes every key with "T:", so expectations can tell a looked-up text such as "T:ok" or
    // "T:locked" from one passed through unchanged.
    tstring GetText(const tstring& sKey) const override { return tstring(u"T:") + sKey; }
    bool IsRunning() const override { return m_bRunning; }
    void SelectDevice(const tstring& sAddress) override { m_selected.push_back(sAddress); }
    // Takes the new user, which is null on logout, and records the language argument; the logout
    // test expects exactly one call, with -1.
    void SetUser(std::unique_ptr<GUI::CUser> pUser, int32_t nLanguage) override
    {
        m_pUser = std::move(pUser);
        m_setUserLanguages.push_back(nLanguage);
    }
    // The rights and visibility flags are plain members that tests flip between calls; by default
    // everything is allowed and no login is required.
    bool IsLoginRequired() const override { return m_bLoginRequired; }
    bool MaySelectDevice() const override { return m_bMaySelectDevice; }
    bool MayClose(bool) override { return m_bMayClose; }
    bool IsLoginVisible() const override { return m_bLoginVisible; }
    bool IsAlarmButtonVisible() const override { return m_bAlarmVisible; }
    // The fake clock starts at 1000 and moves only when a test changes m_nTick, which lets the
    // notification test place a timeout exactly, even across the 32-bit wrap.
    uint32_t GetTickCount() const override { return m_nTick; }

    // Counts how often one code was posted; each comparison yields 0 or 1, so adding them counts
    // the matches.
    int CountPosts(int nWhat) const
    {
        int n = 0;
        for (int p : m_posts)
            n += p == nWhat;
        return n;
    }

    GUI::CSettings m_settings;
    std::unique_ptr<GUI::CFramework> m_pFramework;
    std::unique_ptr<GUI::CNavigation> m_pNavigation;
    std::unique_ptr<GUI::CDashboard> m_pDashboard;
    std::unique_ptr<GUI::CUser> m_pUser;
    // Not owned by the host; it points at a queue that belongs to the test that sets it.
    GUI::CWebRequestQueue* m_pQueue = nullptr;
    int32_t m_nLanguage = 1;
    bool m_bRunning = true;
    bool m_bLoginRequired = false;
    bool m_bMaySelectDevice = true;
    bool m_bMayClose = true;
    bool m_bLoginVisible = true;
    bool m_bAlarmVisible = true;
    uint32_t m_nTick = 1000;
    // Everything the view asked the host to do, in call order; tests clear these before the step
    // they check.
    std::vector<int> m_posts;
    std::vector<int32_t> m_quits;
    std::vector<tstring> m_selected;
    std::vector<int32_t> m_setUserLanguages;
};

// Stands for a display: records the events that reach it.
class CRecorder : public CElement
{
public:
    using CElement::CElement;
    // Consumes the notification-closed event, returning true without calling the base handler, and
    // stores it as "result/type/key". Shows and pointer downs are only counted and are then passed
    // on to CElement.
    bool HandleEvent(SEvent& event) override
    {
        if (event.m_nType == GUI2_EVENT_NOTIFICATION_CLOSED)
        {
            const auto& n = static_cast<const SNotificationEvent&>(event);
            // For example, a notification closed with result 2, type 2 and key "first" is stored
            // as "2/2/first".
            m_closed.push_back(std::to_string(n.m_nResult) + "/" + std::to_string(n.m_nNotificationType) + "/" +
                               std::string(tstring(n.m_sKey).ToUTF8()));
            return true;
        }
        if (event.m_nType == GUI2_EVENT_SHOW)
            ++m_nShows;
        if (event.m_nType == GUI2_EVENT_POINTER_DOWN)
            ++m_nPointers;
        return CElement::HandleEvent(event);
    }
    // Closed notifications in the order they reached the display.
    std::vector<std::string> m_closed;
    int m_nShows = 0;
    int m_nPointers = 0;
};

// Bars, one display area per state word, and the two overlays after the content.
const char* const THEME =
    "<theme><layout name='Default'><area name='root' width='100%' height='100%'>"
    "<area name='titlebar' dock='top' height='20'><area name='clock.text' dock='right' width='40'/>"
    "<area name='seal' dock='right' width='20' visible='0'><area state='locked'/><area state='unlocked'/></area>"
    "<area name='seal.text' dock='right' width='20'/>"
    "<area name='device' dock='right' width='20'><area name='device.text' dock='fill'/></area>"
    "<area name='language' dock='right' width='20'><area name='language.text' dock='fill'/></area>"
    "<area name='user' dock='right' width='40'><area name='user.text' dock='fill'/></area>"
    "<area name='location.short' dock='fill'/></area>"
    "<area name='locationbar' dock='top' height='20'><area name='location.full' dock='fill'/>"
    "<area name='location.path' dock='left' width='10'/><area name='location.range' dock='left' width='10'/></area>"
    "<area name='toolbar' dock='bottom' height='30'>"
    "<area name='home' dock='left' width='30'/><area name='up' dock='left' width='30'/>"
    "<area name='back' dock='left' width='30'/><area name='forward' dock='left' width='30'/>"
    "<area name='alarmbutton' dock='right' width='30'><area name='alarmbuttonstate' width='100%' height='100%'/>"
    "<area name='alarmbutton.count' width='100%' height='100%'><area name='alarmbutton.count.text' dock='fill'/></area></area>"
    "<area name='login' dock='right' width='30'><area name='user.state' width='100%' height='100%'/></area>"
    "<area name='button.devices' dock='right' width='30'/><area name='close' dock='right' width='30'/>"
    "<area name='ok.text' dock='right' width='10'/><area name='username.text' dock='right' width='10'/></area>"
    "<area name='display.current' dock='fill'>"
    "<area state='starting' dock='fill'/><area state='login' dock='fill'/><area state='folder' dock='fill'/>"
    "<area state='tags' dock='fill'/><area state='alarms' dock='fill'/><area state='devices' dock='fill'/>"
    "<area state='default' dock='fill'/></area>"
    "<area name='notificationdisplay' width='100%' height='100%'>"
    "<area state='style-normal' width='100%' height='100%'/><area state='style-transparent'/>"
    "<area name='notification.type'><area state='info'/><area state='question'/></area>"
    "<area name='notification.title' dock='top' height='20'/><area name='notification.text' dock='top' height='20'/>"
    "<area name='notification.yes' dock='bottom' height='20'/><area name='notification.no' dock='bottom' height='20'/>"
    "</area>"
    "<area name='fullscreendisplay' width='100%' height='100%'>"
    "<area name='fullscreen.close' dock='top' height='20'/><area name='content' dock='fill'/></area>"
    "</area></layout></theme>";

// Root 1 > folder 2 > tags 12, alarms 4 (with the alarm edit below it in the history), logs 5.
const char* const NAVIGATION =
    "<navigation cacheid='1'><folderpage id='1' name='Main'><folderpage id='2' name='Meter'>"
    "<tagpage id='12' name='Flow'/><tagpage id='13' name='Pressure'/></folderpage>"
    "<alarmpage id='4' name='Alarms'/><logpage id='5' name='Log'/></folderpage></navigation>";

// Fixture with a 400 by 300 view, the fake host and a CRecorder in the display.current area of
// THEME. Each test starts with home "/2/12/", alarm location "/4/" and the NAVIGATION menu, and
// with nothing navigated yet.
class AppViewTest : public ::testing::Test
{
protected:
    // An ASSERT failure here or inside BuildTheme is a fatal failure in SetUp, so gtest skips the
    // test body instead of running it on a half-built view.
    void SetUp() override
    {
        Test_PinFonts();
        // The host is set before the theme is built and GUI2_EVENT_INIT is sent, so the view has
        // its host from the first event on.
        m_view.SetHost(&m_host);
        m_host.m_pFramework = ParseDoc<GUI::CFrameworkParser>("<framework homelocation='/2/12/' alarmlocation='/4/'/>");
        m_host.m_pNavigation = ParseDoc<GUI::CNavigationParser>(NAVIGATION);
        ASSERT_TRUE(m_host.m_pFramework && m_host.m_pNavigation);
        BuildTheme(THEME);
    }

    // Parses xml, builds the view's tree from its "Default" layout, sends GUI2_EVENT_INIT, and
    // attaches a fresh recorder under display.current when the layout has that area. Tests call it
    // again to replace the tree; its ASSERTs then leave only this helper, not the test.
    void BuildTheme(const std::string& xml)
    {
        CThemeParser parser(nullptr, u"");
        Core_CMemStream stream;
        stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
        // reset destroys the previous theme object once the new one is parsed.
        m_pTheme.reset(parser.ParseStream(&stream));
        ASSERT_TRUE(m_pTheme);
        ASSERT_TRUE(m_view.BuildFromTheme(m_pTheme->FindLayout(u"Default"), nullptr, u""));
        m_view.SendEvent(GUI2_EVENT_INIT, nullptr);
        // Cleared first, so that after a rebuild without display.current the pointer never refers
        // to a recorder in the old tree.
        m_pRecorder = nullptr;
        if (CElement* pCurrent = m_view.FindByName(u"display.current"))
        {
            // Held only as a raw pointer; the tests never delete it, and it stays part of the
            // view's tree.
            m_pRecorder = new CRecorder(nullptr);
            pCurrent->AddChild(m_pRecorder);
        }
    }

    CElement* Find(const char16_t* pszName) { return m_view.FindByName(pszName); }
    std::string Text(const char16_t* pszName)
    {
        CElement* p = Find(pszName);
        return p ? std::string(p->GetText().ToUTF8()) : std::string("<none>");
    }
    std::string State(const char16_t* pszName)
    {
        CElement* p = Find(pszName);
        return p ? std::string(p->GetSelectedState().ToUTF8()) : std::string("<none>");
    }
    // A missing element counts as invisible.
    bool Visible(const char16_t* pszName) { return Find(pszName) && Find(pszName)->IsVisible(); }
    // What a theme button does: a command from the element of that name.
    void Press(const char16_t* pszName)
    {
        // ASSERT_NE here returns only from Press; the calling test goes on, and its next
        // expectation reports the effect.
        CElement* p = Find(pszName);
        ASSERT_NE(p, nullptr);
        // The command event carries the pressed element as its source and starts at that element.
        SEvent event(GUI2_EVENT_COMMAND, p);
        p->DispatchEvent(event);
    }
    // The location as "type:name:parameter".
    std::string Where()
    {
        // For example "5:12:" is a location of type 5 on page 12 with no parameter, and "3::/9/"
        // has an empty name and "/9/" as its parameter.
        return std::to_string(m_view.GetLocationType()) + ":" + std::string(m_view.GetLocationName().ToUTF8()) +
               ":" + std::string(m_view.GetLocationParameter().ToUTF8());
    }
    void Tick()
    {
        // A default tick event; tests that check timeouts move m_host.m_nTick before each Tick.
        STickEvent tick;
        m_view.DispatchEvent(tick);
    }

    // Declared before m_view, like m_host, so both are built before the view that gets their
    // addresses and are destroyed after it.
    Core_CStringLogStream m_log{CORE_LOGFORMAT_SOURCE, u"\n"};
    CFakeHost m_host;
    // 400 by 300 pixels: the fullscreen test expects 300 - 20 = 280 for content below the 20-pixel
    // fullscreen.close bar, and the system-information test expects "400 x 300 px".
    CAppView m_view{nullptr, &m_log, 400, 300};
    std::unique_ptr<CTheme> m_pTheme;
    // Points into the view's tree; every BuildTheme refreshes it.
    CRecorder* m_pRecorder = nullptr;
};
} // namespace

// Checks page lookup by path, the location titles, and the home and alarm pages resolved from the
// framework document.
TEST_F(AppViewTest, PagePathsAndTitles)
{
    struct Case
    {
        const char16_t* m_pszPath;
        int32_t m_nPage; // -1: none
    };
    // The cases show the path rules: a trailing slash is optional, the empty path and "/" both
    // give the root page 1, a path must start with a slash, and an unknown id or an empty segment
    // gives no page.
    const Case cases[] = {
        {u"/2/12/", 12}, {u"/2/12", 12}, {u"/", 1}, {u"", 1}, {u"12", -1}, {u"/2/x/", -1}, {u"/99/", -1}, {u"//", -1},
    };
    for (const Case& c : cases)
    {
        const GUI::CXmlPage* pPage = m_view.FindPageByPath(c.m_pszPath);
        EXPECT_EQ(pPage ? pPage->m_nId : -1, c.m_nPage) << tstring(c.m_pszPath).ToUTF8();
    }
    // Three hundred slashes before the id give no page.
    EXPECT_EQ(m_view.FindPageByPath(tstring(300, u'/') + u"12"), nullptr);

    ASSERT_TRUE(m_view.GoToPath(u"/2/12/", true));
    // GoToPath to /2/12/ lands on page 12 with an empty parameter.
    EXPECT_EQ(Where(), "5:12:");
    EXPECT_EQ(m_view.GetLocationPath(true).ToUTF8(), "Main / Meter / Flow");
    // With false, the last page's name is left out but the separator after Meter stays.
    EXPECT_EQ(m_view.GetLocationPath(false).ToUTF8(), "Main / Meter / ");
    // A location without a page takes the title its display sets.
    m_view.NavigateChild(GUI2_DISPLAY_TAGEDIT, u"FT-101", u"", true);
    // The title set here is appended to the page path in location.full, as the next expectation
    // shows.
    m_view.SetTitle(u"Edit FT-101");
    EXPECT_EQ(m_view.GetLocationTitle().ToUTF8(), "Edit FT-101");
    EXPECT_EQ(Text(u"location.full"), "Main / Meter / Flow / Edit FT-101");

    EXPECT_EQ(m_view.GetHomePage()->m_nId, 12);
    EXPECT_EQ(m_view.GetAlarmPage()->m_nId, 4);
    // The alarm location "/" finds the root in FindPageByPath, yet GetAlarmPage gives null for it.
    m_host.m_pFramework->m_sAlarmLocation = u"/";
    EXPECT_EQ(m_view.GetAlarmPage(), nullptr);
    // An unknown home location falls back to the root page 1 instead of null.
    m_host.m_pFramework->m_sHomeLocation = u"/77/";
    EXPECT_EQ(m_view.GetHomePage()->m_nId, 1);
}

TEST_F(AppViewTest, UpdateDisplayShowsTheDisplayOfTheLocationAndSetsTheBars)
{
    // The starting display hides both bars and selects the "starting" state of display.current.
    m_view.Navigate(GUI2_DISPLAY_STARTING, u"", u"", false);
    m_view.UpdateDisplay();
    EXPECT_FALSE(Visible(u"toolbar"));
    EXPECT_FALSE(Visible(u"titlebar"));
    EXPECT_EQ(State(u"display.current"), "starting");

    // Two navigations in one event post two updates; both show the final location.
    m_host.m_posts.clear();
    // Each GoToPath posts GUI_NOTIFY_UPDATEDISPLAY; the expected count of 2 shows the posts are
    // not merged.
    m_view.GoToPath(u"/2/", true);
    m_view.GoToPath(u"/2/12/", true);
    EXPECT_EQ(m_host.CountPosts(GUI_NOTIFY_UPDATEDISPLAY), 2);
    m_view.UpdateDisplay();
    m_view.UpdateDisplay();
    // 2 + 1: each of the two updates after the navigations shows the display, on top of the show
    // from the earlier update on the starting display.
    EXPECT_EQ(m_pRecorder->m_nShows, 2 + 1);
    EXPECT_TRUE(Visible(u"toolbar"));
    EXPECT_EQ(State(u"display.current"), "tags");
    EXPECT_EQ(Text(u"location.short"), "Flow");
    // Home is disabled because the location equals the home location /2/12/; forward is disabled
    // because nothing lies ahead in the history.
    EXPECT_EQ(State(u"home"), "disabled"); // already home
    EXPECT_EQ(State(u"up"), "normal");
    EXPECT_EQ(State(u"back"), "normal");
    EXPECT_EQ(State(u"forward"), "disabled");

    // A type without its own display area falls to the default one.
    m_view.Navigate(42, u"r", u"", true);
    // Type 42 has no state of its own in display.current, so the update picks the "default" state.
    m_view.UpdateDisplay();
    EXPECT_EQ(State(u"display.current"), "default");
}

TEST_F(AppViewTest, CommandsActOnlyWithTheirRight)
{
    struct Case
    {
        const char16_t* m_pszButton;
        // A pointer to the host's rights flag for that button, so one loop can switch the right
        // off and on for each case.
        bool CFakeHost::*m_pRight;
        size_t m_nQuits;
        size_t m_nSelects;
    };
    // Expected quit and select counts when the right is granted; with the right off, both counts
    // must be 0.
    const Case cases[] = {
        {u"close", &CFakeHost::m_bMayClose, 1, 0},
        {u"button.devices", &CFakeHost::m_bMaySelectDevice, 0, 1},
    };
    for (const Case& c : cases)
    {
        for (bool bRight : {false, true})
        {
            m_host.m_quits.clear();
            m_host.m_selected.clear();
            // Writes through the member pointer; the last pass leaves every listed right true for
            // the rest of the test.
            m_host.*c.m_pRight = bRight;
            Press(c.m_pszButton);
            EXPECT_EQ(m_host.m_quits.size(), bRight ? c.m_nQuits : 0) << tstring(c.m_pszButton).ToUTF8() << bRight;
            EXPECT_EQ(m_host.m_selected.size(), bRight ? c.m_nSelects : 0) << tstring(c.m_pszButton).ToUTF8();
            // A permitted close quits with code 0.
            for (int32_t nCode : m_host.m_quits)
                EXPECT_EQ(nCode, 0);
            for (const tstring& sAddress : m_host.m_selected)
                EXPECT_TRUE(sAddress.IsEmpty()); // the empty address leads to the device list
        }
    }

    // The alarm and login buttons are dead while their right hides them.
    m_view.GoToPath(u"/5/", true);
    // Starting on the log page; while m_bAlarmVisible is false the press leaves the location at
    // "9:5:", and once it is true the press opens the alarm page.
    m_host.m_bAlarmVisible = false;
    Press(u"alarmbutton");
    EXPECT_EQ(Where(), "9:5:");
    m_host.m_bAlarmVisible = true;
    Press(u"alarmbutton");
    EXPECT_EQ(Where(), "6:4:");
    m_host.m_bLoginVisible = false;
    // Login pressed while hidden leaves the alarm page as it is; once visible, it opens the login
    // display with an empty name and parameter.
    Press(u"login");
    EXPECT_EQ(Where(), "6:4:");
    m_host.m_bLoginVisible = true;
    Press(u"login");
    EXPECT_EQ(Where(), "3::");
    // Pressing login again on the login display does not stack it in the history.
    const int nCount = m_view.GetHistory().GetCount();
    Press(u"login");
    EXPECT_EQ(m_view.GetHistory().GetCount(), nCount);
}

TEST_F(AppViewTest, LogoutForgetsTheUserAndKeepsTheLanguage)
{
    // An authenticated user at level 3 named Ann; user.text shows the name followed by the level
    // in parentheses, "Ann (3)".
    m_host.m_pUser = ParseDoc<GUI::CUserParser>("<user authenticated='1' userlevel='3' userkey='k' username='Ann'/>");
    m_view.UpdateUserState();
    EXPECT_TRUE(Visible(u"user"));
    EXPECT_EQ(State(u"user.state"), "loggedin");
    EXPECT_EQ(Text(u"user.text"), "Ann (3)");
    // With a user present, the login button logs out: the host gets a null user through SetUser.
    // No queue is installed in this test.
    Press(u"login");
    EXPECT_EQ(m_host.m_pUser, nullptr);
    EXPECT_EQ(m_host.m_setUserLanguages, std::vector<int32_t>{-1});
    // The bar reflects the cleared user only after UpdateUserState runs again.
    m_view.UpdateUserState();
    EXPECT_FALSE(Visible(u"user"));
    EXPECT_EQ(State(u"user.state"), "loggedout");
    EXPECT_EQ(Text(u"user.text"), "");
}

TEST_F(AppViewTest, LogoutRequestCarriesTheUserKeyEncoded)
{
    // A local HTTP server answers /security with an unauthenticated user, so the queue has a reply
    // to complete the logout request with.
    HttpTestServer server;
    server.Route("/security", [](const HttpTestServer::Request&, HttpTestServer::Connection& c)
                 { c.Send(HttpTestServer::Reply(200, "OK", "<user authenticated='0'/>")); });
    ASSERT_TRUE(server.Start());
    CFakePinger pinger;
    CRecordingTarget target;
    // The queue addresses the server as host:port on the loopback address.
    const tstring sHost(("127.0.0.1:" + std::to_string(server.Port())).c_str());
    GUI::CWebRequestQueue queue(&target, &m_log, sHost.c_str(), &pinger);
    // The queue is a local of this test, so it is removed from the fixture's host before the test
    // ends and the queue is destroyed.
    m_host.m_pQueue = &queue;
    // A key the device made up must not add keys to the request.
    m_host.m_pUser = ParseDoc<GUI::CUserParser>("<user authenticated='1' userkey='a b&amp;c=d' username='x'/>");
    // The XML entity makes the key "a b&c=d". Encoding turns the space into "+", "&" into "%26"
    // and "=" into "%3D", so the server sees a single userkey value "a+b%26c%3Dd".
    Press(u"login");
    // Waits for the one completion the target must report before reading the server's request log.
    ASSERT_TRUE(target.WaitFor(1));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/security?action=logout&userkey=a+b%26c%3Dd");
    // The finished request is taken from the queue, checked to be the logout request, and handed
    // back with ReleaseRequest.
    GUI::CWebRequestBase* pDone = queue.TakeCompleted();
    ASSERT_NE(pDone, nullptr);
    EXPECT_TRUE(pDone->IsCompleted(GUI::WEBREQUEST_ID_LOGOUT));
    queue.ReleaseRequest(pDone);
    m_host.m_pQueue = nullptr;
    // The user is cleared as well, as in the logout test without a queue.
    EXPECT_EQ(m_host.m_pUser, nullptr);
}

TEST_F(AppViewTest, UpAndHomeLeadToTheDeviceList)
{
    // On the login display with login required, up leads to the device list.
    m_host.m_bLoginRequired = true;
    // With login required, the login display is shown with an empty target; the history offers no
    // way back from it.
    m_view.ShowLogin(false, u"");
    EXPECT_TRUE(m_view.CanGoUp());
    EXPECT_FALSE(m_view.CanGoBack());
    ASSERT_TRUE(m_view.GoUp());
    // Up from the login display leads to the devices location; from there neither CanGoUp nor GoUp
    // moves further.
    EXPECT_EQ(Where(), "15:Devices:");
    EXPECT_FALSE(m_view.CanGoUp());
    EXPECT_FALSE(m_view.GoUp());

    // With home "devices" the time-out that calls home again and again stays put.
    m_host.m_bLoginRequired = false;
    m_host.m_settings.m_home.Parse(u"devices", nullptr);
    m_view.GoToPath(u"/2/12/", true);
    // The first GoHome leaves /2/12/ for the device list.
    ASSERT_TRUE(m_view.GoHome());
    EXPECT_EQ(Where(), "15:Devices:");
    const int nCount = m_view.GetHistory().GetCount();
    // Cleared so that any post from the repeated GoHome would show. The repeat returns false,
    // posts nothing and leaves the history count as it was.
    m_host.m_posts.clear();
    EXPECT_FALSE(m_view.GoHome());
    EXPECT_FALSE(m_view.CanGoHome());
    EXPECT_TRUE(m_host.m_posts.empty());
    EXPECT_EQ(m_view.GetHistory().GetCount(), nCount);
}

TEST_F(AppViewTest, StartPageAfterConnectingOrLoggingIn)
{
    // Login required: the login display, kept out of the history.
    m_host.m_bLoginRequired = true;
    // ShowStartPage with login required opens the login display and leaves the history count at 0.
    m_view.ShowStartPage();
    EXPECT_EQ(Where(), "3::");
    EXPECT_EQ(m_view.GetHistory().GetCount(), 0);

    // No history yet: home.
    m_host.m_bLoginRequired = false;
    m_view.ShowStartPage();
    // With an empty history and no login needed, the start page is the home location /2/12/.
    EXPECT_EQ(Where(), "5:12:");

    // After a lost connection the page the operator was on comes back.
    m_view.GoToPath(u"/5/", true);
    // After the log page and then the disconnected display, ShowStartPage returns to the log page
    // rather than to home.
    m_view.Navigate(GUI2_DISPLAY_DISCONNECTED, u"", u"", false);
    m_view.ShowStartPage();
    EXPECT_EQ(Where(), "9:5:");

    // A home location the menu lacks: the root.
    m_view.GetHistory().Reset();
    // With the history reset and home /404/ missing from the menu, the root page 1 is shown.
    m_host.m_pFramework->m_sHomeLocation = u"/404/";
    m_view.ShowStartPage();
    EXPECT_EQ(Where(), "4:1:");

    // No documents at all: the history starts afresh and nothing else moves.
    m_view.GetHistory().Reset();
    // Without a framework document, ShowStartPage ends on "4::": a location with no page name and
    // no parameter.
    m_host.m_pFramework.reset();
    m_view.ShowStartPage();
    EXPECT_EQ(Where(), "4::");
}

TEST_F(AppViewTest, BackAndForwardAreClosedWhileLoginIsRequired)
{
    m_view.GoToPath(u"/2/12/", true);
    m_view.GoToPath(u"/5/", true);
    // Login becomes required after two pages are in the history; CanGoBack turns false, and the
    // back press leaves the log page.
    m_host.m_bLoginRequired = true;
    EXPECT_FALSE(m_view.CanGoBack());
    Press(u"back");
    EXPECT_EQ(Where(), "9:5:");
    m_host.m_bLoginRequired = false;
    // With the requirement lifted, back and forward move between the two pages as usual.
    Press(u"back");
    EXPECT_EQ(Where(), "5:12:");
    EXPECT_TRUE(m_view.CanGoForward());
    Press(u"forward");
    EXPECT_EQ(Where(), "9:5:");
}

TEST_F(AppViewTest, AlarmButtonGoesToTheAlarmsAndBack)
{
    m_view.GoToPath(u"/2/12/", true);
    // From the tags page, the alarm button opens page 4, named in the framework's alarmlocation.
    m_view.OnAlarmButton();
    EXPECT_EQ(Where(), "6:4:");
    // From the alarm edit display it goes to the alarm page, not back.
    m_view.NavigateChild(GUI2_DISPLAY_ALARMEDIT, u"a1", u"", true);
    m_view.OnAlarmButton();
    EXPECT_EQ(Where(), "6:4:");
    // From the alarm list it goes back past every alarm display.
    m_view.OnAlarmButton();
    // The press from the alarm page ends on the tags page where the first press started.
    EXPECT_EQ(Where(), "5:12:");

    // A named alarm location the navigation lacks asks for a login with it as target.
    m_host.m_pFramework->m_sAlarmLocation = u"/9/";
    // Page 9 does not exist in NAVIGATION, so the login display opens with the path as its
    // parameter.
    m_view.OnAlarmButton();
    EXPECT_EQ(Where(), "3::/9/");
}

TEST_F(AppViewTest, ALocationWhosePageVanishedClimbsToTheNearestPage)
{
    // The history holds the tags page and its tag edit child.
    m_view.GoToPath(u"/2/12/", true);
    m_view.NavigateChild(GUI2_DISPLAY_TAGEDIT, u"FT", u"", true);
    // The device's new menu no longer has the tags page.
    m_host.m_pNavigation = ParseDoc<GUI::CNavigationParser>(
        "<navigation cacheid='2'><folderpage id='1' name='Main'><folderpage id='2' name='Meter'>"
        "<tagpage id='13' name='Pressure'/></folderpage><logpage id='5'/></folderpage></navigation>");
    // The new menu lacks page 12. UpdateDisplay climbs to folder 2 and drops both the edit and the
    // tags entry, so one history entry remains.
    m_view.UpdateDisplay();
    EXPECT_EQ(Where(), "4:2:");
    EXPECT_EQ(m_view.GetHistory().GetCount(), 1);

    // A location without a page between the vanished page and the valid one goes too.
    m_view.GoToPath(u"/2/", true);
    // A log entry child and tags 13 now sit above folder 2; the next menu lacks 13, so both go and
    // folder 2 shows.
    m_view.NavigateChild(GUI2_DISPLAY_LOGENTRY, u"e1", u"", true);
    m_view.NavigateChild(GUI2_DISPLAY_TAGS, u"13", u"", true);
    m_host.m_pNavigation = ParseDoc<GUI::CNavigationParser>(
        "<navigation cacheid='4'><folderpage id='1' name='Main'><folderpage id='2' name='Meter'>"
        "<tagpage id='14'/></folderpage></folderpage></navigation>");
    m_view.UpdateDisplay();
    EXPECT_EQ(Where(), "4:2:");

    // The menu is rebuilt under a new root: nothing of the path is left, so home.
    m_host.m_pNavigation = ParseDoc<GUI::CNavigationParser>(
        "<navigation cacheid='3'><folderpage id='7' name='Main'><tagpage id='12' name='Flow'/>"
        "<logpage id='5'/></folderpage></navigation>");
    // Under the new root 7, no page of the old path /2/ exists, so the view goes home; the home
    // location is changed to /12/ so that it resolves in the rebuilt menu.
    m_host.m_pFramework->m_sHomeLocation = u"/12/";
    m_view.UpdateDisplay();
    EXPECT_EQ(Where(), "5:12:");
}

TEST_F(AppViewTest, AlarmButtonAndBarTexts)
{
    struct Case
    {
        const char* m_pszIndicator;
        const char* m_pszState;
        const char* m_pszCount;
        bool m_bCountVisible;
        const char* m_pszCountState;
    };
    // Each row maps an alarmindicator to the button state, count text, count visibility and count
    // state. Colour is matched regardless of case, so "RED" gives red_blink. The count reads
    // "active (unacked)" only when unacked is above 0, so 5 and 2 give "5 (2)". The count hides at
    // 0 active, "large" goes with unacknowledged alarms, and an unlisted colour such as blue gives
    // "off".
    const Case cases[] = {
        {"color='RED' blink='1' activecount='5' unackedcount='2'", "red_blink", "5 (2)", true, "large"},
        {"color='red' activecount='5' unackedcount='0'", "red_normal", "5", true, "normal"},
        {"color='green' blink='1' activecount='0'", "green_blink", "0", false, "normal"},
        {"color='green'", "green_normal", "0", false, "normal"},
        {"color='blue' activecount='1'", "off", "1", true, "normal"},
    };
    for (const Case& c : cases)
    {
        // A new dashboard per case; assigning the unique_ptr destroys the previous one.
        m_host.m_pDashboard = ParseDoc<GUI::CDashboardParser>(std::string("<dashboard><alarmindicator ") +
                                                              c.m_pszIndicator + "/></dashboard>");
        ASSERT_TRUE(m_host.m_pDashboard);
        m_view.UpdateAlarmButton();
        EXPECT_EQ(State(u"alarmbuttonstate"), c.m_pszState) << c.m_pszIndicator;
        EXPECT_EQ(Text(u"alarmbutton.count.text"), c.m_pszCount) << c.m_pszIndicator;
        EXPECT_EQ(Visible(u"alarmbutton.count"), c.m_bCountVisible) << c.m_pszIndicator;
        EXPECT_EQ(State(u"alarmbutton.count"), c.m_pszCountState) << c.m_pszIndicator;
    }

    m_host.m_pDashboard = ParseDoc<GUI::CDashboardParser>(
        "<dashboard><seal locked='1'/><time val='10:42'/><device name='North'/></dashboard>");
    // The device name shows only when the framework asks for it.
    m_host.m_pFramework->m_bDisplayDeviceName = true;
    m_view.UpdateDeviceState();
    EXPECT_TRUE(Visible(u"seal"));
    EXPECT_EQ(State(u"seal"), "locked");
    // The seal text is the key "locked" looked up through the host, hence the "T:" prefix.
    EXPECT_EQ(Text(u"seal.text"), "T:locked");
    EXPECT_EQ(Text(u"clock.text"), "10:42");
    EXPECT_TRUE(Visible(u"device"));
    EXPECT_EQ(Text(u"device.text"), "North");
    EXPECT_TRUE(Visible(u"close"));
    // With the border on and an empty dashboard, close, seal and device hide, and the seal text
    // empties.
    m_host.m_settings.m_border.Parse(u"1", nullptr);
    m_host.m_pFramework->m_bDisplayDeviceName = false;
    m_host.m_pDashboard = ParseDoc<GUI::CDashboardParser>("<dashboard/>");
    m_view.UpdateDeviceState();
    EXPECT_FALSE(Visible(u"close"));
    EXPECT_FALSE(Visible(u"seal"));
    EXPECT_EQ(Text(u"seal.text"), "");
    EXPECT_FALSE(Visible(u"device"));

    // The fixture's framework has no language list, so the language area stays hidden.
    m_view.UpdateLanguage();
    EXPECT_FALSE(Visible(u"language"));
    // This framework has no home or alarm location; the rest of the test only updates bars.
    m_host.m_pFramework = ParseDoc<GUI::CFrameworkParser>(
        "<framework><languages><language id='1' name='English'/><language id='2' name='Deutsch'/></languages></framework>");
    m_host.m_nLanguage = 2;
    m_view.UpdateLanguage();
    EXPECT_TRUE(Visible(u"language"));
    EXPECT_EQ(Text(u"language.text"), "Deutsch");
    m_host.m_nLanguage = 7;
    m_view.UpdateLanguage();
    EXPECT_EQ(Text(u"language.text"), "???");

    // Both fixed button texts come from GetText, so they carry the fake's prefix.
    m_view.UpdateButtonTexts();
    EXPECT_EQ(Text(u"ok.text"), "T:ok");
    EXPECT_EQ(Text(u"username.text"), "T:user");
}

TEST_F(AppViewTest, NotificationsWaitInTurnAndCloseByAnswerOrTime)
{
    // A question with an empty yes text and "Never" as the no text; the yes label falls back to
    // the looked-up "T:yes".
    m_view.ShowNotification(GUI2_NOTIFICATION_QUESTION, u"Title", u"Sure?", u"first", u"", u"Never",
                            GUI2_NOTIFICATION_BUTTON_YES, GUI2_NOTIFICATION_BUTTON_NO);
    ASSERT_TRUE(m_view.IsNotificationVisible());
    EXPECT_EQ(State(u"notification.type"), "question");
    EXPECT_EQ(State(u"notificationdisplay"), "style-normal");
    EXPECT_EQ(Text(u"notification.yes"), "T:yes");
    EXPECT_EQ(Text(u"notification.no"), "Never");
    // With the two button arguments of this call, yes takes the "pressed" state and no the
    // "disabled" state.
    EXPECT_EQ(State(u"notification.yes"), "pressed");
    EXPECT_EQ(State(u"notification.no"), "disabled");

    // Modal: a press lands on the notification, never on the display below.
    SPointerEvent down(GUI2_EVENT_POINTER_DOWN, 200, 150);
    // The point 200,150 is the middle of the 400 by 300 view; the recorder under display.current
    // sees no pointer down while the notification is up.
    m_view.DispatchEvent(down);
    EXPECT_EQ(m_pRecorder->m_nPointers, 0);

    // A newer one waits until the shown one is answered: it never closes an open question. Its
    // time counts from its showing; it closes itself after it, also when the tick count wraps in
    // between.
    m_view.ShowNotification(GUI2_NOTIFICATION_MESSAGE, u"", u"Saved", u"second", u"", u"", 0, 0, 3000,
                            GUI2_NOTIFICATION_RESULT_YES);
    // The newer message is queued behind the open question rather than replacing it.
    EXPECT_EQ(State(u"notification.type"), "question");
    EXPECT_EQ(m_view.GetQueuedNotificationCount(), 1u);
    // The clock is put 256 ticks below the 32-bit wrap before the question closes, so the queued
    // message is shown at 0xFFFFFF00.
    m_host.m_nTick = 0xFFFFFF00u;
    // Closing the question with RESULT_NO shows the queued message at once, in the transparent
    // style.
    EXPECT_TRUE(m_view.CloseNotification(GUI2_NOTIFICATION_RESULT_NO));
    ASSERT_TRUE(m_view.IsNotificationVisible());
    EXPECT_EQ(State(u"notificationdisplay"), "style-transparent");
    // 0xFFFFFF00 + 3000 wraps to 2744. Exactly 3000 ticks have passed, which is not yet beyond the
    // 3000 timeout, so the message stays.
    m_host.m_nTick += 3000;
    Tick();
    EXPECT_TRUE(m_view.IsNotificationVisible());
    // At 3001 elapsed ticks the message closes by itself.
    m_host.m_nTick += 1;
    Tick();
    EXPECT_FALSE(m_view.IsNotificationVisible());
    EXPECT_EQ(m_pRecorder->m_closed, (std::vector<std::string>{"2/2/first", "1/5/second"}));
    // With nothing visible, CloseNotification returns false.
    EXPECT_FALSE(m_view.CloseNotification(GUI2_NOTIFICATION_RESULT_NO));

    // With the overlay gone, the same press now reaches the display.
    m_view.DispatchEvent(down);
    EXPECT_EQ(m_pRecorder->m_nPointers, 1);

    // A passing status word gives way at once to the next notification, closed with result 3.
    m_view.ShowNotification(GUI2_NOTIFICATION_MESSAGE, u"", u"Kiosk-mode: Off", u"third", u"", u"", 0, 0,
                            3000);
    // The timed message is not waited for: the error replaces it, and the message is recorded as
    // closed with result 3.
    m_view.ShowNotification(GUI2_NOTIFICATION_ERROR, u"Valve", u"Operation failed.", u"fourth");
    EXPECT_EQ(State(u"notification.type"), "error");
    EXPECT_EQ(m_pRecorder->m_closed.back(), "3/5/third");
    // The same words again while they wait are not queued twice.
    m_view.ShowNotification(GUI2_NOTIFICATION_ERROR, u"Pump", u"Operation failed.", u"");
    m_view.ShowNotification(GUI2_NOTIFICATION_ERROR, u"Pump", u"Operation failed.", u"");
    EXPECT_EQ(m_view.GetQueuedNotificationCount(), 1u);
}

TEST_F(AppViewTest, FullscreenAreaTakesOneOrphanElementAndDeletesItOnClose)
{
    // A stack element given a child, so the child has a parent and is refused.
    CElement owned(nullptr);
    CElement* pChild = new CElement(nullptr);
    owned.AddChild(pChild);
    EXPECT_FALSE(m_view.ShowFullscreen(pChild)); // has a parent
    EXPECT_FALSE(m_view.ShowFullscreen(nullptr));
    // With nothing shown, RequestCloseFullscreen returns false.
    EXPECT_FALSE(m_view.RequestCloseFullscreen());

    CElement* pPreview = new CElement(nullptr);
    // An orphan element is accepted and laid out in the content area: 300 high less the 20-pixel
    // close bar.
    ASSERT_TRUE(m_view.ShowFullscreen(pPreview));
    m_view.SetFocusElement(pPreview);
    EXPECT_EQ(pPreview->GetComputedHeight(), 300 - 20);
    CElement* pSecond = new CElement(nullptr);
    // A second element is refused while one is shown, so the test deletes it itself.
    EXPECT_FALSE(m_view.ShowFullscreen(pSecond)); // already showing
    delete pSecond;

    m_host.m_posts.clear();
    // The close button only posts GUI_NOTIFY_CLOSEFULLSCREEN to the host. The overlay stays until
    // CloseFullscreen runs, which empties content and clears the focus that pointed at the shown
    // element.
    Press(u"fullscreen.close");
    EXPECT_EQ(m_host.m_posts, std::vector<int>{GUI_NOTIFY_CLOSEFULLSCREEN});
    EXPECT_TRUE(m_view.IsFullscreenVisible());
    m_view.CloseFullscreen();
    EXPECT_FALSE(m_view.IsFullscreenVisible());
    EXPECT_EQ(Find(u"content")->GetChildCount(), 0);
    EXPECT_EQ(m_view.GetFocusElement(), nullptr);
}

namespace
{
// Time hook that reports 09:05 local time. It zeroes the structure first, so fields it does not
// set, such as seconds, are 0.
bool FixedClock(SYSTEMTIME* pst, void*)
{
    *pst = SYSTEMTIME{};
    pst->wYear = 2026;
    pst->wMonth = 12;
    pst->wDay = 14;
    pst->wHour = 9;
    pst->wMinute = 5;
    return true;
}
} // namespace

TEST_F(AppViewTest, ClockShowsLocalTimeUntilTheDeviceGivesItsOwn)
{
    // With TZ set to UTC, the expected text matches the hook's hour and minute whatever the
    // machine's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    Core_SetGetTimeHook(FixedClock, nullptr);
    // While the program is not running, the tick shows the hook's time as two-digit hour and
    // minute.
    m_host.m_bRunning = false;
    Tick();
    EXPECT_EQ(Text(u"clock.text"), "09:05");
    // While running the dashboard's time stands; the tick leaves it alone.
    m_host.m_bRunning = true;
    m_host.m_pDashboard = ParseDoc<GUI::CDashboardParser>("<dashboard><time val='17:30'/></dashboard>");
    m_view.UpdateDeviceState();
    Tick();
    // The hook is removed before the expectation, so later tests see the real clock.
    Core_SetGetTimeHook(nullptr, nullptr);
    EXPECT_EQ(Text(u"clock.text"), "17:30");
}

TEST_F(AppViewTest, RebuildingTheTreeForgetsFocusAndOverlays)
{
    CElement* pEdit = Find(u"location.short");
    m_view.SetFocusElement(pEdit);
    EXPECT_EQ(m_view.GetFocusElement(), pEdit);
    // A timed notification and a fullscreen element are live before the rebuild.
    m_view.ShowNotification(GUI2_NOTIFICATION_INFO, u"", u"x", u"k", u"", u"", 0, 0, 1000);
    ASSERT_TRUE(m_view.ShowFullscreen(new CElement(nullptr)));

    // A theme without overlays: nothing may reach the old ones (ASan watches).
    BuildTheme("<theme><layout name='Default'><area name='root' width='100%' height='100%'>"
               "<area name='display.current' dock='fill'/></area></layout></theme>");
    // After the rebuild the focus is cleared, no notification counts as visible, and closing one
    // returns false.
    EXPECT_EQ(m_view.GetFocusElement(), nullptr);
    EXPECT_FALSE(m_view.IsNotificationVisible());
    EXPECT_FALSE(m_view.CloseNotification(GUI2_NOTIFICATION_RESULT_CLOSED));
    // 5000 ticks is past the 1000-tick timeout of the old notification; this tick must not reach
    // it.
    m_host.m_nTick += 5000;
    Tick();
    // With no notificationdisplay area a new notification is not shown, and with no fullscreen
    // area an element is refused.
    m_view.ShowNotification(GUI2_NOTIFICATION_ERROR, u"", u"y", u"k2");
    EXPECT_FALSE(m_view.IsNotificationVisible());
    CElement orphan(nullptr);
    EXPECT_FALSE(m_view.ShowFullscreen(&orphan));
    // UpdateDisplay also runs on the reduced tree.
    m_view.UpdateDisplay();
}

TEST_F(AppViewTest, SystemInformationShowsLinuxFigures)
{
    // A theme made only of the four figure areas; the setting is turned on before the tick that
    // fills them.
    BuildTheme("<theme><layout name='Default'><area name='root' width='100%' height='100%'>"
               "<area name='system.memory.total' dock='top' height='10'/>"
               "<area name='process.objects.gdi' dock='top' height='10'/>"
               "<area name='system.screen.size' dock='top' height='10'/>"
               "<area name='system.memory.load' dock='top' height='10'/></area></layout></theme>");
    m_host.m_settings.m_showsysteminfo.Parse(u"1", nullptr);
    Tick();
    // The GDI count has no figure here and reads "n/a", and the screen size comes from the 400 by
    // 300 view; the memory figures vary, so only their units are checked.
    EXPECT_EQ(Text(u"process.objects.gdi"), "n/a");
    EXPECT_EQ(Text(u"system.screen.size"), "400 x 300 px");
    EXPECT_NE(Text(u"system.memory.total").find(" KB"), std::string::npos);
    EXPECT_NE(Text(u"system.memory.load").find(" %"), std::string::npos);
}

// The shipped theme holds every name the view drives, in both orientations.
TEST(AppViewDefaultTheme, BarsAndOverlaysFollowTheLocation)
{
    // Portrait 480x800 and landscape 800x480; each pass pins fonts and builds its own themed view
    // and host.
    for (const auto& size : {std::pair<int, int>{480, 800}, std::pair<int, int>{800, 480}})
    {
        Test_PinFonts();
        Test_CDefaultThemeView themed(size.first, size.second);
        // On failure, the build log is printed with the message.
        ASSERT_TRUE(themed.m_bBuilt) << themed.m_log.GetText().ToUTF8();
        CAppView& view = *themed.m_pView;
        // The host is declared after the themed view, so it is destroyed first at the end of each
        // pass; SetHost(nullptr) detaches it before that.
        CFakeHost host;
        host.m_pFramework = ParseDoc<GUI::CFrameworkParser>("<framework homelocation='/2/12/' alarmlocation='/4/'/>");
        host.m_pNavigation = ParseDoc<GUI::CNavigationParser>(NAVIGATION);
        view.SetHost(&host);
        view.SendEvent(GUI2_EVENT_INIT, nullptr);

        view.Navigate(GUI2_DISPLAY_STARTING, u"", u"", false);
        view.UpdateDisplay();
        // CountByVisibility counts visible elements named toolbar: none on the starting display,
        // at least one on the home page.
        EXPECT_EQ(view.CountByVisibility(u"toolbar", true), 0);
        EXPECT_EQ(view.FindByName(u"display.current")->GetSelectedState().ToUTF8(), "starting");

        ASSERT_TRUE(view.GoHome());
        view.UpdateDisplay();
        EXPECT_GT(view.CountByVisibility(u"toolbar", true), 0);
        EXPECT_EQ(view.FindByName(u"display.current")->GetSelectedState().ToUTF8(), "tags");

        view.ShowNotification(GUI2_NOTIFICATION_INFO, u"Title", u"Text", u"k");
        EXPECT_TRUE(view.IsNotificationVisible()) << size.first;
        // Everything dirty paints without complaint.
        cairo_surface_t* pSurface = Test_NewSurface(size.first, size.second);
        cairo_t* pCr = cairo_create(pSurface);
        CUpdateRegion region;
        if (view.TakeDirtyRegion(region))
            view.PaintView(pCr, region);
        cairo_destroy(pCr);
        cairo_surface_destroy(pSurface);
        EXPECT_TRUE(view.CloseNotification(GUI2_NOTIFICATION_RESULT_CLOSED));
        view.SetHost(nullptr);
    }
}

TEST_F(AppViewTest, TitlesAreThePagesTextsWhereTheyHaveThem)
{
    // The internal names ("root", "run1") are never what the operator reads when a text exists.
    m_host.m_pNavigation = ParseDoc<GUI::CNavigationParser>(
        "<navigation cacheid='6'><folderpage id='1' name='root' text='Station'><folderpage id='2' name='m'"
        " text='Meter run 1'><tagpage id='12' name='run1' text='Flow &amp; pressure'/><tagpage id='13'"
        " name='p2'/></folderpage></folderpage></navigation>");
    ASSERT_TRUE(m_view.GoToPath(u"/2/12/", true));
    m_view.UpdateDisplay();
    EXPECT_EQ(Text(u"location.short"), "Flow & pressure");
    EXPECT_EQ(m_view.GetLocationPath(true).ToUTF8(), "Station / Meter run 1 / Flow & pressure");
    // A page without text keeps its name.
    ASSERT_TRUE(m_view.GoToPath(u"/2/13/", true));
    m_view.UpdateDisplay();
    EXPECT_EQ(Text(u"location.short"), "p2");
}

// The alarm button is hidden while the device list shows and laid out at no size then; back on
// a device page it must have its room again and be painted, in both layouts. What the window
// shows is kept as the program keeps it: painted where the view marks it dirty, nowhere else.
class AppViewAlarmButtonTest : public ::testing::TestWithParam<std::pair<int32_t, int32_t>>
{
};

TEST_P(AppViewAlarmButtonTest, ComesBackAfterTheDeviceList)
{
    // Width and height of the program window, from the instantiation below.
    const auto [nWidth, nHeight] = GetParam();
    // Starts a whole program at that size. Paint gives a full paint, and PaintDirty paints only
    // the dirty parts onto the kept surface, the way the window would be updated.
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(nWidth, nHeight)) << program.Failure();
    cairo_surface_t* pShown = program.Paint();
    program.PaintDirty(pShown);
    CElement* pAlarm = program.FindVisible(u"alarmbutton");
    ASSERT_NE(pAlarm, nullptr);
    // The button's rectangle before leaving, compared after the round trip.
    const RECT rcAlarm = pAlarm->GetRect();
    ASSERT_GT(rcAlarm.right - rcAlarm.left, 0);
    ASSERT_GT(rcAlarm.bottom - rcAlarm.top, 0);

    // Up from the main menu leads to the device list, as the operator goes there.
    for (int i = 0; i < 3 && program.View().GetLocationType() != GUI2_DISPLAY_DEVICES; ++i)
        ASSERT_TRUE(program.Click(u"up"));
    // At most three up clicks are allowed to reach the device list, where the alarm button is not
    // visible.
    ASSERT_EQ(program.View().GetLocationType(), GUI2_DISPLAY_DEVICES);
    EXPECT_EQ(program.FindVisible(u"alarmbutton"), nullptr);
    program.PaintDirty(pShown);

    // Back returns to a device page; each step is followed by a dirty paint, so the kept surface
    // follows the program.
    ASSERT_TRUE(program.Click(u"back"));
    ASSERT_NE(program.View().GetLocationType(), GUI2_DISPLAY_DEVICES);
    program.PaintDirty(pShown);
    // A dashboard that changes nothing about the button gives it no second chance.
    ASSERT_TRUE(program.Tick(4));
    program.PaintDirty(pShown);

    // The same element is visible again, with the rectangle it had before.
    ASSERT_EQ(program.FindVisible(u"alarmbutton"), pAlarm);
    EXPECT_EQ(pAlarm->GetRect(), rcAlarm);
    // Painted: the window holds what a full paint gives there, and that is more than the bar.
    cairo_surface_t* pFull = program.Paint();
    // Views of both surfaces cut to the button's rectangle are copied into standalone surfaces of
    // that size, so the pixel helpers compare them from 0,0.
    cairo_surface_t* pShownAlarm = cairo_surface_create_for_rectangle(
        pShown, rcAlarm.left, rcAlarm.top, rcAlarm.right - rcAlarm.left, rcAlarm.bottom - rcAlarm.top);
    cairo_surface_t* pFullAlarm = cairo_surface_create_for_rectangle(
        pFull, rcAlarm.left, rcAlarm.top, rcAlarm.right - rcAlarm.left, rcAlarm.bottom - rcAlarm.top);
    cairo_surface_t* pA = Test_NewSurface(rcAlarm.right - rcAlarm.left, rcAlarm.bottom - rcAlarm.top);
    cairo_surface_t* pB = Test_NewSurface(rcAlarm.right - rcAlarm.left, rcAlarm.bottom - rcAlarm.top);
    for (auto [pFrom, pTo] : {std::pair{pShownAlarm, pA}, std::pair{pFullAlarm, pB}})
    {
        cairo_t* pCr = cairo_create(pTo);
        cairo_set_source_surface(pCr, pFrom, 0, 0);
        cairo_paint(pCr);
        cairo_destroy(pCr);
        // Flushed so that pending drawing is finished before pixels are read.
        cairo_surface_flush(pTo);
    }
    EXPECT_EQ(Test_CountDifferentPixels(pA, pB), 0);
    // The top-left pixel of the button area is taken as the bar colour; more than 100 pixels that
    // differ from it show the button itself was drawn, not only bar background.
    const uint32_t nBar = Test_GetPixel(pB, 0, 0);
    EXPECT_GT(Test_CountInkPixels(pB, MakeRect(0, 0, rcAlarm.right - rcAlarm.left, rcAlarm.bottom - rcAlarm.top), nBar),
              100);
    // The sub-surfaces are destroyed before the surfaces they were cut from.
    for (cairo_surface_t* p : {pA, pB, pShownAlarm, pFullAlarm, pFull, pShown})
        cairo_surface_destroy(p);
}

// Runs the test at 480x800 and 1024x768. A case is named "Portrait" when width is less than
// height, so 480 < 800 gives Portrait and 1024 > 768 gives Landscape.
INSTANTIATE_TEST_SUITE_P(Layouts, AppViewAlarmButtonTest,
                         ::testing::Values(std::pair<int32_t, int32_t>{480, 800}, std::pair<int32_t, int32_t>{1024, 768}),
                         [](const ::testing::TestParamInfo<std::pair<int32_t, int32_t>>& info) {
                             return info.param.first < info.param.second ? std::string("Portrait")
                                                                         : std::string("Landscape");
                         });
