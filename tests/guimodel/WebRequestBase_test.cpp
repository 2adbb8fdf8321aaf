/*
 * Exercises the single request object apart from its queue. It covers the texts of its states and
 * how Prepare and Resolve turn a host text into an address and URL. It also covers how Execute
 * ends for an unknown host, a silent host or a stop raised beforehand, and how secrets are masked
 * in logged URLs. A request goes through Prepare (or PrepareAddress), then Resolve, then Execute.
 * The fakes from WebRequestFakes.h take the place of the pinger and the log sink and record what
 * the request did with them.
 */
#include "gui/model/WebRequestBase.h"

#include <gtest/gtest.h>

#include <string>

#include "WebRequestFakes.h"

namespace
{

using GUI::CWebRequestBase;

TEST(WebRequestBase, StateTexts)
{
    // Any state outside the named ones, such as 12 or -1, falls back to the failed text.
    const struct
    {
        int32_t m_nState;
        const char16_t* m_pszText;
    } cases[] = {
        {GUI::WEBREQUEST_IDLE, u"Operation is idle."},
        {GUI::WEBREQUEST_UNRESOLVED, u"Unresolved IP."},
        {GUI::WEBREQUEST_PREPARED, u"Prepared."},
        {GUI::WEBREQUEST_IN_PROGRESS, u"Operation is in progress."},
        {GUI::WEBREQUEST_UNKNOWN_HOST, u"Unknown host."},
        {GUI::WEBREQUEST_UNREACHABLE, u"Unable to reach host."},
        {GUI::WEBREQUEST_FAILED, u"Operation failed."},
        {GUI::WEBREQUEST_TIMEOUT, u"The operation has timed out."},
        {GUI::WEBREQUEST_TOO_LARGE, u"The response is too large."},
        {GUI::WEBREQUEST_NO_ANSWER, u"The device did not answer."},
        {GUI::WEBREQUEST_EXPIRED, u"Not sent in time."},
        {12, u"Operation failed."},
        {-1, u"Operation failed."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tstring(c.m_pszText), tstring(CWebRequestBase::GetStateTextOf(c.m_nState))) << c.m_nState;

    CWebRequestBase fresh(nullptr);
    EXPECT_EQ(GUI::WEBREQUEST_IDLE, fresh.GetState());
    EXPECT_EQ(GUI::WEBREQUEST_DEFAULT_TIMEOUT, fresh.GetTimeout());
    EXPECT_EQ(0.0, fresh.GetElapsedTime());
    EXPECT_FALSE(fresh.IsSucceeded());
}

TEST(WebRequestBase, ResolveBuildsTheUrlOnTheAddressWithThePortAfterTheLastColon)
{
    const struct
    {
        const char16_t* m_pszHost;
        const char16_t* m_pszUrl;
        const char16_t* m_pszAddress;
    } cases[] = {
        {u"10.0.0.5", u"http://10.0.0.5/units?type=6", u"10.0.0.5"},
        {u"10.0.0.5:8080", u"http://10.0.0.5:8080/units?type=6", u"10.0.0.5"},
        {u"10.0.0.5:0080x", u"http://10.0.0.5:80/units?type=6", u"10.0.0.5"}, // leading digits count
        // A name is looked up once, and the URL names the address that was found.
        {u"localhost:81", u"http://127.0.0.1:81/units?type=6", u"127.0.0.1"},
        // Not a port: the text is looked up whole (and is no host).
        {u"10.0.0.5:abc", u"http://10.0.0.5:abc/units?type=6", u"0.0.0.0"},
        {u"10.0.0.5:70000", u"http://10.0.0.5:70000/units?type=6", u"0.0.0.0"},
        {u"", u"http:///units?type=6", u"0.0.0.0"},
    };
    for (const auto& c : cases)
    {
        CWebRequestBase r(nullptr);
        // Prepare only records the host, and the state stays unresolved until Resolve runs.
        // Resolve ends prepared even when the lookup failed, as the last three rows show.
        r.Prepare(GUI::WEBREQUEST_ID_UNITS, c.m_pszHost, u"/units?type=6", 7, 1000, false, Core_CFileTime());
        EXPECT_EQ(GUI::WEBREQUEST_UNRESOLVED, r.GetState());
        r.Resolve();
        EXPECT_EQ(GUI::WEBREQUEST_PREPARED, r.GetState());
        EXPECT_EQ(tstring(c.m_pszUrl), r.GetUrl()) << tstring(c.m_pszHost).ToUTF8();
        tstring address;
        r.GetAddress().ToString(address);
        EXPECT_EQ(tstring(c.m_pszAddress), address) << tstring(c.m_pszHost).ToUTF8();
    }
}

TEST(WebRequestBase, AnUnknownHostEndsWithoutPingOrExchange)
{
    CFakePinger pinger;
    CKeptLog log;
    CWebRequestBase r(&log);
    r.Prepare(GUI::WEBREQUEST_ID_UNITS, u"no-such-device.invalid", u"/units", 1, 1000, false,
              Core_CFileTime());
    // The name under the reserved '.invalid' domain cannot be resolved, so Execute ends before it
    // uses the pinger.
    r.Resolve();
    GUI::CReachabilityCache cache(4);
    r.Execute(&cache, nullptr, &pinger);
    EXPECT_EQ(GUI::WEBREQUEST_UNKNOWN_HOST, r.GetState());
    EXPECT_EQ(tstring(u"Unknown host."), tstring(r.GetStateText()));
    EXPECT_TRUE(pinger.Pinged().empty());
    ASSERT_EQ(1u, log.Lines().size());
    // Only one line is logged, the one ending in ' ...'; the unknown host adds no line of its own.
    EXPECT_EQ(tstring(u"WebRequest |0 (http://no-such-device.invalid/units) ..."), log.Lines()[0]);
}

TEST(WebRequestBase, AnAddressRequestIsPreparedAtOnceAndResolveLeavesItAlone)
{
    Core_CIPAddress a;
    a.Parse(u"192.168.1.20");
    CWebRequestBase r(nullptr);
    // PrepareAddress needs no lookup and is prepared at once. A port of 0 leaves the port out of
    // the URL, while 8080 adds it.
    r.PrepareAddress(GUI::WEBREQUEST_ID_DEVICEINFO, a, u"/deviceinfo", 3, 10000, false, Core_CFileTime(), 0);
    EXPECT_EQ(GUI::WEBREQUEST_PREPARED, r.GetState());
    EXPECT_EQ(tstring(u"http://192.168.1.20/deviceinfo"), r.GetUrl());
    r.PrepareAddress(GUI::WEBREQUEST_ID_DEVICEINFO, a, u"/deviceinfo", 3, 10000, false, Core_CFileTime(),
                     8080);
    EXPECT_EQ(tstring(u"http://192.168.1.20:8080/deviceinfo"), r.GetUrl());
    // Resolve leaves an already prepared request alone.
    r.Resolve();
    EXPECT_EQ(tstring(u"http://192.168.1.20:8080/deviceinfo"), r.GetUrl());
}

// The user name is masked too: with the password it is half of a login.
TEST(WebRequestBase, SecretsNeverReachTheLogLine)
{
    // The masked keys here are userkey, username, password and pin, matched in any case and only
    // as whole keys, so 'pinned' stays. Only the query after '?' is searched, so 'password=1' in
    // the path stays. An empty value is masked, a key without '=' is left alone, and empty or
    // trailing '&' separators survive.
    const struct
    {
        const char16_t* m_pszUrl;
        const char16_t* m_pszShown;
    } cases[] = {
        {u"http://h/security?action=login&username=bob&password=s%26cret",
         u"http://h/security?action=login&username=****&password=****"},
        {u"http://h/tags?userkey=AB12&language=1", u"http://h/tags?userkey=****&language=1"},
        {u"http://h/x?UserKey=1&PASSWORD=2&pin=3&pinned=4",
         u"http://h/x?UserKey=****&PASSWORD=****&pin=****&pinned=4"},
        {u"http://h/x?userkey=&a=1", u"http://h/x?userkey=****&a=1"},
        {u"http://h/x?userkey", u"http://h/x?userkey"},
        {u"http://h/password=1", u"http://h/password=1"},
        {u"http://h/x?a=1&&password=2&", u"http://h/x?a=1&&password=****&"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tstring(c.m_pszShown), CWebRequestBase::MaskSecrets(c.m_pszUrl))
            << tstring(c.m_pszUrl).ToUTF8();
}

TEST(WebRequestBase, AHostThatDoesNotAnswerIsPingedOncePerPassAndNeverAsked)
{
    CFakePinger pinger;
    pinger.SetSilent(u"127.0.0.9");
    GUI::CReachabilityCache cache(4);
    for (int i = 0; i < 3; ++i)
    {
        CWebRequestBase r(nullptr);
        r.Prepare(GUI::WEBREQUEST_ID_TAGS, u"127.0.0.9:1", u"/tags", i, 1000, false, Core_CFileTime());
        r.Resolve();
        r.Execute(&cache, nullptr, &pinger);
        EXPECT_EQ(GUI::WEBREQUEST_UNREACHABLE, r.GetState());
        EXPECT_EQ(tstring(u"Unable to reach host."), tstring(r.GetStateText()));
    }
    EXPECT_EQ(1u, pinger.Pinged().size());
}

TEST(WebRequestBase, AStopRaisedBeforeTheExchangeFailsTheRequestWithoutNetworkWork)
{
    CFakePinger pinger;
    Platform_CEvent abort(false, true);
    // The stop is raised before Execute, so the request fails without pinging; no reachability
    // cache is passed this time.
    std::atomic<bool> stop{true};
    CWebRequestBase r(nullptr);
    r.Prepare(GUI::WEBREQUEST_ID_TAGS, u"127.0.0.1:1", u"/tags", 1, 1000, false, Core_CFileTime());
    r.Resolve();
    r.Execute(nullptr, &abort, &pinger, &stop);
    EXPECT_EQ(GUI::WEBREQUEST_FAILED, r.GetState());
    EXPECT_TRUE(pinger.Pinged().empty());
}

} // namespace
