#include "core/WebClient.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "HttpTestServer.h"
#include "core/QueryString.h"
#include "core/Socket.h"

#include "TestCaseName.h"
#include "TestTempDir.h"

namespace
{

using Clock = std::chrono::steady_clock;

std::string Contents(Core_CMemStream& s)
{
    uint32_t size = 0;
    s.GetSize(size);
    std::string out(size, '\0');
    uint32_t count = 0;
    bool end = false;
    if (size > 0)
        s.Read(reinterpret_cast<uint8_t*>(out.data()), size, count, end);
    out.resize(count);
    return out;
}

tstring U(const std::string& s)
{
    return tstring(s);
}

// A stream that refuses every write after the first limit bytes.
class CRefusingStream : public Core_CMemStream
{
public:
    explicit CRefusingStream(uint32_t limit) : m_limit(limit) {}
    CORE_RESULT Write(const uint8_t* data, uint32_t length) override
    {
        if (m_written + length > m_limit)
            return CORE_RESULT_WRITE_ERROR;
        m_written += length;
        return Core_CMemStream::Write(data, length);
    }

private:
    uint32_t m_limit;
    uint32_t m_written = 0;
};

class WebClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server_.Route("/length", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send(HttpTestServer::Reply(200, "OK", "<tags/>", "Content-Type: text/xml; charset=utf-8\r\n"));
        });
        server_.Route("/nolength", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send(HttpTestServer::Reply(200, "OK", "close-delimited body", "", false));
        });
        server_.Route("/chunked", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                   "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n");
        });
        server_.Route("/slow", [this](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nfirst part|");
            firstPartSent_.Set();
            c.Pause(60000); // ends early when the server stops
        });
        server_.Route("/big", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            const std::string block(4096, 'x');
            for (int i = 0; i < 64 && c.Send(block); ++i)
            {
            }
        });
        server_.Route("/declaredbig", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 262144\r\nConnection: close\r\n\r\n");
            const std::string block(4096, 'x');
            for (int i = 0; i < 64 && c.Send(block); ++i)
            {
            }
        });
        server_.Route("/headers", [](const HttpTestServer::Request& r, HttpTestServer::Connection& c) {
            const std::string body = "agent=" + r.Header("User-Agent") +
                                     ";lang=" + r.Header("Accept-Language") + ";x=" + r.Header("X-Token");
            c.Send(HttpTestServer::Reply(200, "OK", body, "Server: TestServer/1.0\r\nAllow: 123abc\r\n"));
        });
        server_.Route("/longreason", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send(HttpTestServer::Reply(200, std::string(300, 'R'), "b",
                                         "Content-Type: " + std::string(200, 't') + "\r\n"));
        });
        server_.Route("/short", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten..");
        });
        server_.Route("/garbage", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send("NOT HTTP AT ALL\r\n\r\n");
        });
        server_.Route("/badchunk", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\nzz\r\nabc\r\n");
        });
        server_.Route("/redirect", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send(HttpTestServer::Reply(302, "Found", "", "Location: /length\r\n"));
        });
        server_.Route("/redirect-file", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send(HttpTestServer::Reply(302, "Found", "", "Location: file:///etc/passwd\r\n"));
        });
        ASSERT_TRUE(server_.Start());
    }

    tstring Url(const std::string& target) const { return U(server_.Url(target)); }

    // Declared before the server so that it outlives the server's handler threads, which set it.
    Platform_CEvent firstPartSent_{true, false};
    HttpTestServer server_;
};

TEST_F(WebClientTest, RepliesWithAndWithoutLengthKeepTheirBody)
{
    struct Case
    {
        const char* path;
        const char* body;
        uint32_t contentLength;
    };
    const Case cases[] = {
        {"/length", "<tags/>", 7},
        {"/nolength", "close-delimited body", 0},
        {"/chunked", "hello, world", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        tagWEB_RESPONSE resp{};
        Core_CMemStream body;
        ASSERT_EQ(Web_Get(Url(c.path).c_str(), &resp, &body, 30000, nullptr), WEB_RESULT_OK);
        EXPECT_EQ(resp.m_nStatusCode, 200u);
        EXPECT_EQ(std::u16string(resp.m_szStatusText), u"OK");
        EXPECT_EQ(resp.m_nContentLength, c.contentLength);
        EXPECT_EQ(Contents(body), c.body);
        EXPECT_LT(resp.m_nElapsed, 30000u);
    }
    tagWEB_RESPONSE resp{};
    Core_CMemStream body;
    ASSERT_EQ(Web_Get(Url("/length").c_str(), &resp, &body, WEB_INFINITE, nullptr), WEB_RESULT_OK);
    EXPECT_EQ(std::u16string(resp.m_szContentType), u"text/xml; charset=utf-8");
}

TEST_F(WebClientTest, BrokenRepliesFail)
{
    const char* paths[] = {"/short", "/garbage", "/badchunk", "/redirect-file"};
    for (const char* path : paths)
    {
        SCOPED_TRACE(path);
        tagWEB_RESPONSE resp{};
        Core_CMemStream body;
        EXPECT_EQ(Web_Get(Url(path).c_str(), &resp, &body, 30000, nullptr), WEB_RESULT_FAILED);
        EXPECT_EQ(resp.m_nStatusCode, 0u);
        if (std::string(path) == "/short")
        {
            EXPECT_EQ(Contents(body), "only ten..");
        }
    }
}

TEST_F(WebClientTest, RedirectIsFollowed)
{
    tagWEB_RESPONSE resp{};
    Core_CMemStream body;
    ASSERT_EQ(Web_Get(Url("/redirect").c_str(), &resp, &body, 30000, nullptr), WEB_RESULT_OK);
    EXPECT_EQ(resp.m_nStatusCode, 200u);
    EXPECT_EQ(Contents(body), "<tags/>");
}

TEST_F(WebClientTest, NotFoundIsAnAnswerNotAFailure)
{
    tagWEB_RESPONSE resp{};
    Core_CMemStream body;
    ASSERT_EQ(Web_Get(Url("/nothing-here?x=1").c_str(), &resp, &body, 30000, nullptr), WEB_RESULT_OK);
    EXPECT_EQ(resp.m_nStatusCode, 404u);
    EXPECT_EQ(std::u16string(resp.m_szStatusText), u"Not Found");
    EXPECT_EQ(Contents(body), "no such page");
}

TEST_F(WebClientTest, TimeoutKeepsThePartialBody)
{
    tagWEB_RESPONSE resp{};
    resp.m_nStatusCode = 77;
    Core_CMemStream body;
    // The first part goes out as soon as the request is read; the time-out leaves a loaded
    // machine (sanitizers, busy cores) ample time to get it there before the rest never comes.
    constexpr uint32_t nTimeoutMs = 5000;
    const auto start = Clock::now();
    EXPECT_EQ(Web_Get(Url("/slow").c_str(), &resp, &body, nTimeoutMs, nullptr), WEB_RESULT_TIMEOUT);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(nTimeoutMs - 50));
    EXPECT_LT(took, std::chrono::seconds(40));
    EXPECT_EQ(Contents(body), "first part|");
    EXPECT_EQ(resp.m_nStatusCode, 0u); // the record is filled on success only
    EXPECT_GE(resp.m_nElapsed, nTimeoutMs - 50);
}

TEST_F(WebClientTest, CancelMidBodyEndsPromptly)
{
    Platform_CEvent cancel(false, false);
    std::thread canceller([&] {
        if (firstPartSent_.Wait(30000) == PLATFORM_WAIT_SIGNALED)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.Set();
    });
    tagWEB_RESPONSE resp{};
    Core_CMemStream body;
    const auto start = Clock::now();
    EXPECT_EQ(Web_Get(Url("/slow").c_str(), &resp, &body, WEB_INFINITE, &cancel), WEB_RESULT_CANCELLED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)); // the server would hold it for 60 s
    canceller.join();
    EXPECT_EQ(Contents(body), "first part|");
    EXPECT_FALSE(cancel.IsSet()); // the auto-reset signal was taken
}

TEST_F(WebClientTest, CancelAlreadySetEndsBeforeAnyTraffic)
{
    Platform_CEvent cancel(true, true);
    tagWEB_RESPONSE resp{};
    EXPECT_EQ(Web_Get(Url("/length").c_str(), &resp, nullptr, 30000, &cancel), WEB_RESULT_CANCELLED);
    EXPECT_EQ(resp.m_nStatusCode, 0u);
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(WebClientTest, RefusedConnectionFails)
{
    tagWEB_RESPONSE resp{};
    const tstring url = U("http://127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()) + "/x");
    EXPECT_EQ(Web_Get(url.c_str(), &resp, nullptr, 30000, nullptr), WEB_RESULT_FAILED);
    EXPECT_EQ(resp.m_nStatusCode, 0u);
}

TEST_F(WebClientTest, FailedBodyWriteFailsTheCall)
{
    CRefusingStream body(5);
    tagWEB_RESPONSE resp{};
    EXPECT_EQ(Web_Get(Url("/nolength").c_str(), &resp, &body, 30000, nullptr), WEB_RESULT_FAILED);
}

TEST_F(WebClientTest, BodyAboveTheCapFails)
{
    Web_CClient client;
    ASSERT_EQ(client.Open(), WEB_RESULT_OK);
    client.SetMaxBodySize(10000);
    Core_CMemStream body;
    tagWEB_RESPONSE resp{};
    EXPECT_EQ(client.Get(Url("/big").c_str(), &resp, &body, 30000, nullptr, nullptr, nullptr, 0),
              WEB_RESULT_TOO_LARGE);
    uint32_t size = 0;
    body.GetSize(size);
    EXPECT_LE(size, 10000u);
    EXPECT_FALSE(client.GetLastErrorText().empty());

    // A declared length above the cap is refused before a byte of the body is kept.
    Core_CMemStream declared;
    EXPECT_EQ(client.Get(Url("/declaredbig").c_str(), &resp, &declared, 30000, nullptr, nullptr, nullptr, 0),
              WEB_RESULT_TOO_LARGE);
    declared.GetSize(size);
    EXPECT_EQ(size, 0u);

    client.SetMaxBodySize(WEB_DEFAULT_MAX_BODY);
    Core_CMemStream all;
    EXPECT_EQ(client.Get(Url("/big").c_str(), &resp, &all, 30000, nullptr, nullptr, nullptr, 0),
              WEB_RESULT_OK);
    all.GetSize(size);
    EXPECT_EQ(size, 64u * 4096u);
}

TEST_F(WebClientTest, RequestHeadersAndHeaderQueries)
{
    Web_CClient client;
    ASSERT_EQ(client.Open(), WEB_RESULT_OK);
    const char16_t block[] = u"Accept-Language: de\r\nX-Token: 7\r\n";
    tagWEB_REQUESTHEADERS headers{block, -1};
    tagWEB_HEADERQUERY queries[4];
    queries[0].m_nHeaderId = WEB_HEADER_CONTENT_LENGTH;
    queries[1].m_nHeaderId = WEB_HEADER_SERVER;
    queries[2].m_nHeaderId = WEB_HEADER_DATE;
    queries[2].m_value.SetUInt32(99); // absent: cleared
    queries[3].m_nHeaderId = WEB_HEADER_ALLOW;
    Core_CMemStream body;
    tagWEB_RESPONSE resp{};
    ASSERT_EQ(client.Get(Url("/headers").c_str(), &resp, &body, 30000, nullptr, &headers, queries, 4),
              WEB_RESULT_OK);
    EXPECT_EQ(Contents(body), "agent=Web_CClient;lang=de;x=7");
    EXPECT_EQ(queries[0].m_value.GetType(), CORE_VARTYPE_UINT32);
    uint32_t number = 0;
    EXPECT_TRUE(queries[0].m_value.GetUInt32(number));
    EXPECT_EQ(number, resp.m_nContentLength);
    EXPECT_EQ(queries[1].m_value.GetType(), CORE_VARTYPE_TEXT);
    ASSERT_NE(queries[1].m_value.GetText(), nullptr);
    EXPECT_EQ(std::u16string(queries[1].m_value.GetText()), u"TestServer/1.0");
    EXPECT_EQ(queries[2].m_value.GetType(), CORE_VARTYPE_EMPTY);
    EXPECT_EQ(queries[3].m_value.GetType(), CORE_VARTYPE_UINT32); // read as a number, not strictly
    EXPECT_TRUE(queries[3].m_value.GetUInt32(number));
    EXPECT_EQ(number, 123u);
}

TEST_F(WebClientTest, OverlongFieldsAreLeftEmpty)
{
    tagWEB_RESPONSE resp{};
    ASSERT_EQ(Web_Get(Url("/longreason").c_str(), &resp, nullptr, 30000, nullptr), WEB_RESULT_OK);
    EXPECT_EQ(resp.m_nStatusCode, 200u);
    EXPECT_EQ(resp.m_szStatusText[0], 0);
    EXPECT_EQ(resp.m_szContentType[0], 0);
}

TEST_F(WebClientTest, OnlyHttpAndHttpsAndNoProxy)
{
    tagWEB_RESPONSE resp{};
    EXPECT_EQ(Web_Get(u"file:///etc/passwd", &resp, nullptr, 30000, nullptr), WEB_RESULT_FAILED);
    EXPECT_EQ(Web_Get(U("ftp://127.0.0.1:" + std::to_string(server_.Port()) + "/").c_str(), &resp, nullptr,
                      30000, nullptr),
              WEB_RESULT_FAILED);
    EXPECT_TRUE(server_.Requests().empty());

    // A proxy in the environment would send the request to a dead port.
    const std::string dead = "http://127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort());
    setenv("http_proxy", dead.c_str(), 1);
    setenv("HTTP_PROXY", dead.c_str(), 1);
    setenv("ALL_PROXY", dead.c_str(), 1);
    const int32_t r = Web_Get(Url("/length").c_str(), &resp, nullptr, 30000, nullptr);
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("ALL_PROXY");
    EXPECT_EQ(r, WEB_RESULT_OK);
    EXPECT_EQ(resp.m_nStatusCode, 200u);
}

// A device that speaks https on a loopback port, with a self-signed certificate for "localhost"
// made for it in a folder of its own, which goes with it. Accepts wait up to 30 s.
class CTlsTestDevice
{
public:
    CTlsTestDevice() : m_listener(&m_context, CORE_SSL_SIDE_SERVER) {}
    ~CTlsTestDevice()
    {
        if (!m_sDir.empty())
            std::filesystem::remove_all(m_sDir);
    }

    // Makes the certificate and listens; the test fails when either does not work.
    void Start()
    {
        m_sDir = Test_MakeTempDir("webtls_XXXXXX");
        ASSERT_FALSE(m_sDir.empty());
        m_sCert = tstring(m_sDir + "/cert.pem");
        const tstring key(m_sDir + "/key.pem");
        ASSERT_EQ(Core_CreateSelfSignedCertificate(u"localhost", m_sCert.c_str(), key.c_str(), 1), CORE_RESULT_OK);
        ASSERT_EQ(m_context.UseCertificateAndKey(m_sCert.c_str(), key.c_str()), CORE_RESULT_OK);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(m_listener.Bind(reinterpret_cast<sockaddr*>(&sa), sizeof sa), CORE_RESULT_OK);
        ASSERT_EQ(m_listener.Listen(4), CORE_RESULT_OK);
        ASSERT_EQ(m_listener.GetLocalAddress(&sa), CORE_RESULT_OK);
        m_listener.SetReceiveTimeout(30000);
        m_listener.SetSendTimeout(30000);
        m_nPort = ntohs(sa.sin_port);
    }

    Core_CSecureSocket& Listener() { return m_listener; }
    const tstring& Certificate() const { return m_sCert; }
    int Port() const { return m_nPort; }

private:
    std::string m_sDir;
    tstring m_sCert;
    Core_CSslContext m_context;
    Core_CSecureSocket m_listener;
    int m_nPort = 0;
};

// A device that speaks https with its own self-signed certificate for "localhost": the client
// must refuse it until told to trust that certificate, and then only under that name.
TEST(WebClientTls, DeviceCertificateAndNameAreVerified)
{
    CTlsTestDevice device;
    ASSERT_NO_FATAL_FAILURE(device.Start());
    Core_CSecureSocket& listener = device.Listener();

    struct Case
    {
        bool trust;
        const char* host;
        int32_t result;
    };
    const Case cases[] = {{false, "localhost", WEB_RESULT_FAILED},
                          {true, "127.0.0.1", WEB_RESULT_FAILED},
                          {true, "localhost", WEB_RESULT_OK}};
    std::thread server([&] {
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            std::unique_ptr<Core_CSecureSocket> peer(listener.Accept(nullptr, nullptr));
            if (!peer)
                return;
            std::string request;
            char buf[512];
            uint32_t got = 0;
            while (request.find("\r\n\r\n") == std::string::npos &&
                   peer->Receive(buf, sizeof buf, &got) == CORE_RESULT_OK && got > 0)
                request.append(buf, got);
            if (request.find("\r\n\r\n") != std::string::npos)
            {
                const std::string reply =
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                peer->SendAll(reply.data(), static_cast<uint32_t>(reply.size()), 0);
            }
            peer->Close(true);
        }
    });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        Web_CClient client;
        ASSERT_EQ(client.Open(), WEB_RESULT_OK);
        if (c.trust)
            client.SetTrustFile(device.Certificate().c_str());
        tagWEB_RESPONSE resp{};
        Core_CMemStream body;
        const std::string url = std::string("https://") + c.host + ":" + std::to_string(device.Port()) + "/";
        EXPECT_EQ(client.Get(U(url).c_str(), &resp, &body, 30000, nullptr, nullptr, nullptr, 0), c.result);
        EXPECT_EQ(Contents(body), c.result == WEB_RESULT_OK ? "ok" : "");
    }
    server.join();
}

TEST(WebClient, OpenCloseAndArguments)
{
    Web_CClient client;
    tagWEB_RESPONSE resp{};
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.Get(u"http://127.0.0.1/", &resp, nullptr, 1000, nullptr, nullptr, nullptr, 0),
              WEB_RESULT_NOT_OPEN);
    EXPECT_EQ(client.Close(), WEB_RESULT_NOT_OPEN);
    EXPECT_EQ(client.Open(u"Agent"), WEB_RESULT_OK);
    EXPECT_EQ(client.Open(), WEB_RESULT_ALREADY_OPEN);
    EXPECT_TRUE(client.IsOpen());
    EXPECT_EQ(client.Get(u"", &resp, nullptr, 1000, nullptr, nullptr, nullptr, 0), WEB_RESULT_INVALID_ARG);
    EXPECT_EQ(client.Get(nullptr, &resp, nullptr, 1000, nullptr, nullptr, nullptr, 0),
              WEB_RESULT_INVALID_ARG);
    EXPECT_EQ(client.WaitAsync(0), WEB_RESULT_NOT_PENDING);
    EXPECT_EQ(client.CancelAsync(0), WEB_RESULT_NOT_PENDING);
    EXPECT_EQ(client.Close(), WEB_RESULT_OK);
    EXPECT_EQ(client.GetAsync(u"http://127.0.0.1/", &resp, nullptr, 1000, nullptr, nullptr, 0),
              WEB_RESULT_NOT_OPEN);
}

TEST_F(WebClientTest, AsyncRequestCompletesAndIsCancellable)
{
    Web_CClient client;
    ASSERT_EQ(client.Open(), WEB_RESULT_OK);
    tagWEB_RESPONSE resp{};
    Core_CMemStream body;
    ASSERT_EQ(client.GetAsync(Url("/length").c_str(), &resp, &body, 30000, nullptr, nullptr, 0),
              WEB_RESULT_OK);
    EXPECT_EQ(client.WaitAsync(30000), WEB_RESULT_OK);
    EXPECT_EQ(resp.m_nStatusCode, 200u);
    EXPECT_EQ(Contents(body), "<tags/>");
    EXPECT_EQ(client.CancelAsync(0), WEB_RESULT_NOT_PENDING);

    tagWEB_RESPONSE slowResp{};
    Core_CMemStream slowBody;
    ASSERT_EQ(client.GetAsync(Url("/slow").c_str(), &slowResp, &slowBody, WEB_INFINITE, nullptr, nullptr, 0),
              WEB_RESULT_OK);
    ASSERT_EQ(firstPartSent_.Wait(30000), PLATFORM_WAIT_SIGNALED);
    EXPECT_EQ(client.GetAsync(Url("/length").c_str(), &resp, &body, 30000, nullptr, nullptr, 0),
              WEB_RESULT_BUSY);
    EXPECT_EQ(client.WaitAsync(0), WEB_RESULT_BUSY);
    EXPECT_EQ(client.CancelAsync(30000), WEB_RESULT_CANCELLED);

    // Close cancels a pending request instead of waiting for the slow server.
    firstPartSent_.Reset();
    ASSERT_EQ(client.GetAsync(Url("/slow").c_str(), &slowResp, &slowBody, WEB_INFINITE, nullptr, nullptr, 0),
              WEB_RESULT_OK);
    ASSERT_EQ(firstPartSent_.Wait(30000), PLATFORM_WAIT_SIGNALED);
    const auto start = Clock::now();
    EXPECT_EQ(client.Close(), WEB_RESULT_OK);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
}

} // namespace

namespace
{

// Many small device servers write an answer's head and its body in two writes and leave Nagle's
// rule on, so the body leaves only once the head is acknowledged. Linux delays that
// acknowledgement by at least 40 ms on a connection that looks interactive, which a kept one does
// when its requests follow each other closely: each such poll would wait for it, where a new
// connection answers at once. A held poll takes 40 ms or more however idle the machine is, and
// would be every one of the ten; a busy machine may now and then delay a poll as long for other
// reasons, so a few are allowed.
void ExpectTenPollsNotHeld(const std::string& url, const tstring& trustFile = tstring())
{
    Web_CClient client;
    ASSERT_EQ(WEB_RESULT_OK, client.Open());
    if (!trustFile.empty())
        client.SetTrustFile(trustFile.c_str());
    const auto poll = [&](int n) {
        Core_CMemStream body;
        const auto start = Clock::now();
        const int32_t result = client.Get(U(url + "?n=" + std::to_string(n)).c_str(), nullptr, &body, 30000,
                                          nullptr, nullptr, nullptr, 0);
        const auto took = Clock::now() - start;
        EXPECT_EQ(WEB_RESULT_OK, result) << "poll " << n << ": " << client.GetLastErrorText();
        EXPECT_EQ("<values>" + std::to_string(n) + "</values>", Contents(body)) << "poll " << n;
        return std::chrono::duration_cast<std::chrono::milliseconds>(took);
    };
    poll(0); // opens the connection
    int nHeld = 0;
    std::string times;
    for (int n = 1; n <= 10; ++n)
    {
        const auto took = poll(n);
        times += " " + std::to_string(took.count());
        if (took >= std::chrono::milliseconds(40))
            ++nHeld;
    }
    EXPECT_EQ(1u, client.GetConnectCount()) << "every poll on the one kept connection";
    EXPECT_LE(nHeld, 3) << "polls of 40 ms or more, ms:" << times;
}

// The head and the body of the answer to a "?n=<n>" request, apart.
std::pair<std::string, std::string> ValuesReply(const std::string& target)
{
    const size_t at = target.find("?n=");
    const std::string body = "<values>" + (at == std::string::npos ? "" : target.substr(at + 3)) + "</values>";
    const std::string reply = HttpTestServer::KeepAliveReply(200, "OK", body);
    return {reply.substr(0, reply.size() - body.size()), body};
}

TEST(WebClientKeptConnection, TenPollsAreNotHeldByTheDelayedAcknowledgement)
{
    HttpTestServer server;
    server.SetKeepAlive(true);
    server.Route("/values", [](const HttpTestServer::Request& r, HttpTestServer::Connection& c) {
        const auto reply = ValuesReply(r.target);
        c.Send(reply.first);
        c.Send(reply.second);
    });
    ASSERT_TRUE(server.Start());
    ExpectTenPollsNotHeld(server.Url("/values"));
}

// The same over TLS, where keeping the connection saves a handshake per poll: each of the
// device's writes is a record of its own.
TEST(WebClientKeptConnection, TenPollsOverTlsAreNotHeldByTheDelayedAcknowledgement)
{
    CTlsTestDevice device;
    ASSERT_NO_FATAL_FAILURE(device.Start());
    Core_CSecureSocket& listener = device.Listener();
    // One connection, answered until the client closes it.
    std::thread server([&] {
        std::unique_ptr<Core_CSecureSocket> peer(listener.Accept(nullptr, nullptr));
        if (!peer)
            return;
        peer->SetReceiveTimeout(30000);
        peer->SetSendTimeout(30000);
        std::string pending;
        for (;;)
        {
            char buf[512];
            uint32_t got = 0;
            size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos &&
                   peer->Receive(buf, sizeof buf, &got) == CORE_RESULT_OK && got > 0)
                pending.append(buf, got);
            if (end == std::string::npos)
                break;
            const std::string line = pending.substr(0, pending.find("\r\n"));
            pending.erase(0, end + 4);
            const auto reply = ValuesReply(line.substr(0, line.rfind(' ')));
            if (peer->SendAll(reply.first.data(), static_cast<uint32_t>(reply.first.size()), 0) != CORE_RESULT_OK ||
                peer->SendAll(reply.second.data(), static_cast<uint32_t>(reply.second.size()), 0) != CORE_RESULT_OK)
                break;
        }
        peer->Close(true);
    });
    ExpectTenPollsNotHeld("https://localhost:" + std::to_string(device.Port()) + "/values", device.Certificate());
    server.join();
}

// ---- A device that acts on a request and drops the connection before its answer ----

// A device on keep-alive connections: "/values" answers; "/order" acts (counted) and, the first
// time, resets the connection before any byte of its answer, as a device that restarts after it
// acted, or a switch that lost the answer. Later deliveries are answered.
class CActingDevice
{
public:
    CActingDevice()
    {
        m_server.SetKeepAlive(true);
        m_server.Route("/values", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            c.Send(HttpTestServer::KeepAliveReply(200, "OK", "<values/>"));
        });
        m_server.Route("/order", [this](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
            if (++m_nDeliveries == 1 && m_bResetFirst)
                c.Reset();
            else
                c.Send(HttpTestServer::KeepAliveReply(200, "OK", "<done/>"));
        });
    }
    bool Start(bool bResetFirst)
    {
        m_bResetFirst = bResetFirst;
        return m_server.Start();
    }
    tstring Url(const std::string& target) const { return U(m_server.Url(target)); }
    unsigned Deliveries() const { return m_nDeliveries.load(); }
    // The connection each request came on, in arrival order.
    std::vector<unsigned> Connections() const
    {
        std::vector<unsigned> out;
        for (const HttpTestServer::Request& r : m_server.Requests())
            out.push_back(r.connection);
        return out;
    }

private:
    // Before the server, so it outlives the handler threads that count on it.
    std::atomic<unsigned> m_nDeliveries{0};
    bool m_bResetFirst = true;
    HttpTestServer m_server;
};

struct SOnceCase
{
    const char* m_pszName;
    bool m_bKept;           // a read on the client's connection first
    uint32_t m_nFlags;      // WEB_GET_*
    unsigned m_nDeliveries; // what the device got
    int32_t m_nResult;
};

// A read may be sent again: on a kept connection that died the resend is answered. An order never
// is, kept connection or new, and its lost answer says so.
const SOnceCase ONCE_CASES[] = {
    {"ReadOnAKeptConnection", true, WEB_GET_DEFAULT, 2, WEB_RESULT_OK},
    {"ReadOnANewConnection", false, WEB_GET_DEFAULT, 1, WEB_RESULT_NO_ANSWER},
    {"OrderOnAKeptConnection", true, WEB_GET_ONCE, 1, WEB_RESULT_NO_ANSWER},
    {"OrderOnANewConnection", false, WEB_GET_ONCE, 1, WEB_RESULT_NO_ANSWER},
};

class WebClientOnce : public ::testing::TestWithParam<SOnceCase>
{
};

TEST_P(WebClientOnce, AnOrderReachesTheDeviceOnceWhenItsAnswerIsLost)
{
    const SOnceCase& c = GetParam();
    CActingDevice device;
    ASSERT_TRUE(device.Start(true));
    Web_CClient client;
    ASSERT_EQ(client.Open(), WEB_RESULT_OK);
    if (c.m_bKept)
    {
        ASSERT_EQ(client.Get(device.Url("/values").c_str(), nullptr, nullptr, 30000, nullptr, nullptr, nullptr, 0),
                  WEB_RESULT_OK)
            << client.GetLastErrorText();
    }
    tagWEB_RESPONSE resp{};
    Core_CMemStream body;
    const int32_t result =
        client.Get(device.Url("/order").c_str(), &resp, &body, 30000, nullptr, nullptr, nullptr, 0, c.m_nFlags);
    EXPECT_EQ(device.Deliveries(), c.m_nDeliveries);
    EXPECT_EQ(result, c.m_nResult) << Web_GetResultNameA(result) << ": " << client.GetLastErrorText();
    if (c.m_nResult == WEB_RESULT_NO_ANSWER)
    {
        EXPECT_EQ(resp.m_nStatusCode, 0u);
        EXPECT_EQ(Contents(body), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WebClientOnce, ::testing::ValuesIn(ONCE_CASES), Test_NamedBy<&SOnceCase::m_pszName>());

// Whether the request went out, which only the peer's answer could otherwise tell: not when the
// connection was refused; yes when the answer was lost or the time-out ran out after it.
TEST(WebClientOnceConnections, TheResponseSaysWhetherTheRequestWentOut)
{
    CActingDevice device;
    ASSERT_TRUE(device.Start(true));
    // Before the server, whose handler thread sets it.
    Platform_CEvent arrived{true, false};
    HttpTestServer silent;
    silent.Route("/order", [&arrived](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
        arrived.Set();
        c.Pause(60000); // ends early when the server stops
    });
    ASSERT_TRUE(silent.Start());
    const struct
    {
        const char* m_pszName;
        std::string m_sUrl;
        uint32_t m_nTimeoutMs;
        int32_t m_nResult;
        bool m_bSent;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()) + "/order", 30000,
         WEB_RESULT_FAILED, false},
        {"answer lost", device.Url("/order").ToUTF8(), 30000, WEB_RESULT_NO_ANSWER, true},
        {"answered", device.Url("/order").ToUTF8(), 30000, WEB_RESULT_OK, true},
        {"no answer in time", silent.Url("/order"), 300, WEB_RESULT_TIMEOUT, true},
    };
    Web_CClient client;
    ASSERT_EQ(client.Open(), WEB_RESULT_OK);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        tagWEB_RESPONSE resp{};
        resp.m_bRequestSent = !c.m_bSent;
        EXPECT_EQ(client.Get(U(c.m_sUrl).c_str(), &resp, nullptr, c.m_nTimeoutMs, nullptr, nullptr, nullptr, 0,
                             WEB_GET_ONCE),
                  c.m_nResult);
        EXPECT_EQ(resp.m_bRequestSent, c.m_bSent);
    }
    EXPECT_EQ(arrived.Wait(10000), PLATFORM_WAIT_SIGNALED);
}

// An order goes out on a connection of its own, the kept one closed first (a small device may take
// one connection at a time); the reads after it keep the order's connection.
TEST(WebClientOnceConnections, AnOrderTakesANewConnectionThatTheReadsAfterItKeep)
{
    CActingDevice device;
    ASSERT_TRUE(device.Start(false));
    Web_CClient client;
    ASSERT_EQ(client.Open(), WEB_RESULT_OK);
    const auto get = [&](const char* target, uint32_t nFlags) {
        return client.Get(device.Url(target).c_str(), nullptr, nullptr, 30000, nullptr, nullptr, nullptr, 0, nFlags);
    };
    ASSERT_EQ(get("/values", WEB_GET_DEFAULT), WEB_RESULT_OK);
    ASSERT_EQ(get("/values", WEB_GET_DEFAULT), WEB_RESULT_OK);
    ASSERT_EQ(get("/order", WEB_GET_ONCE), WEB_RESULT_OK);
    ASSERT_EQ(get("/values", WEB_GET_DEFAULT), WEB_RESULT_OK);
    EXPECT_EQ(device.Deliveries(), 1u);
    EXPECT_EQ(device.Connections(), (std::vector<unsigned>{1, 1, 2, 2}));
    EXPECT_EQ(client.GetConnectCount(), 2u);
}

// A device that answers an order with a redirect: the order is not sent again to where it
// points (that would be a second request on a connection the at-most-once rule does not
// cover); the redirect is the answer, with its status and reason. A read follows it as before.
TEST(WebClientOnceConnections, AnOrderAnsweredWithARedirectIsNotSentAgain)
{
    HttpTestServer device;
    for (const char* pszStatus : {"301", "302", "303", "307", "308"})
        device.Route(std::string("/order") + pszStatus, [pszStatus](const HttpTestServer::Request&,
                                                                    HttpTestServer::Connection& c) {
            c.Send(HttpTestServer::Reply(std::stoi(pszStatus), "Moved", "", "Location: /elsewhere\r\n"));
        });
    device.Route("/elsewhere", [](const HttpTestServer::Request&, HttpTestServer::Connection& c) {
        c.Send(HttpTestServer::Reply(200, "OK", "<done/>"));
    });
    ASSERT_TRUE(device.Start());
    Web_CClient client;
    ASSERT_EQ(client.Open(), WEB_RESULT_OK);
    const struct
    {
        const char* m_pszTarget;
        uint32_t m_nFlags;
        uint32_t m_nStatus;
        size_t m_nRequests;
    } cases[] = {
        {"/order301", WEB_GET_ONCE, 301, 1}, {"/order302", WEB_GET_ONCE, 302, 1},
        {"/order303", WEB_GET_ONCE, 303, 1}, {"/order307", WEB_GET_ONCE, 307, 1},
        {"/order308", WEB_GET_ONCE, 308, 1}, {"/order302", WEB_GET_DEFAULT, 200, 2},
    };
    size_t nBefore = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pszTarget) + (c.m_nFlags == WEB_GET_ONCE ? " order" : " read"));
        tagWEB_RESPONSE resp{};
        EXPECT_EQ(client.Get(U(device.Url(c.m_pszTarget)).c_str(), &resp, nullptr, 30000, nullptr, nullptr,
                             nullptr, 0, c.m_nFlags),
                  WEB_RESULT_OK)
            << client.GetLastErrorText();
        EXPECT_EQ(resp.m_nStatusCode, c.m_nStatus);
        if (c.m_nStatus != 200)
        {
            EXPECT_EQ(tstring(resp.m_szStatusText).ToUTF8(), "Moved");
        }
        const std::vector<HttpTestServer::Request> requests = device.Requests();
        EXPECT_EQ(requests.size() - nBefore, c.m_nRequests);
        nBefore = requests.size();
    }
}

} // namespace
