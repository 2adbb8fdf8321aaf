// The devices display's browsing end to end, across network namespaces joined by veth links
// (tests/core/NetnsTestSupport.h): the program runs in the hub namespace with the real
// discovery link, built simulators answer discovery and "/deviceinfo" on port 80 in the far
// ones. It must list the main modules only, and choosing one must connect to it and end the
// run. Skipped with the reason where namespaces cannot be made.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DevicesTestSupport.h"
#include "LiveProgram.h"
#include "core/NetnsTestSupport.h"
#include "gui2/DevicesDisplay.h"
#include "gui2/History.h"
#include "physcomm/PhysComm.h"

using namespace GUI2;

namespace
{

// Set for the test program started inside the hub namespace.
constexpr const char* DEVICES_NETNS_VARIABLE = "TARVO_DEVICES_IN_HUB";
// Set when a spoofing host answers too.
constexpr const char* DEVICES_NETNS_SPOOF_VARIABLE = "TARVO_DEVICES_SPOOFED";
// The address the spoofing host claims in its forged answers.
constexpr const char* FORGED_ADDRESS = "10.199.4.77";

class DevicesDiscoveryNetns : public Test_CNetnsTest
{
protected:
    DevicesDiscoveryNetns() : Test_CNetnsTest("tvd", 4) {}
};

} // namespace

TEST_F(DevicesDiscoveryNetns, BrowsingListsTheMainModulesAndChoosingOneConnects)
{
    const struct
    {
        const char* m_pszName;
        const char* m_pszType;
        const char* m_pszModule;
    } sims[] = {
        {"Nordfeld A", "Tarvo-F500", "1"},
        {"Leitwarte", "Tarvo-Q200", "1"},
        {"Nordfeld A I/O", "Tarvo-F500", "2"}, // a side module: found, but not listed
    };
    std::vector<std::unique_ptr<Test_CNetnsProcess>> running;
    for (int i = 0; i < 3; ++i)
    {
        running.push_back(std::make_unique<Test_CNetnsProcess>(
            m_star.Far(i), DEVSIM_PROGRAM,
            std::vector<std::string>{"--address", "0.0.0.0", "--port", "80", "--name", sims[i].m_pszName,
                                     "--type", sims[i].m_pszType, "--module", sims[i].m_pszModule,
                                     "--event-period", "0", "--discovery"}));
        ASSERT_NE(running.back()->ReadLineWith("Answering discovery on", 15000), "") << sims[i].m_pszName;
    }

#ifdef TARVO_DISCOVERY_PEER
    // A fourth host answers honestly and again with an identity that claims an address it does
    // not send from: the link drops that one, so it never reaches the display's queue.
    Test_CNetnsProcess spoof(
        m_star.Far(3), TARVO_DISCOVERY_PEER,
        {"spoof", Test_CNetnsStar::FarAdapter(3), Test_CNetnsStar::FarAddress(3), FORGED_ADDRESS});
    ASSERT_EQ(spoof.ReadLine(15000), "ready");
    setenv(DEVICES_NETNS_SPOOF_VARIABLE, "1", 1);
#endif
    // The program runs as this test program inside the hub namespace ("ip netns exec" gives it
    // the namespace's view of the adapters too), in the test below.
    char szSelf[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", szSelf, sizeof szSelf - 1), 0);
    setenv(DEVICES_NETNS_VARIABLE, "1", 1);
    Test_CNetnsProcess program(m_star.Hub(), szSelf,
                               {"--gtest_filter=DevicesDiscoveryInNamespace.*", "--gtest_color=no"});
    unsetenv(DEVICES_NETNS_VARIABLE);
    unsetenv(DEVICES_NETNS_SPOOF_VARIABLE);
    std::string sOutput;
    bool bPassed = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < end)
    {
        const std::string sLine = program.ReadLine(1000);
        sOutput += sLine.empty() ? "" : sLine + "\n";
        if (sLine.find("[  PASSED  ] 1 test") == 0)
            bPassed = true;
        if (sLine.find("[  PASSED  ]") == 0 || sLine.find("[  FAILED  ]") == 0)
            break;
    }
    EXPECT_TRUE(bPassed) << sOutput;
    EXPECT_EQ(sOutput.find("SKIPPED"), std::string::npos) << sOutput;
}

// The program's side of the test above; it runs only inside the hub namespace.
TEST(DevicesDiscoveryInNamespace, BrowseAndChoose)
{
    if (!getenv(DEVICES_NETNS_VARIABLE))
        GTEST_SKIP() << "run by DevicesDiscoveryNetns inside its hub namespace";
    // The real discovery link.
    CDevicesDisplay::SetDiscoveryCalls(nullptr);
    Test_CLiveProgram program;
    program.Settings().m_devicebrowsing.Parse(u"1", nullptr);
    program.Settings().m_deviceselection.Parse(u"1", nullptr);
    ASSERT_TRUE(program.Start()) << program.Failure();
    ASSERT_TRUE(program.Navigate(GUI2_DISPLAY_DEVICES, u"Devices"));
    ASSERT_TRUE(program.Click(u"button.browse"));
    CDevicesDisplay* pDisplay = Test_FindDevicesDisplay(&program.View());
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_TRUE(pDisplay->IsDiscoveryRunning()) << program.TextOf(u"view.message");

    // Answers take real time; the program's clock moves on by half-second ticks, well
    // within the 30 s of a run.
    std::vector<std::string> texts;
    for (int n = 0; n < 50; ++n)
    {
        ASSERT_TRUE(program.Tick(1));
        texts.clear();
        for (CElement* pTile : Test_DeviceTiles(program))
            texts.push_back(Test_TileText(pTile));
        if (texts.size() >= 2 &&
            pDisplay->GetFoundDevices().GetCount() >= (getenv(DEVICES_NETNS_SPOOF_VARIABLE) ? 4 : 3) &&
            n >= 8)
            break;
        usleep(200000);
    }
    // The spoofing host's honest answer is found (nothing answers "/deviceinfo" there, so it is
    // not listed); its forged address never is.
    const bool bSpoofed = getenv(DEVICES_NETNS_SPOOF_VARIABLE) != nullptr;
    EXPECT_EQ(pDisplay->GetFoundDevices().GetCount(), bSpoofed ? 4 : 3);
    Core_CIPAddress forged;
    ASSERT_EQ(forged.ParseA(FORGED_ADDRESS), CORE_RESULT_OK);
    EXPECT_FALSE(pDisplay->GetFoundDevices().Contains(forged));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Leitwarte\r\n(" + Test_CNetnsStar::FarAddress(1) + ")",
                                               "Nordfeld A\r\n(" + Test_CNetnsStar::FarAddress(0) + ")"}));

    // Choosing the module connects to it, and the run ends with its sockets and threads:
    // the link starts afresh at once.
    size_t nTile = 0;
    for (CElement* pTile : Test_DeviceTiles(program))
    {
        if (Test_TileText(pTile).find("Nordfeld A") == 0)
            break;
        ++nTile;
    }
    ASSERT_TRUE(Test_ClickTile(program, nTile));
    EXPECT_FALSE(pDisplay->IsDiscoveryRunning());
    EXPECT_EQ(PhysComm_Start(), PHYSCOMM_RESULT_OK);
    EXPECT_EQ(PhysComm_Stop(), PHYSCOMM_RESULT_OK);
    const tstring sAddress = Test_W(Test_CNetnsStar::FarAddress(0));
    EXPECT_EQ(program.App().GetDeviceAddress(), sAddress);
    for (int n = 0; n < 40 && !program.App().IsRunning(); ++n)
    {
        ASSERT_TRUE(program.Tick(1));
        usleep(100000);
    }
    EXPECT_TRUE(program.App().IsRunning()) << "connected to " << Test_CNetnsStar::FarAddress(0);
}
