// The devices display in the running program. Devices that answer "/deviceinfo" are simulators
// listening on port 80 of their own loopback address (127.<pid-derived>.x.y, so parallel runs
// do not meet); a device that never answers is a loopback address where nothing listens. The
// discovery link is replaced by a fake (SDevicesDiscoveryCalls) whose callback the test fires
// itself, except in the end-to-end test across network namespaces (DevicesDiscovery_test.cpp).

#include <gtest/gtest.h>
#include <cairo.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DevicesTestSupport.h"
#include "FakeWindowSystem.h"
#include "Gui2TestSupport.h"
#include "LiveProgram.h"
#include "gui/app/Main.h"
#include "gui/model/DeviceList.h"
#include "gui/model/WebRequestQueue.h"
#include "gui2/DevicesDisplay.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"

using namespace GUI2;

namespace
{

std::string Narrow(const tstring& s)
{
    return s.ToUTF8();
}

class DevicesDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Test_CFakeDiscovery::Install();
        m_program.Settings().m_deviceediting.Parse(u"1", nullptr);
        m_program.Settings().m_devicebrowsing.Parse(u"1", nullptr);
        m_program.Settings().m_deviceselection.Parse(u"1", nullptr);
    }
    void TearDown() override { Test_CFakeDiscovery::Uninstall(); }

    bool StartAndShow(const char16_t* pszName, int32_t nWidth = 480, int32_t nHeight = 800)
    {
        if (!m_program.Start(nWidth, nHeight))
            return false;
        return m_program.Navigate(GUI2_DISPLAY_DEVICES, pszName);
    }
    GUI::CDeviceList& Configured() { return *m_program.App().GetDeviceList(); }
    CDevicesDisplay* Display() { return Test_FindDevicesDisplay(&m_program.View()); }

    Test_CLiveProgram m_program;
};

} // namespace

// ---- Modes and rights ----

TEST_F(DevicesDisplayTest, EachLocationNameGivesItsModeTitleAndButtons)
{
    struct SCase
    {
        const char16_t* m_pszLocation;
        const char* m_pszEdit;   // the deviceediting setting
        const char* m_pszBrowse; // the devicebrowsing setting
        const char16_t* m_pszShownName;
        const char16_t* m_pszTitle;
        const char* m_pszButtons; // visible mode buttons, in order
    };
    const SCase cases[] = {
        {u"Devices", "1", "1", u"Devices", u"Devices", "edit browse"},
        {u"devices", "0", "1", u"devices", u"Devices", "browse"},
        {u"Devices", "0", "0", u"Devices", u"Devices", ""},
        {u"Something else", "1", "0", u"Something else", u"Devices", "edit"},
        {u"Edit Devices", "1", "1", u"Edit Devices", u"Edit Devices", "browse add"},
        {u"EDIT DEVICES", "1", "0", u"EDIT DEVICES", u"Edit Devices", "browse add"},
        {u"Browse Devices", "1", "1", u"Browse Devices", u"Browse Devices", "specify"},
        {u"Browse Devices (Edit)", "1", "1", u"Browse Devices (Edit)", u"Add Devices", "addall"},
        // Without the right to edit, the edit modes fall back to the list to choose from; without
        // the right to browse, so does browsing.
        {u"Edit Devices", "0", "1", u"Devices", u"Devices", "browse"},
        {u"Browse Devices (Edit)", "0", "1", u"Devices", u"Devices", "browse"},
        {u"Browse Devices", "1", "0", u"Devices", u"Devices", "edit"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(Narrow(tstring(c.m_pszLocation)) + " edit=" + c.m_pszEdit + " browse=" + c.m_pszBrowse);
        Test_CLiveProgram program;
        program.Settings().m_deviceediting.Parse(Test_W(c.m_pszEdit).c_str(), nullptr);
        program.Settings().m_devicebrowsing.Parse(Test_W(c.m_pszBrowse).c_str(), nullptr);
        program.Settings().m_deviceselection.Parse(u"1", nullptr);
        ASSERT_TRUE(program.Start()) << program.Failure();
        ASSERT_TRUE(program.Navigate(GUI2_DISPLAY_DEVICES, c.m_pszLocation));
        EXPECT_EQ(program.View().GetLocationType(), GUI2_DISPLAY_DEVICES);
        EXPECT_EQ(Narrow(program.View().GetLocationName()), Narrow(c.m_pszShownName));
        EXPECT_EQ(Narrow(program.View().GetTitleText()), Narrow(c.m_pszTitle));
        std::string sButtons;
        for (const char* pszButton : {"edit", "browse", "specify", "add", "addall"})
            if (program.FindVisible(Test_W(std::string("button.") + pszButton)))
                sButtons += (sButtons.empty() ? "" : " ") + std::string(pszButton);
        EXPECT_EQ(sButtons, c.m_pszButtons);
    }
}

TEST_F(DevicesDisplayTest, ModeButtonsNavigateAsChildLocations)
{
    ASSERT_TRUE(StartAndShow(u"Devices")) << m_program.Failure();
    ASSERT_TRUE(m_program.Click(u"button.edit"));
    EXPECT_EQ(m_program.View().GetLocationName(), u"Edit Devices");
    ASSERT_TRUE(m_program.Click(u"button.add"));
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2_DISPLAY_DEVICEEDIT);
    EXPECT_EQ(m_program.View().GetLocationName(), u"add");
    ASSERT_TRUE(m_program.Click(u"back"));
    ASSERT_TRUE(m_program.Click(u"button.browse"));
    EXPECT_EQ(m_program.View().GetLocationName(), u"Browse Devices (Edit)");
    ASSERT_TRUE(m_program.Click(u"back"));
    ASSERT_TRUE(m_program.Click(u"back"));
    EXPECT_EQ(m_program.View().GetLocationName(), u"Devices");
    ASSERT_TRUE(m_program.Click(u"button.browse"));
    EXPECT_EQ(m_program.View().GetLocationName(), u"Browse Devices");
    ASSERT_TRUE(m_program.Click(u"button.specify"));
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2_DISPLAY_DEVICEEDIT);
    EXPECT_EQ(m_program.View().GetLocationName(), u"specify");
    EXPECT_EQ(m_program.View().GetLocationParameter(), u"");
}

TEST_F(DevicesDisplayTest, HandlersAskForTheirRightWhenTheyRun)
{
    const Core_CIPAddress address = Test_DeadAddress(1);
    ASSERT_TRUE(m_program.Start()) << m_program.Failure();
    Configured().Add(address);
    ASSERT_TRUE(m_program.Navigate(GUI2_DISPLAY_DEVICES, u"Edit Devices"));
    CDevicesDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    CElement* pTile = Test_DeviceTiles(m_program).at(0);

    // The rights go away while the screen still shows the buttons.
    m_program.Settings().m_deviceediting.Parse(u"0", nullptr);
    m_program.Settings().m_devicebrowsing.Parse(u"0", nullptr);
    m_program.Settings().m_deviceselection.Parse(u"0", nullptr);

    // Remove: neither the question nor a yes answer changes the list.
    pDisplay->ItemClicked(pTile, pTile->FindByName(u"view.item.delete"));
    EXPECT_FALSE(m_program.View().IsNotificationVisible());
    tstring sKey;
    address.ToString(sKey);
    SNotificationEvent yes(GUI2_NOTIFICATION_RESULT_YES, GUI2_NOTIFICATION_QUESTION, sKey);
    pDisplay->DispatchEvent(yes);
    EXPECT_TRUE(Configured().Contains(address));
    // Add and add all, re-addressing, browsing and choosing: nothing moves.
    for (const char16_t* pszButton : {u"button.add", u"button.browse", u"button.addall", u"button.edit"})
    {
        SEvent command(GUI2_EVENT_COMMAND, pDisplay->FindByName(pszButton));
        pDisplay->DispatchEvent(command);
    }
    pDisplay->ItemClicked(pTile, nullptr);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(m_program.View().GetLocationName(), u"Edit Devices");
    EXPECT_EQ(Configured().GetCount(), 1);
}

// ---- Tiles ----

TEST_F(DevicesDisplayTest, TilesShowWhatEachDeviceAnswers)
{
    Test_CPort80Device panel(Test_LiveAddress(1), "", "Tarvo-Q200");
    Test_CPort80Device module(Test_LiveAddress(2), "Nordfeld <b>Ost</b> & Süd", "Tarvo-F500");
    Test_CPort80Device forged(Test_LiveAddress(3), "Fake\r\n(10.0.0.1)", "Tarvo-F500");
    const Core_CIPAddress silent = Test_DeadAddress(4);
    if (!panel.IsRunning() || !module.IsRunning() || !forged.IsRunning())
        GTEST_SKIP() << "cannot listen on port 80 of a loopback address: " << panel.Failure();
    ASSERT_TRUE(m_program.Start()) << m_program.Failure();
    for (const Core_CIPAddress& a : {panel.Address(), module.Address(), forged.Address(), silent})
        Configured().Add(a);

    // Before any answer: every device is "connecting", the kind unknown, the status unknown.
    ASSERT_TRUE(m_program.Navigate(GUI2_DISPLAY_DEVICES, u"Devices"));
    // The show asked the first device; the cycle goes on with each answer.
    ASSERT_TRUE(m_program.Tick(1));
    const std::vector<CElement*> tiles = Test_DeviceTiles(m_program);
    ASSERT_EQ(tiles.size(), 4u);
    const struct
    {
        std::string m_sText;
        const char16_t* m_pszKind;
        const char16_t* m_pszStatus;
    } expected[] = {
        {Test_Text(panel.Address()), u"panel", u"good"},
        {"Nordfeld <b>Ost</b> & Süd\r\n(" + Test_Text(module.Address()) + ")", u"module", u"good"},
        {"Fake  (10.0.0.1)\r\n(" + Test_Text(forged.Address()) + ")", u"module", u"good"},
        {"Connecting...\r\n(" + Test_Text(silent) + ")", u"device", u"bad"},
    };
    CResources& resources = m_program.View().GetResources();
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Test_TileText(tiles[i]), expected[i].m_sText);
        EXPECT_EQ(tiles[i]->FindByName(u"view.item.status")->GetSelectedState(), expected[i].m_pszStatus);
        const CImagePart* pImage = tiles[i]->FindByName(u"view.item.image")->GetImagePart();
        ASSERT_NE(pImage, nullptr);
        tstring sPicture;
        sPicture.Format(u"pics\\pageimages\\%s.png", expected[i].m_pszKind);
        CElement* pStyle = m_program.View().FindByName(tstring(u"pageimage.") + expected[i].m_pszKind);
        CResources::Image* pExpected = pStyle && pStyle->GetImagePart() ? pStyle->GetImagePart()->GetImage()
                                                                        : resources.FindImage(sPicture);
        EXPECT_EQ(pImage->GetImage(), pExpected);
        EXPECT_FALSE(tiles[i]->FindByName(u"view.item.delete")->IsVisible());
    }
}

TEST_F(DevicesDisplayTest, DeviceInformationIsReadOnTheRequestReader)
{
    // A device that answers "/deviceinfo" with megabytes never holds the interface thread: the
    // answer reaches it parsed, and the tile shows what that document says.
    Test_CPort80Device module(Test_LiveAddress(1), "North", "Tarvo-F500");
    if (!module.IsRunning())
        GTEST_SKIP() << "cannot listen on port 80 of a loopback address: " << module.Failure();
    ASSERT_TRUE(m_program.Start()) << m_program.Failure();
    Configured().Add(module.Address());
    m_program.View().Navigate(GUI2_DISPLAY_DEVICES, u"Devices", tstring(), true);
    m_program.View().UpdateDisplay();
    // The show asked the device; its answer is taken here, looked at, and handed over as the
    // program hands it.
    GUI::CWebRequestQueue* pQueue = m_program.App().GetRequestQueue();
    bool bSeen = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!bSeen && std::chrono::steady_clock::now() < until)
    {
        GUI::CWebRequestBase* pRequest = pQueue->TakeCompleted();
        if (!pRequest)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (pRequest->GetId() == GUI::WEBREQUEST_ID_DEVICEINFO)
        {
            bSeen = true;
            EXPECT_TRUE(pRequest->IsSucceeded());
            EXPECT_TRUE(pRequest->HasParse());
            EXPECT_TRUE(pRequest->HasDocument());
        }
        m_program.App().HandleWebResponse(pRequest);
    }
    ASSERT_TRUE(bSeen);
    ASSERT_TRUE(m_program.Settle());
    const std::vector<CElement*> tiles = Test_DeviceTiles(m_program);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(Test_TileText(tiles[0]), "North\r\n(" + Test_Text(module.Address()) + ")");
    EXPECT_EQ(tiles[0]->FindByName(u"view.item.status")->GetSelectedState(), u"good");
}

TEST_F(DevicesDisplayTest, ADeviceNeverAskedIsUnknownAndOneThatFailedIsBad)
{
    const Core_CIPAddress a = Test_DeadAddress(1);
    const Core_CIPAddress b = Test_DeadAddress(2);
    ASSERT_TRUE(m_program.Start()) << m_program.Failure();
    Configured().Add(a);
    Configured().Add(b);
    // The show asks the first device; until its answer is taken, the other was never asked.
    m_program.View().Navigate(GUI2_DISPLAY_DEVICES, u"Devices", tstring(), true);
    m_program.View().UpdateDisplay();
    std::vector<CElement*> tiles = Test_DeviceTiles(m_program);
    ASSERT_EQ(tiles.size(), 2u);
    for (CElement* pTile : tiles)
        EXPECT_EQ(pTile->FindByName(u"view.item.status")->GetSelectedState(), u"unknown");
    EXPECT_EQ(Test_TileText(tiles[1]), "Connecting...\r\n(" + Test_Text(b) + ")");
    ASSERT_TRUE(m_program.Settle());
    tiles = Test_DeviceTiles(m_program);
    ASSERT_EQ(tiles.size(), 2u);
    for (CElement* pTile : tiles)
        EXPECT_EQ(pTile->FindByName(u"view.item.status")->GetSelectedState(), u"bad");
}

// ---- The round of requests ----

TEST_F(DevicesDisplayTest, OneRequestAtATimeAndTheNextCycleTwoSecondsAfterTheLastAnswer)
{
    Test_CPort80Device a(Test_LiveAddress(1), "A", "Tarvo-F500");
    Test_CPort80Device b(Test_LiveAddress(2), "B", "Tarvo-F500");
    if (!a.IsRunning() || !b.IsRunning())
        GTEST_SKIP() << "cannot listen on port 80 of a loopback address: " << a.Failure();
    ASSERT_TRUE(m_program.Start()) << m_program.Failure();
    Configured().Add(a.Address());
    Configured().Add(b.Address());
    const Core_CIPAddress c = Test_DeadAddress(3);
    Configured().Add(c);

    m_program.View().Navigate(GUI2_DISPLAY_DEVICES, u"Devices", tstring(), true);
    m_program.View().UpdateDisplay();
    CDevicesDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    // The show sent one request, to the first device, and no other until its answer is taken
    // (answers are taken on this thread, in Settle).
    EXPECT_TRUE(pDisplay->GetInfoSlot().IsPending());
    EXPECT_EQ(pDisplay->GetNextDevice(), 1);
    for (int i = 0; i < 100 && a.Requests() == 0; ++i)
        usleep(10000);
    usleep(100000);
    EXPECT_EQ(a.Requests(), 1u);
    EXPECT_EQ(b.Requests(), 0u);
    // The posted display update shows it once more, a new cycle: A again, then B, then C.
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(pDisplay->GetNextDevice(), 0);
    EXPECT_FALSE(pDisplay->GetInfoSlot().IsPending());
    const uint32_t nAfterCycle = pDisplay->GetInfoSlot().GetSequenceCount();
    const size_t nA = a.Requests(), nB = b.Requests();
    EXPECT_EQ(nA, 2u);
    EXPECT_EQ(nB, 1u);

    // Nothing more until 2 s after the last answer.
    ASSERT_TRUE(m_program.Tick(3));
    EXPECT_EQ(pDisplay->GetInfoSlot().GetSequenceCount(), nAfterCycle);
    EXPECT_EQ(a.Requests(), nA);
    ASSERT_TRUE(m_program.Tick(1));
    EXPECT_EQ(pDisplay->GetInfoSlot().GetSequenceCount(), nAfterCycle + 3);
    EXPECT_EQ(a.Requests(), nA + 1);
    EXPECT_EQ(b.Requests(), nB + 1);
}

// ---- Remove ----

TEST_F(DevicesDisplayTest, TheRemoveQuestionAnsweredNoKeepsAndYesRemovesAndSaves)
{
    const Core_CIPAddress a = Test_DeadAddress(1);
    const Core_CIPAddress b = Test_DeadAddress(2);
    ASSERT_TRUE(m_program.Start()) << m_program.Failure();
    Configured().Add(a);
    Configured().Add(b);
    ASSERT_EQ(Configured().Save(), CORE_RESULT_OK);
    ASSERT_TRUE(m_program.Navigate(GUI2_DISPLAY_DEVICES, u"Edit Devices"));
    const tstring sB = Test_W(Test_Text(b));

    struct SCase
    {
        const char* m_pszHow;
        bool m_bRemoved;
    };
    for (const SCase& c : {SCase{"no", false}, SCase{"escape", false}, SCase{"yes", true}})
    {
        SCOPED_TRACE(c.m_pszHow);
        std::vector<CElement*> tiles = Test_DeviceTiles(m_program);
        ASSERT_EQ(tiles.size(), 2u);
        CElement* pDelete = tiles[1]->FindByName(u"view.item.delete");
        ASSERT_TRUE(pDelete->IsVisible());
        const RECT rc = pDelete->GetRect();
        ASSERT_TRUE(m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
        ASSERT_TRUE(m_program.View().IsNotificationVisible());
        EXPECT_EQ(m_program.TextOf(u"notification.title"), "Remove Device");
        EXPECT_EQ(m_program.TextOf(u"notification.text"), "Are you sure to remove '" + Test_Text(b) + "' ?");
        if (std::string(c.m_pszHow) == "escape")
            m_program.PressKey(27);
        else
            ASSERT_TRUE(m_program.Click(Test_W(std::string("notification.") + c.m_pszHow)));
        ASSERT_TRUE(m_program.Settle());
        EXPECT_FALSE(m_program.View().IsNotificationVisible());
        if (!c.m_bRemoved)
        {
            EXPECT_TRUE(Configured().Contains(b));
            continue;
        }
        EXPECT_FALSE(Configured().Contains(b));
        EXPECT_EQ(Test_DeviceTiles(m_program).size(), 1u);
        // What the program reads at its next start.
        GUI::CDeviceList saved;
        ASSERT_EQ(saved.Load(), CORE_RESULT_OK);
        EXPECT_EQ(saved.GetCount(), 1);
        EXPECT_TRUE(saved.Contains(a));
    }
    EXPECT_EQ(m_program.View().GetLocationName(), u"Edit Devices");
}

TEST_F(DevicesDisplayTest, ATileOpensTheDeviceEditDisplayOrConnects)
{
    const Core_CIPAddress a = Test_DeadAddress(1);
    ASSERT_TRUE(m_program.Start()) << m_program.Failure();
    Configured().Add(a);
    const tstring sA = Test_W(Test_Text(a));
    ASSERT_TRUE(m_program.Navigate(GUI2_DISPLAY_DEVICES, u"Devices"));
    ASSERT_TRUE(m_program.Click(u"button.edit"));
    ASSERT_TRUE(Test_ClickTile(m_program, 0));
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2_DISPLAY_DEVICEEDIT);
    EXPECT_EQ(m_program.View().GetLocationName(), sA);
    EXPECT_EQ(m_program.View().GetLocationParameter(), u"");
    ASSERT_TRUE(m_program.Click(u"back"));
    ASSERT_TRUE(m_program.Click(u"back"));
    EXPECT_EQ(m_program.View().GetLocationName(), u"Devices");
    ASSERT_TRUE(Test_ClickTile(m_program, 0));
    EXPECT_EQ(m_program.App().GetDeviceAddress(), sA) << "choosing connects";
    EXPECT_NE(m_program.View().GetLocationType(), GUI2_DISPLAY_DEVICES);
}

// The devices button leaves the device and ends its connection; pressed again on the device
// list, it keeps the list: the last device's pages are never shown with nothing polling them.
TEST_F(DevicesDisplayTest, TheDevicesButtonPressedAgainKeepsTheDeviceList)
{
    ASSERT_TRUE(m_program.Start()) << m_program.Failure();
    ASSERT_TRUE(m_program.App().IsRunning());
    ASSERT_TRUE(m_program.Click(u"button.devices"));
    ASSERT_EQ(m_program.View().GetLocationType(), GUI2_DISPLAY_DEVICES);
    ASSERT_EQ(m_program.App().GetDeviceAddress(), u"");
    const size_t nDashboards = m_program.Requests("/dashboard").size();
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(m_program.Click(u"button.devices"));
        ASSERT_TRUE(m_program.Tick(4));
        EXPECT_EQ(m_program.View().GetLocationType(), GUI2_DISPLAY_DEVICES) << i;
        EXPECT_EQ(m_program.View().GetLocationName(), u"Devices") << i;
        EXPECT_FALSE(m_program.App().IsRunning()) << i;
    }
    EXPECT_EQ(m_program.Requests("/dashboard").size(), nDashboards) << "no device is polled";
    // From another mode of the list too.
    ASSERT_TRUE(m_program.Click(u"button.browse"));
    ASSERT_TRUE(m_program.Click(u"button.devices"));
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2_DISPLAY_DEVICES);
    EXPECT_FALSE(m_program.App().IsRunning());
}

// With no device chosen, the devices button leads to the list to choose from on every screen
// of the device list and of its edit display, as it does elsewhere; pressed again there, it
// keeps that list and never quits.
TEST_F(DevicesDisplayTest, TheDevicesButtonLeadsToTheListFromEveryModeWithoutADevice)
{
    struct SCase
    {
        int32_t m_nType;
        const char16_t* m_pszName;
        const char16_t* m_pszParameter;
    };
    const SCase cases[] = {
        {GUI2_DISPLAY_DEVICES, GUI2_DEVICES_NAME_EDIT, u""},
        {GUI2_DISPLAY_DEVICES, GUI2_DEVICES_NAME_BROWSE_ADD, u""},
        {GUI2_DISPLAY_DEVICES, GUI2_DEVICES_NAME_BROWSE, u""},
        {GUI2_DISPLAY_DEVICES, GUI2_DEVICES_NAME_CHOOSE, u""},
        {GUI2_DISPLAY_DEVICEEDIT, u"add", u""},
        {GUI2_DISPLAY_DEVICEEDIT, u"specify", u"192.168.1.20"},
    };
    // A quit would reach the window system.
    Test_CFakeWindowSystem windows;
    GUI::SetMainWindowSystem(&windows);
    const std::unique_ptr<void, void (*)(void*)> restore(&windows, [](void*) { GUI::SetMainWindowSystem(nullptr); });
    ASSERT_TRUE(m_program.Start()) << m_program.Failure();
    ASSERT_TRUE(m_program.Touch(u"button.devices"));
    ASSERT_EQ(m_program.App().GetDeviceAddress(), u"");
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(Narrow(tstring(c.m_pszName)));
        ASSERT_TRUE(m_program.Navigate(c.m_nType, c.m_pszName, c.m_pszParameter));
        ASSERT_EQ(m_program.View().GetLocationName(), c.m_pszName);
        for (int nPress = 1; nPress <= 2; ++nPress)
        {
            ASSERT_TRUE(m_program.Touch(u"button.devices")) << "press " << nPress;
            ASSERT_TRUE(m_program.Tick());
            EXPECT_EQ(m_program.View().GetLocationType(), GUI2_DISPLAY_DEVICES) << "press " << nPress;
            EXPECT_EQ(Narrow(m_program.View().GetLocationName()), "Devices") << "press " << nPress;
            EXPECT_EQ(Narrow(m_program.View().GetTitleText()), "Devices") << "press " << nPress;
        }
    }
    EXPECT_TRUE(windows.m_Quits.empty());
    EXPECT_FALSE(m_program.App().IsRunning());
}

// The close button shows on the device list only: the devices button must not move on the
// way there, or the second press of an operator who presses it again lands on close and quits
// the program. On every panel the devices button stays where the first press found it.
TEST_F(DevicesDisplayTest, TheDevicesButtonStaysPutWhenTheCloseButtonShows)
{
    for (const auto& size : {std::pair{480, 800}, std::pair{800, 480}, std::pair{1024, 600}})
    {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        Test_CLiveProgram program;
        program.Settings().m_deviceediting.Parse(u"1", nullptr);
        ASSERT_TRUE(program.Start(size.first, size.second)) << program.Failure();
        ASSERT_EQ(program.FindVisible(u"close"), nullptr) << "no close button on a device's page";
        int32_t x = 0;
        int32_t y = 0;
        ASSERT_TRUE(program.ReachesCentre(program.FindVisible(u"button.devices"), x, y));
        ASSERT_TRUE(program.ClickAt(x, y));
        ASSERT_EQ(program.View().GetLocationType(), GUI2_DISPLAY_DEVICES);
        CElement* pClose = program.FindVisible(u"close");
        ASSERT_NE(pClose, nullptr) << "the device list offers close";
        const RECT rcClose = pClose->GetRect();
        EXPECT_FALSE(x >= rcClose.left && x < rcClose.right && y >= rcClose.top && y < rcClose.bottom);
        int32_t x2 = 0;
        int32_t y2 = 0;
        ASSERT_TRUE(program.ReachesCentre(program.FindVisible(u"button.devices"), x2, y2));
        EXPECT_EQ(x2, x);
        EXPECT_EQ(y2, y);
    }
}

// ---- Browsing ----

TEST_F(DevicesDisplayTest, BrowsingScansForThirtySecondsThenSaysNothingWasFound)
{
    ASSERT_TRUE(StartAndShow(u"Browse Devices")) << m_program.Failure();
    CDevicesDisplay* pDisplay = Display();
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_TRUE(pDisplay->IsDiscoveryRunning());
    EXPECT_TRUE(Test_CFakeDiscovery::IsDiscovering());
    // The order of a start.
    for (const char* pszCall :
         {"PhysStart", "Start", "CreateMaster", "ClearDevices", "SetHandler", "StartDiscovery"})
        EXPECT_EQ(Test_CFakeDiscovery::Count(pszCall), 1) << pszCall;
    EXPECT_EQ(m_program.TextOf(u"view.empty"), "Scanning for Devices...");
    // 29.5 s later it still scans.
    ASSERT_TRUE(m_program.Tick(59));
    EXPECT_TRUE(pDisplay->IsDiscoveryRunning());
    EXPECT_EQ(m_program.TextOf(u"view.empty"), "Scanning for Devices...");
    ASSERT_TRUE(m_program.Tick(1));
    EXPECT_FALSE(pDisplay->IsDiscoveryRunning());
    EXPECT_FALSE(Test_CFakeDiscovery::IsDiscovering());
    EXPECT_EQ(Test_CFakeDiscovery::Count("DestroyMaster"), 1);
    EXPECT_EQ(Test_CFakeDiscovery::Count("PhysStop"), 1);
    EXPECT_EQ(m_program.TextOf(u"view.empty"), "No Devices Found");
    EXPECT_EQ(Narrow(m_program.View().GetTitleText()), "Browse Devices");
}

TEST_F(DevicesDisplayTest, BrowsingListsOnlyIdentifiedMainModules)
{
    Test_CPort80Device main(Test_LiveAddress(1), "Nord", "Tarvo-F500");
    Test_CPort80Device side(Test_LiveAddress(2), "Nord I/O", "Tarvo-F500", 2);
    Test_CPort80Device panel(Test_LiveAddress(3), "Leitwarte", "Tarvo-Q200");
    if (!main.IsRunning() || !side.IsRunning() || !panel.IsRunning())
        GTEST_SKIP() << "cannot listen on port 80 of a loopback address: " << main.Failure();
    ASSERT_TRUE(StartAndShow(u"Browse Devices")) << m_program.Failure();
    // A device with two answering interfaces: its first and last address are queued.
    const FCCOMM_DEVICEID nMain =
        Test_CFakeDiscovery::AddDevice({main.Address(), Test_DeadAddress(9), Test_DeadAddress(1)});
    const FCCOMM_DEVICEID nSide = Test_CFakeDiscovery::AddDevice({side.Address()});
    const FCCOMM_DEVICEID nPanel = Test_CFakeDiscovery::AddDevice({panel.Address()});
    for (FCCOMM_DEVICEID n : {nMain, nSide, nPanel})
        ASSERT_TRUE(Test_CFakeDiscovery::Fire(n));
    // A tick moves the queue into the found list; the next cycle asks each of them.
    ASSERT_TRUE(m_program.Tick(6));
    CDevicesDisplay* pDisplay = Display();
    EXPECT_EQ(pDisplay->GetFoundDevices().GetCount(), 4);
    EXPECT_TRUE(pDisplay->GetFoundDevices().Contains(Test_DeadAddress(1)));
    EXPECT_FALSE(pDisplay->GetFoundDevices().Contains(Test_DeadAddress(9)));
    std::vector<std::string> texts;
    for (CElement* pTile : Test_DeviceTiles(m_program))
        texts.push_back(Test_TileText(pTile));
    EXPECT_EQ(texts, (std::vector<std::string>{"Nord\r\n(" + Test_Text(main.Address()) + ")",
                                               "Leitwarte\r\n(" + Test_Text(panel.Address()) + ")"}));
    EXPECT_FALSE(m_program.FindVisible(u"view.empty"));

    // Add all takes what the list shows, and nothing else.
    ASSERT_TRUE(m_program.Navigate(GUI2_DISPLAY_DEVICES, u"Edit Devices"));
    ASSERT_TRUE(m_program.Click(u"button.browse"));
    for (FCCOMM_DEVICEID n : {nMain, nSide, nPanel})
        ASSERT_TRUE(Test_CFakeDiscovery::Fire(n));
    ASSERT_TRUE(m_program.Tick(6));
    ASSERT_EQ(Test_DeviceTiles(m_program).size(), 2u);
    ASSERT_TRUE(m_program.Click(u"button.addall"));
    EXPECT_EQ(m_program.View().GetLocationName(), u"Edit Devices");
    EXPECT_EQ(Configured().GetCount(), 2);
    EXPECT_TRUE(Configured().Contains(main.Address()));
    EXPECT_TRUE(Configured().Contains(panel.Address()));
    GUI::CDeviceList saved;
    ASSERT_EQ(saved.Load(), CORE_RESULT_OK);
    EXPECT_EQ(saved.GetCount(), 2);
    EXPECT_FALSE(Test_CFakeDiscovery::IsDiscovering()) << "leaving the browse mode ends the run";
}

TEST_F(DevicesDisplayTest, ATileFoundWhileBrowsingToAddOpensTheAddScreen)
{
    Test_CPort80Device main(Test_LiveAddress(1), "Nord", "Tarvo-F500");
    if (!main.IsRunning())
        GTEST_SKIP() << "cannot listen on port 80 of a loopback address: " << main.Failure();
    ASSERT_TRUE(StartAndShow(u"Browse Devices (Edit)")) << m_program.Failure();
    ASSERT_TRUE(Test_CFakeDiscovery::Fire(Test_CFakeDiscovery::AddDevice({main.Address()})));
    ASSERT_TRUE(m_program.Tick(6));
    ASSERT_TRUE(Test_ClickTile(m_program, 0));
    EXPECT_EQ(m_program.View().GetLocationType(), GUI2_DISPLAY_DEVICEEDIT);
    EXPECT_EQ(m_program.View().GetLocationName(), u"add");
    EXPECT_EQ(Narrow(m_program.View().GetLocationParameter()), Test_Text(main.Address()));
    EXPECT_FALSE(Test_CFakeDiscovery::IsDiscovering());
}

// Every way off a browsing screen ends the run: its master, its sockets and threads.
TEST_F(DevicesDisplayTest, DiscoveryEndsWhenTheDisplayIsLeft)
{
    Test_CPort80Device main(Test_LiveAddress(1), "Nord", "Tarvo-F500");
    if (!main.IsRunning())
        GTEST_SKIP() << "cannot listen on port 80 of a loopback address: " << main.Failure();
    const struct
    {
        const char* m_pszHow;
        std::function<bool(Test_CLiveProgram&)> m_leave;
    } ways[] = {
        {"another display", [](Test_CLiveProgram& p) { return p.GoToPath(u"/"); }},
        {"the list to choose from", [](Test_CLiveProgram& p) { return p.Click(u"back"); }},
        {"a reset",
         [](Test_CLiveProgram& p) {
             SEvent reset(GUI2_EVENT_RESET);
             p.View().DispatchEvent(reset);
             return p.Settle();
         }},
        {"a device chosen", [](Test_CLiveProgram& p) { return Test_ClickTile(p, 0) && p.Settle(); }},
        {"the device edit display", [](Test_CLiveProgram& p) { return p.Click(u"button.specify"); }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.m_pszHow);
        Test_CFakeDiscovery::Install();
        Test_CLiveProgram program;
        program.Settings().m_devicebrowsing.Parse(u"1", nullptr);
        program.Settings().m_deviceselection.Parse(u"1", nullptr);
        ASSERT_TRUE(program.Start()) << program.Failure();
        ASSERT_TRUE(program.Navigate(GUI2_DISPLAY_DEVICES, u"Devices"));
        ASSERT_TRUE(program.Click(u"button.browse"));
        ASSERT_TRUE(Test_CFakeDiscovery::IsDiscovering());
        ASSERT_TRUE(Test_CFakeDiscovery::Fire(Test_CFakeDiscovery::AddDevice({main.Address()})));
        ASSERT_TRUE(program.Tick(6));
        ASSERT_TRUE(way.m_leave(program));
        EXPECT_FALSE(Test_CFakeDiscovery::IsDiscovering());
        EXPECT_EQ(Test_CFakeDiscovery::Count("DestroyMaster"), 1);
        EXPECT_EQ(Test_CFakeDiscovery::Count("Stop"), 1);
        EXPECT_EQ(Test_CFakeDiscovery::Count("PhysStop"), 1);
        CDevicesDisplay* pDisplay = Test_FindDevicesDisplay(&program.View());
        ASSERT_NE(pDisplay, nullptr);
        EXPECT_FALSE(pDisplay->IsDiscoveryRunning());
    }
}

TEST_F(DevicesDisplayTest, AFloodOfIdentitiesIsCapped)
{
    ASSERT_TRUE(StartAndShow(u"Browse Devices")) << m_program.Failure();
    CDevicesDisplay* pDisplay = Display();
    // Three times as many identities as the lists take, each with two interfaces.
    for (int i = 0; i < 3 * static_cast<int>(GUI2_DEVICES_FOUND_MAX); ++i)
    {
        Core_CIPAddress a, b;
        a.SetBytes(127, 77, static_cast<uint8_t>(i / 200), static_cast<uint8_t>(i % 200 + 1));
        b.SetBytes(127, 78, static_cast<uint8_t>(i / 200), static_cast<uint8_t>(i % 200 + 1));
        ASSERT_TRUE(Test_CFakeDiscovery::Fire(Test_CFakeDiscovery::AddDevice({a, b})));
        // The same identity answering again and again queues nothing new.
        Test_CFakeDiscovery::Fire(Test_CFakeDiscovery::AddDevice({a}));
    }
    EXPECT_EQ(pDisplay->GetQueuedCount(), GUI2_DEVICES_FOUND_MAX);
    // The tick moves them; the queue fills again up to its cap and no further.
    SEvent tick(GUI2_EVENT_TICK);
    pDisplay->DispatchEvent(tick);
    EXPECT_EQ(pDisplay->GetQueuedCount(), 0u);
    EXPECT_EQ(pDisplay->GetFoundDevices().GetCount(), static_cast<int32_t>(GUI2_DEVICES_FOUND_MAX));
    for (int i = 0; i < 300; ++i)
    {
        Core_CIPAddress a;
        a.SetBytes(127, 79, static_cast<uint8_t>(i / 200), static_cast<uint8_t>(i % 200 + 1));
        Test_CFakeDiscovery::Fire(Test_CFakeDiscovery::AddDevice({a}));
    }
    EXPECT_EQ(pDisplay->GetQueuedCount(), GUI2_DEVICES_FOUND_MAX);
    pDisplay->DispatchEvent(tick);
    EXPECT_EQ(pDisplay->GetFoundDevices().GetCount(), static_cast<int32_t>(GUI2_DEVICES_FOUND_MAX));
}

TEST_F(DevicesDisplayTest, AStartThatFailsSaysWhichCallAndStopsWhatItStarted)
{
    const struct
    {
        const char* m_pszCall;
        int32_t m_nResult;
        const char* m_pszMessage;
    } cases[] = {
        {"PhysStart", PHYSCOMM_RESULT_PHYS_ERROR, "Failed to start PhysComm."},
        {"Start", FCCOMM_RESULT_PHYS_ERROR, "Failed to start FCComm."},
        {"CreateMaster", FCCOMM_RESULT_CANNOT_CREATE, "Failed to create Master Interface."},
        {"ClearDevices", FCCOMM_RESULT_INVALID_INTERFACE, "Failed to clear discovered devices."},
        {"SetHandler", FCCOMM_RESULT_INVALID_INTERFACE, "Failed to register discovery handler."},
        {"StartDiscovery", FCCOMM_RESULT_PHYS_ERROR, "Failed to start discovery."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pszCall);
        Test_CFakeDiscovery::Install();
        Test_CFakeDiscovery::FailNext(c.m_pszCall, c.m_nResult);
        Test_CLiveProgram program;
        program.Settings().m_devicebrowsing.Parse(u"1", nullptr);
        ASSERT_TRUE(program.Start()) << program.Failure();
        ASSERT_TRUE(program.Navigate(GUI2_DISPLAY_DEVICES, u"Browse Devices"));
        const std::string sName = strcmp(c.m_pszCall, "PhysStart") == 0 ? PhysComm_GetResultNameA(c.m_nResult)
                                                                        : FCComm_GetResultNameA(c.m_nResult);
        EXPECT_EQ(program.TextOf(u"view.message"), std::string(c.m_pszMessage) + "\r\n\r\n(" + sName + ")");
        CDevicesDisplay* pDisplay = Test_FindDevicesDisplay(&program.View());
        EXPECT_FALSE(pDisplay->IsDiscoveryRunning());
        EXPECT_FALSE(Test_CFakeDiscovery::IsDiscovering());
        EXPECT_EQ(Test_CFakeDiscovery::Count("PhysStop"), 1);
        // A master that was made is destroyed again.
        EXPECT_EQ(Test_CFakeDiscovery::Count("DestroyMaster"),
                  Test_CFakeDiscovery::Count("CreateMaster") -
                      (strcmp(c.m_pszCall, "CreateMaster") == 0 ? 1 : 0));
    }
}

// ---- History, keys and rights ----

// A mode the operator may not use is replaced by the list to choose from, in place: Back then
// leads past it to where he came from, never into it again (a redirect that added a history
// entry sent every Back into the refused mode, which sent it forward again).
TEST_F(DevicesDisplayTest, ARefusedModeIsReplacedWithoutAHistoryEntry)
{
    for (const char16_t* pszMode : {u"Edit Devices", u"Browse Devices (Edit)", u"Browse Devices"})
    {
        SCOPED_TRACE(Narrow(pszMode));
        Test_CLiveProgram program;
        program.Settings().m_deviceediting.Parse(u"0", nullptr);
        program.Settings().m_devicebrowsing.Parse(u"0", nullptr);
        program.Settings().m_deviceselection.Parse(u"1", nullptr);
        ASSERT_TRUE(program.Start()) << program.Failure();
        const int32_t nStartType = program.View().GetLocationType();
        ASSERT_NE(nStartType, GUI2_DISPLAY_DEVICES);
        ASSERT_TRUE(program.Navigate(GUI2_DISPLAY_DEVICES, u"Devices"));
        program.View().NavigateChild(GUI2_DISPLAY_DEVICES, pszMode, tstring(), true);
        ASSERT_TRUE(program.Settle());
        EXPECT_EQ(program.View().GetLocationName(), u"Devices");
        // Back: the list the operator came from, then the page before it.
        ASSERT_TRUE(program.Click(u"back"));
        EXPECT_EQ(program.View().GetLocationName(), u"Devices");
        ASSERT_TRUE(program.Click(u"back"));
        EXPECT_EQ(program.View().GetLocationType(), nStartType);
    }
}

// Escape backs out of the devices display in every mode, as it does on every other display.
TEST_F(DevicesDisplayTest, EscapeBacksOut)
{
    ASSERT_TRUE(m_program.Start()) << m_program.Failure();
    const int32_t nStartType = m_program.View().GetLocationType();
    ASSERT_TRUE(m_program.Navigate(GUI2_DISPLAY_DEVICES, u"Devices"));
    ASSERT_TRUE(m_program.Click(u"button.edit"));
    ASSERT_TRUE(m_program.Click(u"button.browse"));
    EXPECT_EQ(m_program.View().GetLocationName(), u"Browse Devices (Edit)");
    for (const char16_t* pszBackTo : {u"Edit Devices", u"Devices"})
    {
        m_program.PressKey(27);
        ASSERT_TRUE(m_program.Settle());
        EXPECT_EQ(m_program.View().GetLocationName(), pszBackTo);
    }
    m_program.PressKey(27);
    ASSERT_TRUE(m_program.Settle());
    EXPECT_EQ(m_program.View().GetLocationType(), nStartType);
}

// With `deviceediting` 2 the list is edited only by a user with the seal-lock level: the list
// says so where the edit button would be, or in its empty text.
TEST_F(DevicesDisplayTest, TheListSaysEditingNeedsALoginWithTheSealLockLevel)
{
    const std::string sHint = "Editing the device list needs a login with the seal-lock level.";
    struct SCase
    {
        const char* m_pszEditing;
        bool m_bEmpty;
        const char* m_pszHint; // "<none>" when hidden
        const char* m_pszEmpty;
    };
    const SCase cases[] = {
        {"2", false, sHint.c_str(), "<none>"},
        {"2", true, "<none>", nullptr},
        {"0", false, "<none>", "<none>"},
        {"0", true, "<none>", "No Devices Configured"},
        {"1", true, "<none>", "No Devices Configured"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string("deviceediting ") + c.m_pszEditing + (c.m_bEmpty ? " empty" : " one device"));
        Test_CLiveProgram program;
        program.Settings().m_deviceediting.Parse(Test_W(c.m_pszEditing).c_str(), nullptr);
        program.Settings().m_devicebrowsing.Parse(u"1", nullptr);
        ASSERT_TRUE(program.Start()) << program.Failure();
        if (!c.m_bEmpty)
            program.App().GetDeviceList()->Add(Test_DeadAddress(1));
        ASSERT_TRUE(program.Navigate(GUI2_DISPLAY_DEVICES, u"Devices"));
        EXPECT_EQ(program.FindVisible(u"button.edit") != nullptr, std::string(c.m_pszEditing) == "1");
        EXPECT_NE(program.FindVisible(u"button.browse"), nullptr);
        EXPECT_EQ(program.TextOf(u"devices.hint.text"), c.m_pszHint);
        EXPECT_EQ(program.TextOf(u"view.empty"),
                  c.m_pszEmpty ? std::string(c.m_pszEmpty) : "No Devices Configured\r\n\r\n" + sHint);
    }
}

// Nothing to log in to without a device: the user button is drawn as disabled as it is, not
// with its picture bright over the disabled look.
TEST_F(DevicesDisplayTest, TheUserButtonLooksDisabledWithoutADevice)
{
    m_program.Settings().m_lastip.Parse(u"", nullptr);
    ASSERT_TRUE(m_program.Start(480, 800, false));
    ASSERT_EQ(m_program.View().GetLocationType(), GUI2_DISPLAY_DEVICES);
    CElement* pLogin = m_program.FindVisible(u"login");
    ASSERT_NE(pLogin, nullptr);
    EXPECT_EQ(pLogin->GetSelectedState(), u"disabled");
    // The brightest pixel of the button: its picture's strokes.
    auto brightest = [&] {
        cairo_surface_t* pSurface = m_program.Paint();
        const RECT rc = pLogin->GetRect();
        const unsigned char* pData = cairo_image_surface_get_data(pSurface);
        const int nStride = cairo_image_surface_get_stride(pSurface);
        int nMax = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
            {
                const uint32_t px = *reinterpret_cast<const uint32_t*>(pData + y * nStride + x * 4);
                nMax = std::max<int>(nMax, ((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF));
            }
        cairo_surface_destroy(pSurface);
        return nMax;
    };
    const int nDisabled = brightest();
    pLogin->SetStateSelection(u"normal");
    const int nNormal = brightest();
    EXPECT_GT(nNormal, 3 * 200);
    EXPECT_LT(nDisabled, nNormal * 2 / 3);
}

// ---- Failures that must be seen ----

// A list that could not be written is gone after a restart: the operator is told in a
// notification, which neither the empty text nor the way back after adding hides.
TEST_F(DevicesDisplayTest, AListThatCannotBeSavedIsToldInANotification)
{
    Test_CPort80Device main(Test_LiveAddress(1), "Nord", "Tarvo-F500");
    if (!main.IsRunning())
        GTEST_SKIP() << "cannot listen on port 80 of a loopback address: " << main.Failure();
    const struct
    {
        const char* m_pszHow;
        const char* m_pszTitle;
    } ways[] = {{"remove", "Remove Device"}, {"add all", "Add All"}};
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.m_pszHow);
        Test_CLiveProgram program;
        program.Settings().m_deviceediting.Parse(u"1", nullptr);
        ASSERT_TRUE(program.Start()) << program.Failure();
        GUI::CDeviceList& list = *program.App().GetDeviceList();
        list.Add(Test_DeadAddress(1));
        ASSERT_TRUE(program.Navigate(GUI2_DISPLAY_DEVICES, u"Edit Devices"));
        const std::string sStore = getenv("TARVO_REGISTRY_DIR");
        if (std::string(way.m_pszHow) == "remove")
        {
            CElement* pDelete = Test_DeviceTiles(program).at(0)->FindByName(u"view.item.delete");
            const RECT rc = pDelete->GetRect();
            ASSERT_TRUE(program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
            // A store folder below a file cannot be made.
            setenv("TARVO_REGISTRY_DIR", "/dev/null/store", 1);
            ASSERT_TRUE(program.Click(u"notification.yes"));
        }
        else
        {
            ASSERT_TRUE(program.Click(u"button.browse"));
            ASSERT_TRUE(Test_CFakeDiscovery::Fire(Test_CFakeDiscovery::AddDevice({main.Address()})));
            ASSERT_TRUE(program.Tick(6));
            setenv("TARVO_REGISTRY_DIR", "/dev/null/store", 1);
            ASSERT_TRUE(program.Click(u"button.addall"));
        }
        ASSERT_TRUE(program.Tick(2));
        setenv("TARVO_REGISTRY_DIR", sStore.c_str(), 1);
        EXPECT_EQ(program.View().GetLocationName(), u"Edit Devices");
        ASSERT_TRUE(program.View().IsNotificationVisible());
        EXPECT_EQ(program.TextOf(u"notification.title"), way.m_pszTitle);
        EXPECT_EQ(program.TextOf(u"notification.text"),
                  "Unable to save the device list. The change is lost when the program ends.");
    }
}

// ---- What the list keeps ----

// Adding found devices one at a time: back from the add screen the found list is still there,
// without another scan; a new visit to the mode scans anew.
TEST_F(DevicesDisplayTest, AddingFoundDevicesOneAtATimeKeepsTheFoundList)
{
    Test_CPort80Device north(Test_LiveAddress(1), "Nord", "Tarvo-F500");
    Test_CPort80Device south(Test_LiveAddress(2), "Sued", "Tarvo-F500");
    if (!north.IsRunning() || !south.IsRunning())
        GTEST_SKIP() << "cannot listen on port 80 of a loopback address: " << north.Failure();
    ASSERT_TRUE(StartAndShow(u"Edit Devices")) << m_program.Failure();
    ASSERT_TRUE(m_program.Click(u"button.browse"));
    for (const Core_CIPAddress& a : {north.Address(), south.Address()})
        ASSERT_TRUE(Test_CFakeDiscovery::Fire(Test_CFakeDiscovery::AddDevice({a})));
    ASSERT_TRUE(m_program.Tick(6));
    ASSERT_EQ(Test_DeviceTiles(m_program).size(), 2u);
    ASSERT_EQ(Test_CFakeDiscovery::Count("StartDiscovery"), 1);

    for (size_t n = 0; n < 2; ++n)
    {
        SCOPED_TRACE(n);
        ASSERT_TRUE(Test_ClickTile(m_program, n));
        ASSERT_EQ(m_program.View().GetLocationType(), GUI2_DISPLAY_DEVICEEDIT);
        ASSERT_TRUE(m_program.Click(u"device.accept"));
        EXPECT_EQ(m_program.View().GetLocationName(), u"Browse Devices (Edit)");
        ASSERT_TRUE(m_program.Tick(1));
        EXPECT_EQ(Test_DeviceTiles(m_program).size(), 2u);
        EXPECT_EQ(Test_CFakeDiscovery::Count("StartDiscovery"), 1);
        EXPECT_FALSE(m_program.FindVisible(u"view.empty"));
    }
    EXPECT_TRUE(Configured().Contains(north.Address()));
    EXPECT_TRUE(Configured().Contains(south.Address()));

    // Another visit is another scan.
    ASSERT_TRUE(m_program.Click(u"back"));
    ASSERT_TRUE(m_program.Click(u"button.browse"));
    EXPECT_EQ(Test_CFakeDiscovery::Count("StartDiscovery"), 2);
    EXPECT_EQ(Display()->GetFoundDevices().GetCount(), 0);
}

// A device that stops answering keeps the name and kind it told, with the status bad; it is
// not shown as an address that never answered.
TEST_F(DevicesDisplayTest, ADeviceThatStopsKeepsItsNameAndKind)
{
    auto pDevice = std::make_unique<Test_CPort80Device>(Test_LiveAddress(1), "Nord", "Tarvo-Q200");
    if (!pDevice->IsRunning())
        GTEST_SKIP() << "cannot listen on port 80 of a loopback address: " << pDevice->Failure();
    const Core_CIPAddress address = pDevice->Address();
    ASSERT_TRUE(m_program.Start()) << m_program.Failure();
    Configured().Add(address);
    ASSERT_TRUE(m_program.Navigate(GUI2_DISPLAY_DEVICES, u"Devices"));
    ASSERT_TRUE(m_program.Tick(1));
    auto tile = [this] { return Test_DeviceTiles(m_program).at(0); };
    const std::string sText = "Nord\r\n(" + Test_Text(address) + ")";
    EXPECT_EQ(Test_TileText(tile()), sText);
    EXPECT_EQ(tile()->FindByName(u"view.item.status")->GetSelectedState(), u"good");
    const CResources::Image* pPanel = tile()->FindByName(u"view.item.image")->GetImagePart()->GetImage();

    pDevice.reset();
    ASSERT_TRUE(m_program.Tick(6));
    EXPECT_EQ(Test_TileText(tile()), sText);
    EXPECT_EQ(tile()->FindByName(u"view.item.status")->GetSelectedState(), u"bad");
    EXPECT_EQ(tile()->FindByName(u"view.item.image")->GetImagePart()->GetImage(), pPanel);
}
