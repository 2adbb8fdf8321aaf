// The screens the whole program shows while it connects, against the simulator behind a peer
// that answers the framework document as a faulty device would: the operator reads why the
// device cannot be used, the program keeps asking, and a good framework brings the device up.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "DevicePeer.h"
#include "LiveProgram.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/History.h"

namespace
{

// The body with its first occurrence of sFind replaced (the test fails when there is none).
std::string Replaced(std::string sBody, const std::string& sFind, const std::string& sReplace)
{
    const size_t n = sBody.find(sFind);
    EXPECT_NE(n, std::string::npos) << sFind;
    if (n != std::string::npos)
        sBody.replace(n, sFind.size(), sReplace);
    return sBody;
}

struct SBrokenFramework
{
    const char* m_pszName;
    // The device's answer made of the simulator's good one.
    std::string (*m_pfnBody)(const std::string& sGood);
    // What the screen must say about it, beside the device address.
    const char* m_pszReason;
};

const SBrokenFramework g_broken[] = {
    {"a broken declaration",
     [](const std::string& s) { return Replaced(s, "<?xml version=", "<?xml verson="); },
     "XML declaration not well-formed (line 1, column"},
    {"a broken root tag",
     [](const std::string& s) { return Replaced(s, "<framework datetimeformat=", "<framework datetimeformat"); },
     "not well-formed (invalid token) (line 2, column"},
    {"an answer over the cap",
     [](const std::string& s) { return std::string(GUI::WEBREQUEST_MAX_BODY, ' ') + s; },
     "The response is too large."},
};

} // namespace

// Each broken framework in turn, then a good one: the screen says why the device cannot be
// used (never "Connecting..." for good), the framework is asked again every five seconds, and
// the good answer brings the device's start page up.
TEST(ConnectingDisplay, AFrameworkThatCannotBeReadIsShownAndAskedAgainUntilAGoodOneComes)
{
    Test_CLiveProgram program;
    Test_CDevicePeer peer(program.Sim());
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(program.SetDevicePort(peer.Port()));
    const std::string sAddress = "127.0.0.1:" + std::to_string(peer.Port());
    // Read on the peer's connection threads.
    std::atomic<const SBrokenFramework*> pCurrent = &g_broken[0];
    peer.SetAnswer("/framework/1.xml", [&pCurrent](const std::string&, DevSim_SResponse& response) {
        if (const SBrokenFramework* p = pCurrent.load())
            response.m_sBody = p->m_pfnBody(response.m_sBody);
    });
    ASSERT_TRUE(program.Start(800, 480, false)) << program.Failure();

    for (const SBrokenFramework& c : g_broken)
    {
        SCOPED_TRACE(c.m_pszName);
        pCurrent = &c;
        // The answer in use when the next request goes out, at most five seconds on.
        const size_t nAsked = program.Requests("/framework/1.xml").size();
        for (int i = 0; i < 12 && program.Requests("/framework/1.xml").size() == nAsked; ++i)
            ASSERT_TRUE(program.Tick());
        ASSERT_GT(program.Requests("/framework/1.xml").size(), nAsked) << "the framework is asked again";
        ASSERT_TRUE(program.Tick());
        EXPECT_EQ(program.App().GetConnectionState(), GUI::GUI_STATE_CONNECTING);
        const std::string sShown = program.TextOf(u"status.text");
        EXPECT_NE(sShown.find(c.m_pszReason), std::string::npos) << sShown;
        EXPECT_NE(sShown.find(sAddress), std::string::npos) << sShown;
        EXPECT_EQ(sShown.find("Connecting"), std::string::npos) << sShown;
        EXPECT_NE(program.FindVisible(u"button.devices"), nullptr) << "the way out stays";
    }

    // The device mends its framework: the next request brings it up.
    pCurrent = nullptr;
    for (int i = 0; i < 12 && !program.App().IsRunning(); ++i)
        ASSERT_TRUE(program.Tick());
    ASSERT_TRUE(program.App().IsRunning()) << program.TextOf(u"status.text");
    EXPECT_NE(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_DISCONNECTED);
    EXPECT_NE(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_STARTING);
    EXPECT_NE(program.View().GetCurrentPage(), nullptr);
}
