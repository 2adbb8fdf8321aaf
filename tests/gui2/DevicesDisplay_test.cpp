// The devices display in the running program. Devices that answer "/deviceinfo" are simulators
// listening on port 80 of their own loopback address (127.<pid-derived>.x.y, so parallel runs
// do not meet); a device that never answers is a loopback address where nothing listens. The
// discovery link is replaced by a fake (SDevicesDiscoveryCalls) whose callback the test fires
// itself, except in the end-to-end test across network namespaces (DevicesDiscovery_test.cpp).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DevicesTestSupport.h"
#include "Gui2TestSupport.h"
#include "LiveProgram.h"
#include "gui/model/DeviceList.h"
#include "gui2/DevicesDisplay.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"

using namespace GUI2;

namespace
{

std::string Narrow(const tstring& s) { return s.ToUTF8(); }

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
    const int32_t nAfterCycle = pDisplay->GetInfoSlot().GetSequence();
    const size_t nA = a.Requests(), nB = b.Requests();
    EXPECT_EQ(nA, 2u);
    EXPECT_EQ(nB, 1u);

    // Nothing more until 2 s after the last answer.
    ASSERT_TRUE(m_program.Tick(3));
    EXPECT_EQ(pDisplay->GetInfoSlot().GetSequence(), nAfterCycle);
    EXPECT_EQ(a.Requests(), nA);
    ASSERT_TRUE(m_program.Tick(1));
    EXPECT_EQ(pDisplay->GetInfoSlot().GetSequence(), nAfterCycle + 3);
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
