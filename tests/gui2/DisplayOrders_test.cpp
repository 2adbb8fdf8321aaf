// Orders in the whole program against the simulator on a held clock: an order belongs to the user
// who pressed it (a change of user drops what waits, and says so; what is out is still answered
// wherever the operator is), it goes before the refreshes waiting beside it, it is not sent later
// than its bound, and every outcome reaches the operator: failures and questions wait for each
// other instead of replacing one another. The simulator's records say which requests arrived, in
// which order and with which user key.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DefaultTheme.h"
#include "DevicePeer.h"
#include "LiveProgram.h"
#include "SimulatorPlaces.h"
#include "gui/model/Alarms.h"
#include "gui/model/Framework.h"
#include "gui/model/Tags.h"
#include "gui/model/User.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/AlarmsDisplay.h"
#include "gui2/AppView.h"
#include "gui2/Display.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/TagsDisplay.h"

namespace
{

using GUI2::CElement;

const char16_t* const ADMIN = u"admin";
const char16_t* const ADMIN_PASSWORD = u"Ädmin#&+%";
const char16_t* const OPERATOR = u"operator";
const char16_t* const OPERATOR_PASSWORD = u"op-1234";

std::string ValueOf(const DevSim_SRecord& record, const char* pszKey)
{
    for (const DevSim_SQueryItem& item : record.m_items)
        if (item.m_sKey == pszKey)
            return item.m_sValue;
    return "<absent>";
}

struct SOrders
{
    // Starts logged in as the user (automatic login), on the page.
    bool StartOn(const char16_t* pszPath, const char16_t* pszUser, const char16_t* pszPassword,
                 int32_t nWidth = 480, int32_t nHeight = 800)
    {
        m_program.SetUser(pszUser, pszPassword);
        return m_program.StartOn(pszPath, nWidth, nHeight);
    }
    // Both polls come due with the dashboard's answer held back 3 s, and the dashboard reaches the
    // device (into its slow exchange; a refresh due beside it waits behind it). nBefore: the
    // requests the device had seen before.
    bool PollWithASlowDashboard(size_t& nBefore)
    {
        if (!m_program.SetFault("slow:3000@/dashboard*1"))
            return false;
        nBefore = m_program.Sim().GetRecords().size();
        m_program.App().m_nNow += 2000;
        m_program.App().OnPollTimer();
        const size_t nFrom = nBefore;
        return PumpUntil([this, nFrom]() {
            const std::vector<DevSim_SRecord> records = m_program.Sim().GetRecords();
            for (size_t i = nFrom; i < records.size(); ++i)
                if (records[i].m_sPath == "/dashboard")
                    return true;
            return false;
        });
    }
    // The user logs in on the login display (the automatic logout is for such a user only).
    bool LogInOnThePanel(const char16_t* pszUser, const char16_t* pszPassword)
    {
        m_program.View().ShowLogin(true, tstring());
        if (!m_program.Settle())
            return false;
        m_program.Type(pszUser);
        if (!m_program.Click(u"login.password"))
            return false;
        m_program.Type(pszPassword);
        return m_program.Click(u"login.execute") && m_program.App().GetUser();
    }

    CElement* RowOnPage(uint32_t nRow)
    {
        GUI2::CItemsDisplay* pDisplay = m_program.DisplayAround<GUI2::CItemsDisplay>(u"view.items");
        for (CElement* p : Test_PageElements(pDisplay ? pDisplay->GetItemView() : nullptr))
            if (p && p->GetName().Equals(u"view.item", true) && p->GetUserData() == nRow)
                return p;
        return nullptr;
    }
    // The tag row, paging forward until it is shown.
    CElement* ShowTagRow(uint32_t nRow)
    {
        for (int nPage = 0; nPage < 6; ++nPage)
        {
            if (CElement* p = RowOnPage(nRow))
                return p;
            CElement* pNext = m_program.FindVisible(u"page.next");
            if (!pNext || pNext->GetSelectedState().Equals(u"disabled", true) ||
                !m_program.Click(u"page.next"))
                return nullptr;
        }
        return nullptr;
    }
    static bool Centre(const CElement* pElement, int32_t& x, int32_t& y)
    {
        if (!pElement)
            return false;
        const GUI2::RECT rc = pElement->GetRect();
        x = (rc.left + rc.right) / 2;
        y = (rc.top + rc.bottom) / 2;
        return true;
    }
    // A tap without handing anything over: what it sends stays out.
    bool TapIn(uint32_t nRow, const tstring& sName)
    {
        int32_t x = 0, y = 0;
        if (!Centre(Test_FindShownIn(RowOnPage(nRow), sName), x, y))
            return false;
        m_program.TapAt(x, y);
        return true;
    }
    bool TapName(const tstring& sName)
    {
        int32_t x = 0, y = 0;
        if (!Centre(m_program.FindVisible(sName), x, y))
            return false;
        if (m_program.View().IsNotificationVisible())
            m_program.App().m_nNow += GUI2::GUI2_NOTIFICATION_TAP_GUARD_MS;
        m_program.TapAt(x, y);
        return true;
    }
    std::string StateIn(uint32_t nRow, const tstring& sName)
    {
        CElement* p = Test_FindShownIn(RowOnPage(nRow), sName);
        return p ? p->GetSelectedState().ToUTF8() : "<none>";
    }
    std::string State(const tstring& sName)
    {
        CElement* p = m_program.FindVisible(sName);
        return p ? p->GetSelectedState().ToUTF8() : "<none>";
    }
    // Hands over what is posted until the condition holds (up to 30 s of real time).
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            m_program.Pump();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The operator logs in on the login display, typing as the keyboard does, without waiting
    // for anything out: the login request goes behind it.
    bool LogInWithoutWaiting(const char16_t* pszUser, const char16_t* pszPassword)
    {
        m_program.View().ShowLogin(true, tstring());
        m_program.Pump();
        if (m_program.View().GetLocationType() != GUI2::GUI2_DISPLAY_LOGIN)
            return false;
        TypeWithoutWaiting(pszUser);
        if (!TapName(u"login.password"))
            return false;
        TypeWithoutWaiting(pszPassword);
        return TapName(u"login.execute");
    }
    void TypeWithoutWaiting(const tstring& sText)
    {
        for (char16_t ch : static_cast<const std::u16string&>(sText))
            m_program.App().OnInput(WM_CHAR, ch, 0);
    }
    // The notifications the operator reads, one after another, each closed once read.
    std::vector<std::string> ReadNotifications()
    {
        std::vector<std::string> seen;
        for (int i = 0; i < 20 && m_program.View().IsNotificationVisible(); ++i)
        {
            seen.push_back(m_program.TextOf(u"notification.title") + ": " +
                           m_program.TextOf(u"notification.text"));
            m_program.App().m_nNow += GUI2::GUI2_NOTIFICATION_TAP_GUARD_MS;
            if (!m_program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED))
                break;
            m_program.Settle();
        }
        return seen;
    }
    static bool Contains(const std::vector<std::string>& seen, const std::string& sPart)
    {
        for (const std::string& s : seen)
            if (s.find(sPart) != std::string::npos)
                return true;
        return false;
    }
    std::string Key() { return m_program.App().GetUserKey().ToUTF8(); }
    // Hands over what is posted until the device has been sent nCount requests of the path.
    bool UntilArrived(const std::string& sPath, size_t nCount)
    {
        return PumpUntil([this, &sPath, nCount]() { return m_program.Requests(sPath).size() >= nCount; });
    }

    Test_CLiveProgram m_program;
};

std::string Joined(const std::vector<std::string>& seen)
{
    std::string s;
    for (const std::string& line : seen)
        s += "[" + line + "] ";
    return s;
}

// A device that takes its time on the program's clock: a peer in front of the simulator (which
// records each request of the path as it arrives) holds its answer until the test releases it.
// Only one exchange is ever out, so one is held at a time. The answers may be turned into a
// refusal (Refuse).
class CHeldDevice
{
public:
    CHeldDevice(DevSim_CSimulator& sim, const std::string& sPath) : CHeldDevice(sim, {sPath}) {}
    // The same for the requests of several paths, one held at a time as they come.
    CHeldDevice(DevSim_CSimulator& sim, std::initializer_list<std::string> paths) : m_peer(sim)
    {
        for (const std::string& sPath : paths)
            m_peer.SetAnswer(sPath, [this](const std::string&, DevSim_SResponse& response) { Hold(response); });
    }
    // Every held answer goes, and nothing is held any more: the peer's threads can end.
    ~CHeldDevice() { Hold(false); }
    bool Start() { return m_peer.Start(); }
    uint16_t Port() const { return m_peer.Port(); }
    // Whether requests of the path are held (from the start: yes).
    void Hold(bool bOn)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bOpen = !bOn;
        m_changed.notify_all();
    }
    // The next nCount answers are no answers: the connection is reset once the request is in, as
    // a device that restarts, or whose answer a switch lost.
    void Drop(size_t nCount)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nDrops = nCount;
    }
    // The answers of the path from now on: that status and reason.
    void Refuse(int nStatus, const std::string& sReason)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nStatus = nStatus;
        m_sReason = sReason;
    }
    // A request of the path arrived and its answer is held.
    bool IsHolding() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_nArrived > m_nReleased;
    }
    // The held answer goes.
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nArrived > m_nReleased)
            ++m_nReleased;
        m_changed.notify_all();
    }

private:
    void Hold(DevSim_SResponse& response)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_bOpen)
        {
            const size_t n = m_nArrived++;
            m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_bOpen || m_nReleased > n; });
        }
        if (m_nDrops > 0)
        {
            --m_nDrops;
            response.m_nDelivery = DEVSIM_DELIVERY_RESET;
            return;
        }
        if (m_nStatus != 0)
        {
            response.m_nStatus = m_nStatus;
            response.m_sReason = m_sReason;
            response.m_sBody = "<error/>";
        }
    }

    // Before the peer: its handler threads wait on them.
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    size_t m_nArrived = 0;
    size_t m_nReleased = 0;
    bool m_bOpen = false;
    size_t m_nDrops = 0;
    int m_nStatus = 0;
    std::string m_sReason;
    Test_CDevicePeer m_peer;
};

// The order tests on a device whose answers to one path the test holds.
struct SHeldOrders : SOrders
{
    explicit SHeldOrders(const std::string& sPath) : m_device(m_program.Sim(), sPath) {}
    explicit SHeldOrders(std::initializer_list<std::string> paths) : m_device(m_program.Sim(), paths) {}
    // As SOrders::StartOn, through the holding peer, with nothing held until Hold(true).
    bool StartOn(const char16_t* pszPath, const char16_t* pszUser, const char16_t* pszPassword)
    {
        m_device.Hold(false);
        return m_device.Start() && m_program.SetDevicePort(m_device.Port()) &&
               SOrders::StartOn(pszPath, pszUser, pszPassword);
    }
    // Hands over what is posted until the program can go no further by itself (up to 30 s of
    // real time): nothing is pending, out or completed in the request queue, or only the held
    // exchange is out (with what waits behind it). False on time-out.
    bool Still()
    {
        GUI::CWebRequestQueue* pQueue = m_program.App().GetRequestQueue();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            m_program.Pump();
            // Handed over: what that sent is pending or out now.
            if (pQueue->GetCompletedCount() == 0 && IsStuck(*pQueue))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // nPolls poll ticks of 500 ms, the program still after each: the polls come due, and wait
    // behind the held exchange. False on time-out.
    bool Poll(int nPolls)
    {
        for (int i = 0; i < nPolls; ++i)
        {
            m_program.App().m_nNow += 500;
            m_program.App().OnPollTimer();
            if (!Still())
                return false;
        }
        return true;
    }
    // The held answer goes, and the request that follows it reaches the device and is held: the
    // requests the device got since, oldest first (empty when none came, or on time-out).
    std::vector<DevSim_SRecord> ReleaseUntilTheNextIsHeld()
    {
        const size_t nBefore = m_program.Sim().GetRecords().size();
        m_device.Release();
        if (!Still() || !m_device.IsHolding())
            return {};
        std::vector<DevSim_SRecord> records = m_program.Sim().GetRecords();
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(std::min(nBefore, records.size())));
        return records;
    }

    // Nothing the worker can take, or only what waits behind the held exchange.
    bool IsStuck(const GUI::CWebRequestQueue& queue) const
    {
        if (m_device.IsHolding())
            return queue.GetActiveCount() == 1;
        return queue.GetPendingCount() == 0 && queue.GetActiveCount() == 0;
    }

    CHeldDevice m_device;
};

// The "Not sent" notifications seen, as title lines and how often each was not sent: a title
// without a count stands once. Each box names a title once.
struct SNotSent
{
    size_t m_nCount = 0;
    size_t m_nTitleRepeated = 0;
};
SNotSent CountNotSent(const std::vector<std::string>& seen, const std::string& sTitle)
{
    SNotSent result;
    for (const std::string& s : seen)
    {
        if (s.rfind("Not sent", 0) != 0)
            continue;
        size_t nInBox = 0;
        for (size_t pos = s.find("\r\n"); pos != std::string::npos; pos = s.find("\r\n", pos + 2))
        {
            const size_t nEnd = std::min(s.find("\r\n", pos + 2), s.size());
            const std::string sLine = s.substr(pos + 2, nEnd - pos - 2);
            if (sLine == sTitle)
                result.m_nCount += 1;
            else if (sLine.rfind(sTitle + " (", 0) == 0 && sLine.back() == ')')
                result.m_nCount += std::stoul(sLine.substr(sTitle.size() + 2));
            else
                continue;
            ++nInBox;
        }
        if (nInBox > 1)
            ++result.m_nTitleRepeated;
    }
    return result;
}

// ---- An order belongs to the user who pressed it ----

struct SUserChangeCase
{
    const char* m_pszName;
    const char16_t* m_pszPath;
    const char16_t* m_pszFirst;
    const char16_t* m_pszFirstPassword;
    const char16_t* m_pszSecond;
    const char16_t* m_pszSecondPassword;
    // The order's device path and its button (a tag row's command, or a button by name).
    const char* m_pszOrderPath;
    const char* m_pszFault;
    bool m_bTagCommand;
    const char16_t* m_pszButton;
    // What its failure and its "not sent" line are titled with.
    const char* m_pszTitle;
};

const SUserChangeCase USER_CHANGE_CASES[] = {
    {"AdminQueuesOperatorLogsIn", RUN1, ADMIN, ADMIN_PASSWORD, OPERATOR, OPERATOR_PASSWORD, "/writetags",
     "noanswer:2000@/writetags", true, u"view.item.tag.command", "Start prover run"},
    {"OperatorQueuesAdminLogsIn", ALARMS, OPERATOR, OPERATOR_PASSWORD, ADMIN, ADMIN_PASSWORD, "/ackalarms",
     "noanswer:2000@/ackalarms", false, u"button.ack", "Ack All"},
};

// The first user's order is out (its answer takes four seconds and fails), his second press of
// it waits; the other user logs in meanwhile. No order reaches the device with the new user's
// key; the second one either went out before the user changed (with the first user's key) or
// was dropped, and then the operator is told; the failure of the first one is shown all the same.
TEST(DisplayOrders, AnOrderGoesWithTheKeyOfWhoPressedItOrNotAtAll)
{
    for (const SUserChangeCase& c : USER_CHANGE_CASES)
    {
        SCOPED_TRACE(c.m_pszName);
        SOrders t;
        ASSERT_TRUE(t.StartOn(c.m_pszPath, c.m_pszFirst, c.m_pszFirstPassword));
        if (c.m_bTagCommand)
        {
            ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
        }
        const std::string sFirstKey = t.Key();
        ASSERT_FALSE(sFirstKey.empty());
        ASSERT_TRUE(t.m_program.SetFault(c.m_pszFault));
        const auto press = [&]() {
            return c.m_bTagCommand ? t.TapIn(ROW_PROVE, c.m_pszButton) : t.TapName(c.m_pszButton);
        };
        ASSERT_TRUE(press());
        ASSERT_TRUE(t.UntilArrived(c.m_pszOrderPath, 1));
        t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
        ASSERT_TRUE(press());
        t.m_program.Pump();
        ASSERT_TRUE(t.LogInWithoutWaiting(c.m_pszSecond, c.m_pszSecondPassword));
        ASSERT_TRUE(t.m_program.Settle());
        ASSERT_TRUE(t.m_program.SetFault("off"));
        const std::string sSecondKey = t.Key();
        ASSERT_NE(sSecondKey, sFirstKey);
        // Long after: whatever was still waiting would have gone by now.
        ASSERT_TRUE(t.m_program.Tick(50));
        const std::vector<DevSim_SRecord> orders = t.m_program.Requests(c.m_pszOrderPath);
        // The first order, and the second only where the first's failure came back before the
        // user changed (a slow machine): each with the key of who pressed it.
        ASSERT_GE(orders.size(), 1u);
        for (const DevSim_SRecord& record : orders)
            EXPECT_EQ(ValueOf(record, "userkey"), sFirstKey);
        const std::vector<std::string> seen = t.ReadNotifications();
        SCOPED_TRACE(Joined(seen));
        // The first order failed: its failure is seen, titled with what it was.
        size_t nTitled = 0;
        for (const std::string& s : seen)
            nTitled += s.rfind(c.m_pszTitle, 0) == 0 ? 1 : 0;
        EXPECT_GE(nTitled, 1u);
        // The second: sent with the first user's key before the user changed (its failure is seen
        // like the first's), or told not sent.
        EXPECT_TRUE(nTitled >= 2 || SOrders::Contains(seen, "Not sent"));
    }
}

// The operator logs out (the bar's user button) while his second order waits: it is dropped at
// once and he is told; nothing goes out without a key; the first order's failure is still seen.
TEST(DisplayOrders, ALogoutDropsTheWaitingOrderAndSaysSo)
{
    SOrders t;
    ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    const std::string sKey = t.Key();
    ASSERT_TRUE(t.m_program.SetFault("noanswer:2000@/writetags"));
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    ASSERT_TRUE(t.UntilArrived("/writetags", 1));
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    t.m_program.Pump();
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    ASSERT_TRUE(t.TapName(u"login"));
    t.m_program.Pump();
    EXPECT_EQ(t.Key(), "");
    ASSERT_TRUE(t.m_program.Settle());
    ASSERT_TRUE(t.m_program.SetFault("off"));
    ASSERT_TRUE(t.m_program.Tick(50));
    // The first order, and the second only where the first's failure came back before the user
    // changed (a slow machine): each with the key of who pressed it.
    const std::vector<DevSim_SRecord> writes = t.m_program.Requests("/writetags");
    ASSERT_GE(writes.size(), 1u);
    for (const DevSim_SRecord& record : writes)
        EXPECT_EQ(ValueOf(record, "userkey"), sKey);
    const std::vector<std::string> seen = t.ReadNotifications();
    SCOPED_TRACE(Joined(seen));
    EXPECT_TRUE(SOrders::Contains(seen, "Not sent"));
    EXPECT_TRUE(SOrders::Contains(seen, "Start prover run: "));
}

// A user who logged in on the panel is logged out after the framework's idle time (600 s) while
// his second order waits: it never goes out, and the operator is told.
TEST(DisplayOrders, AnAutomaticLogoutDropsTheWaitingOrder)
{
    SOrders t;
    ASSERT_TRUE(t.m_program.StartOn(RUN1));
    t.m_program.View().ShowLogin(true, tstring());
    ASSERT_TRUE(t.m_program.Settle());
    t.m_program.Type(ADMIN);
    ASSERT_TRUE(t.m_program.Click(u"login.password"));
    t.m_program.Type(ADMIN_PASSWORD);
    ASSERT_TRUE(t.m_program.Click(u"login.execute"));
    ASSERT_TRUE(t.m_program.GoToPath(RUN1));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    const std::string sKey = t.Key();
    ASSERT_FALSE(sKey.empty());
    ASSERT_TRUE(t.m_program.SetFault("noanswer:2000@/writetags"));
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    ASSERT_TRUE(t.UntilArrived("/writetags", 1));
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    t.m_program.Pump();
    // Nobody touches the panel for ten minutes and a second.
    t.m_program.App().m_nNow += 601000;
    t.m_program.App().OnPollTimer();
    t.m_program.Pump();
    EXPECT_EQ(t.Key(), "");
    ASSERT_TRUE(t.m_program.Settle());
    ASSERT_TRUE(t.m_program.SetFault("off"));
    ASSERT_TRUE(t.m_program.Tick(50));
    // The first order, and the second only where the first's failure came back before the user
    // changed (a slow machine): each with the key of who pressed it.
    const std::vector<DevSim_SRecord> writes = t.m_program.Requests("/writetags");
    ASSERT_GE(writes.size(), 1u);
    for (const DevSim_SRecord& record : writes)
        EXPECT_EQ(ValueOf(record, "userkey"), sKey);
    // The first order's answer, ten minutes on the program's clock after it went out, is one
    // nobody waits for any more; the second order is told not sent.
    const std::vector<std::string> seen = t.ReadNotifications();
    SCOPED_TRACE(Joined(seen));
    EXPECT_TRUE(SOrders::Contains(
        seen, "Not sent: The user changed before these orders were sent:\r\nStart prover run"));
}

// ---- A change of user ends the questions of orders; the same user under a new key changes nothing ----

// How the user leaves, or does not, while the valve's question is open.
enum EUserWay
{
    WAY_AUTOMATIC_LOGOUT,
    WAY_LOGOUT,
    WAY_KEY_FORGOTTEN_LOGGED_OUT,
    WAY_KEY_FORGOTTEN_ANOTHER_USER,
    WAY_KEY_FORGOTTEN_SAME_USER,
};

struct SQuestionCase
{
    const char* m_pszName;
    EUserWay m_nWay;
    // The engineer logged in by the automatic login of the settings (else on the panel).
    bool m_bSettingsUser;
    // Another user, or nobody, is there afterwards.
    bool m_bChange;
};

const SQuestionCase QUESTION_CASES[] = {
    {"automatic logout", WAY_AUTOMATIC_LOGOUT, false, true},
    {"logout", WAY_LOGOUT, false, true},
    {"key forgotten, logged out", WAY_KEY_FORGOTTEN_LOGGED_OUT, false, true},
    {"key forgotten, another user logs in", WAY_KEY_FORGOTTEN_ANOTHER_USER, true, true},
    {"key forgotten, the same user logs in again", WAY_KEY_FORGOTTEN_SAME_USER, true, false},
};

const char16_t* const ENGINEER = u"engineer";
const char16_t* const ENGINEER_PASSWORD = u"Eng 2026!";

// The engineer (level 2, who may move the valve) has the valve's question open on a panel of 800
// by 480, the automatic logout shortened to 7 s. When the user changes, the question closes and
// its order is told not sent for that reason, nothing reaches the device, and a tap where its
// "Closed" button was acts on the page beneath as any tap there does. The same user back under a
// new key is no change: the question stays, and its answer goes with the new key.
TEST(DisplayOrders, AChangeOfUserClosesTheQuestionOfAnOrderAndSaysSo)
{
    for (const SQuestionCase& c : QUESTION_CASES)
    {
        SCOPED_TRACE(c.m_pszName);
        SOrders t;
        if (c.m_bSettingsUser)
        {
            ASSERT_TRUE(t.StartOn(RUN1, ENGINEER, ENGINEER_PASSWORD, 800, 480));
        }
        else
        {
            ASSERT_TRUE(t.m_program.StartOn(RUN1, 800, 480));
            ASSERT_TRUE(t.LogInOnThePanel(ENGINEER, ENGINEER_PASSWORD));
            ASSERT_TRUE(t.m_program.GoToPath(RUN1));
        }
        ASSERT_NE(t.m_program.App().GetUser(), nullptr);
        t.m_program.App().GetFramework()->m_nAutoLogoffTimeout = 7;
        const std::string sOldKey = t.Key();
        ASSERT_NE(t.ShowTagRow(ROW_VALVE), nullptr);
        ASSERT_TRUE(t.TapIn(ROW_VALVE, u"view.item.tag.check"));
        ASSERT_TRUE(t.m_program.Settle());
        ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
        ASSERT_EQ(t.m_program.TextOf(u"notification.title"), "Inlet valve run 1 (Open)");
        ASSERT_EQ(t.m_program.TextOf(u"notification.no"), "Closed");
        int32_t x = 0, y = 0;
        ASSERT_TRUE(SOrders::Centre(t.m_program.FindVisible(u"notification.no"), x, y));

        const auto userIs = [&t](const char16_t* pszName) {
            const GUI::CUser* pUser = t.m_program.App().GetUser();
            return pszName ? pUser && pUser->m_sUserName == pszName : !pUser;
        };
        switch (c.m_nWay)
        {
        case WAY_AUTOMATIC_LOGOUT:
            // Nobody touches the panel for eight seconds.
            t.m_program.App().m_nNow += 8000;
            ASSERT_TRUE(t.m_program.Tick(1));
            break;
        case WAY_LOGOUT:
            // What the bar's user button does.
            t.m_program.App().SetUser(nullptr, -1);
            ASSERT_TRUE(t.m_program.Settle());
            break;
        case WAY_KEY_FORGOTTEN_LOGGED_OUT:
        case WAY_KEY_FORGOTTEN_ANOTHER_USER:
        case WAY_KEY_FORGOTTEN_SAME_USER: {
            if (c.m_nWay == WAY_KEY_FORGOTTEN_ANOTHER_USER)
                t.m_program.SetUser(ADMIN, ADMIN_PASSWORD);
            // The device restarted: the next dashboard tells the key is gone.
            t.m_program.Sim().GetDevice().ExpireKeys();
            const char16_t* pszAfter = c.m_nWay == WAY_KEY_FORGOTTEN_LOGGED_OUT     ? nullptr
                                       : c.m_nWay == WAY_KEY_FORGOTTEN_ANOTHER_USER ? ADMIN
                                                                                    : ENGINEER;
            for (int i = 0; i < 20 && !(userIs(pszAfter) && t.Key() != sOldKey); ++i)
                ASSERT_TRUE(t.m_program.Tick(1));
            break;
        }
        }
        ASSERT_TRUE(t.m_program.Tick(2));
        ASSERT_TRUE(t.m_program.App().IsRunning());
        EXPECT_NE(t.Key(), sOldKey);
        ASSERT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);

        if (!c.m_bChange)
        {
            // Still the engineer's question: its answer goes with his new key.
            ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
            EXPECT_EQ(t.m_program.TextOf(u"notification.title"), "Inlet valve run 1 (Open)");
            ASSERT_TRUE(t.m_program.Click(u"notification.no"));
            ASSERT_TRUE(t.m_program.Settle());
            const std::vector<DevSim_SRecord> writes = t.m_program.Requests("/writetags");
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(ValueOf(writes[0], "tag106"), "0");
            EXPECT_EQ(ValueOf(writes[0], "userkey"), t.Key());
            EXPECT_EQ(writes[0].m_nStatus, 200);
            const std::vector<std::string> seen = t.ReadNotifications();
            SCOPED_TRACE(Joined(seen));
            EXPECT_FALSE(SOrders::Contains(seen, "Not sent"));
            continue;
        }
        // The question is gone; what the operator reads first is why its order was not given.
        ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
        EXPECT_EQ(t.m_program.TextOf(u"notification.title") + ": " + t.m_program.TextOf(u"notification.text"),
                  "Not sent: The user changed before these orders were sent:\r\nInlet valve run 1");
        const std::vector<std::string> seen = t.ReadNotifications();
        SCOPED_TRACE(Joined(seen));
        for (const std::string& s : seen)
            EXPECT_EQ(s.find("Inlet valve run 1 (Open)"), std::string::npos);
        EXPECT_FALSE(t.m_program.View().IsNotificationVisible());
        // A while later, a tap where "Closed" was reaches the row beneath: its edit display or its
        // description, as a tap on it does without the right to write it.
        t.m_program.App().m_nNow += 18000;
        ASSERT_TRUE(t.m_program.Tick(1));
        ASSERT_FALSE(t.m_program.View().IsPressHeld(x, y));
        CElement* pUnder = t.m_program.View().HitTest(x, y, nullptr);
        while (pUnder && !pUnder->GetName().Equals(u"view.item", true))
            pUnder = pUnder->GetParent();
        ASSERT_NE(pUnder, nullptr) << "no tag row under the question's \"Closed\"";
        t.m_program.TapAt(x, y);
        ASSERT_TRUE(t.m_program.Settle());
        EXPECT_TRUE(t.m_program.View().GetLocationType() == GUI2::GUI2_DISPLAY_TAGEDIT ||
                    t.m_program.View().IsNotificationVisible())
            << "the tap on row " << pUnder->GetUserData() << " did nothing";
        EXPECT_TRUE(t.m_program.Requests("/writetags").empty());
    }
}

// The device forgets every key while the engineer's command is on its way and his second press of
// it waits; the next dashboard tells, and the automatic login brings him back under a new key.
// That is no change of user: both orders were pressed under the dead key and go to the device back
// to back with it, so the device refuses both and the operator reads its refusal; nobody is told
// the user changed, and his next press goes with the new key.
TEST(DisplayOrders, TheSameUserBackUnderANewKeyDropsNothing)
{
    SOrders t;
    ASSERT_TRUE(t.StartOn(RUN1, ENGINEER, ENGINEER_PASSWORD));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    const std::string sOldKey = t.Key();
    ASSERT_FALSE(sOldKey.empty());
    // The dashboard that tells of the dead key is in its exchange while both presses are made.
    t.m_program.Sim().GetDevice().ExpireKeys();
    size_t nBefore = 0;
    ASSERT_TRUE(t.PollWithASlowDashboard(nBefore));
    // Nothing is handed over between the presses: the dashboard's answer cannot come between them.
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    ASSERT_TRUE(t.m_program.Settle());
    for (int i = 0; i < 8 && t.m_program.Requests("/writetags").size() < 2; ++i)
        ASSERT_TRUE(t.m_program.Tick(1));
    ASSERT_NE(t.m_program.App().GetUser(), nullptr);
    EXPECT_EQ(t.m_program.App().GetUser()->m_sUserName, ENGINEER);
    const std::string sNewKey = t.Key();
    EXPECT_NE(sNewKey, sOldKey);
    const std::vector<std::string> seen = t.ReadNotifications();
    SCOPED_TRACE(Joined(seen));
    EXPECT_FALSE(SOrders::Contains(seen, "Not sent"));
    EXPECT_TRUE(SOrders::Contains(seen, "Start prover run: "));
    const std::vector<DevSim_SRecord> writes = t.m_program.Requests("/writetags");
    ASSERT_EQ(writes.size(), 2u);
    for (const DevSim_SRecord& write : writes)
    {
        EXPECT_EQ(ValueOf(write, "userkey"), sOldKey);
        EXPECT_EQ(write.m_nStatus, 403);
    }
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    ASSERT_TRUE(t.m_program.Settle());
    for (int i = 0; i < 8 && t.m_program.Requests("/writetags").size() < 3; ++i)
        ASSERT_TRUE(t.m_program.Tick(1));
    const std::vector<DevSim_SRecord> after = t.m_program.Requests("/writetags");
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(ValueOf(after[2], "userkey"), sNewKey);
    EXPECT_EQ(after[2].m_nStatus, 200);
}

// The operator leaves the page while the command is out; its failure is shown where he is now,
// and its control no longer waits when he comes back.
TEST(DisplayOrders, TheAnswerToAnOrderOutIsShownAfterTheDisplayWasLeft)
{
    SOrders t;
    ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    ASSERT_TRUE(t.m_program.SetFault("noanswer:2000@/writetags"));
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    t.m_program.Pump();
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    ASSERT_TRUE(t.m_program.GoToPath(ALARMS));
    ASSERT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_ALARMS);
    ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
    EXPECT_EQ(t.m_program.TextOf(u"notification.title"), "Start prover run");
    t.ReadNotifications();
    ASSERT_TRUE(t.m_program.GoToPath(RUN1));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    EXPECT_EQ(t.StateIn(ROW_PROVE, u"view.item.tag.command"), "normal");
}

// ---- Orders in time ----

// The device is busy with a slow dashboard poll; a tags refresh waits behind it; the operator
// presses the command: it reaches the device before the refresh.
TEST(DisplayOrders, AnOrderGoesBeforeTheRefreshWaitingBesideIt)
{
    SOrders t;
    ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    // Both polls are due: the dashboard goes first (into its slow exchange), the tags refresh
    // waits behind it.
    size_t nBefore = 0;
    ASSERT_TRUE(t.PollWithASlowDashboard(nBefore));
    ASSERT_GE(t.m_program.App().GetRequestQueue()->GetPendingCount(), 1u);
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    ASSERT_TRUE(t.m_program.Settle());
    std::vector<std::string> paths;
    const std::vector<DevSim_SRecord> records = t.m_program.Sim().GetRecords();
    for (size_t i = nBefore; i < records.size(); ++i)
        paths.push_back(records[i].m_sPath);
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[0], "/dashboard");
    EXPECT_EQ(paths[1], "/writetags");
    EXPECT_EQ(paths[2], "/tags");
}

// Eleven presses of the command 0.65 s apart, on a device that answers each write three seconds
// after it arrived (the program's clock): the orders reach the device back to back, each as soon
// as the one before it was answered, with no read between two of them; every order whose turn came
// within ten seconds of its press is sent, the others are not and the operator is told, each title
// once with its count.
TEST(DisplayOrders, ElevenQuickPressesGoBackToBackWithinTheBound)
{
    SHeldOrders t("/writetags");
    ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    ASSERT_TRUE(t.m_program.Settle());
    constexpr size_t PRESSES = 11;
    constexpr uint32_t GAP_MS = 650;
    constexpr uint32_t DEVICE_MS = 3000;
    constexpr uint32_t STEP_MS = 50;
    const size_t nRecordsBefore = t.m_program.Sim().GetRecords().size();
    t.m_device.Hold(true);
    std::atomic<uint32_t>& nNow = t.m_program.App().m_nNow;
    const uint32_t nStart = nNow;
    std::vector<uint32_t> pressed;
    // When each write arrived at the device, on the program's clock.
    std::vector<uint32_t> arrived;
    for (uint32_t nAt = 0; nAt <= 30000; nAt += STEP_MS)
    {
        SCOPED_TRACE(nAt);
        nNow = nStart + nAt;
        // The program's poll timer.
        if (nAt % 500 == 0)
            t.m_program.App().OnPollTimer();
        if (pressed.size() < PRESSES && nAt == GAP_MS * pressed.size())
        {
            pressed.push_back(nNow);
            ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
        }
        ASSERT_TRUE(t.Still());
        if (t.m_device.IsHolding() && !arrived.empty() && nNow - arrived.back() >= DEVICE_MS)
        {
            t.m_device.Release();
            ASSERT_TRUE(t.Still());
        }
        while (arrived.size() < t.m_program.Requests("/writetags").size())
            arrived.push_back(nNow);
    }
    t.m_device.Hold(false);
    ASSERT_TRUE(t.m_program.Settle());
    ASSERT_EQ(pressed.size(), PRESSES);
    // Each order's turn comes when the device answered the one sent before it (at once when none
    // is out): it goes then when that is within the bound of its press, else never.
    std::vector<uint32_t> expected;
    uint32_t nFree = nStart;
    for (uint32_t nPressed : pressed)
    {
        const uint32_t nTurn = std::max(nPressed, nFree);
        if (nTurn - nPressed >= GUI2::GUI2_ORDER_SEND_BOUND_MS)
            continue;
        expected.push_back(nTurn);
        nFree = nTurn + DEVICE_MS;
    }
    EXPECT_EQ(arrived, expected);
    // Back to back on the wire: nothing between two writes.
    const std::vector<DevSim_SRecord> records = t.m_program.Sim().GetRecords();
    std::vector<std::string> between;
    size_t nWrites = 0;
    for (size_t i = nRecordsBefore; i < records.size() && nWrites < arrived.size(); ++i)
    {
        if (records[i].m_sPath == "/writetags")
            ++nWrites;
        else if (nWrites > 0)
            between.push_back(records[i].m_sPath);
    }
    EXPECT_EQ(between, std::vector<std::string>()) << "requests between two writes";
    const std::vector<std::string> seen = t.ReadNotifications();
    SCOPED_TRACE(Joined(seen));
    const size_t nNotSent = PRESSES - arrived.size();
    EXPECT_GT(nNotSent, 0u);
    const SNotSent notSent = CountNotSent(seen, "Start prover run");
    EXPECT_EQ(notSent.m_nCount, nNotSent);
    EXPECT_EQ(notSent.m_nTitleRepeated, 0u);
    // The orders dropped one after another are counted into the box already shown.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.rfind("Not sent", 0) == 0; }),
              1);
}

// ---- Every outcome seen ----

// The device stops answering writes: the command's write is out, the valve's waits behind it,
// and the operator has opened the question of another command. Neither failure replaces the open
// question nor the other: he answers the question, then reads both failures.
TEST(DisplayOrders, TwoFailuresAndAQuestionAreAllSeen)
{
    SOrders t;
    ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    ASSERT_TRUE(t.m_program.SetFault("noanswer:2000@/writetags"));
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    t.m_program.Pump();
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    if (!t.RowOnPage(ROW_VALVE))
    {
        ASSERT_TRUE(t.TapName(u"page.previous"));
        t.m_program.Pump();
        t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    }
    ASSERT_TRUE(t.TapIn(ROW_VALVE, u"view.item.tag.check"));
    t.m_program.Pump();
    ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
    // The valve is on: "no" switches it off; its write waits behind the command's.
    ASSERT_TRUE(t.TapName(u"notification.no"));
    t.m_program.Pump();
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    if (!t.RowOnPage(ROW_RESET))
    {
        ASSERT_TRUE(t.TapName(u"page.next"));
        t.m_program.Pump();
        t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    }
    ASSERT_TRUE(t.TapIn(ROW_RESET, u"view.item.tag.command"));
    t.m_program.Pump();
    ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
    const std::string sQuestion = t.m_program.TextOf(u"notification.title");
    EXPECT_EQ(sQuestion, "Reset totals run 1");
    // Both writes fail meanwhile.
    ASSERT_TRUE(t.m_program.Settle());
    ASSERT_TRUE(t.m_program.SetFault("off"));
    const size_t nWrites = t.m_program.Requests("/writetags").size();
    EXPECT_GE(nWrites, 2u);
    ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
    EXPECT_EQ(t.m_program.TextOf(u"notification.title"), sQuestion);
    const std::vector<std::string> seen = t.ReadNotifications();
    SCOPED_TRACE(Joined(seen));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].rfind("Reset totals run 1: ", 0), 0u);
    EXPECT_EQ(seen[1].rfind("Start prover run: ", 0), 0u);
    EXPECT_EQ(seen[2].rfind("Inlet valve run 1: ", 0), 0u);
    // Closing the question wrote nothing.
    EXPECT_EQ(t.m_program.Requests("/writetags").size(), nWrites);
}

// The device refuses a write long after the order went out (thirty seconds on the program's
// clock, the queue's worker having taken it late): the refusal is still told, and the command no
// longer waits.
TEST(DisplayOrders, AnAnswerThatComesLongAfterTheOrderIsStillTold)
{
    SHeldOrders t("/writetags");
    ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    t.m_device.Refuse(409, "Prover not ready");
    t.m_device.Hold(true);
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    ASSERT_TRUE(t.Still());
    ASSERT_TRUE(t.m_device.IsHolding());
    for (int i = 0; i < 60; ++i)
    {
        t.m_program.App().m_nNow += 500;
        t.m_program.App().OnPollTimer();
        ASSERT_TRUE(t.Still());
    }
    EXPECT_EQ(t.StateIn(ROW_PROVE, u"view.item.tag.command"), "pressed");
    t.m_device.Release();
    t.m_device.Hold(false);
    ASSERT_TRUE(t.m_program.Settle());
    EXPECT_EQ(t.m_program.Requests("/writetags").size(), 1u);
    EXPECT_NE(t.StateIn(ROW_PROVE, u"view.item.tag.command"), "pressed");
    const std::vector<std::string> seen = t.ReadNotifications();
    EXPECT_EQ(seen, std::vector<std::string>{"Start prover run: Prover not ready"});
}

// The panel's interface thread is busy (no tick, no answer handled) while the device takes a
// read eleven seconds: the order pressed meanwhile waits in the request queue, and when the read
// ends it is past its bound: it is not sent, and the operator is told.
TEST(DisplayOrders, AnOrderIsNotSentPastItsBoundWhileTheInterfaceIsBusy)
{
    SHeldOrders t("/dashboard");
    ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    ASSERT_TRUE(t.m_program.Settle());
    t.m_device.Hold(true);
    for (int i = 0; i < 20 && !t.m_device.IsHolding(); ++i)
    {
        t.m_program.App().m_nNow += 500;
        t.m_program.App().OnPollTimer();
        ASSERT_TRUE(t.Still());
    }
    ASSERT_TRUE(t.m_device.IsHolding());
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    t.m_program.Pump();
    // Busy: the clock runs past the bound with nothing handled; then the device answers the read.
    t.m_program.App().m_nNow += GUI2::GUI2_ORDER_SEND_BOUND_MS + 1000;
    t.m_device.Release();
    t.m_device.Hold(false);
    ASSERT_TRUE(t.m_program.AnswerOut());
    EXPECT_EQ(t.m_program.Requests("/writetags").size(), 0u);
    ASSERT_TRUE(t.m_program.Settle());
    const std::vector<std::string> seen = t.ReadNotifications();
    SCOPED_TRACE(Joined(seen));
    EXPECT_TRUE(SOrders::Contains(
        seen, "Not sent: These orders could not be sent in time and were dropped:\r\nStart prover run"));
    EXPECT_EQ(t.m_program.Requests("/writetags").size(), 0u);
}

// Two presses of the command, both refused alike while the operator reads a question: after it,
// he sees that both were refused, not one.
TEST(DisplayOrders, TwoPressesRefusedAlikeAreBothSeen)
{
    SHeldOrders t("/writetags");
    ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    ASSERT_NE(t.RowOnPage(ROW_RESET), nullptr);
    t.m_device.Refuse(409, "Prover not ready");
    t.m_device.Hold(true);
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    ASSERT_TRUE(t.Still());
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    ASSERT_TRUE(t.Still());
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    ASSERT_TRUE(t.TapIn(ROW_RESET, u"view.item.tag.command"));
    ASSERT_TRUE(t.Still());
    ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
    const std::string sQuestion = t.m_program.TextOf(u"notification.title");
    ASSERT_EQ(sQuestion, "Reset totals run 1");
    // The device refuses both meanwhile.
    t.m_device.Hold(false);
    t.m_device.Release();
    ASSERT_TRUE(t.m_program.Settle());
    EXPECT_EQ(t.m_program.Requests("/writetags").size(), 2u);
    const std::vector<std::string> seen = t.ReadNotifications();
    SCOPED_TRACE(Joined(seen));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].rfind(sQuestion + ": ", 0), 0u);
    const std::vector<std::string> refusals(seen.begin() + 1, seen.end());
    const std::vector<std::string> bothInOne{"Start prover run (2): Prover not ready"};
    const std::vector<std::string> each{"Start prover run: Prover not ready",
                                        "Start prover run: Prover not ready"};
    EXPECT_TRUE(refusals == bothInOne || refusals == each);
}

// Acknowledge and Ack All show their wait as the other order buttons do, tick after tick, until
// the device (answering every three seconds) has answered.
TEST(DisplayOrders, AcknowledgeAndAckAllShowTheirWait)
{
    for (const bool bAll : {false, true})
    {
        SCOPED_TRACE(bAll ? "Ack All" : "Acknowledge");
        SOrders t;
        ASSERT_TRUE(t.StartOn(ALARMS, OPERATOR, OPERATOR_PASSWORD));
        const tstring sButton = bAll ? u"button.ack" : u"alarm.acknowledge";
        // Alarm 3 is active and unacknowledged.
        if (!bAll)
        {
            ASSERT_TRUE(t.m_program.Navigate(GUI2::GUI2_DISPLAY_ALARMEDIT, u"3"));
        }
        ASSERT_EQ(t.State(sButton), "normal");
        ASSERT_TRUE(t.TapName(sButton));
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(t.State(sButton), "pressed");
            t.m_program.Advance(1);
        }
        ASSERT_TRUE(t.m_program.AnswerOut());
        ASSERT_TRUE(t.m_program.Tick(1));
        EXPECT_NE(t.State(sButton), "pressed");
        EXPECT_EQ(t.m_program.Requests("/ackalarms").size(), 1u);
    }
}

// Back from a write after the operator took his time: the tags page keeps showing its values
// while its refresh is out, instead of "Loading..." over empty rows.
TEST(DisplayOrders, TheTagsPageKeepsItsValuesWhileItRefreshesAfterAWrite)
{
    SOrders t;
    ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
    CElement* pRow = t.ShowTagRow(ROW_CUTOFF);
    ASSERT_NE(pRow, nullptr);
    const std::string sValue = t.m_program.TextOf(u"view.item.tag.value.text");
    ASSERT_NE(sValue, "<none>");
    int32_t x = 0, y = 0;
    ASSERT_TRUE(SOrders::Centre(Test_FindShownIn(pRow, u"view.item.button"), x, y));
    ASSERT_TRUE(t.m_program.ClickAt(x, y));
    ASSERT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
    // The operator takes his time with the new value.
    ASSERT_TRUE(t.m_program.Tick(44));
    t.m_program.Type(u"7.5");
    // The tags page's refresh after the write takes three seconds.
    ASSERT_TRUE(t.m_program.SetFault("slow:3000@/tags*1"));
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    ASSERT_TRUE(t.TapName(u"tag.accept"));
    ASSERT_TRUE(
        t.PumpUntil([&t]() { return t.m_program.View().GetLocationType() == GUI2::GUI2_DISPLAY_TAGS; }));
    // The refresh is out: the rows show what they showed, nothing covers them.
    EXPECT_EQ(t.m_program.FindVisible(u"view.loading"), nullptr);
    EXPECT_EQ(t.StateIn(ROW_CUTOFF, u"view.item.tag.value"), "number");
    ASSERT_TRUE(t.m_program.Settle());
    EXPECT_EQ(t.m_program.Requests("/writetags").size(), 1u);
    EXPECT_EQ(t.m_program.FindVisible(u"view.loading"), nullptr);
}

// A tap that the press rule takes as the press before it (the second and third of a double or
// triple tap within the repeat time, every other tap of eight 320 ms apart) changes nothing of
// what the screen shows: the control looks pressed from the first press, through every tap,
// while its orders wait or are out, until their answers.
TEST(DisplayOrders, ATapTakenAsTheSamePressChangesNothingOfTheLook)
{
    const struct
    {
        const char* m_pszName;
        bool m_bAckAll;
        int m_nTaps;
        uint32_t m_nGapMs;
        // Orders the taps give.
        size_t m_nOrders;
    } cases[] = {
        {"a command tapped twice", false, 2, 200, 1},
        {"a command tapped three times", false, 3, 200, 1},
        {"a command tapped eight times", false, 8, 320, 4},
        {"Ack All tapped twice", true, 2, 200, 1},
        {"Ack All tapped three times", true, 3, 200, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        SHeldOrders t(c.m_bAckAll ? "/ackalarms" : "/writetags");
        if (c.m_bAckAll)
        {
            ASSERT_TRUE(t.StartOn(ALARMS, OPERATOR, OPERATOR_PASSWORD));
        }
        else
        {
            ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
            ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
        }
        ASSERT_TRUE(t.m_program.Settle());
        const auto look = [&t, &c]() {
            return c.m_bAckAll ? t.State(u"button.ack") : t.StateIn(ROW_PROVE, u"view.item.tag.command");
        };
        const auto tap = [&t, &c]() {
            return c.m_bAckAll ? t.TapName(u"button.ack") : t.TapIn(ROW_PROVE, u"view.item.tag.command");
        };
        ASSERT_EQ(look(), "normal");
        t.m_device.Hold(true);
        for (int i = 0; i < c.m_nTaps; ++i)
        {
            SCOPED_TRACE("tap " + std::to_string(i + 1));
            if (i > 0)
                t.m_program.App().m_nNow += c.m_nGapMs;
            ASSERT_TRUE(tap());
            EXPECT_EQ(look(), "pressed");
            ASSERT_TRUE(t.Still());
            EXPECT_EQ(look(), "pressed");
        }
        // The device takes its time over poll ticks.
        for (int i = 0; i < 4; ++i)
        {
            t.m_program.App().m_nNow += 500;
            t.m_program.App().OnPollTimer();
            ASSERT_TRUE(t.Still());
            EXPECT_EQ(look(), "pressed") << "tick " << i + 1;
        }
        t.m_device.Release();
        t.m_device.Hold(false);
        ASSERT_TRUE(t.m_program.Settle());
        // Ack All is gone with the alarms it acknowledged.
        EXPECT_NE(look(), "pressed");
        EXPECT_EQ(t.m_program.Requests(c.m_bAckAll ? "/ackalarms" : "/writetags").size(), c.m_nOrders);
    }
}

// The device forgets the engineer's key while a question before an order is open, and the
// automatic login's answer takes its time: nobody is logged in until it comes. He answers the
// question meanwhile, and the answer's order ends exactly once, whatever he or the program does
// next: sent with the new key when the same user is back within its bound, wherever the operator
// went meanwhile; otherwise told under "Not sent" with its reason, and never sent afterwards. A
// question of a command declined orders nothing and is not told.
TEST(DisplayOrders, AnAnswerGivenWhileTheUserIsUndecidedEndsOnce)
{
    enum EAfter
    {
        // The operator stays on the page.
        AFTER_STAY,
        // He taps Up to the folder, or goes to another meter run's tags page.
        AFTER_UP,
        AFTER_OTHER_PAGE,
        // The login's answer comes after the order's bound.
        AFTER_BOUND_PASSES,
        // The login gets no answer; the program logs in again and is answered at once, within
        // the order's bound or after it.
        AFTER_LOGIN_FAILS,
        AFTER_BOUND_PASSES_LOGIN_FAILS,
        // The operator chooses another device (the same simulator under another address, so a
        // replay there would be seen).
        AFTER_DEVICE_CHANGE,
        // The screen is built anew from the theme: the display that asked is gone.
        AFTER_REBUILD,
    };
    const struct
    {
        const char* m_pszName;
        EAfter m_nAfter;
        // The automatic login's user and password once the key is forgotten.
        const char16_t* m_pszUser;
        const char16_t* m_pszPassword;
        // The question is the reset command's (else the valve's), and the answer is No.
        bool m_bDeclineCommand;
        // "Not sent" reason expected (null: the order is written once with the new key, or, for a
        // declined command, nothing at all).
        const char* m_pszNotSent;
    } cases[] = {
        {"the same user comes back", AFTER_STAY, ENGINEER, ENGINEER_PASSWORD, false, nullptr},
        {"another user comes", AFTER_STAY, ADMIN, ADMIN_PASSWORD, false,
         "The user changed before these orders were sent:"},
        {"nobody comes", AFTER_STAY, ENGINEER, u"not his password", false,
         "The user changed before these orders were sent:"},
        {"the page is left, the same user comes back", AFTER_UP, ENGINEER, ENGINEER_PASSWORD, false, nullptr},
        {"another tags page, the same user comes back", AFTER_OTHER_PAGE, ENGINEER, ENGINEER_PASSWORD, false,
         nullptr},
        {"the page is left, another user comes", AFTER_UP, ADMIN, ADMIN_PASSWORD, false,
         "The user changed before these orders were sent:"},
        {"the login answers after the bound", AFTER_BOUND_PASSES, ENGINEER, ENGINEER_PASSWORD, false,
         "These orders could not be sent in time and were dropped:"},
        {"the login fails, the same user is back in time", AFTER_LOGIN_FAILS, ENGINEER, ENGINEER_PASSWORD, false,
         nullptr},
        {"the login fails, the same user is back too late", AFTER_BOUND_PASSES_LOGIN_FAILS, ENGINEER,
         ENGINEER_PASSWORD, false, "These orders could not be sent in time and were dropped:"},
        {"another device", AFTER_DEVICE_CHANGE, ENGINEER, ENGINEER_PASSWORD, false,
         "The connection to the device ended before these orders were sent:"},
        {"the screen is built anew", AFTER_REBUILD, ENGINEER, ENGINEER_PASSWORD, false,
         "The screen that gave these orders was closed before they were sent:"},
        {"a command declined, nobody comes", AFTER_STAY, ENGINEER, ENGINEER_PASSWORD, true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        SHeldOrders t("/security");
        // The reset command asks only a user of level 3.
        ASSERT_TRUE(c.m_bDeclineCommand ? t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD)
                                        : t.StartOn(RUN1, ENGINEER, ENGINEER_PASSWORD));
        const std::string sOldKey = t.Key();
        const uint32_t nRow = c.m_bDeclineCommand ? ROW_RESET : ROW_VALVE;
        ASSERT_NE(t.ShowTagRow(nRow), nullptr);
        ASSERT_TRUE(t.TapIn(nRow, c.m_bDeclineCommand ? u"view.item.tag.command" : u"view.item.tag.check"));
        ASSERT_TRUE(t.m_program.Settle());
        ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
        const std::string sTitle = t.m_program.TextOf(u"notification.title");
        if (!c.m_bDeclineCommand)
        {
            ASSERT_EQ(sTitle, "Inlet valve run 1 (Open)");
        }
        if (c.m_bDeclineCommand)
            t.m_program.SetUser(ADMIN, u"not his password");
        else
            t.m_program.SetUser(c.m_pszUser, c.m_pszPassword);
        // The device restarted; the automatic login that follows the refused key is held.
        t.m_device.Hold(true);
        t.m_program.Sim().GetDevice().ExpireKeys();
        for (int i = 0; i < 20 && !t.m_device.IsHolding(); ++i)
        {
            t.m_program.App().m_nNow += 500;
            t.m_program.App().OnPollTimer();
            ASSERT_TRUE(t.Still());
        }
        ASSERT_TRUE(t.m_device.IsHolding());
        ASSERT_EQ(t.m_program.App().GetUser(), nullptr);
        ASSERT_TRUE(t.m_program.View().IsNotificationVisible());
        ASSERT_EQ(t.m_program.TextOf(u"notification.title"), sTitle);
        ASSERT_TRUE(t.TapName(u"notification.no"));
        ASSERT_TRUE(t.Still());
        ASSERT_FALSE(t.m_program.View().IsNotificationVisible()) << "the answer closes the question";
        EXPECT_TRUE(t.m_program.Requests("/writetags").empty()) << "sent before the user is known";

        const auto passBound = [&t]() {
            t.m_program.App().m_nNow += GUI2::GUI2_ORDER_SEND_BOUND_MS + 500;
            t.m_program.App().OnPollTimer();
            return t.Still();
        };
        switch (c.m_nAfter)
        {
        case AFTER_STAY:
            break;
        case AFTER_UP:
            ASSERT_TRUE(t.m_program.View().GoUp());
            ASSERT_TRUE(t.Still());
            ASSERT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_FOLDER);
            break;
        case AFTER_OTHER_PAGE:
            ASSERT_TRUE(t.m_program.View().GoToPath(RUN2, true));
            ASSERT_TRUE(t.Still());
            ASSERT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);
            break;
        case AFTER_BOUND_PASSES:
            ASSERT_TRUE(passBound());
            break;
        case AFTER_BOUND_PASSES_LOGIN_FAILS:
            ASSERT_TRUE(passBound());
            [[fallthrough]];
        case AFTER_LOGIN_FAILS:
            t.m_device.Drop(1);
            break;
        case AFTER_DEVICE_CHANGE: {
            tstring sOther;
            sOther.Format(u"localhost:%u", static_cast<uint32_t>(t.m_device.Port()));
            t.m_program.App().SelectDevice(sOther);
            ASSERT_TRUE(t.Still());
            break;
        }
        case AFTER_REBUILD: {
            tstring sFolder;
            sFolder.FromUTF8(Test_DefaultThemeFolder());
            ASSERT_TRUE(t.m_program.App().LoadThemeFromFolder(sFolder));
            GUI2::SEvent init(GUI2::GUI2_EVENT_INIT);
            t.m_program.View().DispatchEvent(init);
            t.m_program.View().UpdateDisplay();
            ASSERT_TRUE(t.Still());
            break;
        }
        }
        t.m_device.Release();
        t.m_device.Hold(false);
        ASSERT_TRUE(t.m_program.Settle());
        for (int i = 0; i < 20 && !(t.m_program.App().IsRunning() && t.m_program.App().GetUser()); ++i)
            ASSERT_TRUE(t.m_program.Tick(1));
        ASSERT_TRUE(t.m_program.Tick(2));
        const std::vector<std::string> seen = t.ReadNotifications();
        SCOPED_TRACE(Joined(seen));
        const std::vector<DevSim_SRecord> writes = t.m_program.Requests("/writetags");
        const SNotSent notSent = CountNotSent(seen, "Inlet valve run 1");
        if (c.m_bDeclineCommand)
        {
            EXPECT_TRUE(writes.empty());
            EXPECT_FALSE(SOrders::Contains(seen, "Not sent"));
            continue;
        }
        if (!c.m_pszNotSent)
        {
            EXPECT_FALSE(SOrders::Contains(seen, "Not sent"));
            EXPECT_EQ(writes.size(), 1u);
            if (writes.size() != 1)
                continue;
            EXPECT_EQ(ValueOf(writes[0], "tag106"), "0");
            EXPECT_NE(ValueOf(writes[0], "userkey"), sOldKey);
            EXPECT_EQ(ValueOf(writes[0], "userkey"), t.Key());
            EXPECT_EQ(writes[0].m_nStatus, 200);
            continue;
        }
        EXPECT_TRUE(writes.empty());
        EXPECT_EQ(notSent.m_nCount, 1u);
        EXPECT_TRUE(SOrders::Contains(seen, std::string("Not sent: ") + c.m_pszNotSent + "\r\nInlet valve run 1"));
    }
}

// Orders wait in two displays (the tags page's command and the alarm list's Ack All, behind a
// read the device holds) when the user logs out: one box tells both, not one per display.
TEST(DisplayOrders, AChangeOfUserIsToldInOneBoxForAllDisplays)
{
    SHeldOrders t("/dashboard");
    ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
    ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
    ASSERT_TRUE(t.m_program.Settle());
    t.m_device.Hold(true);
    for (int i = 0; i < 20 && !t.m_device.IsHolding(); ++i)
    {
        t.m_program.App().m_nNow += 500;
        t.m_program.App().OnPollTimer();
        ASSERT_TRUE(t.Still());
    }
    ASSERT_TRUE(t.m_device.IsHolding());
    ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
    ASSERT_TRUE(t.Still());
    t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
    ASSERT_TRUE(t.m_program.View().GoToPath(ALARMS, true));
    ASSERT_TRUE(t.Still());
    ASSERT_NE(t.m_program.FindVisible(u"button.ack"), nullptr);
    ASSERT_TRUE(t.TapName(u"button.ack"));
    ASSERT_TRUE(t.Still());
    // What the bar's user button does.
    t.m_program.App().SetUser(nullptr, -1);
    ASSERT_TRUE(t.Still());
    t.m_device.Hold(false);
    t.m_device.Release();
    ASSERT_TRUE(t.m_program.Settle());
    const std::vector<std::string> seen = t.ReadNotifications();
    SCOPED_TRACE(Joined(seen));
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& s) { return s.rfind("Not sent", 0) == 0; }),
              1);
    EXPECT_TRUE(SOrders::Contains(seen, "Start prover run"));
    EXPECT_TRUE(SOrders::Contains(seen, "Ack All"));
    EXPECT_TRUE(t.m_program.Requests("/writetags").empty());
    EXPECT_TRUE(t.m_program.Requests("/ackalarms").empty());
}

// The device takes its time with an order while the polls come due and wait behind it. Once the
// order is answered, the read of what it changed reaches the device first, ahead of the polls
// waiting: the new value shows one device answer after the order's, not two.
TEST(DisplayOrders, TheReadThatConfirmsAnOrderGoesFirst)
{
    for (const bool bAckAll : {false, true})
    {
        SCOPED_TRACE(bAckAll ? "Ack All" : "a command");
        const std::string sOrder = bAckAll ? "/ackalarms" : "/writetags";
        const std::string sConfirm = bAckAll ? "/alarms" : "/tags";
        SHeldOrders t({sOrder, sConfirm, "/dashboard"});
        if (bAckAll)
        {
            ASSERT_TRUE(t.StartOn(ALARMS, OPERATOR, OPERATOR_PASSWORD));
        }
        else
        {
            ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
            ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
        }
        ASSERT_TRUE(t.m_program.Settle());
        t.m_device.Hold(true);
        ASSERT_TRUE(bAckAll ? t.TapName(u"button.ack") : t.TapIn(ROW_PROVE, u"view.item.tag.command"));
        ASSERT_TRUE(t.Still());
        ASSERT_TRUE(t.m_device.IsHolding());
        ASSERT_EQ(t.m_program.Requests(sOrder).size(), 1u);
        // The polls come due while the order is out.
        ASSERT_TRUE(t.Poll(6));
        ASSERT_GT(t.m_program.App().GetRequestQueue()->GetPendingCount(), 0u) << "no poll waits behind the order";
        // The order's answer; the next request reaches the device and is held.
        const std::vector<DevSim_SRecord> records = t.ReleaseUntilTheNextIsHeld();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].m_sPath, sConfirm) << "the first read after the order's answer";
        if (!bAckAll)
        {
            // Its answer shows the order carried out.
            t.m_device.Release();
            ASSERT_TRUE(t.Still());
            EXPECT_EQ(t.StateIn(ROW_PROVE, u"view.item.tag.command"), "normal");
        }
        t.m_device.Hold(false);
        t.m_device.Release();
        ASSERT_TRUE(t.m_program.Settle());
    }
}

// The same for the tag edit display's Accept: the read of the tags page's list goes out first,
// ahead of the edit display's own poll and the dashboard's waiting behind the write, whether the
// write's answer takes the operator back to the page or finds him there already; the row shows
// the new value one device answer after the write's.
TEST(DisplayOrders, TheReadThatConfirmsAcceptGoesFirst)
{
    for (const bool bBackFirst : {false, true})
    {
        SCOPED_TRACE(bBackFirst ? "back before the answer" : "the answer goes back");
        SHeldOrders t({"/writetags", "/tags", "/dashboard"});
        ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
        ASSERT_NE(t.ShowTagRow(ROW_CUTOFF), nullptr);
        const std::string sListFilter = ValueOf(t.m_program.Requests("/tags").back(), "idfilter");
        // The list's, not the one tag's the edit display asks for.
        ASSERT_NE(sListFilter, "108");
        ASSERT_TRUE(t.TapIn(ROW_CUTOFF, u"view.item.button"));
        ASSERT_TRUE(t.m_program.Settle());
        ASSERT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGEDIT);
        t.m_program.Type(u"7.5");
        t.m_device.Hold(true);
        ASSERT_TRUE(t.TapName(u"tag.accept"));
        ASSERT_TRUE(t.Still());
        ASSERT_TRUE(t.m_device.IsHolding());
        ASSERT_EQ(t.m_program.Requests("/writetags").size(), 1u);
        if (bBackFirst)
        {
            t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
            ASSERT_TRUE(t.m_program.View().GoBack());
            ASSERT_TRUE(t.Still());
            ASSERT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);
        }
        // The polls come due while the write is out.
        ASSERT_TRUE(t.Poll(8));
        ASSERT_GE(t.m_program.App().GetRequestQueue()->GetPendingCount(), 1u) << "no poll waits behind the write";
        // The write's answer; the next request reaches the device and is held.
        const std::vector<DevSim_SRecord> records = t.ReleaseUntilTheNextIsHeld();
        ASSERT_FALSE(records.empty());
        ASSERT_EQ(t.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_TAGS);
        EXPECT_EQ(records[0].m_sPath, "/tags") << "the first read after the write's answer";
        EXPECT_EQ(ValueOf(records[0], "idfilter"), sListFilter) << "the list's read, not the edit display's";
        // Its answer shows the new value.
        t.m_device.Release();
        ASSERT_TRUE(t.Still());
        EXPECT_EQ(Test_ShownTextIn(t.ShowTagRow(ROW_CUTOFF), u"view.item.tag.value.text"), "7.5");
        EXPECT_EQ(t.StateIn(ROW_CUTOFF, u"view.item.button"), "normal");
        t.m_device.Hold(false);
        t.m_device.Release();
        ASSERT_TRUE(t.m_program.Settle());
    }
}

// ---- A device that takes no connection ----

// The order tests on a device that may take no new connection for a while.
struct SUnconnectedOrders : SOrders
{
    SUnconnectedOrders() : m_peer(m_program.Sim()) {}
    // As SOrders::StartOn, through the peer.
    bool StartOn(const char16_t* pszPath, const char16_t* pszUser, const char16_t* pszPassword)
    {
        return m_peer.Start() && m_program.SetDevicePort(m_peer.Port()) &&
               SOrders::StartOn(pszPath, pszUser, pszPassword);
    }

    Test_CDevicePeer m_peer;
};

// The device takes no connection while the order's bound has time left (the program's clock
// stands still): the order's own time-out of ten seconds ends the wait, in real time, and the
// operator is told that the device could not be reached, not that time ran out.
TEST(DisplayOrders, AnOrderWhoseDeviceTakesNoConnectionIsToldTheDeviceWasNotReached)
{
    SUnconnectedOrders t;
    ASSERT_TRUE(t.StartOn(ALARMS, OPERATOR, OPERATOR_PASSWORD));
    ASSERT_TRUE(t.m_program.Settle());
    ASSERT_TRUE(t.m_peer.HoldConnections());
    ASSERT_TRUE(t.TapName(u"button.ack"));
    ASSERT_TRUE(t.PumpUntil([&t] { return t.m_program.View().IsNotificationVisible(); }));
    t.m_peer.AdmitConnections();
    ASSERT_TRUE(t.m_program.Settle());
    EXPECT_EQ(t.ReadNotifications(),
              (std::vector<std::string>{
                  "Not sent: The device could not be reached; these orders were not sent:\r\nAck All"}));
    EXPECT_TRUE(t.m_program.Requests("/ackalarms").empty());
}

// The device takes no new connection: the command's order waits for its connection, Ack All
// waits behind it in the request queue. Then the user logs out, the bound of both passes on the
// tick, or the operator chooses another device. Both are told in the one "Not sent" box of that
// reason while the device still takes no connection, neither ever reaches the device once it
// takes connections again, and the one that was connecting is not told a second time when its
// wait ends.
TEST(DisplayOrders, AnOrderConnectingGoesWithTheWaitingOnesInOneBox)
{
    enum EEnd
    {
        END_LOGOUT,
        END_BOUND,
        END_DEVICE,
    };
    const struct
    {
        const char* m_pszName;
        EEnd m_nEnd;
        const char* m_pszBox;
    } cases[] = {
        {"the user logs out", END_LOGOUT, "Not sent: The user changed before these orders were sent:"},
        {"the bound passes", END_BOUND, "Not sent: These orders could not be sent in time and were dropped:"},
        {"another device", END_DEVICE,
         "Not sent: The connection to the device ended before these orders were sent:"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        SUnconnectedOrders t;
        ASSERT_TRUE(t.StartOn(RUN1, ADMIN, ADMIN_PASSWORD));
        ASSERT_NE(t.ShowTagRow(ROW_PROVE), nullptr);
        ASSERT_TRUE(t.m_program.Settle());
        ASSERT_TRUE(t.m_peer.HoldConnections());
        ASSERT_TRUE(t.TapIn(ROW_PROVE, u"view.item.tag.command"));
        ASSERT_TRUE(t.PumpUntil([&t] { return t.m_peer.IsConnectionWaiting(); }));
        t.m_program.App().m_nNow += GUI2::GUI2_PRESS_REPEAT_MS + 100;
        ASSERT_TRUE(t.m_program.View().GoToPath(ALARMS, true));
        t.m_program.Pump();
        ASSERT_TRUE(t.TapName(u"button.ack"));
        t.m_program.Pump();
        ASSERT_FALSE(t.m_program.View().IsNotificationVisible());
        switch (c.m_nEnd)
        {
        case END_LOGOUT:
            // What the bar's user button does.
            t.m_program.App().SetUser(nullptr, -1);
            break;
        case END_BOUND:
            t.m_program.App().m_nNow += GUI2::GUI2_ORDER_SEND_BOUND_MS;
            t.m_program.App().OnPollTimer();
            break;
        case END_DEVICE: {
            // The same device under another name, so an order sent after all would be seen.
            tstring sOther;
            sOther.Format(u"localhost:%u", static_cast<uint32_t>(t.m_peer.Port()));
            t.m_program.App().SelectDevice(sOther);
            break;
        }
        }
        // Both in the box before the device takes a connection again. Ack All may be told a
        // moment later: once the command is withdrawn, the worker may come to it past its bound.
        const std::string sBox = std::string(c.m_pszBox) + "\r\nStart prover run\r\nAck All";
        const auto shown = [&t] {
            return t.m_program.TextOf(u"notification.title") + ": " + t.m_program.TextOf(u"notification.text");
        };
        EXPECT_TRUE(t.PumpUntil([&] { return shown() == sBox; })) << shown();
        t.m_peer.AdmitConnections();
        ASSERT_TRUE(t.m_program.Settle());
        ASSERT_TRUE(t.m_program.Tick(4));
        const std::vector<std::string> seen = t.ReadNotifications();
        SCOPED_TRACE(Joined(seen));
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                                [](const std::string& s) { return s.rfind("Not sent", 0) == 0; }),
                  1);
        const SNotSent command = CountNotSent(seen, "Start prover run");
        EXPECT_EQ(command.m_nCount, 1u);
        EXPECT_TRUE(t.m_program.Requests("/writetags").empty());
        EXPECT_TRUE(t.m_program.Requests("/ackalarms").empty());
    }
}

} // namespace
