// The simulator end to end on loopback, read by the program's own web client: every fault mode
// as the client sees it, faults switched at run time through the control path, the record of
// query values and the warning for values that were not percent-encoded, the command line and
// the program itself.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DevSimTestSupport.h"
#include "core/LogStream.h"
#include "core/QueryString.h"
#include "core/Stream.h"
#include "core/WebClient.h"
#include "core/WebResult.h"
#include "tools/devsim/Query.h"

namespace
{
const char* const DASHBOARD = "/dashboard?userkey=";

bool IsXml(const std::string& body, const char* root)
{
    Test_SXmlNode node;
    return Test_ParseXml(body, node) && node.m_sName == root;
}

void SetFault(Test_CSimulator& sim, const std::string& fault)
{
    const Test_SReply reply = sim.Get("/_sim/fault?set=" + DevSim_CQuery::Encode(fault));
    ASSERT_EQ(reply.m_nStatus, 200u) << reply.m_sReason;
}
} // namespace

TEST(SimulatorFaults, NormalAnswerHasLengthAndDocument)
{
    Test_CSimulator sim;
    const Test_SReply reply = sim.Get(DASHBOARD);
    ASSERT_EQ(reply.m_nResult, WEB_RESULT_OK);
    EXPECT_EQ(reply.m_nStatus, 200u);
    EXPECT_EQ(reply.m_sReason, "OK");
    EXPECT_EQ(reply.m_nContentLength, reply.m_sBody.size());
    EXPECT_TRUE(IsXml(reply.m_sBody, "dashboard"));
}

TEST(SimulatorFaults, ErrorsCarryTheirReasonPhraseWithAndWithoutADocument)
{
    Test_CSimulator sim;
    SetFault(sim, "error500:Measurement task stopped");
    Test_SReply reply = sim.Get(DASHBOARD);
    ASSERT_EQ(reply.m_nResult, WEB_RESULT_OK);
    EXPECT_EQ(reply.m_nStatus, 500u);
    EXPECT_EQ(reply.m_sReason, "Measurement task stopped");
    EXPECT_FALSE(IsXml(reply.m_sBody, "dashboard"));

    SetFault(sim, "error500doc:Busy, try later");
    reply = sim.Get(DASHBOARD);
    EXPECT_EQ(reply.m_nStatus, 500u);
    EXPECT_EQ(reply.m_sReason, "Busy, try later");
    EXPECT_TRUE(IsXml(reply.m_sBody, "dashboard"));
}

TEST(SimulatorFaults, GarbageIsAGoodReplyWithoutXml)
{
    Test_CSimulator sim;
    SetFault(sim, "garbage");
    const Test_SReply reply = sim.Get(DASHBOARD);
    ASSERT_EQ(reply.m_nResult, WEB_RESULT_OK);
    EXPECT_EQ(reply.m_nStatus, 200u);
    EXPECT_FALSE(reply.m_sBody.empty());
    Test_SXmlNode node;
    EXPECT_FALSE(Test_ParseXml(reply.m_sBody, node));
}

TEST(SimulatorFaults, ChunkedReplyHasNoLengthButTheWholeDocument)
{
    Test_CSimulator sim;
    const Test_SReply whole = sim.Get("/units?userkey=&language=1&type=6");
    SetFault(sim, "chunked@/units");
    const Test_SReply reply = sim.Get("/units?userkey=&language=1&type=6");
    ASSERT_EQ(reply.m_nResult, WEB_RESULT_OK);
    EXPECT_EQ(reply.m_nContentLength, 0u);
    EXPECT_TRUE(IsXml(reply.m_sBody, "units"));
    EXPECT_EQ(reply.m_sBody, whole.m_sBody);
}

TEST(SimulatorFaults, TruncatedReplyFailsWithThePartRead)
{
    Test_CSimulator sim;
    const Test_SReply whole = sim.Get("/units?userkey=&language=1&type=6");
    SetFault(sim, "truncated");
    const Test_SReply reply = sim.Get("/units?userkey=&language=1&type=6");
    EXPECT_NE(reply.m_nResult, WEB_RESULT_OK);
    EXPECT_EQ(reply.m_sBody, whole.m_sBody.substr(0, whole.m_sBody.size() / 2));
}

TEST(SimulatorFaults, ResetFailsWithoutAStatus)
{
    Test_CSimulator sim;
    SetFault(sim, "reset");
    const Test_SReply reply = sim.Get(DASHBOARD);
    EXPECT_EQ(reply.m_nResult, WEB_RESULT_FAILED);
    EXPECT_EQ(reply.m_nStatus, 0u);
}

TEST(SimulatorFaults, SlowAndSilentAnswersRunIntoTheClientTimeOut)
{
    Test_CSimulator sim;
    SetFault(sim, "slow:3000@/dashboard");
    EXPECT_EQ(sim.Get(DASHBOARD, 300).m_nResult, WEB_RESULT_TIMEOUT);
    // A held connection does not hold the server: other paths answer, and Stop ends the wait.
    SetFault(sim, "noanswer:600000@/dashboard");
    EXPECT_EQ(sim.Get(DASHBOARD, 300).m_nResult, WEB_RESULT_TIMEOUT);
    EXPECT_EQ(sim.Get("/deviceinfo").m_nStatus, 200u);
}

TEST(SimulatorFaults, LargeBodyIsOneValidDocument)
{
    Test_CSimulator sim;
    SetFault(sim, "large:3000000@/dashboard");
    const Test_SReply reply = sim.Get(DASHBOARD, 30000);
    ASSERT_EQ(reply.m_nResult, WEB_RESULT_OK);
    EXPECT_GT(reply.m_sBody.size(), 3000000u);
    EXPECT_EQ(reply.m_nContentLength, reply.m_sBody.size());
    EXPECT_TRUE(IsXml(reply.m_sBody, "dashboard"));
}

TEST(SimulatorFaults, DeviceGoesAwayAndComesBackOnTheSamePort)
{
    Test_CSimulator sim;
    const uint16_t port = sim.Sim().GetPort();
    SetFault(sim, "away:3000*1");
    // Reset after the request arrived: no answer came.
    EXPECT_EQ(sim.Get(DASHBOARD).m_nResult, WEB_RESULT_NO_ANSWER);
    EXPECT_TRUE(sim.Sim().IsAway());
    EXPECT_EQ(sim.Get(DASHBOARD).m_nResult, WEB_RESULT_FAILED); // nothing listens
    Test_SReply reply;
    for (int i = 0; i < 150 && reply.m_nStatus != 200; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reply = sim.Get(DASHBOARD);
    }
    EXPECT_EQ(reply.m_nStatus, 200u);
    EXPECT_EQ(sim.Sim().GetPort(), port);
}

// The device carries the order out and resets the connection before any byte of its answer, on
// a kept connection and on a new one; it takes each delivery once and listens on. The client's
// at-most-once request reaches it once either way and is told the answer was lost.
TEST(SimulatorFaults, ActResetCarriesTheOrderOutAndLosesItsAnswer)
{
    for (const bool bKept : {true, false})
    {
        SCOPED_TRACE(bKept ? "kept connection" : "new connection");
        Test_CSimulator sim;
        const std::string key = sim.Login("operator", "op-1234");
        const auto unacked = [&sim] {
            const Test_SXmlNode dashboard = sim.Document("/dashboard?userkey=");
            const Test_SXmlNode* pIndicator = dashboard.Child("alarmindicator");
            return pIndicator ? pIndicator->Attr("unackedcount") : std::string("<none>");
        };
        ASSERT_EQ(unacked(), "4");
        SetFault(sim, "actreset@/ackalarms");
        Web_CClient client;
        ASSERT_EQ(client.Open(), WEB_RESULT_OK);
        if (bKept)
        {
            ASSERT_EQ(client.Get(tstring(sim.Url(DASHBOARD)).c_str(), nullptr, nullptr, 5000, nullptr, nullptr,
                                 nullptr, 0),
                      WEB_RESULT_OK);
        }
        tagWEB_RESPONSE response{};
        EXPECT_EQ(client.Get(tstring(sim.Url("/ackalarms?userkey=" + key + "&language=1")).c_str(), &response,
                             nullptr, 5000, nullptr, nullptr, nullptr, 0, WEB_GET_ONCE),
                  WEB_RESULT_NO_ANSWER)
            << client.GetLastErrorText();
        EXPECT_EQ(response.m_nStatusCode, 0u);
        EXPECT_EQ(unacked(), "0");
        size_t nAcks = 0;
        const Test_SXmlNode requests = sim.Document("/_sim/requests");
        for (const Test_SXmlNode* pRequest : requests.Children("request"))
            if (pRequest->Attr("path") == "/ackalarms")
            {
                ++nAcks;
                EXPECT_EQ(pRequest->Attr("fault"), "actreset@/ackalarms");
            }
        EXPECT_EQ(nAcks, 1u);
        // The device listens on, and answers what the fault leaves alone.
        EXPECT_EQ(sim.Get(DASHBOARD).m_nStatus, 200u);
    }
}

TEST(SimulatorFaults, CountedPathFaultLeavesOtherRequestsAlone)
{
    Test_CSimulator sim;
    SetFault(sim, "reset@/tags*1");
    EXPECT_EQ(sim.Get(DASHBOARD).m_nStatus, 200u);
    EXPECT_EQ(sim.Get("/tags?userkey=&language=1").m_nResult, WEB_RESULT_FAILED);
    EXPECT_EQ(sim.Get("/tags?userkey=&language=1").m_nStatus, 200u);
    EXPECT_EQ(sim.Get("/_sim/fault").m_sBody.find("none") != std::string::npos, true);
}

TEST(SimulatorControl, BadFaultIsRefusedAndUnknownPathIs404)
{
    Test_CSimulator sim;
    Test_SReply reply = sim.Get("/_sim/fault?set=explode");
    EXPECT_EQ(reply.m_nStatus, 400u);
    EXPECT_NE(reply.m_sReason.find("explode"), std::string::npos);
    EXPECT_EQ(sim.Get("/_sim/nothing").m_nStatus, 404u);
    EXPECT_EQ(sim.Get("/nothing").m_nStatus, 404u);
}

TEST(SimulatorControl, OnlyThisMachineMaySwitchFaults)
{
    Test_CSimulator sim;
    DevSim_SRequest request;
    request.m_sMethod = "GET";
    request.m_sPath = "/_sim/fault";
    request.m_sQuery = "set=reset";
    for (const char* remote : {"192.0.2.7", "::ffff:192.0.2.7", "2001:db8::1"})
    {
        request.m_sRemote = remote;
        DevSim_SResponse response;
        sim.Sim().Handle(request, response);
        EXPECT_EQ(response.m_nStatus, 403) << remote;
    }
    EXPECT_EQ(sim.Sim().GetFaults().Get().m_nMode, DEVSIM_FAULT_NONE);
    request.m_sRemote = "::1";
    DevSim_SResponse response;
    sim.Sim().Handle(request, response);
    EXPECT_EQ(response.m_nStatus, 200);
    EXPECT_EQ(sim.Sim().GetFaults().Get().m_nMode, DEVSIM_FAULT_RESET);
}

TEST(SimulatorControl, NoControlOptionHidesTheControlPath)
{
    DevSim_SOptions options;
    options.m_bControl = false;
    Test_CSimulator sim(options);
    EXPECT_EQ(sim.Get("/_sim/fault?set=reset").m_nStatus, 404u);
    EXPECT_EQ(sim.Get(DASHBOARD).m_nStatus, 200u);
}

TEST(SimulatorQuery, EncodedValueArrivesIntactAndRawValuesAreWarnedAbout)
{
    Test_CSimulator sim;
    const std::string value = "a b&c+d#e%f\xC3\xBC\xF0\x9D\x84\x9E";
    ASSERT_EQ(sim.Get("/tags?userkey=&language=1&idfilter=101&formats=" + DevSim_CQuery::Encode(value)).m_nStatus, 200u);
    std::vector<DevSim_SRecord> records = sim.Sim().GetRecords();
    ASSERT_FALSE(records.empty());
    std::string arrived = "<absent>";
    for (const DevSim_SQueryItem& item : records.back().m_items)
        if (item.m_sKey == "formats")
            arrived = item.m_sValue;
    EXPECT_EQ(arrived, value);
    EXPECT_EQ(sim.Sim().GetWarningCount(), 0u);

    // A raw ',' and a raw password: both counted; the password's value is never logged.
    sim.Get("/tags?userkey=&language=1&idfilter=101,102");
    sim.Get("/security?action=login&username=operator&password=op-1234/x");
    EXPECT_EQ(sim.Sim().GetWarningCount(), 2u);
    const std::vector<std::string> warnings = sim.Log().GetLines(CORE_LOGLEVEL_WARNING);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("idfilter"), std::string::npos);
    EXPECT_NE(warnings[0].find("101,102"), std::string::npos);
    EXPECT_NE(warnings[1].find("password"), std::string::npos);
    EXPECT_EQ(warnings[1].find("op-1234"), std::string::npos);
    for (const std::string& line : sim.Log().GetLines(CORE_LOGLEVEL_INFO))
        EXPECT_EQ(line.find("op-1234"), std::string::npos) << line;
}

namespace
{
struct SIteratorCase
{
    const char* m_pszName;
    int m_nForm; // how the iterator "E+<newest>+<oldest>" is put into the query
    uint32_t m_nStatus;
    bool m_bWarned;
};

enum
{
    FORM_PROGRAM = 0, // the program's own percent-encoding
    FORM_LOWER = 1,   // escapes in lower case
    FORM_RAW = 2,     // put in as it is
    FORM_HALF = 3,    // only the first '+' encoded
};

std::string PutIterator(const std::string& iterator, int form)
{
    if (form == FORM_PROGRAM)
    {
        tstring encoded;
        Web_UrlEncodeString(tstring(iterator.c_str()), encoded);
        return encoded.ToUTF8();
    }
    std::string out = iterator;
    const char* escape = form == FORM_LOWER ? "%2b" : "%2B";
    for (size_t at = out.find('+'); at != std::string::npos; at = out.find('+', at + 3))
    {
        if (form == FORM_RAW || (form == FORM_HALF && at > 1))
            break;
        out.replace(at, 1, escape);
    }
    return out;
}
} // namespace

TEST(SimulatorQuery, LogIteratorWithPlusSignsArrivesWholeOnlyWhenEncoded)
{
    const SIteratorCase cases[] = {
        {"program's encoding", FORM_PROGRAM, 200, false},
        {"lower-case escapes", FORM_LOWER, 200, false},
        {"raw plus signs", FORM_RAW, 400, true},
        {"one plus raw", FORM_HALF, 400, true},
    };
    for (const SIteratorCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        DevSim_SOptions options;
        options.m_device.m_nEventPeriodS = 0;
        Test_CSimulator sim(options);
        const std::string base = "/logs?userkey=&language=1&filter=&datetimeformat=&max=100&chrondir=0";
        const Test_SReply first = sim.Get(base);
        Test_SXmlNode page;
        ASSERT_TRUE(Test_ParseXml(first.m_sBody, page));
        const std::string iterator = page.Attr("iterator");
        ASSERT_NE(iterator.find('+'), std::string::npos) << iterator;

        const Test_SReply next = sim.Get(base + "&iterator=" + PutIterator(iterator, c.m_nForm));
        EXPECT_EQ(next.m_nStatus, c.m_nStatus) << next.m_sReason;
        std::string arrived;
        const std::vector<DevSim_SRecord> records = sim.Sim().GetRecords();
        ASSERT_FALSE(records.empty());
        for (const DevSim_SQueryItem& item : records.back().m_items)
            if (item.m_sKey == "iterator")
                arrived = item.m_sValue;
        // The device reads '+' as a blank, as every form-encoded query is read; a raw '+' in a
        // value the device made is not taken silently: the request is refused and warned about.
        if (c.m_nStatus == 200)
        {
            EXPECT_EQ(arrived, iterator);
            Test_SXmlNode older;
            ASSERT_TRUE(Test_ParseXml(next.m_sBody, older));
            EXPECT_EQ(older.Children("log").size(), 100u);
            EXPECT_NE(older.Attr("iterator"), iterator);
        }
        else
        {
            EXPECT_NE(arrived.find(' '), std::string::npos) << arrived;
            EXPECT_EQ(next.m_sReason, "Invalid iterator");
        }
        const std::vector<std::string> warnings = sim.Log().GetLines(CORE_LOGLEVEL_WARNING);
        EXPECT_EQ(warnings.size(), c.m_bWarned ? 1u : 0u);
        if (c.m_bWarned && !warnings.empty())
        {
            EXPECT_NE(warnings[0].find("raw '+'"), std::string::npos) << warnings[0];
        }
    }
}

TEST(SimulatorQuery, RequestWithARawBlankIsRefusedAndWarnedAbout)
{
    Test_CSimulator sim;
    // Written by hand: the web client refuses to send such a request line at all.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(sim.Sim().GetPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const std::string request = "GET /alarms?datetimeformat=dd/mm/yy hh:mm:ss HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    std::string answer;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    close(fd);
    EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 400"), 0) << answer;
    EXPECT_EQ(sim.Sim().GetWarningCount(), 1u);
    EXPECT_TRUE(sim.Sim().GetRecords().empty());
}

namespace
{
struct SCommandCase
{
    std::vector<const char*> m_args;
    bool m_bValid;
};
} // namespace

TEST(SimulatorCommandLine, ReadsOptionsAndRefusesNonsense)
{
    const SCommandCase cases[] = {
        {{}, true},
        {{"--port", "9000", "--address", "0.0.0.0", "--fault", "slow:100@/tags", "--seal-locked"}, true},
        {{"--report-bounds", "exclusive", "--key-idle", "60", "--event-period", "0", "--no-control"}, true},
        {{"--type", "Tarvo-Q200", "--name", "Panel & Co"}, true},
        {{"--port", "70000"}, false},
        {{"--port"}, false},
        {{"--fault", "explode"}, false},
        {{"--report-bounds", "sometimes"}, false},
        {{"--frobnicate"}, false},
        {{"--discovery", "--address", "0.0.0.0", "--port", "80"}, true},
        {{"--discovery-adapter", "eth0", "--discovery-adapter", "veth-a.12"}, true},
        {{"--discovery-adapter"}, false},
        {{"--discovery-adapter", ""}, false},
        {{"--discovery-adapter", "eth0 eth1"}, false},
        {{"--discovery-adapter", "../../etc"}, false},
        {{"--discovery-adapter", "a-name-too-long0"}, false},
        {{"--module", "2"}, true},
        {{"--module", "3"}, false},
        {{"--module"}, false},
        {{"--nagle", "--port", "0"}, true},
        {{"--one-tag-answer", "neighbour"}, true},
        {{"--one-tag-answer", "sideways"}, false},
        {{"--one-tag-answer"}, false},
    };
    for (const SCommandCase& c : cases)
    {
        DevSim_SOptions options;
        bool help = false;
        std::string error;
        EXPECT_EQ(DevSim_ParseCommandLine(static_cast<int>(c.m_args.size()), c.m_args.data(), options, help, error),
                  c.m_bValid)
            << (c.m_args.empty() ? "" : c.m_args[0]) << " " << error;
    }
    DevSim_SOptions options;
    bool help = false;
    std::string error;
    const char* args[] = {"--port", "9000", "--fault", "slow:100@/tags", "--report-bounds", "exclusive", "--seal-locked"};
    ASSERT_TRUE(DevSim_ParseCommandLine(7, args, options, help, error));
    EXPECT_EQ(options.m_nPort, 9000);
    EXPECT_EQ(options.m_fault.m_nMode, DEVSIM_FAULT_SLOW);
    EXPECT_EQ(options.m_fault.m_sPath, "/tags");
    EXPECT_FALSE(options.m_device.m_bReportBoundsInclusive);
    EXPECT_TRUE(options.m_device.m_bSealLocked);
    EXPECT_FALSE(options.m_bDiscovery);
    EXPECT_FALSE(options.m_bNagle);
    EXPECT_TRUE(options.m_device.m_bAlarmFollowsFlow);
    EXPECT_FALSE(options.m_device.m_bNewerOldestFirst);
    const char* nagle[] = {"--nagle", "--steady-alarms", "--newer-oldest-first"};
    ASSERT_TRUE(DevSim_ParseCommandLine(3, nagle, options, help, error));
    EXPECT_TRUE(options.m_bNagle);
    EXPECT_FALSE(options.m_device.m_bAlarmFollowsFlow);
    EXPECT_TRUE(options.m_device.m_bNewerOldestFirst);
    EXPECT_EQ(options.m_device.m_nOneTagAnswer, DEVSIM_ONETAG_ASKED);
    const char* oneTag[] = {"--one-tag-answer", "all"};
    ASSERT_TRUE(DevSim_ParseCommandLine(2, oneTag, options, help, error));
    EXPECT_EQ(options.m_device.m_nOneTagAnswer, DEVSIM_ONETAG_ALL);

    // Naming adapters turns discovery on, limited to them.
    DevSim_SOptions discovery;
    const char* adapters[] = {"--discovery-adapter", "eth0", "--discovery-adapter", "eth1"};
    ASSERT_TRUE(DevSim_ParseCommandLine(4, adapters, discovery, help, error));
    EXPECT_TRUE(discovery.m_bDiscovery);
    EXPECT_EQ(discovery.m_discoveryAdapters, (std::vector<std::string>{"eth0", "eth1"}));
}

namespace
{
using Clock = std::chrono::steady_clock;

// A delayed acknowledgement waits at least this long on Linux, however idle the machine.
constexpr auto DELAYED_ACK = std::chrono::milliseconds(40);

// A plain client on one kept connection that acknowledges the way the kernel decides: it sends
// each request as soon as the answer before has been read. Counts the exchanges that took at
// least DELAYED_ACK; -1 when an exchange failed.
int HeldExchangesOfAPlainClient(uint16_t port, int count)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    int held = 0;
    std::string buffer;
    for (int i = 0; i < count && held >= 0; ++i)
    {
        const auto start = Clock::now();
        const std::string request = "GET /dashboard?userkey= HTTP/1.1\r\nHost: device\r\n\r\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        {
            held = -1;
            break;
        }
        // The head, then as many body bytes as it announces.
        size_t need = std::string::npos;
        for (;;)
        {
            const size_t end = buffer.find("\r\n\r\n");
            if (need == std::string::npos && end != std::string::npos)
            {
                const size_t length = buffer.find("Content-Length: ");
                if (length == std::string::npos || length > end)
                    return close(fd), -1;
                need = end + 4 + std::stoul(buffer.substr(length + 16));
            }
            if (need != std::string::npos && buffer.size() >= need)
                break;
            char piece[4096];
            const ssize_t n = recv(fd, piece, sizeof piece, 0);
            if (n <= 0)
                return close(fd), -1;
            buffer.append(piece, static_cast<size_t>(n));
        }
        buffer.erase(0, need);
        if (Clock::now() - start >= DELAYED_ACK)
            ++held;
    }
    close(fd);
    return held;
}
} // namespace

// With --nagle the simulator is the kind of device that sends an answer's body only once its
// head is acknowledged: a client that leaves acknowledging to the kernel has polls held by its
// delayed acknowledgement on a kept connection (only some are certain to be, as the kernel
// decides from the traffic when to delay). The program's web client is not held: ten polls on
// its one kept connection, of which a busy machine may delay a few as long for other reasons,
// where a held poll would be every one.
TEST(SimulatorNagle, AKeptConnectionIsNotHeldByTheDelayedAcknowledgement)
{
    DevSim_SOptions options;
    options.m_bNagle = true;
    Test_CSimulator sim(options);
    // Whether the kernel delays acknowledgements on loopback is its own decision: where it holds
    // none of a plain client's exchanges, there is no delay here for our client to avoid.
    const int nPlainHeld = HeldExchangesOfAPlainClient(sim.Sim().GetPort(), 10);
    ASSERT_GE(nPlainHeld, 0) << "a plain client's exchange failed";
    if (nPlainHeld == 0)
        GTEST_SKIP() << "this kernel delayed no acknowledgement of a plain client on loopback, so the test "
                        "has no delay to show our client avoids";

    Web_CClient client;
    ASSERT_EQ(WEB_RESULT_OK, client.Open());
    const tstring url(sim.Url(DASHBOARD).c_str());
    int held = 0;
    std::string times;
    for (int i = 0; i <= 10; ++i)
    {
        tagWEB_RESPONSE response{};
        Core_CMemStream body;
        const auto start = Clock::now();
        ASSERT_EQ(WEB_RESULT_OK, client.Get(url.c_str(), &response, &body, 30000, nullptr, nullptr, nullptr, 0));
        const auto took = Clock::now() - start;
        EXPECT_EQ(200u, response.m_nStatusCode);
        // The first opens the connection; the ten after it are the polls.
        if (i == 0)
            continue;
        times += " " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        if (took >= DELAYED_ACK)
            ++held;
    }
    EXPECT_EQ(1u, client.GetConnectCount()) << "all on one kept connection";
    EXPECT_LE(held, 3) << "polls of 40 ms or more, ms:" << times;
}

#ifdef DEVSIM_PROGRAM
TEST(SimulatorProgram, ServesUntilTerminated)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(DEVSIM_PROGRAM, DEVSIM_PROGRAM, "--port", "0", "--fault", "error500:Started with a fault", nullptr);
        _exit(127);
    }
    close(out[1]);
    // The first line names the port.
    std::string line;
    char ch = 0;
    while (read(out[0], &ch, 1) == 1 && ch != '\n')
        line += ch;
    const size_t at = line.find("127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << line;
    const int port = atoi(line.c_str() + at + 10);
    tagWEB_RESPONSE response{};
    Core_CMemStream body;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/dashboard?userkey=";
    EXPECT_EQ(Web_Get(tstring(url.c_str()).c_str(), &response, &body, 5000, nullptr), WEB_RESULT_OK);
    EXPECT_EQ(response.m_nStatusCode, 500u);
    EXPECT_EQ(tstring(response.m_szStatusText).ToUTF8(), "Started with a fault");
    kill(pid, SIGTERM);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(out[0]);
}
#endif
