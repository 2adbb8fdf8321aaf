// The controller against the device simulator on loopback: connecting, the automatic login,
// reloads on a new configuration, the lost connection and its recovery, and the answers that
// must not count.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ApplicationTestSupport.h"
#include "FakeWindowSystem.h"
#include "gui/model/Dashboard.h"
#include "gui/model/Framework.h"
#include "gui/model/User.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/History.h"
#include "guimodel/WebRequestFakes.h"
#include "tools/devsim/Simulator.h"

using namespace GUI;

namespace
{

class ConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DevSim_SOptions options;
        options.m_nPort = 0;
        m_pSim = std::make_unique<DevSim_CSimulator>(options, &m_simLog);
        std::string error;
        ASSERT_TRUE(m_pSim->Start(error)) << error;
        const std::string address = "127.0.0.1:" + std::to_string(m_pSim->GetPort());
        tstring text;
        text.FromUTF8(address);
        ASSERT_TRUE(m_settings.m_lastip.Parse(text.c_str(), nullptr));
        m_window = std::make_unique<Test_CFakeWindow>(Platform_WindowOptions(), Test_NoWindowProc);
    }

    void TearDown() override
    {
        m_pApp.reset();
        m_pSim->Stop();
    }

    void SetUser(const char16_t* pszUser, const char16_t* pszPassword)
    {
        ASSERT_TRUE(m_settings.m_user.Parse(pszUser, nullptr));
        ASSERT_TRUE(m_settings.m_password.Parse(pszPassword, nullptr));
    }

    Test_CApplication& Start()
    {
        m_pApp = std::make_unique<Test_CApplication>(m_window.get(), &m_settings, &m_pinger);
        EXPECT_TRUE(m_pApp->Start());
        return *m_pApp;
    }

    // Waits for the worker to post one completed request and hands it to the controller.
    bool DeliverOne()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            bool bFound = false;
            {
                std::lock_guard<std::mutex> lock(m_window->m_Lock);
                for (; m_nSeen < m_window->m_Posted.size() && !bFound; ++m_nSeen)
                {
                    const auto& posted = m_window->m_Posted[m_nSeen];
                    bFound = posted.nMsg == WM_GUI_NOTIFY && posted.wParam == GUI_NOTIFY_WEBRESPONSE;
                }
            }
            if (bFound && m_inspect)
            {
                // Taken here to be looked at as the controller receives it, then handed over.
                CWebRequestBase* pRequest = m_pApp->GetRequestQueue()->TakeCompleted();
                if (!pRequest)
                    return false;
                m_inspect(*pRequest);
                m_pApp->HandleWebResponse(pRequest);
                return true;
            }
            if (bFound)
            {
                m_pApp->OnNotify(GUI_NOTIFY_WEBRESPONSE, 0);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Delivers answers until the state is reached; while nothing is on its way, time passes
    // in poll ticks. False when more than nMax answers or 60 simulated seconds were needed.
    bool RunTo(int32_t nState, int nMax = 12)
    {
        int nAnswers = 0;
        for (int nTicks = 0; nTicks < 120;)
        {
            if (m_pApp->GetConnectionState() == nState && NothingOutstanding())
                return true;
            if (NothingOutstanding())
            {
                m_pApp->m_nNow += 500;
                m_pApp->OnPollTimer();
                ++nTicks;
                continue;
            }
            if (++nAnswers > nMax || !DeliverOne())
                return false;
        }
        return false;
    }

    bool NothingOutstanding() const
    {
        return !m_pApp->AnySlotPending() && m_pApp->GetRequestQueue()->GetPendingCount() == 0 &&
               m_pApp->GetRequestQueue()->GetCompletedCount() == 0 && AllPostedSeen();
    }

    bool AllPostedSeen() const
    {
        std::lock_guard<std::mutex> lock(m_window->m_Lock);
        for (size_t i = m_nSeen; i < m_window->m_Posted.size(); ++i)
            if (m_window->m_Posted[i].nMsg == WM_GUI_NOTIFY)
                return false;
        return true;
    }

    // One poll tick after the dashboard period, and its answer.
    void Poll()
    {
        m_pApp->m_nNow += 2000;
        m_pApp->OnPollTimer();
        ASSERT_TRUE(DeliverOne());
    }

    size_t Requests(const std::string& path) const
    {
        size_t n = 0;
        for (const DevSim_SRecord& record : m_pSim->GetRecords())
            n += record.m_sPath == path;
        return n;
    }

    std::string LastQueryValue(const std::string& path, const std::string& key) const
    {
        std::string value = "<absent>";
        for (const DevSim_SRecord& record : m_pSim->GetRecords())
            if (record.m_sPath == path)
                for (const DevSim_SQueryItem& item : record.m_items)
                    if (item.m_sKey == key)
                        value = item.m_sValue;
        return value;
    }

    // Answers one request at the simulator as a peer on loopback would (its control path too).
    DevSim_SResponse AskDevice(const std::string& path, const std::string& query)
    {
        DevSim_SRequest request;
        request.m_sMethod = "GET";
        request.m_sPath = path;
        request.m_sQuery = query;
        request.m_sTarget = query.empty() ? path : path + "?" + query;
        request.m_sRemote = "127.0.0.1";
        DevSim_SResponse response;
        m_pSim->Handle(request, response);
        return response;
    }

    // What the login display hands to the controller after logging in at the device.
    std::unique_ptr<CUser> LoginAtTheDevice(const std::string& query)
    {
        const DevSim_SResponse response = AskDevice("/security", "action=login&" + query);
        Core_CMemStream body;
        body.Write(reinterpret_cast<const uint8_t*>(response.m_sBody.data()),
                   static_cast<uint32_t>(response.m_sBody.size()));
        std::unique_ptr<CUser> pUser(CUserParser(nullptr).ParseStream(&body));
        EXPECT_TRUE(pUser && pUser->IsAuthenticated()) << response.m_sBody;
        return pUser;
    }

    // Writes a value through the controller's queue; the status the device answered with.
    int WriteThroughTheQueue(const tstring& sKey)
    {
        EXPECT_TRUE(m_pApp->GetRequestQueue()->SendWebRequest(
            WEBREQUEST_ID_WRITETAGS, 10000, 0, u"/writetags?userkey=%s&language=%d&tag108=%s", sKey, 1, u"7.5"));
        EXPECT_TRUE(DeliverOne());
        int nStatus = 0;
        for (const DevSim_SRecord& record : m_pSim->GetRecords())
            if (record.m_sPath == "/writetags")
                nStatus = record.m_nStatus;
        return nStatus;
    }

    // The program's log, once the controller that wrote it is gone.
    std::string ReadLog() const
    {
        std::ifstream file(m_registry.Dir() + "/gui.log", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    void LogToFile()
    {
        tstring path;
        path.FromUTF8(m_registry.Dir() + "/gui.log");
        ASSERT_TRUE(m_settings.m_logfile.Parse(path.c_str(), nullptr));
    }

    void SetFault(const char* pszFault)
    {
        DevSim_SFault fault;
        std::string error;
        ASSERT_TRUE(DevSim_CFaults::Parse(pszFault, fault, error)) << error;
        m_pSim->GetFaults().Set(fault);
    }

    Core_CLogStream m_simLog;
    Test_CRegistryDir m_registry;
    std::unique_ptr<DevSim_CSimulator> m_pSim;
    CSettings m_settings;
    CFakePinger m_pinger;
    std::unique_ptr<Test_CFakeWindow> m_window;
    std::unique_ptr<Test_CApplication> m_pApp;
    size_t m_nSeen = 0;
    // When set, DeliverOne shows it each completed request before the controller takes it.
    std::function<void(const CWebRequestBase&)> m_inspect;
};

TEST_F(ConnectionTest, StartsAndReachesTheRunningStateWithEveryDocument)
{
    Test_CApplication& app = Start();
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_CONNECTING);
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    EXPECT_NE(app.GetFramework(), nullptr);
    EXPECT_NE(app.GetUnits(), nullptr);
    EXPECT_NE(app.GetNavigation(), nullptr);
    EXPECT_EQ(app.GetUser(), nullptr);
    EXPECT_EQ(app.Count("startpage"), 1u);
    EXPECT_EQ(Requests("/framework/1.xml"), 1u);
    EXPECT_EQ(Requests("/units"), 1u);
    EXPECT_EQ(Requests("/navigation"), 1u);
    // The device's texts replace the built-in ones.
    EXPECT_NE(app.GetFramework()->GetTexts(), nullptr);
}

TEST_F(ConnectionTest, EveryDocumentOfTheConnectionIsReadOnTheRequestReader)
{
    // A device may answer any of them with megabytes: each reaches the interface thread already
    // parsed, and the controller takes that document.
    SetUser(u"operator", u"op-1234");
    std::map<int32_t, std::string> seen;
    m_inspect = [&seen](const CWebRequestBase& request) {
        std::string& sSeen = seen[request.GetId()];
        if (sSeen.empty() || sSeen == "parsed")
            sSeen = request.HasParse() && request.HasDocument() ? "parsed" : "not parsed";
    };
    Test_CApplication& app = Start();
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    Poll();
    ASSERT_NE(app.GetUser(), nullptr);
    EXPECT_NE(app.GetFramework(), nullptr);
    EXPECT_NE(app.GetUnits(), nullptr);
    EXPECT_NE(app.GetNavigation(), nullptr);
    EXPECT_NE(app.GetDashboard(), nullptr);
    const std::map<int32_t, std::string> expected = {
        {WEBREQUEST_ID_AUTOLOGIN, "parsed"}, {WEBREQUEST_ID_FRAMEWORK, "parsed"},
        {WEBREQUEST_ID_UNITS, "parsed"},     {WEBREQUEST_ID_NAVIGATION, "parsed"},
        {WEBREQUEST_ID_DASHBOARD, "parsed"},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(ConnectionTest, AutomaticLoginAcceptedOrRefused)
{
    struct Case
    {
        const char16_t* m_pszUser;
        const char16_t* m_pszPassword;
        bool m_bAccepted;
        const char* m_pszRefusal; // what the operator and the log are told; null when accepted
    };
    // The third password holds the characters that would break an unencoded query.
    const Case cases[] = {
        {u"operator", u"op-1234", true, nullptr},
        {u"operator", u"wrong#Secret", false, "Wrong user name or password"},
        {u"admin", u"\u00C4dmin#&+%", true, nullptr},
        {u"service", u"service", false, "Account locked"},
    };
    LogToFile();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(tstring(c.m_pszPassword).ToUTF8());
        std::remove((m_registry.Dir() + "/gui.log").c_str());
        SetUser(c.m_pszUser, c.m_pszPassword);
        m_nSeen = 0;
        {
            std::lock_guard<std::mutex> lock(m_window->m_Lock);
            m_window->m_Posted.clear();
        }
        Test_CApplication& app = Start();
        ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
        ASSERT_EQ(app.GetUser() != nullptr, c.m_bAccepted);
        EXPECT_EQ(app.IsAutoLoginUser(), c.m_bAccepted);
        if (c.m_bAccepted)
        {
            EXPECT_FALSE(app.GetUserKey().empty());
            // The key of the login is the one the documents were asked with.
            EXPECT_EQ(LastQueryValue("/navigation", "userkey"), app.GetUserKey().ToUTF8());
        }
        // A refusal is said as the login display says it: an error titled "login" with the
        // device's text, and a log line; never the password.
        size_t nNotifications = 0;
        for (const std::string& call : app.m_calls)
            nNotifications += call.rfind("notify ", 0) == 0;
        const std::string sRefusal = c.m_pszRefusal ? c.m_pszRefusal : "";
        EXPECT_EQ(nNotifications, c.m_pszRefusal ? 1u : 0u);
        if (c.m_pszRefusal)
        {
            EXPECT_EQ(app.Count("notify 1 " + sRefusal + " 0"), 1u);
        }
        m_pApp.reset();
        const std::string sLog = ReadLog();
        ASSERT_NE(sLog.find("*** GUI Started"), std::string::npos);
        EXPECT_EQ(sLog.find("The automatic login was refused: " + sRefusal) != std::string::npos,
                  c.m_pszRefusal != nullptr);
        std::string sEncoded;
        tstring(c.m_pszPassword).ToUTF8(sEncoded);
        EXPECT_EQ(sLog.find(sEncoded), std::string::npos) << sLog;
        EXPECT_EQ(sLog.find("Secret"), std::string::npos) << sLog;
    }
}

TEST_F(ConnectionTest, UnitsAndNavigationAreFetchedOnceAtAStartWithLoginAndAtALogin)
{
    SetUser(u"operator", u"op-1234");
    // A device slow to answer the login: the poll timer runs meanwhile.
    SetFault("slow:1500@/security*1");
    Test_CApplication& app = Start();
    for (int i = 0; i < 4; ++i)
    {
        app.m_nNow += 2500;
        app.OnPollTimer();
    }
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    ASSERT_NE(app.GetUser(), nullptr);
    EXPECT_EQ(Requests("/security"), 1u);
    EXPECT_EQ(Requests("/framework/1.xml"), 1u);
    EXPECT_EQ(Requests("/units"), 1u);
    EXPECT_EQ(Requests("/navigation"), 1u);
    // Both went out with the key of the login, not before it.
    EXPECT_EQ(LastQueryValue("/units", "userkey"), app.GetUserKey().ToUTF8());
    EXPECT_EQ(LastQueryValue("/navigation", "userkey"), app.GetUserKey().ToUTF8());
    EXPECT_EQ(app.Count("startpage"), 1u);

    // A login at the login display: units and navigation once more, with the new key.
    app.SetUser(LoginAtTheDevice("username=engineer&password=Eng+2026%21"), -1);
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    EXPECT_EQ(Requests("/framework/1.xml"), 1u);
    EXPECT_EQ(Requests("/units"), 2u);
    EXPECT_EQ(Requests("/navigation"), 2u);
    EXPECT_EQ(LastQueryValue("/units", "userkey"), app.GetUserKey().ToUTF8());
    Poll();
    Poll();
    EXPECT_EQ(Requests("/units"), 2u);
    EXPECT_EQ(Requests("/navigation"), 2u);
}

TEST_F(ConnectionTest, KeyForgottenByTheDeviceIsReplacedOrTheLoginIsAskedFor)
{
    struct Case
    {
        const char* m_pszName;
        bool m_bUserInSettings;            // else the operator logged in at the login display
        const char16_t* m_pszNewPassword;  // the settings' password when the key is refused
        const char* m_pszNotification;     // what the operator is told; null: nothing
    };
    const std::string sExpired = "The device no longer accepts the login. Please log in again.";
    const Case cases[] = {
        {"user in the settings", true, u"op-1234", nullptr},
        {"user in the settings, its password changed", true, u"op-0000", "Wrong user name or password"},
        {"user of the login display", false, u"", sExpired.c_str()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        m_settings.m_user.Parse(c.m_bUserInSettings ? u"operator" : u"", nullptr);
        m_settings.m_password.Parse(c.m_bUserInSettings ? u"op-1234" : u"", nullptr);
        Test_CApplication& app = Start();
        ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
        if (!c.m_bUserInSettings)
        {
            app.SetUser(LoginAtTheDevice("username=operator&password=op-1234"), -1);
            ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
        }
        ASSERT_NE(app.GetUser(), nullptr);
        const tstring sOldKey = app.GetUserKey();
        Poll();
        ASSERT_EQ(WriteThroughTheQueue(sOldKey), 200);
        const size_t nLogins = Requests("/security");
        const size_t nUnits = Requests("/units");
        const size_t nStartPages = app.Count("startpage");

        // The device restarts and forgets every key: writes with the old one are refused.
        ASSERT_EQ(AskDevice("/_sim/expirekeys", "").m_nStatus, 200);
        ASSERT_EQ(WriteThroughTheQueue(sOldKey), 403);
        m_settings.m_password.Parse(c.m_pszNewPassword, nullptr);
        Poll();
        EXPECT_EQ(app.GetUser(), nullptr);
        ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
        // Units and navigation once more, with the new key or with none.
        EXPECT_EQ(Requests("/units"), nUnits + 1);
        EXPECT_EQ(app.Count("startpage"), nStartPages + 1);
        EXPECT_EQ(Requests("/security"), nLogins + (c.m_bUserInSettings ? 1 : 0));
        EXPECT_EQ(LastQueryValue("/units", "userkey"), app.GetUserKey().ToUTF8());
        const bool bNewKey = c.m_pszNotification == nullptr;
        if (bNewKey)
        {
            // A new key at once, and writes work again.
            ASSERT_NE(app.GetUser(), nullptr);
            EXPECT_TRUE(app.IsAutoLoginUser());
            EXPECT_NE(app.GetUserKey(), sOldKey);
            EXPECT_EQ(WriteThroughTheQueue(app.GetUserKey()), 200);
        }
        else
        {
            // Nobody is logged in any more, and the operator is told why.
            EXPECT_EQ(app.GetUser(), nullptr);
            EXPECT_FALSE(app.IsAutoLoginUser());
            EXPECT_EQ(app.Count("notify 1 " + std::string(c.m_pszNotification) + " 0"), 1u);
        }
        // Later polls find nothing more to mend, and tell nothing again.
        Poll();
        Poll();
        EXPECT_EQ(app.GetConnectionState(), GUI_STATE_RUNNING);
        EXPECT_EQ(Requests("/units"), nUnits + 1);
        size_t nNotifications = 0;
        for (const std::string& call : app.m_calls)
            nNotifications += call.rfind("notify ", 0) == 0;
        EXPECT_EQ(nNotifications, bNewKey ? 0u : 1u);
        m_pApp.reset();
    }
}

// The controller alone says that the user changed, and it says so by who the user is (name and
// level), never by his key: another user or nobody in his place is a change, told once; the same
// user again under a new key (the device forgot the old one, a new connection, his own login
// again) and a new language are none.
TEST_F(ConnectionTest, TheUserChangesWhenAnotherOrNobodyTakesHisPlace)
{
    struct Case
    {
        const char* m_pszName;
        // The automatic login's user (else the operator logs in at the login display).
        const char16_t* m_pszSettingsUser;
        const char16_t* m_pszSettingsPassword;
        std::function<void(Test_CApplication&)> m_step;
        size_t m_nChanges;
        const char16_t* m_pszAfter; // the user then; null: nobody
    };
    const auto forgetKeys = [this](Test_CApplication&) {
        ASSERT_EQ(AskDevice("/_sim/expirekeys", "").m_nStatus, 200);
        Poll();
    };
    const Case cases[] = {
        {"logout", nullptr, nullptr, [](Test_CApplication& app) { app.SetUser(nullptr, -1); }, 1,
         nullptr},
        {"another user logs in", nullptr, nullptr,
         [this](Test_CApplication& app) {
             app.SetUser(LoginAtTheDevice("username=admin&password=%C3%84dmin%23%26%2B%25"), -1);
         },
         1, u"admin"},
        {"the same user logs in again", nullptr, nullptr,
         [this](Test_CApplication& app) {
             app.SetUser(LoginAtTheDevice("username=operator&password=op-1234"), -1);
         },
         0, u"operator"},
        {"automatic logout", nullptr, nullptr,
         [](Test_CApplication& app) {
             CFramework* pFramework = app.GetFramework();
             ASSERT_NE(pFramework, nullptr);
             pFramework->m_nAutoLogoffTimeout = 7;
             app.SetLastInput(app.m_nNow);
             app.m_nNow += 8000;
             app.OnPollTimer();
         },
         1, nullptr},
        {"key forgotten, user of the login display", nullptr, nullptr, forgetKeys, 1, nullptr},
        {"key forgotten, the automatic login brings him back", u"operator", u"op-1234", forgetKeys, 0,
         u"operator"},
        {"key forgotten, the automatic login refused", u"operator", u"op-1234",
         [this, &forgetKeys](Test_CApplication& app) {
             SetUser(u"operator", u"op-0000");
             forgetKeys(app);
         },
         1, nullptr},
        {"key forgotten, the automatic login brings another user", u"operator", u"op-1234",
         [this, &forgetKeys](Test_CApplication& app) {
             SetUser(u"engineer", u"Eng 2026!");
             forgetKeys(app);
         },
         1, u"engineer"},
        {"a new connection logs him in again", u"operator", u"op-1234",
         [](Test_CApplication& app) { app.Reconnect(); }, 0, u"operator"},
        {"a new connection without a user in the settings", nullptr, nullptr,
         [](Test_CApplication& app) { app.Reconnect(); }, 1, nullptr},
        {"another language", nullptr, nullptr, [](Test_CApplication& app) { app.SetLanguage(2); },
         0, u"operator"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        SetUser(c.m_pszSettingsUser ? c.m_pszSettingsUser : u"", c.m_pszSettingsPassword ? c.m_pszSettingsPassword : u"");
        Test_CApplication& app = Start();
        ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
        if (!c.m_pszSettingsUser)
        {
            app.SetUser(LoginAtTheDevice("username=operator&password=op-1234"), -1);
            ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
        }
        ASSERT_NE(app.GetUser(), nullptr);
        // Nobody before: the first user is a change too.
        ASSERT_EQ(app.Count("userchanged"), 1u);
        const tstring sKey = app.GetUserKey();
        app.m_calls.clear();
        c.m_step(app);
        ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
        EXPECT_EQ(app.Count("userchanged"), c.m_nChanges);
        if (c.m_pszAfter)
        {
            ASSERT_NE(app.GetUser(), nullptr);
            EXPECT_EQ(app.GetUser()->m_sUserName, c.m_pszAfter);
        }
        else
        {
            EXPECT_EQ(app.GetUser(), nullptr);
        }
        m_pApp.reset();
    }
}

TEST_F(ConnectionTest, MissingFrameworkIsAskedAgainEveryFiveSeconds)
{
    Test_CApplication& app = Start();
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    // The simulator knows languages 1 and 2 only: language 3 answers 404.
    app.SetLanguage(3);
    ASSERT_TRUE(DeliverOne());
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_CONNECTING);
    EXPECT_EQ(Requests("/framework/3.xml"), 1u);

    app.m_nNow += 4500;
    app.OnPollTimer();
    EXPECT_TRUE(NothingOutstanding());
    app.m_nNow += 500;
    app.OnPollTimer();
    ASSERT_TRUE(DeliverOne());
    EXPECT_EQ(Requests("/framework/3.xml"), 2u);
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_CONNECTING);
}

TEST_F(ConnectionTest, FailedUnitsOrNavigationStartsOver)
{
    for (const char* pszPath : {"/units", "/navigation"})
    {
        SCOPED_TRACE(pszPath);
        const size_t nFrameworks = Requests("/framework/1.xml");
        SetFault((std::string("error500@") + pszPath + "*1").c_str());
        Test_CApplication& app = Start();
        ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
        EXPECT_EQ(Requests("/framework/1.xml") - nFrameworks, 2u);
        EXPECT_NE(app.GetNavigation(), nullptr);
        m_pApp.reset();
    }
}

TEST_F(ConnectionTest, DeviceThatAlwaysFailsIsAskedAtAPace)
{
    SetFault("error500@/units");
    Test_CApplication& app = Start();
    // Twenty simulated seconds of a device whose units always fail.
    const uint32_t nEnd = app.m_nNow + 20000;
    while (app.m_nNow < nEnd)
    {
        while (!NothingOutstanding())
            ASSERT_TRUE(DeliverOne());
        app.m_nNow += 500;
        app.OnPollTimer();
    }
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_CONNECTING);
    const size_t nAttempts = Requests("/units");
    EXPECT_GE(nAttempts, 4u);
    EXPECT_LE(nAttempts, 5u);
}

TEST_F(ConnectionTest, NewConfigurationReloadsUnitsAndNavigation)
{
    Test_CApplication& app = Start();
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    Poll();
    ASSERT_NE(app.GetDashboard(), nullptr);
    const std::string sOldSignature = app.GetDashboard()->GetSignature().ToUTF8();
    EXPECT_EQ(Requests("/units"), 1u);

    m_pSim->GetDevice().Reconfigure();
    Poll();
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_LOADING_UNITS);
    EXPECT_EQ(app.GetDashboard(), nullptr);
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    EXPECT_EQ(Requests("/units"), 2u);
    EXPECT_EQ(Requests("/navigation"), 2u);
    Poll();
    ASSERT_NE(app.GetDashboard(), nullptr);
    EXPECT_NE(app.GetDashboard()->GetSignature().ToUTF8(), sOldSignature);
}

TEST_F(ConnectionTest, TwoFailedPollsLoseTheConnectionAndTheDeviceBringsItBack)
{
    Test_CApplication& app = Start();
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    Poll();
    ASSERT_NE(app.GetDashboard(), nullptr);

    // One failure alone, mended by a good answer, changes nothing.
    SetFault("error500@/dashboard*1");
    Poll();
    EXPECT_EQ(app.GetDashboardFailures(), 1);
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_RUNNING);
    Poll();
    EXPECT_EQ(app.GetDashboardFailures(), 0);

    // A poll that times out, then an error page: lost at the second.
    SetFault("noanswer:8000@/dashboard*1");
    Poll();
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_RUNNING);
    SetFault("error500@/dashboard*1");
    Poll();
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_CONNECTION_LOST);
    EXPECT_EQ(app.m_nLocationType, GUI2::GUI2_DISPLAY_DISCONNECTED);
    EXPECT_EQ(app.GetStatusText(), app.GetText(u"reconnecting") + u" (" + app.GetDeviceAddress() + u")");

    // The same device answers again: back to running, on the start page.
    const size_t nStartPages = app.Count("startpage");
    Poll();
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_RUNNING);
    EXPECT_EQ(app.Count("startpage"), nStartPages + 1);
    EXPECT_EQ(Requests("/framework/1.xml"), 1u);

    // Answers of 50 MB are refused unread: failed polls like any other, never documents.
    SetFault("large@/dashboard*2");
    Poll();
    EXPECT_EQ(app.GetDashboardFailures(), 1);
    Poll();
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_CONNECTION_LOST);
    Poll();
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_RUNNING);
}

TEST_F(ConnectionTest, AnAnswerThatIsNot200IsLoggedAsAFailure)
{
    LogToFile();
    Start();
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    CWebRequestQueue* pQueue = m_pApp->GetRequestQueue();
    ASSERT_TRUE(pQueue->SendWebRequest(WEBREQUEST_ID_LOGS, 10000, 41, u"/nosuchpath"));
    ASSERT_TRUE(DeliverOne());
    SetFault("error500:Measurement task stopped@/framework*1");
    ASSERT_TRUE(pQueue->SendWebRequest(WEBREQUEST_ID_LOGS, 10000, 42, u"/framework/1.xml"));
    ASSERT_TRUE(DeliverOne());
    ASSERT_TRUE(pQueue->SendWebRequest(WEBREQUEST_ID_LOGS, 10000, 43, u"/framework/1.xml"));
    ASSERT_TRUE(DeliverOne());
    m_pApp.reset();

    const std::string sLog = ReadLog();
    auto lineWith = [&sLog](const std::string& sText) {
        const size_t n = sLog.find(sText);
        if (n == std::string::npos)
            return std::string("<none>");
        const size_t nStart = sLog.rfind('\n', n);
        return sLog.substr(nStart == std::string::npos ? 0 : nStart + 1, sLog.find('\n', n) - (nStart + 1));
    };
    const struct
    {
        const char* m_pszText;
        const char* m_pszLevel;
    } cases[] = {
        {"18 FAILED: 404 Not Found (UserData: 41,", " ERR "},
        {"18 FAILED: 500 Measurement task stopped (UserData: 42,", " ERR "},
        {"18 Response received (UserData: 43,", " INF "},
    };
    for (const auto& c : cases)
        EXPECT_NE(lineWith(c.m_pszText).find(c.m_pszLevel), std::string::npos) << c.m_pszText << "\n" << sLog;
    EXPECT_EQ(sLog.find("Response received (UserData: 41,"), std::string::npos);
    EXPECT_EQ(sLog.find("Response received (UserData: 42,"), std::string::npos);
}

TEST_F(ConnectionTest, ANewConnectionGivesUpTheReadsOfThePreviousOne)
{
    // The device takes the navigation request and never answers it.
    SetFault("noanswer@/navigation");
    Test_CApplication& app = Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.GetConnectionState() != GUI_STATE_LOADING_NAVIGATION &&
           std::chrono::steady_clock::now() < deadline)
        ASSERT_TRUE(DeliverOne());
    ASSERT_EQ(app.GetConnectionState(), GUI_STATE_LOADING_NAVIGATION);
    while (Requests("/navigation") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Requests("/navigation"), 1u);
    ASSERT_EQ(Requests("/framework/1.xml"), 1u);

    // Another device: the first request of its connection reaches it at once.
    app.SelectDevice(tstring(("localhost:" + std::to_string(m_pSim->GetPort())).c_str()));
    ASSERT_EQ(app.GetConnectionState(), GUI_STATE_CONNECTING);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    while (Requests("/framework/1.xml") < 2 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(Requests("/framework/1.xml"), 2u) << "the new connection waited for the old one's read";
    SetFault("off");
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
}

TEST_F(ConnectionTest, LateAnswerOfAnEarlierPollIsDropped)
{
    Test_CApplication& app = Start();
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    Poll();
    // Two polls in flight: the first fails but is no longer the current one.
    SetFault("error500@/dashboard*1");
    app.RequestDashboard();
    app.RequestDashboard();
    ASSERT_TRUE(DeliverOne());
    ASSERT_TRUE(DeliverOne());
    EXPECT_EQ(app.GetDashboardFailures(), 0);
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_RUNNING);
}

TEST_F(ConnectionTest, ChangingTheLanguageKeepsTheLoggedInUser)
{
    SetUser(u"engineer", u"Eng 2026!");
    Test_CApplication& app = Start();
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    ASSERT_NE(app.GetUser(), nullptr);
    const tstring sKey = app.GetUserKey();

    app.SetLanguage(2);
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    ASSERT_NE(app.GetUser(), nullptr);
    EXPECT_EQ(app.GetUserKey(), sKey);
    EXPECT_EQ(Requests("/framework/2.xml"), 1u);
    EXPECT_EQ(LastQueryValue("/units", "language"), "2");
    EXPECT_EQ(LastQueryValue("/units", "userkey"), sKey.ToUTF8());
}

TEST_F(ConnectionTest, DashboardCarriesTheDeviceTimeFormatEncoded)
{
    Test_CApplication& app = Start();
    ASSERT_TRUE(RunTo(GUI_STATE_RUNNING));
    Poll();
    ASSERT_NE(app.GetFramework(), nullptr);
    if (app.GetFramework()->m_sDateTimeFormat.empty())
        EXPECT_EQ(LastQueryValue("/dashboard", "timeformat"), "<absent>");
    else
        EXPECT_EQ(LastQueryValue("/dashboard", "timeformat"), app.GetFramework()->m_sDateTimeFormat.ToUTF8());
}

TEST(ConnectionNoDevice, WithoutAddressTheDeviceListShowsAndNothingIsSent)
{
    Test_CRegistryDir registry;
    CSettings settings;
    CFakePinger pinger;
    Test_CFakeWindow window{Platform_WindowOptions(), Test_NoWindowProc};
    Test_CApplication app(&window, &settings, &pinger);
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(app.GetConnectionState(), GUI_STATE_NO_DEVICE);
    EXPECT_EQ(app.m_nLocationType, GUI2::GUI2_DISPLAY_DEVICES);
    EXPECT_EQ(app.GetRequestQueue()->GetPendingCount(), 0u);
    EXPECT_EQ(app.GetCaption().ToUTF8(), "Tarvo GUI: Not connected");
}

} // namespace
