// The devices display's two threads: discovery answers arriving on the handler thread while the
// user-interface thread stops the run. A stop must neither wait for the answers to cease nor
// let one of them add anything after it returned. The view is a small one of its own (no
// program, no simulator, no text whose fonts would start the font library's own threads), so
// ThreadSanitizer sees only the display, its lock and the link's stand-in (whose stops wait for
// a running callback, as the real link's do).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "DevicesTestSupport.h"
#include "Gui2TestSupport.h"
#include "core/Stream.h"
#include "gui2/AppView.h"
#include "gui2/Builder.h"
#include "gui2/DevicesDisplay.h"
#include "gui2/History.h"

using namespace GUI2;

namespace
{

class CBrowsingHost : public CAppViewHost
{
public:
    bool PostNotify(uintptr_t, intptr_t) override { return true; }
    bool MayBrowseDevices() const override { return true; }
    bool MaySelectDevice() const override { return true; }
    uint32_t GetTickCount() const override { return m_nNow; }
    uint32_t m_nNow = 5000;
};

class DevicesDiscoveryRace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Test_PinFonts();
        RegisterViewClasses();
        Test_CFakeDiscovery::Install();
        const std::string xml = "<theme><layout name='Default'><area name='root' width='100%' height='100%'>"
                                "<area name='list' class='devicesdisplay' dock='fill'>"
                                "<area name='view.items' class='itemview' dock='fill'>"
                                "<area name='view.item' width='100' height='60'/>"
                                "</area></area>"
                                "</area></layout><layout name='GlobalTemplate'><area/></layout></theme>";
        CThemeParser parser(nullptr, u"");
        Core_CMemStream stream;
        stream.Write(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<uint32_t>(xml.size()));
        m_pTheme.reset(parser.ParseStream(&stream));
        ASSERT_TRUE(m_pTheme);
        m_pView.reset(new CAppView(&m_host, nullptr, 400, 300));
        ASSERT_TRUE(
            m_pView->BuildFromTheme(m_pTheme->FindLayout(u"Default"), m_pTheme->GetTemplateLayout(), u""));
        m_pView->SendEvent(GUI2_EVENT_INIT, nullptr);
        m_pDisplay = Test_FindDevicesDisplay(m_pView.get());
        ASSERT_NE(m_pDisplay, nullptr);
    }
    void TearDown() override
    {
        m_pView.reset();
        Test_CFakeDiscovery::Uninstall();
        ResetElementClasses();
    }

    void Browse()
    {
        m_pView->Navigate(GUI2_DISPLAY_DEVICES, GUI2_DEVICES_NAME_BROWSE, tstring(), true);
        m_pView->UpdateDisplay();
    }

    CBrowsingHost m_host;
    std::unique_ptr<CTheme> m_pTheme;
    std::unique_ptr<CAppView> m_pView;
    CDevicesDisplay* m_pDisplay = nullptr;
};

} // namespace

TEST_F(DevicesDiscoveryRace, AnswersDuringTheStopNeitherBlockItNorAddAfterIt)
{
    for (int nRound = 0; nRound < 20; ++nRound)
    {
        SCOPED_TRACE(nRound);
        Browse();
        ASSERT_TRUE(m_pDisplay->IsDiscoveryRunning());
        ASSERT_TRUE(Test_CFakeDiscovery::IsDiscovering());
        std::atomic<bool> bQuit{false};
        std::atomic<int> nFired{0};
        // The handler thread: a stream of distinct identities, as a busy network gives them.
        std::thread handler([&] {
            for (int i = 0; !bQuit.load(); ++i)
            {
                Core_CIPAddress address;
                address.SetBytes(10, 1, static_cast<uint8_t>(i / 250 % 250),
                                 static_cast<uint8_t>(i % 250 + 1));
                if (Test_CFakeDiscovery::Fire(Test_CFakeDiscovery::AddDevice({address})))
                    ++nFired;
                else
                    std::this_thread::yield();
            }
        });
        while (nFired.load() < 5 + nRound)
            std::this_thread::yield();
        SEvent tick(GUI2_EVENT_TICK);
        m_pDisplay->DispatchEvent(tick);

        // Leaving the screen stops the run while answers keep coming.
        auto stop = std::async(std::launch::async, [&] {
            SEvent hide(GUI2_EVENT_HIDE);
            m_pDisplay->DispatchEvent(hide);
        });
        const bool bStopped = stop.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!bStopped)
        {
            ADD_FAILURE() << "the stop waits for the answers";
            bQuit = true;
            handler.join();
            stop.wait();
            return;
        }
        stop.get();
        EXPECT_FALSE(m_pDisplay->IsDiscoveryRunning());
        EXPECT_FALSE(Test_CFakeDiscovery::IsDiscovering());
        const int32_t nFound = m_pDisplay->GetFoundDevices().GetCount();
        // Answers after the stop find no handler and no master.
        const int nAfter = Test_CFakeDiscovery::Count("Fire");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(Test_CFakeDiscovery::Count("Fire"), nAfter);
        bQuit = true;
        handler.join();
        EXPECT_EQ(m_pDisplay->GetQueuedCount(), 0u);
        m_pDisplay->DispatchEvent(tick);
        EXPECT_EQ(m_pDisplay->GetFoundDevices().GetCount(), nFound);
        EXPECT_EQ(Test_CFakeDiscovery::Count("DestroyMaster"), nRound + 1);
    }
}

// A callback that read the handler before the stop cleared it runs after the stop took the
// master away: it must find no master and add nothing.
TEST_F(DevicesDiscoveryRace, ALateCallbackFindsNoMaster)
{
    Browse();
    const FCCOMM_DEVICEID nId = Test_CFakeDiscovery::AddDevice({Core_CIPAddress()});
    SEvent hide(GUI2_EVENT_HIDE);
    m_pDisplay->DispatchEvent(hide);
    ASSERT_FALSE(m_pDisplay->IsDiscoveryRunning());
    CDevicesDisplay::DiscoveryHandler(nId, m_pDisplay);
    EXPECT_EQ(m_pDisplay->GetQueuedCount(), 0u);
    EXPECT_EQ(Test_CFakeDiscovery::Count("GetDevice"), 0);
}
