// The program's request road against the device simulator on loopback: the request queue and
// its worker send what the displays and the controller send, and the simulator answers as a
// device would, faults included. The pinger is a stand-in (loopback always answers, and the
// unreachable case needs an address that never answers).
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../guimodel/WebRequestFakes.h"
#include "DevSimTestSupport.h"
#include "gui/model/User.h"
#include "gui/model/WebRequestQueue.h"
#include "tools/devsim/Query.h"

namespace
{

using GUI::CWebRequestBase;
using GUI::CWebRequestQueue;


std::string Utf8(const tstring& text)
{
    std::string out;
    text.ToUTF8(out);
    return out;
}

// The decoded value of key in the simulator's newest record of path, or "<absent>".
std::string ArrivedValue(DevSim_CSimulator& sim, const std::string& path, const std::string& key)
{
    const std::vector<DevSim_SRecord> records = sim.GetRecords();
    for (auto it = records.rbegin(); it != records.rend(); ++it)
    {
        if (it->m_sPath != path)
            continue;
        for (const DevSim_SQueryItem& item : it->m_items)
            if (item.m_sKey == key)
                return item.m_sValue;
        return "<absent>";
    }
    return "<absent>";
}

class RequestRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DevSim_SOptions options;
        options.m_nPort = 0;
        m_pSim = std::make_unique<Test_CSimulator>(options);
        m_strHost = tstring(("127.0.0.1:" + std::to_string(m_pSim->Sim().GetPort())).c_str());
        m_pQueue = std::make_unique<CWebRequestQueue>(&m_target, &m_log, m_strHost.c_str(), &m_pinger);
        ASSERT_TRUE(m_pQueue->IsRunning());
    }

    void TearDown() override
    {
        for (CWebRequestBase* p : m_taken)
            m_pQueue->ReleaseRequest(p);
        m_pQueue.reset();
        m_pSim.reset();
    }

    void SetFault(const std::string& fault)
    {
        const Test_SReply reply = m_pSim->Get("/_sim/fault?set=" + DevSim_CQuery::Encode(fault));
        ASSERT_EQ(reply.m_nStatus, 200u) << reply.m_sReason;
    }

    // Waits for the n-th notification in all, then takes every completed request in order.
    std::vector<CWebRequestBase*> Collect(size_t nTotalPosts)
    {
        EXPECT_TRUE(m_target.WaitFor(nTotalPosts));
        std::vector<CWebRequestBase*> out;
        while (CWebRequestBase* p = m_pQueue->TakeCompleted())
        {
            out.push_back(p);
            m_taken.push_back(p);
        }
        return out;
    }

    CFakePinger m_pinger;
    CRecordingTarget m_target;
    CKeptLog m_log;
    std::unique_ptr<Test_CSimulator> m_pSim;
    tstring m_strHost;
    std::unique_ptr<CWebRequestQueue> m_pQueue;
    std::vector<CWebRequestBase*> m_taken;
};

TEST_F(RequestRoadTest, LoginWithAnAwkwardPasswordIsAcceptedAndTheKeyIsNeverLogged)
{
    // The password holds a blank, '&', '+' and a non-ASCII letter: unencoded, the first would
    // break the request line and the others would add keys or turn into blanks.
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_LOGIN, 10000, 0,
                                         u"/security?language=%d&action=login&username=%s&password=%s", 1,
                                         u"admin", u"\u00C4dmin#&+%"));
    std::vector<CWebRequestBase*> done = Collect(1);
    ASSERT_EQ(done.size(), 1u);
    ASSERT_TRUE(done[0]->IsSucceeded()) << Utf8(tstring(done[0]->GetStateText()));
    EXPECT_EQ(ArrivedValue(m_pSim->Sim(), "/security", "password"), "\xC3\x84" "dmin#&+%");

    Core_CMemStream* pBody = done[0]->GetResponseStream();
    std::unique_ptr<GUI::CUser> pUser(GUI::CUserParser(&m_log).ParseStream(pBody));
    ASSERT_NE(pUser, nullptr) << Test_ResponseBody(done[0]);
    EXPECT_TRUE(pUser->IsAuthenticated());
    const tstring key = pUser->m_sUserKey;
    ASSERT_FALSE(key.empty());

    // The key goes back to the device on the next request, and neither it nor the password
    // reaches the log.
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_DASHBOARD, 5000, 0, u"/dashboard?userkey=%s", key));
    done = Collect(2);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0]->IsSucceeded());
    EXPECT_EQ(ArrivedValue(m_pSim->Sim(), "/dashboard", "userkey"), Utf8(key));
    for (const tstring& entry : m_log.Lines())
    {
        const std::string line = Utf8(entry);
        EXPECT_EQ(line.find("dmin#"), std::string::npos) << line;
        EXPECT_EQ(line.find("dmin%23"), std::string::npos) << line;
        EXPECT_EQ(line.find(Utf8(key)), std::string::npos) << line;
    }
    EXPECT_EQ(m_pSim->Sim().GetWarningCount(), 0u);
}

TEST_F(RequestRoadTest, AwkwardQueryValueArrivesIntact)
{
    const char16_t value[] = u"a b&c+d#e%f\u00FC\U0001D11E";
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 5000, 0,
                                         u"/tags?userkey=%s&language=%d&idfilter=%s&formats=%s", u"", 1, u"101", value));
    std::vector<CWebRequestBase*> done = Collect(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]->GetState(), GUI::WEBREQUEST_DONE);
    EXPECT_EQ(ArrivedValue(m_pSim->Sim(), "/tags", "formats"), "a b&c+d#e%f\xC3\xBC\xF0\x9D\x84\x9E");
    EXPECT_EQ(m_pSim->Sim().GetWarningCount(), 0u);
}

// How each kind of device answer ends: the state, whether it counts as a good answer, and the
// text a display shows for it.
struct SFaultCase
{
    const char* m_pszName;
    const char* m_pszFault; // empty: none
    int32_t m_nTimeout;
    int32_t m_nState;
    bool m_bSucceeded;
    uint32_t m_nStatus;
    const char* m_pszStateText; // null: not checked
    const char* m_pszBodyStart; // null: not checked; empty: no body at all
};
// The case as gtest and ctest name it.
void PrintTo(const SFaultCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

class RequestRoadFaultTest : public RequestRoadTest, public ::testing::WithParamInterface<SFaultCase>
{
};

TEST_P(RequestRoadFaultTest, EndsAsADeviceAnswerShould)
{
    const SFaultCase& c = GetParam();
    if (*c.m_pszFault)
        SetFault(c.m_pszFault);
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_DASHBOARD, c.m_nTimeout, 0, u"/dashboard?userkey=%s", u""));
    std::vector<CWebRequestBase*> done = Collect(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]->GetState(), c.m_nState) << Utf8(tstring(done[0]->GetStateText()));
    EXPECT_EQ(done[0]->IsSucceeded(), c.m_bSucceeded);
    EXPECT_EQ(done[0]->GetHttpStatus(), c.m_nStatus);
    if (c.m_pszStateText)
    {
        EXPECT_EQ(Utf8(tstring(done[0]->GetStateText())), c.m_pszStateText);
    }
    if (c.m_pszBodyStart && !*c.m_pszBodyStart)
    {
        EXPECT_EQ(Test_ResponseBody(done[0]).size(), 0u);
    }
    else if (c.m_pszBodyStart)
    {
        EXPECT_EQ(Test_ResponseBody(done[0]).rfind(c.m_pszBodyStart, 0), 0u) << Test_ResponseBody(done[0]).substr(0, 80);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RequestRoadFaultTest,
    ::testing::Values(
        SFaultCase{"Good", "", 5000, GUI::WEBREQUEST_DONE, true, 200, "OK", "<?xml"},
        SFaultCase{"ServerErrorWithReason", "error500:Measurement task stopped", 5000, GUI::WEBREQUEST_DONE, false,
                   500, "Measurement task stopped", nullptr},
        SFaultCase{"ServerErrorWithDocument", "error500doc:Busy, try later", 5000, GUI::WEBREQUEST_DONE, false, 500,
                   "Busy, try later", nullptr},
        SFaultCase{"ChunkedKeepsItsBody", "chunked", 5000, GUI::WEBREQUEST_DONE, true, 200, nullptr, "<?xml"},
        SFaultCase{"NoAnswerTimesOut", "noanswer:20000", 400, GUI::WEBREQUEST_TIMEOUT, false, 0, nullptr, nullptr},
        SFaultCase{"ResetFails", "reset", 5000, GUI::WEBREQUEST_FAILED, false, 0, nullptr, nullptr},
        // 50 MB of padding before the document: refused, nothing of it kept.
        SFaultCase{"LargeIsRefused", "large", 5000, GUI::WEBREQUEST_TOO_LARGE, false, 0,
                   "The response is too large.", ""},
        // The same padded document 8 KiB below the limit is an answer like any other.
        SFaultCase{"JustBelowTheLimitIsTaken", "large:4186112", 5000, GUI::WEBREQUEST_DONE, true, 200, "OK",
                   "<?xml"}),
    [](const ::testing::TestParamInfo<SFaultCase>& info) { return std::string(info.param.m_pszName); });

TEST_F(RequestRoadTest, UnknownPathIsDoneButNotSucceeded)
{
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_FRAMEWORK, 5000, 0, u"/framework/%d.xml", 4711));
    std::vector<CWebRequestBase*> done = Collect(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]->GetState(), GUI::WEBREQUEST_DONE);
    EXPECT_EQ(done[0]->GetHttpStatus(), 404u);
    EXPECT_FALSE(done[0]->IsSucceeded());
}

TEST_F(RequestRoadTest, RequestsComeBackInOrderWithOneNotificationEach)
{
    const char16_t* const paths[] = {u"/dashboard?userkey=", u"/units?userkey=&language=1", u"/navigation?userkey=&language=1",
                                     u"/deviceinfo"};
    int32_t nUserData = 0;
    for (const char16_t* pszPath : paths)
        ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_UNITS, 5000, nUserData++, u"%s", GUI::WebRequestRaw(pszPath)));
    std::vector<CWebRequestBase*> done = Collect(4);
    ASSERT_EQ(done.size(), 4u);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(done[i]->GetUserData(), i);
        EXPECT_TRUE(done[i]->IsSucceeded()) << Utf8(done[i]->GetPath());
    }
    const std::vector<CRecordingTarget::SMessage> posted = m_target.Messages();
    ASSERT_EQ(posted.size(), 4u);
    for (const CRecordingTarget::SMessage& m : posted)
    {
        EXPECT_EQ(m.m_nMsg, static_cast<uint32_t>(WM_GUI_NOTIFY));
        EXPECT_EQ(m.m_wParam, static_cast<uintptr_t>(GUI_NOTIFY_WEBRESPONSE));
    }
}

} // namespace
