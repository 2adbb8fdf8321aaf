#include "gui/model/WebRequestQueue.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "WebRequestFakes.h"
#include "core/HttpTestServer.h"
#include "core/QueryString.h"
#include "core/TestThreads.h"
#include "gui/model/Alarms.h"
#include "gui/model/RequestSlot.h"

namespace
{

using GUI::CWebRequestBase;
using GUI::CWebRequestQueue;

// An alarm list of many elements, as a device with a long list answers it (about 700 KB).
constexpr size_t ALARMS_IN_DOCUMENT = 20000;
const std::string& AlarmsDocument()
{
    static const std::string s = [] {
        std::string d = "<?xml version=\"1.0\" encoding=\"utf-8\"?><alarms cacheid=\"1\">";
        for (size_t i = 1; i <= ALARMS_IN_DOCUMENT; ++i)
            d += "<alarm id=\"" + std::to_string(i) + "\" text=\"Alarm " + std::to_string(i) + "\"/>";
        return d + "</alarms>";
    }();
    return s;
}

// The device side: a loopback peer with one route per behaviour, plus a queue aimed at it.
class WebRequestQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using Req = HttpTestServer::Request;
        using Conn = HttpTestServer::Connection;
        m_server.Route("/echo",
                       [](const Req& r, Conn& c) { c.Send(HttpTestServer::Reply(200, "OK", r.target)); });
        m_server.Route("/missing", [](const Req&, Conn& c) {
            c.Send(HttpTestServer::Reply(404, "Not Found", "<html>no</html>"));
        });
        m_server.Route("/chunked", [](const Req&, Conn& c) {
            c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                   "6\r\n<tags>\r\n7\r\n</tags>\r\n0\r\n\r\n");
        });
        m_server.Route("/slow", [this](const Req&, Conn& c) {
            m_bSlowArrived.store(true);
            m_slowArrived.Set();
            if (c.Pause(30000))
                c.Send(HttpTestServer::Reply(200, "OK", "late"));
        });
        // A device that streams a body without end (no Content-Length) until the peer goes.
        m_server.Route("/endless", [this](const Req&, Conn& c) {
            const std::string block(1024 * 1024, ' ');
            bool bOpen = c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<?xml version=\"1.0\"?><!--");
            for (uint64_t n = 0; bOpen && n < ENDLESS_BYTES; n += block.size())
            {
                bOpen = c.Send(block);
                if (bOpen)
                    m_nEndlessSent += block.size();
            }
            m_endlessEnded.Set();
        });
        // A device that takes the request and never answers it (until the server stops).
        m_server.Route("/never", [](const Req&, Conn& c) { c.Pause(600000); });
        // Answers once the test releases it.
        m_server.Route("/held", [this](const Req& r, Conn& c) {
            while (m_release.Wait(20) != PLATFORM_WAIT_SIGNALED)
                if (!c.Pause(0))
                    return;
            c.Send(HttpTestServer::Reply(200, "OK", r.target));
        });
        m_server.Route("/alarmsdoc", [](const Req&, Conn& c) {
            c.Send(HttpTestServer::Reply(200, "OK", AlarmsDocument()));
        });
        // An answer of exactly n bytes with its Content-Length.
        m_server.Route("/sized", [](const Req& r, Conn& c) {
            const size_t nAt = r.target.find("n=");
            const size_t n = nAt == std::string::npos ? 0 : std::stoul(r.target.substr(nAt + 2));
            c.Send(HttpTestServer::Reply(200, "OK", std::string(n, 'x')));
        });
        ASSERT_TRUE(m_server.Start());
        m_strHost = tstring(("127.0.0.1:" + std::to_string(m_server.Port())).c_str());
        m_pQueue = std::make_unique<CWebRequestQueue>(&m_target, &m_log, m_strHost.c_str(), &m_pinger);
        ASSERT_TRUE(m_pQueue->IsRunning());
    }

    void TearDown() override
    {
        m_pQueue.reset();
        m_server.Stop();
    }

    // Waits for n notifications, then takes n completed requests in order.
    std::vector<CWebRequestBase*> Collect(size_t n)
    {
        EXPECT_TRUE(m_target.WaitFor(n));
        std::vector<CWebRequestBase*> out = TakeAllCompleted();
        EXPECT_EQ(n, out.size());
        return out;
    }
    // Every completed request, oldest first, without waiting.
    std::vector<CWebRequestBase*> TakeAllCompleted()
    {
        std::vector<CWebRequestBase*> out;
        while (CWebRequestBase* p = m_pQueue->TakeCompleted())
            out.push_back(p);
        return out;
    }
    void Release(const std::vector<CWebRequestBase*>& requests)
    {
        for (CWebRequestBase* p : requests)
            m_pQueue->ReleaseRequest(p);
    }
    // Waits at most nBoundMs until the peer has seen n requests whose target starts with
    // sPrefix; true when it has.
    bool Arrived(const std::string& sPrefix, size_t n, int nBoundMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nBoundMs);
        for (;;)
        {
            size_t nSeen = 0;
            for (const auto& r : m_server.Requests())
                nSeen += r.target.compare(0, sPrefix.size(), sPrefix) == 0;
            if (nSeen >= n)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    size_t LogLinesWith(const char16_t* pszText) const { return m_log.LinesWith(pszText); }

    HttpTestServer m_server;
    CFakePinger m_pinger;
    CRecordingTarget m_target;
    CKeptLog m_log;
    tstring m_strHost;
    std::unique_ptr<CWebRequestQueue> m_pQueue;
    std::atomic<bool> m_bSlowArrived{false};
    Platform_CEvent m_slowArrived{true, false};
    static constexpr uint64_t ENDLESS_BYTES = 256ull * 1024 * 1024;
    std::atomic<uint64_t> m_nEndlessSent{0};
    Platform_CEvent m_endlessEnded{true, false};
    Platform_CEvent m_release{true, false};
};

TEST_F(WebRequestQueueTest, AnswersComeBackInSendingOrderWithOneNotificationEach)
{
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 3000, i * 10, u"/echo?n=%d", i));
    std::vector<CWebRequestBase*> done = Collect(5);
    ASSERT_EQ(5u, done.size());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ((i + 1) * 10, done[i]->GetUserData());
        EXPECT_TRUE(done[i]->IsSucceeded());
        EXPECT_TRUE(done[i]->IsCompleted(GUI::WEBREQUEST_ID_TAGS));
        EXPECT_EQ(tstring(u"OK"), tstring(done[i]->GetStateText()));
        EXPECT_EQ("/echo?n=" + std::to_string(i + 1), Test_ResponseBody(done[i]));
    }
    for (const auto& m : m_target.Messages())
    {
        EXPECT_EQ(uint32_t(WM_GUI_NOTIFY), m.m_nMsg);
        EXPECT_EQ(uintptr_t(GUI_NOTIFY_WEBRESPONSE), m.m_wParam);
        EXPECT_EQ(0, m.m_lParam);
    }
    EXPECT_EQ(5u, m_target.Messages().size());
    EXPECT_EQ(nullptr, m_pQueue->TakeCompleted());
    Release(done);
    EXPECT_EQ(5u, m_pQueue->GetPoolCount());
}

// The text of an answer as a parsed document, with the thread that read it.
struct SEchoDocument
{
    std::string m_sText;
    std::thread::id m_thread;
};
struct SEchoParser
{
    SEchoDocument* ParseStream(Core_CMemStream* pStream)
    {
        uint32_t nSize = 0;
        if (pStream->GetSize(nSize) != CORE_RESULT_OK || nSize == 0)
            return nullptr;
        std::string s(nSize, '\0');
        uint32_t nRead = 0;
        bool bEnd = false;
        pStream->Read(reinterpret_cast<uint8_t*>(s.data()), nSize, nRead, bEnd);
        s.resize(nRead);
        return new SEchoDocument{s, std::this_thread::get_id()};
    }
};

// A parse sent with a request runs on the reader over a successful answer only, in the sending
// order; the answer comes back with the document, which a request back from the pool no longer
// holds.
TEST_F(WebRequestQueueTest, AnswersSentWithAParseComeBackParsedByTheReader)
{
    for (int i = 1; i <= 3; ++i)
    {
        tstring sPath;
        sPath.Format(u"/echo?n=%d", i);
        ASSERT_TRUE(m_pQueue->SendWebRequestPath(GUI::WEBREQUEST_ID_TAGS, 3000, i, sPath,
                                                 GUI::MakeWebRequestParse(std::make_unique<SEchoParser>())));
    }
    ASSERT_TRUE(m_pQueue->SendWebRequestPath(GUI::WEBREQUEST_ID_TAGS, 3000, 4, tstring(u"/missing"),
                                             GUI::MakeWebRequestParse(std::make_unique<SEchoParser>())));
    ASSERT_TRUE(m_pQueue->SendWebRequestPath(GUI::WEBREQUEST_ID_TAGS, 3000, 5, tstring(u"/echo?n=plain")));
    EXPECT_FALSE(m_pQueue->SendWebRequestPath(GUI::WEBREQUEST_ID_TAGS, 3000, 6, tstring()));
    std::vector<CWebRequestBase*> done = Collect(5);
    ASSERT_EQ(5u, done.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(i + 1, done[i]->GetUserData());
        EXPECT_TRUE(done[i]->HasParse());
        std::unique_ptr<SEchoDocument> pDocument = done[i]->TakeDocument<SEchoDocument>();
        ASSERT_NE(nullptr, pDocument) << i;
        EXPECT_EQ("/echo?n=" + std::to_string(i + 1), pDocument->m_sText);
        EXPECT_NE(std::this_thread::get_id(), pDocument->m_thread);
        EXPECT_EQ(nullptr, done[i]->TakeDocument<SEchoDocument>()) << "taken once";
    }
    // A refused answer is not read; one sent without a parse is read where it is taken.
    EXPECT_EQ(404u, done[3]->GetHttpStatus());
    EXPECT_EQ(nullptr, done[3]->TakeDocument<SEchoDocument>());
    EXPECT_FALSE(done[4]->HasParse());
    EXPECT_EQ(nullptr, done[4]->TakeDocument<SEchoDocument>());
    EXPECT_EQ("/echo?n=plain", Test_ResponseBody(done[4]));
    Release(done);
    for (int i = 0; i < 5; ++i)
    {
        CWebRequestBase* pPooled = m_pQueue->AcquireRequest();
        EXPECT_FALSE(pPooled->HasParse());
        m_pQueue->ReleaseRequest(pPooled);
    }
}

TEST_F(WebRequestQueueTest, ANotFoundReplyIsDoneButNotSucceeded)
{
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_FRAMEWORK, 3000, 1, u"/missing?language=%d", 1);
    std::vector<CWebRequestBase*> done = Collect(1);
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(GUI::WEBREQUEST_DONE, done[0]->GetState());
    EXPECT_EQ(404u, done[0]->GetHttpStatus());
    EXPECT_FALSE(done[0]->IsSucceeded());
    EXPECT_EQ(tstring(u"Not Found"), tstring(done[0]->GetStateText()));
    EXPECT_EQ("<html>no</html>", Test_ResponseBody(done[0]));
    Release(done);
}

TEST_F(WebRequestQueueTest, AChunkedReplyWithoutLengthKeepsItsBody)
{
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 3000, 1, u"/chunked");
    std::vector<CWebRequestBase*> done = Collect(1);
    ASSERT_EQ(1u, done.size());
    EXPECT_TRUE(done[0]->IsSucceeded());
    EXPECT_EQ("<tags></tags>", Test_ResponseBody(done[0]));
    Release(done);
}

TEST_F(WebRequestQueueTest, AnAnswerAboveTheLimitIsRefusedUnreadAndItsMemoryIsGivenBack)
{
    const uint32_t nMax = GUI::WEBREQUEST_MAX_BODY;
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ARCHIVE, 30000, 1, u"/endless");
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ARCHIVE, 30000, 2, u"/sized?n=%u", nMax + 1);
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ARCHIVE, 30000, 3, u"/sized?n=%u", nMax);
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 3000, 4, u"/echo");
    std::vector<CWebRequestBase*> done = Collect(4);
    ASSERT_EQ(4u, done.size());
    // Streamed past the limit, and declared above it: both end as too large, with nothing kept.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(GUI::WEBREQUEST_TOO_LARGE, done[i]->GetState());
        EXPECT_EQ(tstring(u"The response is too large."), tstring(done[i]->GetStateText()));
        EXPECT_FALSE(done[i]->IsSucceeded());
        EXPECT_EQ("", Test_ResponseBody(done[i]));
    }
    // The endless sender was left as soon as the limit passed: what it got rid of is the limit
    // plus what the loopback's socket buffers swallowed, far from all it offered.
    ASSERT_EQ(PLATFORM_WAIT_SIGNALED, m_endlessEnded.Wait(30000));
    EXPECT_LT(m_nEndlessSent.load(), ENDLESS_BYTES / 4) << m_nEndlessSent.load();
    EXPECT_EQ(2u, m_log.LinesWith(u"is larger than 4194304 bytes and was refused"));

    // Exactly at the limit is taken whole.
    EXPECT_TRUE(done[2]->IsSucceeded());
    EXPECT_EQ(static_cast<size_t>(nMax), Test_ResponseBody(done[2]).size());
    EXPECT_GE(done[2]->GetBodyCapacity(), nMax);

    // Back in the pool, the large body's memory is freed; a small one stays as it was.
    Release(done);
    ASSERT_EQ(4u, m_pQueue->GetPoolCount());
    for (int i = 0; i < 4; ++i)
    {
        CWebRequestBase* p = m_pQueue->AcquireRequest();
        EXPECT_LE(p->GetBodyCapacity(), GUI::WEBREQUEST_POOLED_BODY_MAX) << p->GetUserData();
        if (p->GetUserData() == 4)
        {
            EXPECT_EQ("/echo", Test_ResponseBody(p));
        }
        done[i] = p;
    }
    Release(done);
}

TEST_F(WebRequestQueueTest, ASlowDeviceTimesOut)
{
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_DASHBOARD, 300, 1, u"/slow");
    std::vector<CWebRequestBase*> done = Collect(1);
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(GUI::WEBREQUEST_TIMEOUT, done[0]->GetState());
    EXPECT_EQ(tstring(u"The operation has timed out."), tstring(done[0]->GetStateText()));
    Release(done);
}

TEST_F(WebRequestQueueTest, ThreeRequestsToADeviceThatDoesNotAnswerPingItOnceAndNeverReachIt)
{
    // The worker is held in a slow exchange while the three are sent, so it finds them in one pass.
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_DASHBOARD, 500, 0, u"/slow");
    ASSERT_EQ(PLATFORM_WAIT_SIGNALED, m_slowArrived.Wait(60000));
    m_pinger.SetSilent(u"127.0.0.2");
    m_pQueue->SetHost(tstring(("127.0.0.2:" + std::to_string(m_server.Port())).c_str()).c_str());
    for (int i = 1; i <= 3; ++i)
        m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 3000, i, u"/echo");

    std::vector<CWebRequestBase*> done = Collect(4);
    ASSERT_EQ(4u, done.size());
    EXPECT_EQ(GUI::WEBREQUEST_TIMEOUT, done[0]->GetState());
    for (size_t i = 1; i < done.size(); ++i)
    {
        EXPECT_EQ(GUI::WEBREQUEST_UNREACHABLE, done[i]->GetState());
        EXPECT_EQ(tstring(u"Unable to reach host."), tstring(done[i]->GetStateText()));
    }
    Core_CIPAddress silent;
    silent.Parse(u"127.0.0.2");
    size_t nSilentPings = 0;
    for (uint32_t a : m_pinger.Pinged())
        nSilentPings += a == silent.GetAddress();
    EXPECT_EQ(1u, nSilentPings);
    EXPECT_EQ(1u, m_server.Requests().size()) << "only the slow request reached the device";
    Release(done);
}

TEST_F(WebRequestQueueTest, EveryTextValueArrivesIntactWhateverItHolds)
{
    const tstring value = u"a b&c=d+e#f%g/h?ü\U0001F600";
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 3000, 1,
                             u"/echo?userkey=%s&language=%d&formats=%s&n=%S&m=%S", value, 2, u"0.00;#.##",
                             "x y", u8"\u00e9&");
    std::vector<CWebRequestBase*> done = Collect(1);
    ASSERT_EQ(1u, done.size());
    ASSERT_EQ(1u, m_server.Requests().size());
    const std::string target = m_server.Requests()[0].target;
    EXPECT_EQ(std::string::npos, target.find(' '));
    EXPECT_EQ(std::string::npos, target.find('#'));

    Web_CQueryString query;
    query.Parse(tstring(target.substr(target.find('?') + 1).c_str()));
    EXPECT_EQ(5, query.GetCount()) << target;
    tstring got;
    ASSERT_TRUE(query.GetValue(u"userkey", got));
    EXPECT_EQ(value, got) << target;
    ASSERT_TRUE(query.GetValue(u"language", got));
    EXPECT_EQ(tstring(u"2"), got);
    ASSERT_TRUE(query.GetValue(u"formats", got));
    EXPECT_EQ(tstring(u"0.00;#.##"), got);
    ASSERT_TRUE(query.GetValue(u"n", got));
    EXPECT_EQ(tstring(u"x y"), got);
    ASSERT_TRUE(query.GetValue(u"m", got));
    EXPECT_EQ(tstring(u"\u00e9&"), got);

    // The logged line never shows the user key.
    EXPECT_NE(0u, m_log.LinesWith(u"/echo?userkey=****&language=2"));
    Release(done);
}

TEST_F(WebRequestQueueTest, RawPiecesLongPathsAndRefusedTexts)
{
    // A path far beyond any fixed formatting buffer arrives whole.
    const tstring longValue(3000, u'x');
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 3000, 1, u"/echo?idfilter=%s&%s=%d", longValue,
                             GUI::WebRequestRaw(u"changestamp"), 5);
    // A time-out of 0 is the default one.
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_LOGOUT, 0, 2, u"/echo");
    // A lone surrogate has no UTF-8 form: nothing is sent.
    const char16_t lone[] = {u'a', 0xD800, 0};
    EXPECT_FALSE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 3000, 3, u"/echo?v=%s", lone));
    // A format that does not fit its arguments: nothing is sent.
    EXPECT_FALSE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 3000, 4, u"/echo?v=%d", u"text"));

    std::vector<CWebRequestBase*> done = Collect(2);
    ASSERT_EQ(2u, done.size());
    EXPECT_EQ("/echo?idfilter=" + std::string(3000, 'x') + "&changestamp=5", Test_ResponseBody(done[0]));
    EXPECT_EQ(GUI::WEBREQUEST_SEND_DEFAULT_TIMEOUT, done[1]->GetTimeout());
    Release(done);

    // A pooled request keeps its final state until it is prepared again.
    CWebRequestBase* pReused = m_pQueue->AcquireRequest();
    EXPECT_EQ(done[1], pReused);
    EXPECT_EQ(GUI::WEBREQUEST_DONE, pReused->GetState());
    m_pQueue->ReleaseRequest(pReused);
}

TEST_F(WebRequestQueueTest, StoppingCancelsTheExchangeAndFailsWhatIsPendingWithoutRunningIt)
{
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ARCHIVE, 60000, 1, u"/slow");
    ASSERT_EQ(PLATFORM_WAIT_SIGNALED, m_slowArrived.Wait(60000));
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 60000, 2, u"/echo?after=stop");
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 60000, 3, u"/echo?after=stop");

    EXPECT_TRUE(m_pQueue->Stop());
    EXPECT_FALSE(m_pQueue->IsRunning());
    std::vector<CWebRequestBase*> done = TakeAllCompleted();
    ASSERT_EQ(3u, done.size());
    for (size_t i = 0; i < done.size(); ++i)
    {
        EXPECT_EQ(int32_t(i + 1), done[i]->GetUserData());
        EXPECT_EQ(GUI::WEBREQUEST_FAILED, done[i]->GetState());
    }
    ASSERT_EQ(1u, m_server.Requests().size()) << "nothing pending ran after the stop";

    // After the stop a request fails at once and is still delivered.
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 3000, 4, u"/echo");
    CWebRequestBase* pLate = m_pQueue->TakeCompleted();
    ASSERT_NE(nullptr, pLate);
    EXPECT_EQ(GUI::WEBREQUEST_FAILED, pLate->GetState());
    Release(done);
    m_pQueue->ReleaseRequest(pLate);
}

// An order whose exchange the stop cancels after it went out may have been carried out: its
// answer counts as lost. One the stop finds still pending never went out, whatever the request
// object did before it came back from the pool.
TEST_F(WebRequestQueueTest, AnOrderCancelledAfterItWentOutCountsAsLost)
{
    ASSERT_TRUE(m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_ACKALARMS, 10000, 1, u"/echo?n=1"));
    ASSERT_TRUE(m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_ACKALARMS, 10000, 2, u"/echo?n=2"));
    std::vector<CWebRequestBase*> answered = Collect(2);
    ASSERT_EQ(2u, answered.size());
    for (const CWebRequestBase* p : answered)
        EXPECT_FALSE(p->IsAnswerLost());
    Release(answered);
    ASSERT_EQ(2u, m_pQueue->GetPoolCount());

    ASSERT_TRUE(m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_WRITETAGS, 60000, 3, u"/never?n=3"));
    ASSERT_TRUE(Arrived("/never", 1, 60000));
    ASSERT_TRUE(m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_WRITETAGS, 60000, 4, u"/echo?n=4"));
    EXPECT_TRUE(m_pQueue->Stop());
    std::vector<CWebRequestBase*> done = TakeAllCompleted();
    ASSERT_EQ(2u, done.size());
    EXPECT_EQ(3, done[0]->GetUserData());
    EXPECT_EQ(GUI::WEBREQUEST_FAILED, done[0]->GetState());
    EXPECT_TRUE(done[0]->IsAnswerLost()) << "cancelled after it went out";
    EXPECT_EQ(4, done[1]->GetUserData());
    EXPECT_EQ(GUI::WEBREQUEST_FAILED, done[1]->GetState());
    EXPECT_FALSE(done[1]->IsAnswerLost()) << "never went out";
    Release(done);
}

// Where a test holds the worker (CWebRequestQueue::SetWorkerHook): that it got there once, and
// the test's go. Shared with the hook, which the worker may call until the queue stops.
struct SWorkerGate
{
    std::atomic<bool> m_bHeld{false};
    Platform_CEvent m_at{true, false};
    Platform_CEvent m_go{true, false};
};

// The worker is held where a pass has ended and it has not gone to sleep yet, and the stop
// arrives there: a request sent just before the stop is still completed, as failed and unsent,
// as every request sent before a stop is.
TEST_F(WebRequestQueueTest, ARequestSentJustBeforeTheStopAsTheWorkerGoesIdleIsCompletedAsFailed)
{
    const auto pGate = std::make_shared<SWorkerGate>();
    m_pQueue->SetWorkerHook([pGate](int32_t nPoint, const std::atomic<bool>& bStopping) {
        if (nPoint != GUI::WEBREQUEST_WORKER_IDLE || pGate->m_bHeld.exchange(true))
            return;
        pGate->m_at.Set();
        Test_WaitUntil([&] { return bStopping.load(); }, 10000);
    });
    // Wakes the worker, should its first pass be over already.
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 10000, 1, u"/echo?n=first"));
    ASSERT_EQ(PLATFORM_WAIT_SIGNALED, pGate->m_at.Wait(10000));
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 10000, 2, u"/echo?n=last"));

    EXPECT_TRUE(m_pQueue->Stop());
    std::vector<CWebRequestBase*> done = TakeAllCompleted();
    ASSERT_EQ(2u, done.size()) << "a request sent before the stop was never completed";
    EXPECT_EQ(1, done[0]->GetUserData());
    EXPECT_EQ(2, done[1]->GetUserData());
    EXPECT_EQ(GUI::WEBREQUEST_FAILED, done[1]->GetState());
    for (const auto& r : m_server.Requests())
        EXPECT_EQ(std::string::npos, r.target.find("n=last")) << r.target;
    EXPECT_EQ(0u, m_pQueue->GetPendingCount());
    Release(done);
}

TEST_F(WebRequestQueueTest, DestroyingTheQueueMidExchangeReturnsAndFreesEveryRequest)
{
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ARCHIVE, 60000, 1, u"/slow");
    ASSERT_EQ(PLATFORM_WAIT_SIGNALED, m_slowArrived.Wait(60000));
    m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 60000, 2, u"/echo");
    m_pQueue->ReleaseRequest(m_pQueue->AcquireRequest());
    // The leak checker of the sanitizer build sees any request left behind.
    m_pQueue.reset();
    EXPECT_EQ(1u, m_server.Requests().size());
}

// ---- Giving up requests nobody waits for ----

TEST_F(WebRequestQueueTest, AHangingRequestThatIsGivenUpIsAbortedAndTheNextGoesOutAtOnce)
{
    // A reports-sized time-out: without the abort the next request would wait a minute.
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 60000, 7, u"/never?page=tags"));
    ASSERT_TRUE(Arrived("/never", 1, 60000));
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ALARMS, 10000, 1, u"/echo?page=alarms"));

    EXPECT_EQ(1u, m_pQueue->DropRequest(GUI::WEBREQUEST_ID_TAGS, 7));
    EXPECT_TRUE(Arrived("/echo?page=alarms", 1, 5000)) << "the next request waited for the given-up one";

    // Only the alarms answer is delivered; the aborted request went back to the pool.
    std::vector<CWebRequestBase*> done = Collect(1);
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(GUI::WEBREQUEST_ID_ALARMS, done[0]->GetId());
    EXPECT_TRUE(done[0]->IsSucceeded());
    EXPECT_EQ(nullptr, m_pQueue->TakeCompleted());
    EXPECT_EQ(1u, m_target.Messages().size());
    EXPECT_EQ(1u, m_pQueue->GetPoolCount());
    EXPECT_EQ(0u, m_pQueue->GetActiveCount());
    EXPECT_EQ(1u, LogLinesWith(u"7 aborted: nobody waits for its answer"));
    // An abort says nothing about the device: no echo before the next request.
    EXPECT_EQ(1u, m_pinger.Pinged().size());
    Release(done);
}

TEST_F(WebRequestQueueTest, APendingRequestThatIsGivenUpIsNeverSent)
{
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ARCHIVE, 60000, 1, u"/held?n=1"));
    ASSERT_TRUE(Arrived("/held", 1, 60000));
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 10000, 2, u"/echo?n=dropped"));
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 10000, 3, u"/echo?n=kept"));
    EXPECT_EQ(2u, m_pQueue->GetPendingCount());

    // Only the one named by id and user data goes; another id or user data finds nothing.
    EXPECT_EQ(0u, m_pQueue->DropRequest(GUI::WEBREQUEST_ID_ALARMS, 2));
    EXPECT_EQ(0u, m_pQueue->DropRequest(GUI::WEBREQUEST_ID_TAGS, 4));
    EXPECT_EQ(1u, m_pQueue->DropRequest(GUI::WEBREQUEST_ID_TAGS, 2));
    EXPECT_EQ(1u, m_pQueue->GetPendingCount());
    EXPECT_EQ(1u, m_pQueue->GetPoolCount());
    EXPECT_EQ(1u, LogLinesWith(u"7 dropped unsent: nobody waits for its answer (UserData: 2)"));
    m_release.Set();

    std::vector<CWebRequestBase*> done = Collect(2);
    ASSERT_EQ(2u, done.size());
    EXPECT_EQ(1, done[0]->GetUserData());
    EXPECT_EQ(3, done[1]->GetUserData());
    // A request already completed is delivered as it is; giving it up finds nothing.
    EXPECT_EQ(0u, m_pQueue->DropRequest(GUI::WEBREQUEST_ID_TAGS, 3));
    for (const auto& r : m_server.Requests())
        EXPECT_EQ(std::string::npos, r.target.find("dropped")) << r.target;
    Release(done);
}

// Orders go to the device before the reads waiting beside them, in the order they were given and
// behind a login sent before them; one still pending can be taken back unsent, while one in its
// exchange cannot.
TEST_F(WebRequestQueueTest, OrdersGoBeforeTheReadsBesideThemAndCanBeTakenBackUnsent)
{
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ARCHIVE, 60000, 1, u"/held?n=1"));
    ASSERT_TRUE(Arrived("/held", 1, 60000));
    EXPECT_FALSE(m_pQueue->WithdrawRequest(GUI::WEBREQUEST_ID_ARCHIVE, 1)) << "the exchange was taken back";
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 10000, 2, u"/echo?n=read"));
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_LOGIN, 10000, 3, u"/echo?n=login"));
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_DASHBOARD, 10000, 4, u"/echo?n=poll"));
    ASSERT_TRUE(m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_WRITETAGS, 10000, 5, u"/echo?n=write"));
    ASSERT_TRUE(m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_ACKALARMS, 10000, 6, u"/echo?n=ack"));
    ASSERT_TRUE(m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_PRINT, 10000, 7, u"/echo?n=dropped"));
    EXPECT_EQ(6u, m_pQueue->GetPendingCount());
    EXPECT_FALSE(m_pQueue->WithdrawRequest(GUI::WEBREQUEST_ID_PRINT, 8));
    EXPECT_TRUE(m_pQueue->WithdrawRequest(GUI::WEBREQUEST_ID_PRINT, 7));
    EXPECT_EQ(5u, m_pQueue->GetPendingCount());
    m_release.Set();

    std::vector<CWebRequestBase*> done = Collect(6);
    ASSERT_EQ(6u, done.size());
    std::vector<int32_t> order;
    for (const CWebRequestBase* p : done)
        order.push_back(p->GetUserData());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 5, 6, 4}), order);
    for (const auto& r : m_server.Requests())
        EXPECT_EQ(std::string::npos, r.target.find("dropped")) << r.target;
    Release(done);
}

// Two senders of one request id (two displays reading tags) that sent equally often: giving
// up the one's request leaves the other's, which is delivered and taken by its sender alone.
TEST_F(WebRequestQueueTest, GivingUpOneSendersRequestLeavesAnotherSendersOfTheSameId)
{
    GUI::CRequestSlot first(GUI::WEBREQUEST_ID_TAGS, 1000, 10000);
    GUI::CRequestSlot second(GUI::WEBREQUEST_ID_TAGS, 1000, 10000);
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ARCHIVE, 60000, 0, u"/held?n=1"));
    ASSERT_TRUE(Arrived("/held", 1, 60000));
    ASSERT_TRUE(m_pQueue->SendWebRequest(first.GetId(), 10000, first.NextSequence(), u"/echo?n=dropped"));
    ASSERT_TRUE(m_pQueue->SendWebRequest(second.GetId(), 10000, second.NextSequence(), u"/echo?n=kept"));
    ASSERT_EQ(first.GetSequenceCount(), second.GetSequenceCount());

    EXPECT_EQ(1u, m_pQueue->DropRequest(first.GetId(), first.GetSequence()));
    first.GiveUp();
    EXPECT_EQ(1u, m_pQueue->GetPendingCount());
    m_release.Set();

    std::vector<CWebRequestBase*> done = Collect(2);
    ASSERT_EQ(2u, done.size());
    EXPECT_EQ(GUI::WEBREQUEST_ID_TAGS, done[1]->GetId());
    EXPECT_FALSE(first.AcceptResponse(done[1]));
    EXPECT_TRUE(second.AcceptResponse(done[1]));
    for (const auto& r : m_server.Requests())
        EXPECT_EQ(std::string::npos, r.target.find("dropped")) << r.target;
    Release(done);
}

TEST_F(WebRequestQueueTest, ARequestThatChangesTheDeviceIsNeverGivenUp)
{
    const int32_t ids[] = {GUI::WEBREQUEST_ID_WRITETAGS,    GUI::WEBREQUEST_ID_ACKALARMS,
                           GUI::WEBREQUEST_ID_PRINT,        GUI::WEBREQUEST_ID_LOGIN,
                           GUI::WEBREQUEST_ID_AUTOLOGIN,    GUI::WEBREQUEST_ID_LOGOUT,
                           GUI::WEBREQUEST_ID_SUPPRESSALARM};
    for (int32_t nId : ids)
    {
        SCOPED_TRACE(nId);
        EXPECT_FALSE(GUI::WebRequestMayBeDropped(nId));
        m_release.Reset();
        // One in progress, one pending behind it, both of the same id and user data.
        const size_t nHeld = m_server.Requests().size();
        ASSERT_TRUE(m_pQueue->SendWebRequest(nId, 60000, 5, u"/held?id=%d", nId));
        ASSERT_TRUE(Arrived("/held?id=" + std::to_string(nId), 1, 60000));
        ASSERT_TRUE(m_pQueue->SendWebRequest(nId, 60000, 5, u"/echo?id=%d", nId));
        EXPECT_EQ(0u, m_pQueue->DropRequest(nId, 5));
        EXPECT_EQ(1u, m_pQueue->GetPendingCount());
        m_release.Set();
        std::vector<CWebRequestBase*> done = Collect(2);
        ASSERT_EQ(2u, done.size());
        for (CWebRequestBase* p : done)
        {
            EXPECT_EQ(nId, p->GetId());
            EXPECT_TRUE(p->IsSucceeded());
        }
        EXPECT_EQ(nHeld + 2, m_server.Requests().size());
        Release(done);
        m_target.Clear();
    }
    EXPECT_EQ(0u, LogLinesWith(u"nobody waits"));
}

namespace
{
// Holds the worker at the log line of a request it is about to execute, before that request's
// exchange begins, until the test lets it go.
class CGateLog : public CKeptLog
{
public:
    void Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
             const FILETIME* pTime) override
    {
        CKeptLog::Log(nLevel, pszSource, pszMessage, pTime);
        const std::u16string_view text(pszMessage);
        if (text.find(u"/never?gate") != std::u16string_view::npos && text.ends_with(u" ..."))
        {
            m_at.Set();
            m_go.Wait(60000);
        }
    }
    Platform_CEvent m_at{true, false};
    Platform_CEvent m_go{true, false};
};
} // namespace

TEST_F(WebRequestQueueTest, AGiveUpJustBeforeTheExchangeBeginsIsNotLost)
{
    CGateLog gate;
    CWebRequestQueue queue(&m_target, &gate, m_strHost.c_str(), &m_pinger);
    ASSERT_TRUE(queue.SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 60000, 1, u"/never?gate=1"));
    ASSERT_EQ(PLATFORM_WAIT_SIGNALED, gate.m_at.Wait(60000));
    // Taken by the worker, its exchange not begun: the abort event is reset when it begins.
    EXPECT_EQ(1u, queue.DropRequest(GUI::WEBREQUEST_ID_TAGS, 1));
    ASSERT_TRUE(queue.SendWebRequest(GUI::WEBREQUEST_ID_ALARMS, 60000, 2, u"/echo?after=gate"));
    gate.m_go.Set();
    EXPECT_TRUE(Arrived("/echo?after=gate", 1, 5000)) << "the given-up request ran its exchange";
    ASSERT_TRUE(m_target.WaitFor(1));
    CWebRequestBase* pDone = queue.TakeCompleted();
    ASSERT_NE(nullptr, pDone);
    EXPECT_EQ(GUI::WEBREQUEST_ID_ALARMS, pDone->GetId());
    queue.ReleaseRequest(pDone);
    for (const auto& r : m_server.Requests())
        EXPECT_EQ(std::string::npos, r.target.find("gate=1")) << r.target;
}

TEST_F(WebRequestQueueTest, GivingUpAtAnyMomentNeverAbortsTheRequestBehind)
{
    // The give-up lands while the request is pending, being taken, before its exchange resets
    // the abort event, or in its exchange: the request behind it is never cut short, and
    // every answer delivered is the one behind.
    for (int i = 1; i <= 40; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ARCHIVES, 60000, i, u"/never?i=%d", i));
        if (i % 2 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 7)));
        m_pQueue->DropRequest(GUI::WEBREQUEST_ID_ARCHIVES, i);
        ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_DASHBOARD, 60000, i, u"/echo?i=%d", i));
        std::vector<CWebRequestBase*> done = Collect(1);
        ASSERT_EQ(1u, done.size());
        EXPECT_EQ(GUI::WEBREQUEST_ID_DASHBOARD, done[0]->GetId());
        EXPECT_TRUE(done[0]->IsSucceeded()) << done[0]->GetState();
        Release(done);
        m_target.Clear();
    }
    EXPECT_EQ(0u, m_pQueue->GetPendingCount());
    EXPECT_EQ(0u, m_pQueue->GetActiveCount());
}

// ---- Reading documents ----

// What a held read shares with its test: that it has begun, the test's go, the give-up flag the
// read was handed, and how the alarms parser's read ended.
struct SHeldRead
{
    // Whether the read was given up (its flag is set); false before the read began.
    bool GivenUp() const
    {
        const std::atomic<bool>* pGiveUp = m_pGiveUp.load();
        return pGiveUp != nullptr && pGiveUp->load();
    }

    Platform_CEvent m_begun{true, false};
    Platform_CEvent m_go{true, false};
    std::atomic<const std::atomic<bool>*> m_pGiveUp{nullptr};
    std::atomic<int> m_nReadToTheEnd{0};
    // Set when the parse, let go after it had begun, ended with its flag set: the give-up
    // reached a read in progress.
    std::atomic<bool> m_bEndedGivenUp{false};
};

// The alarms parser behind a hold: once begun, the read waits for the test's go alone (a safety
// limit of 10 s besides), whatever its flag says, so a give-up that does not reach the read
// lets it run to its end; then the alarms parser reads the document with the flag it was
// handed.
class CHeldAlarmsParser
{
public:
    explicit CHeldAlarmsParser(std::shared_ptr<SHeldRead> pHold)
        : m_pHold(std::move(pHold)), m_parser(nullptr)
    {
    }
    void SetGiveUp(const std::atomic<bool>* pGiveUp)
    {
        m_pGiveUp = pGiveUp;
        m_pHold->m_pGiveUp.store(pGiveUp);
        m_parser.SetGiveUp(pGiveUp);
    }
    GUI::CAlarms* ParseStream(Core_CMemStream* pBody)
    {
        m_pHold->m_begun.Set();
        m_pHold->m_go.Wait(10000);
        GUI::CAlarms* pAlarms = m_parser.ParseStream(pBody);
        if (pAlarms && pAlarms->GetItems().size() == ALARMS_IN_DOCUMENT)
            ++m_pHold->m_nReadToTheEnd;
        if (m_pGiveUp && m_pGiveUp->load())
            m_pHold->m_bEndedGivenUp.store(true);
        return pAlarms;
    }

private:
    std::shared_ptr<SHeldRead> m_pHold;
    GUI::CAlarmsParser m_parser;
    const std::atomic<bool>* m_pGiveUp = nullptr;
};

// Sends the alarm list as an alarms request of that user data whose read is held; with
// bBegun, waits until its read has begun. Null when it was not sent or its read never began.
std::shared_ptr<SHeldRead> SendHeldAlarms(CWebRequestQueue& queue, int32_t nUserData, bool bBegun = true)
{
    auto pHold = std::make_shared<SHeldRead>();
    if (!queue.SendWebRequestPath(GUI::WEBREQUEST_ID_ALARMS, 60000, nUserData, tstring(u"/alarmsdoc"),
                                  GUI::MakeWebRequestParse(std::make_unique<CHeldAlarmsParser>(pHold))))
        return nullptr;
    if (bBegun && pHold->m_begun.Wait(60000) != PLATFORM_WAIT_SIGNALED)
        return nullptr;
    return pHold;
}

TEST_F(WebRequestQueueTest, ARequestSentWhileADocumentIsReadGoesToTheDeviceAtOnce)
{
    const std::shared_ptr<SHeldRead> pHold = SendHeldAlarms(*m_pQueue, 1);
    ASSERT_NE(nullptr, pHold);
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 10000, 2, u"/echo?n=behind"));
    EXPECT_TRUE(Arrived("/echo?n=behind", 1, 5000)) << "the request waited for the document being read";
    // Its answer waits for the document: answers still come back in the order of sending.
    EXPECT_EQ(0u, m_target.Messages().size());

    pHold->m_go.Set();
    std::vector<CWebRequestBase*> done = Collect(2);
    ASSERT_EQ(2u, done.size());
    EXPECT_EQ(1, done[0]->GetUserData());
    std::unique_ptr<GUI::CAlarms> pAlarms = done[0]->TakeDocument<GUI::CAlarms>();
    ASSERT_NE(nullptr, pAlarms);
    EXPECT_EQ(ALARMS_IN_DOCUMENT, pAlarms->GetItems().size());
    EXPECT_EQ(2, done[1]->GetUserData());
    EXPECT_EQ("/echo?n=behind", Test_ResponseBody(done[1]));
    Release(done);
}

TEST_F(WebRequestQueueTest, ADocumentGivenUpWhileItIsReadIsNotReadToItsEndNorDelivered)
{
    const std::shared_ptr<SHeldRead> pHold = SendHeldAlarms(*m_pQueue, 1);
    ASSERT_NE(nullptr, pHold);
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 10000, 2, u"/echo?n=behind"));

    // The display that asked has left: the read stops, and the reader goes on to the next answer.
    EXPECT_EQ(1u, m_pQueue->DropRequest(GUI::WEBREQUEST_ID_ALARMS, 1));
    // Let go only now: the read goes on with the flag the give-up set.
    pHold->m_go.Set();
    std::vector<CWebRequestBase*> done = Collect(1);
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(GUI::WEBREQUEST_ID_TAGS, done[0]->GetId());
    EXPECT_TRUE(Test_WaitUntil([&] { return m_pQueue->GetActiveCount() == 0; }))
        << "the reader did not come to rest";
    EXPECT_EQ(0, pHold->m_nReadToTheEnd.load()) << "the given-up document was read to its end";
    EXPECT_TRUE(pHold->m_bEndedGivenUp.load()) << "the give-up never reached the read";
    EXPECT_EQ(1u, m_target.Messages().size());
    EXPECT_EQ(1u, m_pQueue->GetPoolCount());
    EXPECT_EQ(1u, LogLinesWith(u"10 given up while read: nobody waits for its answer (UserData: 1)"));
    Release(done);
}

TEST_F(WebRequestQueueTest, ADocumentGivenUpWhileItWaitsToBeReadIsNeverRead)
{
    const std::shared_ptr<SHeldRead> pFirst = SendHeldAlarms(*m_pQueue, 1);
    ASSERT_NE(nullptr, pFirst);
    const std::shared_ptr<SHeldRead> pSecond = SendHeldAlarms(*m_pQueue, 2, false);
    ASSERT_NE(nullptr, pSecond);
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 10000, 3, u"/echo?n=third"));
    // The third at the device: the second's exchange is over, its answer waits for the reader.
    ASSERT_TRUE(Arrived("/echo?n=third", 1, 5000));

    EXPECT_EQ(1u, m_pQueue->DropRequest(GUI::WEBREQUEST_ID_ALARMS, 2));
    EXPECT_EQ(1u, LogLinesWith(u"10 dropped unread: nobody waits for its answer (UserData: 2)"));
    pFirst->m_go.Set();
    std::vector<CWebRequestBase*> done = Collect(2);
    ASSERT_EQ(2u, done.size());
    EXPECT_EQ(1, done[0]->GetUserData());
    EXPECT_EQ(1, pFirst->m_nReadToTheEnd.load());
    EXPECT_EQ(3, done[1]->GetUserData());
    EXPECT_FALSE(pSecond->m_begun.IsSet()) << "the given-up answer was read";
    EXPECT_TRUE(Test_WaitUntil([&] { return m_pQueue->GetActiveCount() == 0; }));
    Release(done);
}

// The worker is held just after an exchanged answer has left its hands: a give-up landing
// there still finds the answer (waiting to be read, or being read), so it is neither read to
// its end nor delivered, and the answer behind it does not wait for it.
TEST_F(WebRequestQueueTest, AGiveUpJustAfterTheExchangeStillFindsTheAnswerOnItsWayToTheReader)
{
    const auto pGate = std::make_shared<SWorkerGate>();
    m_pQueue->SetWorkerHook([pGate](int32_t nPoint, const std::atomic<bool>&) {
        if (nPoint != GUI::WEBREQUEST_WORKER_RELEASED || pGate->m_bHeld.exchange(true))
            return;
        pGate->m_at.Set();
        pGate->m_go.Wait(10000);
    });
    const std::shared_ptr<SHeldRead> pHold = SendHeldAlarms(*m_pQueue, 1, false);
    ASSERT_NE(nullptr, pHold);
    ASSERT_EQ(PLATFORM_WAIT_SIGNALED, pGate->m_at.Wait(10000));

    EXPECT_EQ(1u, m_pQueue->DropRequest(GUI::WEBREQUEST_ID_ALARMS, 1)) << "the give-up found nothing";
    pGate->m_go.Set();
    // A read the give-up did not reach runs to its end.
    pHold->m_go.Set();
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 10000, 2, u"/echo?n=behind"));
    std::vector<CWebRequestBase*> done = Collect(1);
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(GUI::WEBREQUEST_ID_TAGS, done[0]->GetId());
    EXPECT_TRUE(Test_WaitUntil([&] { return m_pQueue->GetActiveCount() == 0; }));
    EXPECT_EQ(0, pHold->m_nReadToTheEnd.load()) << "the given-up document was read to its end";
    EXPECT_EQ(nullptr, m_pQueue->TakeCompleted());
    EXPECT_EQ(1u, m_target.Messages().size());
    Release(done);
}

// The program's stop while a document is read: the read ends there, what was not read is
// delivered failed, both threads are joined (none left behind) and nothing is detached.
TEST_F(WebRequestQueueTest, StoppingWhileADocumentIsReadEndsTheReadAndJoinsBothThreads)
{
    const auto pHandedOver = std::make_shared<std::atomic<int>>(0);
    m_pQueue->SetWorkerHook([pHandedOver](int32_t nPoint, const std::atomic<bool>&) {
        if (nPoint == GUI::WEBREQUEST_WORKER_RELEASED)
            ++*pHandedOver;
    });
    const std::shared_ptr<SHeldRead> pHold = SendHeldAlarms(*m_pQueue, 1);
    ASSERT_NE(nullptr, pHold);
    // A second document waits to be read behind the first.
    const std::shared_ptr<SHeldRead> pSecond = SendHeldAlarms(*m_pQueue, 2, false);
    ASSERT_NE(nullptr, pSecond);
    ASSERT_TRUE(Test_WaitUntil([&] { return pHandedOver->load() >= 2; }));

    // The read is let go once the stop has given it up (Stop waits for the reader meanwhile).
    std::thread releaser([pHold] {
        Test_WaitUntil([&] { return pHold->GivenUp(); }, 10000);
        pHold->m_go.Set();
    });
    EXPECT_TRUE(m_pQueue->Stop());
    releaser.join();
    EXPECT_TRUE(Test_NoThreadNamed({"GUI_WebRequests", "GUI_WebReader"}));
    EXPECT_EQ(0u, LogLinesWith(u"detached"));
    EXPECT_EQ(0, pHold->m_nReadToTheEnd.load()) << "the stopped read went on to its end";
    EXPECT_TRUE(pHold->m_bEndedGivenUp.load()) << "the stop never reached the read";
    EXPECT_FALSE(pSecond->m_begun.IsSet()) << "a document was read after the stop";
    EXPECT_EQ(1u, LogLinesWith(u"10 not read: the queue stops (UserData: 2)"));
    std::vector<CWebRequestBase*> done = TakeAllCompleted();
    ASSERT_EQ(2u, done.size());
    for (size_t i = 0; i < done.size(); ++i)
    {
        EXPECT_EQ(int32_t(i + 1), done[i]->GetUserData());
        EXPECT_EQ(GUI::WEBREQUEST_FAILED, done[i]->GetState());
        EXPECT_FALSE(done[i]->HasDocument());
    }
    Release(done);
}

// Run in a child process whose address space has no room for another thread stack, so the
// worker cannot start. Sanitizers reserve huge address ranges, so there the case cannot be made.
TEST(WebRequestQueue, AWorkerThatCannotStartIsReportedAndRequestsFailAtOnce)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the address-space limit cannot be applied under a sanitizer";
#else
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        long nPages = 0;
        std::ifstream("/proc/self/statm") >> nPages;
        const rlim_t nNow = static_cast<rlim_t>(nPages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{nNow + 2 * 1024 * 1024, nNow + 2 * 1024 * 1024};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(77);
        CRecordingTarget target;
        CKeptLog log;
        CFakePinger pinger;
        int code = 0;
        {
            CWebRequestQueue queue(&target, &log, u"127.0.0.1:1", &pinger);
            if (queue.IsRunning())
                _exit(77);
            if (log.Lines().empty())
                code |= 1;
            queue.SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 1000, 5, u"/tags");
            CWebRequestBase* pRequest = queue.TakeCompleted();
            if (pRequest == nullptr || pRequest->GetState() != GUI::WEBREQUEST_FAILED ||
                pRequest->GetUserData() != 5)
                code |= 2;
            if (target.Messages().size() != 1)
                code |= 4;
            queue.ReleaseRequest(pRequest);
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "thread creation could not be made to fail here";
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1 not logged, 2 request not failed, 4 no notification";
#endif
}

// The queue's clock, moved by the test, and an echo that takes that long on it.
class CClockPinger : public GUI::CWebRequestPinger
{
public:
    uint32_t Ping(const Core_CIPAddress&, uint32_t, Platform_CEvent*) override
    {
        m_nNow += m_nEchoMs.load();
        return 1;
    }
    std::atomic<uint32_t> m_nNow{0xFFFFF000u}; // the tick count wraps on the way
    std::atomic<uint32_t> m_nEchoMs{0};
};

// An order carries the bound of its sending: the worker sends it only before the bound, on the
// queue's clock, looked at when it takes the order and again after the device's echo. One past
// it is completed unsent as expired (not lost: the device never saw it).
TEST(WebRequestQueue, AnOrderIsNeverSentPastItsBound)
{
    // Each order opens a connection of its own, which may take at most what is left of the bound
    // in real time: with a millisecond left, whether the connection is made in time is up to the
    // machine's load, not to the checks of the bound.
    enum EOutcome
    {
        SENT,
        NOT_SENT,
        // Let through by the checks: sent, or given up at its connection.
        PAST_THE_CHECKS,
    };
    constexpr uint32_t nBoundMs = 60000;
    const struct
    {
        const char* m_pszName;
        // The worker is busy with a read of the device while the clock moves on this much.
        bool m_bBusy;
        uint32_t m_nWaitMs;
        // The echo before the order takes this long.
        uint32_t m_nEchoMs;
        EOutcome m_nOutcome;
    } cases[] = {
        {"at once", false, 0, 0, SENT},
        {"taken just within", true, nBoundMs - 1, 0, PAST_THE_CHECKS},
        {"taken at the bound", true, nBoundMs, 0, NOT_SENT},
        {"taken past it", true, nBoundMs + 5000, 0, NOT_SENT},
        {"the echo ends within", false, 0, nBoundMs / 2, SENT},
        {"the echo ends just within", false, 0, nBoundMs - 1, PAST_THE_CHECKS},
        {"the echo ends past it", false, 0, nBoundMs, NOT_SENT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        Platform_CEvent release{true, false};
        HttpTestServer server;
        server.Route("/order", [](const HttpTestServer::Request& r, HttpTestServer::Connection& conn) {
            conn.Send(HttpTestServer::Reply(200, "OK", r.target));
        });
        server.Route("/held", [&release](const HttpTestServer::Request&, HttpTestServer::Connection& conn) {
            while (release.Wait(20) != PLATFORM_WAIT_SIGNALED)
                if (!conn.Pause(0))
                    return;
            conn.Send(HttpTestServer::Reply(200, "OK", "read"));
        });
        ASSERT_TRUE(server.Start());
        CClockPinger pinger;
        CRecordingTarget target;
        CKeptLog log;
        const tstring host(("127.0.0.1:" + std::to_string(server.Port())).c_str());
        CWebRequestQueue queue(&target, &log, host.c_str(), &pinger);
        queue.SetClock([&pinger] { return pinger.m_nNow.load(); });
        pinger.m_nEchoMs = c.m_nEchoMs;
        size_t nAnswers = 1;
        if (c.m_bBusy)
        {
            ASSERT_TRUE(queue.SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 60000, 1, u"/held"));
            ASSERT_TRUE(Test_WaitUntil([&] { return server.Requests().size() == 1; }, 60000));
            ++nAnswers;
        }
        ASSERT_TRUE(queue.SendOrderPath(GUI::WEBREQUEST_ID_WRITETAGS, 10000, 2, u"/order", nBoundMs));
        pinger.m_nNow += c.m_nWaitMs;
        release.Set();
        ASSERT_TRUE(target.WaitFor(nAnswers));
        CWebRequestBase* pOrder = nullptr;
        while (CWebRequestBase* p = queue.TakeCompleted())
        {
            if (p->GetUserData() == 2)
                pOrder = p;
            else
                queue.ReleaseRequest(p);
        }
        ASSERT_NE(pOrder, nullptr);
        size_t nOrders = 0;
        for (const auto& r : server.Requests())
            nOrders += r.target == "/order";
        const bool bPassedLogged = log.LinesWith(u"the bound of its sending has passed") != 0;
        const bool bConnectingLogged = log.LinesWith(u"passed while it was connecting") != 0;
        const bool bSent = c.m_nOutcome == SENT || (c.m_nOutcome == PAST_THE_CHECKS && nOrders != 0);
        EXPECT_EQ(nOrders, bSent ? 1u : 0u);
        EXPECT_EQ(pOrder->GetState(), bSent ? GUI::WEBREQUEST_DONE : GUI::WEBREQUEST_EXPIRED);
        EXPECT_EQ(bPassedLogged, c.m_nOutcome == NOT_SENT);
        EXPECT_EQ(bConnectingLogged, c.m_nOutcome == PAST_THE_CHECKS && !bSent);
        EXPECT_FALSE(pOrder->IsAnswerLost());
        queue.ReleaseRequest(pOrder);
    }
}

// A device whose connection attempts wait: its listening socket's queue is full (one connection
// made and never taken), so the system drops new attempts until the test takes that one
// (TakeOne); the waiting client's next try then gets through.
class CLateListener
{
public:
    ~CLateListener()
    {
        for (int fd : {m_nFiller, m_nTaken, m_nListen})
            if (fd >= 0)
                close(fd);
    }
    bool Start()
    {
        m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLength = sizeof addr;
        if (m_nListen < 0 || bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(m_nListen, 0) != 0 || getsockname(m_nListen, reinterpret_cast<sockaddr*>(&addr), &nLength) != 0)
            return false;
        m_nPort = ntohs(addr.sin_port);
        m_nFiller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return m_nFiller >= 0 && connect(m_nFiller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    uint16_t Port() const { return m_nPort; }
    // A client's attempt to connect is waiting (seen in the system's socket table).
    bool IsAttemptWaiting() const { return HttpTestServer::IsConnectAttemptWaiting(m_nPort); }
    // Takes the connection that filled the queue, then the client's, once it comes (bounded).
    bool TakeOne()
    {
        const int nFirst = accept(m_nListen, nullptr, nullptr);
        if (nFirst < 0)
            return false;
        close(nFirst);
        pollfd p{m_nListen, POLLIN, 0};
        if (poll(&p, 1, 30000) != 1)
            return false;
        m_nTaken = accept(m_nListen, nullptr, nullptr);
        return m_nTaken >= 0;
    }
    // What the client's connection carried until it closed (bounded); "<open>" when it did not.
    std::string Received()
    {
        std::string sData;
        char buffer[512];
        for (;;)
        {
            pollfd p{m_nTaken, POLLIN, 0};
            if (poll(&p, 1, 30000) != 1)
                return "<open>";
            const ssize_t n = read(m_nTaken, buffer, sizeof buffer);
            if (n <= 0)
                return sData;
            sData.append(buffer, static_cast<size_t>(n));
        }
    }

private:
    int m_nListen = -1;
    int m_nFiller = -1;
    int m_nTaken = -1;
    uint16_t m_nPort = 0;
};

// The bound holds through the connection: an order whose device drops the connection attempt
// is never written after its bound, whether the connection is made after it or never.
TEST(WebRequestQueue, AnOrderIsNeverSentPastItsBoundWhileItConnects)
{
    for (bool bAcceptedLate : {true, false})
    {
        SCOPED_TRACE(bAcceptedLate ? "the connection is made past the bound" : "the connection is never made");
        CLateListener device;
        ASSERT_TRUE(device.Start());
        CClockPinger pinger;
        CRecordingTarget target;
        CKeptLog log;
        const tstring host(("127.0.0.1:" + std::to_string(device.Port())).c_str());
        CWebRequestQueue queue(&target, &log, host.c_str(), &pinger);
        queue.SetClock([&pinger] { return pinger.m_nNow.load(); });
        // Made late: the bound passes on the queue's clock while the connection waits (its
        // connect time-out, the bound's 20 s, outlasts the test). Never made: a second of the bound
        // left, and the order's own time-out far longer.
        const uint32_t nBoundMs = bAcceptedLate ? 20000 : 1000;
        ASSERT_TRUE(queue.SendOrderPath(GUI::WEBREQUEST_ID_WRITETAGS, 60000, 2, u"/order", nBoundMs));
        if (bAcceptedLate)
        {
            ASSERT_TRUE(Test_WaitUntil([&] { return device.IsAttemptWaiting(); }, 30000));
            pinger.m_nNow += nBoundMs;
            ASSERT_TRUE(device.TakeOne());
        }
        ASSERT_TRUE(target.WaitFor(1));
        CWebRequestBase* pOrder = queue.TakeCompleted();
        ASSERT_NE(pOrder, nullptr);
        EXPECT_EQ(pOrder->GetState(), GUI::WEBREQUEST_EXPIRED);
        EXPECT_FALSE(pOrder->IsAnswerLost());
        queue.ReleaseRequest(pOrder);
        if (bAcceptedLate)
        {
            EXPECT_EQ(device.Received(), "") << "the order reached the device past its bound";
        }
    }
}

// A connection the device does not take within the wait is told for what ended it: the bound
// of its sending (expired: could not be sent in time), or, with time left in the bound, the
// order's own time-out (the device could not be reached). Nothing is written either way. On the
// program's clock.
TEST(WebRequestQueue, AnOrderWhoseConnectionIsNotMadeIsToldWhatEndedIt)
{
    const struct
    {
        const char* m_pszName;
        uint32_t m_nBoundMs;
        int32_t m_nTimeoutMs;
        int32_t m_nState;
    } cases[] = {
        {"the bound ends the wait", 1000, 60000, GUI::WEBREQUEST_EXPIRED},
        {"the order's time-out ends it, the bound far off", 60000, 1000, GUI::WEBREQUEST_UNREACHABLE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        HttpTestServer device;
        device.Route("/order", [](const HttpTestServer::Request& r, HttpTestServer::Connection& conn) {
            conn.Send(HttpTestServer::Reply(200, "OK", r.target));
        });
        ASSERT_TRUE(device.Start());
        ASSERT_TRUE(device.HoldConnections());
        CFakePinger pinger;
        CRecordingTarget target;
        CKeptLog log;
        const tstring host(("127.0.0.1:" + std::to_string(device.Port())).c_str());
        CWebRequestQueue queue(&target, &log, host.c_str(), &pinger);
        ASSERT_TRUE(
            queue.SendOrderPath(GUI::WEBREQUEST_ID_ACKALARMS, c.m_nTimeoutMs, 1, u"/order", c.m_nBoundMs));
        ASSERT_TRUE(target.WaitFor(1));
        CWebRequestBase* pOrder = queue.TakeCompleted();
        ASSERT_NE(pOrder, nullptr);
        EXPECT_EQ(pOrder->GetState(), c.m_nState) << tstring(pOrder->GetStateText()).ToUTF8();
        EXPECT_FALSE(pOrder->IsAnswerLost());
        EXPECT_EQ(log.LinesWith(u"took no connection"), c.m_nState == GUI::WEBREQUEST_UNREACHABLE ? 1u : 0u);
        queue.ReleaseRequest(pOrder);
        device.AdmitConnections();
        queue.Stop();
        EXPECT_TRUE(device.Requests().empty());
    }
}

// ---- An order is withdrawn until it is written, and left to its answer after ----

// A request queue aimed at a loopback test server: the fixture routes the server's paths, then
// starts both (StartQueue); the queue stops before the server.
class CQueueOnLoopbackTest : public ::testing::Test
{
protected:
    void StartQueue()
    {
        ASSERT_TRUE(m_server.Start());
        const tstring host(("127.0.0.1:" + std::to_string(m_server.Port())).c_str());
        m_pQueue = std::make_unique<CWebRequestQueue>(&m_target, &m_log, host.c_str(), &m_pinger);
        ASSERT_TRUE(m_pQueue->IsRunning());
    }
    void TearDown() override
    {
        m_pQueue.reset();
        m_server.Stop();
    }

    HttpTestServer m_server;
    CFakePinger m_pinger;
    CRecordingTarget m_target;
    CKeptLog m_log;
    std::unique_ptr<CWebRequestQueue> m_pQueue;
};

// A device that may take no new connection for a while (HttpTestServer::HoldConnections), and a
// queue aimed at it. "/order" answers at once, "/held" once the test lets it.
class WebRequestWithdrawalTest : public CQueueOnLoopbackTest
{
protected:
    void SetUp() override
    {
        using Req = HttpTestServer::Request;
        using Conn = HttpTestServer::Connection;
        m_server.Route("/order",
                       [](const Req& r, Conn& c) { c.Send(HttpTestServer::Reply(200, "OK", r.target)); });
        m_server.Route("/held", [this](const Req& r, Conn& c) {
            while (m_release.Wait(20) != PLATFORM_WAIT_SIGNALED)
                if (!c.Pause(0))
                    return;
            c.Send(HttpTestServer::Reply(200, "OK", r.target));
        });
        StartQueue();
    }
    // How many requests of that target the device has seen.
    size_t Seen(const std::string& sTarget) const
    {
        size_t n = 0;
        for (const auto& r : m_server.Requests())
            n += r.target == sTarget;
        return n;
    }
    // The queue has nothing pending and nothing in hand (bounded well below any time-out of the
    // tests' orders: a wait that ends only at a time-out fails it).
    bool Idle() const
    {
        return Test_WaitUntil(
            [this] { return m_pQueue->GetPendingCount() == 0 && m_pQueue->GetActiveCount() == 0; }, 20000);
    }
    // A read sent now is answered, and it is the only answer delivered since n were taken.
    void ExpectOnlyAReadAfter(size_t nTaken)
    {
        ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_TAGS, 10000, 99, u"/order?read"));
        ASSERT_TRUE(m_target.WaitFor(nTaken + 1));
        CWebRequestBase* p = m_pQueue->TakeCompleted();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetUserData(), 99);
        EXPECT_TRUE(p->IsSucceeded());
        m_pQueue->ReleaseRequest(p);
        EXPECT_EQ(m_pQueue->TakeCompleted(), nullptr);
        EXPECT_EQ(m_target.Messages().size(), nTaken + 1);
    }

    Platform_CEvent m_release{true, false};
};

// The worker waits for the device to take the first order's connection, the second order waits
// behind it: both are withdrawn, the first one's wait ends at once (not at its minute's
// time-out), neither ever reaches the device, and neither's end is delivered to anyone.
TEST_F(WebRequestWithdrawalTest, AnOrderWithdrawnWhileItConnectsIsNeverWrittenNorDelivered)
{
    ASSERT_TRUE(m_server.HoldConnections());
    ASSERT_TRUE(m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_WRITETAGS, 60000, 1, u"/order?n=1", 60000));
    ASSERT_TRUE(m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_ACKALARMS, 60000, 2, u"/order?n=2", 60000));
    ASSERT_TRUE(Test_WaitUntil([this] { return m_server.IsConnectionWaiting(); }, 30000));
    EXPECT_EQ(m_pQueue->GetActiveCount(), 1u);
    EXPECT_TRUE(m_pQueue->WithdrawRequest(GUI::WEBREQUEST_ID_WRITETAGS, 1))
        << "the order connecting was left to run";
    EXPECT_TRUE(m_pQueue->WithdrawRequest(GUI::WEBREQUEST_ID_ACKALARMS, 2));
    EXPECT_FALSE(m_pQueue->WithdrawRequest(GUI::WEBREQUEST_ID_WRITETAGS, 1)) << "withdrawn twice";
    ASSERT_TRUE(Idle()) << "the withdrawn order's connection was waited for";
    m_server.AdmitConnections();
    ExpectOnlyAReadAfter(0);
    EXPECT_EQ(Seen("/order?n=1"), 0u);
    EXPECT_EQ(Seen("/order?n=2"), 0u);
    // The second one is taken from the worker's hands too when the worker came to it first.
    EXPECT_GE(m_log.LinesWith(u"withdrawn before it was written"), 1u);
    EXPECT_EQ(m_log.LinesWith(u"withdrawn before it was written") + m_log.LinesWith(u"withdrawn unsent"), 2u);
    EXPECT_EQ(m_log.LinesWith(u"not sent: the bound"), 0u);
}

// An order the device has received is left to its answer, which is delivered.
TEST_F(WebRequestWithdrawalTest, AnOrderWrittenIsLeftToItsAnswer)
{
    ASSERT_TRUE(m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_WRITETAGS, 60000, 1, u"/held?n=1", 60000));
    ASSERT_TRUE(Test_WaitUntil([this] { return Seen("/held?n=1") == 1; }, 30000));
    EXPECT_FALSE(m_pQueue->WithdrawRequest(GUI::WEBREQUEST_ID_WRITETAGS, 1));
    m_release.Set();
    ASSERT_TRUE(m_target.WaitFor(1));
    CWebRequestBase* p = m_pQueue->TakeCompleted();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetUserData(), 1);
    EXPECT_TRUE(p->IsSucceeded());
    m_pQueue->ReleaseRequest(p);
    EXPECT_EQ(m_log.LinesWith(u"withdrawn"), 0u);
}

// The worker holds the order at its last look before the write, its connection made: a
// withdrawal then wins, and the order is never written; once it went, the write has won and the
// withdrawal fails.
TEST_F(WebRequestWithdrawalTest, AWithdrawalAtTheLastLookBeforeTheWriteWins)
{
    auto pAt = std::make_shared<Platform_CEvent>(true, false);
    auto pGo = std::make_shared<Platform_CEvent>(true, false);
    m_pQueue->SetWorkerHook([pAt, pGo](int32_t nPoint, const std::atomic<bool>&) {
        if (nPoint != GUI::WEBREQUEST_WORKER_WRITING || pAt->IsSet())
            return;
        pAt->Set();
        pGo->Wait(30000);
    });
    ASSERT_TRUE(m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_PRINT, 60000, 1, u"/order?n=1", 60000));
    ASSERT_EQ(pAt->Wait(30000), PLATFORM_WAIT_SIGNALED);
    EXPECT_TRUE(m_pQueue->WithdrawRequest(GUI::WEBREQUEST_ID_PRINT, 1));
    pGo->Set();
    ASSERT_TRUE(Idle());
    ExpectOnlyAReadAfter(0);
    EXPECT_EQ(Seen("/order?n=1"), 0u);
}

// Withdrawals at every moment around the write, without a hold: each is decided one way only.
// Withdrawn: never written, nothing delivered. Not withdrawn: written once and answered.
TEST_F(WebRequestWithdrawalTest, AWithdrawalAndTheWriteAreDecidedOneWayOnly)
{
    constexpr int ROUNDS = 300;
    size_t nDelivered = 0;
    int nWithdrawn = 0;
    for (int i = 0; i < ROUNDS; ++i)
    {
        SCOPED_TRACE(i);
        const std::string sTarget = "/order?n=" + std::to_string(i);
        ASSERT_TRUE(
            m_pQueue->SendOrderPath(GUI::WEBREQUEST_ID_WRITETAGS, 60000, i, tstring(sTarget.c_str()), 60000));
        // From at once to well past the exchange, in steps of 10 microseconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds((i % 100) * 10);
        while (std::chrono::steady_clock::now() < until)
        {
        }
        const bool bWithdrawn = m_pQueue->WithdrawRequest(GUI::WEBREQUEST_ID_WRITETAGS, i);
        if (bWithdrawn)
        {
            ++nWithdrawn;
            ASSERT_TRUE(Idle());
        }
        else
        {
            ASSERT_TRUE(m_target.WaitFor(++nDelivered));
            CWebRequestBase* p = m_pQueue->TakeCompleted();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->GetUserData(), i);
            EXPECT_TRUE(p->IsSucceeded()) << tstring(p->GetStateText()).ToUTF8();
            m_pQueue->ReleaseRequest(p);
        }
        EXPECT_EQ(m_pQueue->TakeCompleted(), nullptr);
        EXPECT_EQ(Seen(sTarget), bWithdrawn ? 0u : 1u)
            << (bWithdrawn ? "withdrawn and written" : "not written");
    }
    EXPECT_EQ(m_target.Messages().size(), nDelivered);
    // Both ways were taken (the first rounds withdraw before the worker takes the order).
    EXPECT_GT(nWithdrawn, 0);
    EXPECT_GT(nDelivered, 0u);
}
} // namespace

namespace
{

// A device that keeps its connections open between answers (as the simulator and real devices
// do), or closes them in one of the two ways a device may.
class WebRequestConnectionTest : public CQueueOnLoopbackTest
{
protected:
    void SetUp() override
    {
        using Req = HttpTestServer::Request;
        using Conn = HttpTestServer::Connection;
        m_server.SetKeepAlive(true);
        m_server.Route("/tags", [](const Req& r, Conn& c) {
            c.Send(HttpTestServer::KeepAliveReply(200, "OK", "<tags>" + r.target + "</tags>"));
        });
        // Says it closes, and does.
        m_server.Route("/closing", [](const Req& r, Conn& c) {
            c.Send(HttpTestServer::Reply(200, "OK", r.target));
            c.Close();
        });
        // Answers as if it kept the connection, then drops it without a word.
        m_server.Route("/dropping", [](const Req& r, Conn& c) {
            c.Send(HttpTestServer::KeepAliveReply(200, "OK", r.target));
            c.Close();
        });
        // Points elsewhere.
        m_server.Route("/moved", [](const Req&, Conn& c) {
            c.Send(HttpTestServer::Reply(302, "Found", "", "Location: /tags?n=moved\r\n"));
        });
        // Hangs up without answering.
        m_server.Route("/hangup", [](const Req&, Conn& c) { c.Close(); });
        // Takes the request and never answers (until the server stops).
        m_server.Route("/silent", [](const Req&, Conn& c) { c.Pause(60000); });
        // Acts on each request, and resets the connection before the answer of its first
        // delivery, as a device that restarts after it acted.
        m_server.Route("/acting", [this](const Req& r, Conn& c) {
            unsigned nTimes = 0;
            {
                std::lock_guard<std::mutex> guard(m_actedLock);
                nTimes = ++m_acted[r.target];
            }
            if (nTimes == 1)
                c.Reset();
            else
                c.Send(HttpTestServer::KeepAliveReply(200, "OK", r.target));
        });
        StartQueue();
    }

    // One request the way a display polls (or, with another id, gives an order): sent, answered,
    // taken, given back.
    int32_t Poll(const char16_t* pszPath, int n, int32_t nId = GUI::WEBREQUEST_ID_TAGS)
    {
        const size_t nBefore = m_target.Messages().size();
        EXPECT_TRUE(m_pQueue->SendWebRequest(nId, 3000, n, u"%s?n=%d", GUI::WebRequestRaw(pszPath), n));
        EXPECT_TRUE(m_target.WaitFor(nBefore + 1));
        CWebRequestBase* p = m_pQueue->TakeCompleted();
        EXPECT_NE(nullptr, p);
        if (p == nullptr)
            return GUI::WEBREQUEST_IDLE;
        const int32_t nState = p->IsSucceeded() ? GUI::WEBREQUEST_DONE : p->GetState() == GUI::WEBREQUEST_DONE
                                                                             ? GUI::WEBREQUEST_FAILED
                                                                             : p->GetState();
        m_pQueue->ReleaseRequest(p);
        return nState;
    }

    std::set<unsigned> ConnectionsSeen() const
    {
        std::set<unsigned> seen;
        for (const auto& r : m_server.Requests())
            seen.insert(r.connection);
        return seen;
    }

    unsigned Acted(const std::string& sTarget)
    {
        std::lock_guard<std::mutex> guard(m_actedLock);
        return m_acted[sTarget];
    }

    // How often the device acted on each "/acting" target; before the server, whose handler
    // threads count on it.
    std::mutex m_actedLock;
    std::map<std::string, unsigned> m_acted;
};

} // namespace

TEST_F(WebRequestConnectionTest, TenPollsReuseOneConnectionAndPingOnce)
{
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(GUI::WEBREQUEST_DONE, Poll(u"/tags", i)) << "poll " << i;
    EXPECT_EQ(10u, m_server.Requests().size());
    EXPECT_EQ(std::set<unsigned>{1u}, ConnectionsSeen());
    EXPECT_EQ(1u, m_pQueue->GetConnectCount());
    // The first exchange needed the echo; the answers since vouch for the device.
    EXPECT_EQ(1u, m_pinger.Pinged().size());
    EXPECT_EQ(1u, m_pQueue->GetPingCount());
}

// Both ways a device may end a connection after its answer: saying so, or silently. Every poll
// still gets its answer, on a new connection each time.
TEST_F(WebRequestConnectionTest, ADeviceClosingTheConnectionAfterEachAnswerStillWorks)
{
    for (const char16_t* pszPath : {u"/closing", u"/dropping"})
    {
        const size_t nRequestsBefore = m_server.Requests().size();
        for (int i = 1; i <= 5; ++i)
            ASSERT_EQ(GUI::WEBREQUEST_DONE, Poll(pszPath, i)) << tstring(pszPath).ToUTF8() << " poll " << i;
        EXPECT_EQ(nRequestsBefore + 5, m_server.Requests().size()) << "no request was sent twice";
    }
    EXPECT_EQ(10u, ConnectionsSeen().size());
    // Kept-alive again afterwards: the next two polls share one connection.
    ASSERT_EQ(GUI::WEBREQUEST_DONE, Poll(u"/tags", 1));
    ASSERT_EQ(GUI::WEBREQUEST_DONE, Poll(u"/tags", 2));
    const auto requests = m_server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 1].connection, requests[requests.size() - 2].connection);
}

// A failed exchange no longer vouches for the device: the next request asks for the echo
// first, so a device that went away is recognised at once.
TEST_F(WebRequestConnectionTest, AFailedExchangeBringsTheEchoBackBeforeTheNextRequest)
{
    ASSERT_EQ(GUI::WEBREQUEST_DONE, Poll(u"/tags", 1));
    ASSERT_EQ(GUI::WEBREQUEST_DONE, Poll(u"/tags", 2));
    EXPECT_EQ(1u, m_pinger.Pinged().size());
    EXPECT_EQ(GUI::WEBREQUEST_NO_ANSWER, Poll(u"/hangup", 3));
    ASSERT_EQ(GUI::WEBREQUEST_DONE, Poll(u"/tags", 4));
    EXPECT_EQ(2u, m_pinger.Pinged().size());
    ASSERT_EQ(GUI::WEBREQUEST_DONE, Poll(u"/tags", 5));
    EXPECT_EQ(2u, m_pinger.Pinged().size());
}

// A device that carries out an order and drops the kept connection before its answer gets the
// order once, and the order says its answer was lost; a read in the same place is sent again on
// a new connection and answered.
TEST_F(WebRequestConnectionTest, AnOrderWhoseAnswerIsLostReachesTheDeviceOnceAndSaysSo)
{
    const struct
    {
        int32_t m_nId;
        unsigned m_nDeliveries;
        int32_t m_nState;
    } cases[] = {
        {GUI::WEBREQUEST_ID_WRITETAGS, 1, GUI::WEBREQUEST_NO_ANSWER},
        {GUI::WEBREQUEST_ID_ACKALARMS, 1, GUI::WEBREQUEST_NO_ANSWER},
        {GUI::WEBREQUEST_ID_PRINT, 1, GUI::WEBREQUEST_NO_ANSWER},
        {GUI::WEBREQUEST_ID_LOGIN, 1, GUI::WEBREQUEST_NO_ANSWER},
        {GUI::WEBREQUEST_ID_TAGS, 2, GUI::WEBREQUEST_DONE},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_nId);
        ++n;
        // The kept connection the order meets.
        ASSERT_EQ(GUI::WEBREQUEST_DONE, Poll(u"/tags", 100 + n));
        EXPECT_EQ(c.m_nState, Poll(u"/acting", n, c.m_nId));
        EXPECT_EQ(c.m_nDeliveries, Acted("/acting?n=" + std::to_string(n)));
    }
}

// A device that answers an order with a redirect: the order is not sent again where it points,
// and the redirect is its answer, a refusal with its status and reason; a read follows it.
TEST_F(WebRequestConnectionTest, AnOrderAnsweredWithARedirectIsToldAsItCame)
{
    const struct
    {
        int32_t m_nId;
        uint32_t m_nStatus;
        size_t m_nRequests;
    } cases[] = {
        {GUI::WEBREQUEST_ID_WRITETAGS, 302, 1},
        {GUI::WEBREQUEST_ID_PRINT, 302, 1},
        {GUI::WEBREQUEST_ID_TAGS, 200, 2},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_nId);
        ++n;
        const size_t nBefore = m_server.Requests().size();
        const size_t nPosted = m_target.Messages().size();
        ASSERT_TRUE(m_pQueue->SendWebRequest(c.m_nId, 3000, n, u"/moved?n=%d", n));
        ASSERT_TRUE(m_target.WaitFor(nPosted + 1));
        CWebRequestBase* p = m_pQueue->TakeCompleted();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetState(), GUI::WEBREQUEST_DONE);
        EXPECT_EQ(p->GetHttpStatus(), c.m_nStatus);
        if (c.m_nStatus != 200)
        {
            EXPECT_FALSE(p->IsSucceeded());
            EXPECT_FALSE(p->IsAnswerLost());
            EXPECT_EQ(tstring(p->GetStateText()).ToUTF8(), "Found");
        }
        EXPECT_EQ(m_server.Requests().size() - nBefore, c.m_nRequests);
        m_pQueue->ReleaseRequest(p);
    }
}

// An order that went out and met the time-out may have been carried out as well; one that was
// answered, even with a refusal, was not lost.
TEST_F(WebRequestConnectionTest, AnOrderThatTimesOutAfterItWentOutCountsAsLost)
{
    // Time enough to connect and send on a loaded machine: the order must go out before its
    // time-out, which the device then lets pass.
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ACKALARMS, 3000, 1, u"/silent"));
    ASSERT_TRUE(m_pQueue->SendWebRequest(GUI::WEBREQUEST_ID_ACKALARMS, 10000, 2, u"/nosuchpath"));
    ASSERT_TRUE(m_target.WaitFor(2));
    CWebRequestBase* pTimedOut = m_pQueue->TakeCompleted();
    CWebRequestBase* pRefused = m_pQueue->TakeCompleted();
    ASSERT_NE(pTimedOut, nullptr);
    ASSERT_NE(pRefused, nullptr);
    EXPECT_EQ(pTimedOut->GetState(), GUI::WEBREQUEST_TIMEOUT);
    EXPECT_TRUE(pTimedOut->IsAnswerLost());
    EXPECT_EQ(pRefused->GetState(), GUI::WEBREQUEST_DONE);
    EXPECT_EQ(pRefused->GetHttpStatus(), 404u);
    EXPECT_FALSE(pRefused->IsAnswerLost());
    m_pQueue->ReleaseRequest(pTimedOut);
    m_pQueue->ReleaseRequest(pRefused);
}
