// The device edit display in the running program: adding, changing and specifying an address
// typed on the number pad, refused addresses (exact texts), duplicates, the default device
// rules in the list's one address form, the list read back from the registry file after every
// change, the edit right asked at accept, and the field showing its text as text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Gui2TestSupport.h"
#include "LiveProgram.h"
#include "core/Registry.h"
#include "gui/app/Application.h"
#include "gui/model/DeviceList.h"
#include "gui2/AppView.h"
#include "gui2/DeviceEditDisplay.h"
#include "gui2/History.h"

using GUI2::CDeviceEditDisplay;

namespace
{

const char* const INVALID_TEXT =
    "Invalid IP-address specified. Make sure the IP-address has the syntax "
    "'xxx.xxx.xxx.xxx' and the numbers are in the range 0..255 (e.g. '192.168.1.100').";
const char* const ADD_EXISTS_TEXT =
    "Unable to add device. The specified IP-address already exists in the list.";
const char* const CHANGE_EXISTS_TEXT =
    "Unable to change IP-address. The specified IP-address already exists in the list.";
const char* const NOT_ALLOWED_TEXT = "Unable to change the device list. Editing devices is not allowed.";

// The program on the simulator, with a configured list (saved, as the program keeps it) and
// optionally a stored default device, showing its start page.
struct SProgram
{
    explicit SProgram(const std::vector<std::string>& devices = {}, const char* pszEditing = "1",
                      const char* pszStoredDefault = nullptr, int32_t nWidth = 480, int32_t nHeight = 800)
    {
        EXPECT_TRUE(m_program.Settings().m_deviceediting.Parse(tstring(pszEditing).c_str(), nullptr));
        // Into the program's own registry folder, which exists from here on.
        if (pszStoredDefault)
        {
            Core_CRegistryKey key;
            EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, GUI::SETTINGS_REGISTRY_KEY, true), CORE_RESULT_OK);
            EXPECT_EQ(key.WriteString(GUI::GUI_DEFAULT_DEVICE_VALUE, tstring(pszStoredDefault).c_str()),
                      CORE_RESULT_OK);
        }
        m_bStarted = m_program.Start(nWidth, nHeight);
        EXPECT_TRUE(m_bStarted) << m_program.Failure();
        if (!m_bStarted)
            return;
        GUI::CDeviceList* pList = m_program.App().GetDeviceList();
        for (const std::string& s : devices)
        {
            Core_CIPAddress address;
            EXPECT_EQ(address.Parse(tstring(s).c_str()), CORE_RESULT_OK) << s;
            pList->Add(address);
        }
        EXPECT_EQ(pList->Save(), CORE_RESULT_OK);
    }

    // Opens the display as the devices display does: a child location of the one shown.
    bool Open(const std::string& sName, const std::string& sParameter = std::string())
    {
        m_program.View().NavigateChild(GUI2::GUI2_DISPLAY_DEVICEEDIT, tstring(sName), tstring(sParameter),
                                       true);
        return m_program.Settle();
    }
    bool Shown() { return m_program.View().GetLocationType() == GUI2::GUI2_DISPLAY_DEVICEEDIT; }
    CDeviceEditDisplay* Display()
    {
        for (GUI2::CElement* p = m_program.FindVisible(u"device.address"); p; p = p->GetParent())
            if (auto* pDisplay = dynamic_cast<CDeviceEditDisplay*>(p))
                return pDisplay;
        return nullptr;
    }
    std::string Address() { return m_program.ValueOf(u"device.address"); }
    std::string State(const tstring& sName)
    {
        GUI2::CElement* p = m_program.FindVisible(sName);
        return p ? p->GetSelectedState().ToUTF8() : "<none>";
    }

    // The visible key of the number pad with that caption, pressed with the pointer.
    bool PressKey(const std::string& sCaption)
    {
        GUI2::CElement* pKeyboard = m_program.FindVisible(u"keyboard");
        if (!pKeyboard)
            return false;
        Core_POSITION pos = pKeyboard->FindAllByName(u"key");
        while (pos)
        {
            GUI2::CElement* pKey = pKeyboard->NextFound(pos);
            if (pKey->IsShown() && pKey->GetText().ToUTF8() == sCaption)
            {
                const GUI2::RECT rc = pKey->GetRect();
                return m_program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
            }
        }
        return false;
    }
    // Empties the field with the pad's clear key, then types the text on the pad (characters
    // the pad lacks go through the physical keyboard).
    void Enter(const std::string& sText)
    {
        ASSERT_TRUE(m_program.Click(u"clear"));
        for (char c : sText)
            if (!PressKey(std::string(1, c)))
                m_program.Type(tstring(std::string(1, c)));
        ASSERT_TRUE(m_program.Settle());
    }
    bool Accept() { return m_program.Click(u"device.accept") && m_program.Settle(); }

    // The configured list as the registry file holds it, read by a list of its own.
    std::vector<std::string> Saved()
    {
        GUI::CDeviceList list;
        EXPECT_EQ(list.Load(), CORE_RESULT_OK);
        std::vector<std::string> addresses;
        for (int32_t i = 0; i < list.GetCount(); ++i)
        {
            Core_CIPAddress address;
            tstring s;
            list.GetAddress(i, address);
            address.ToString(s);
            addresses.push_back(s.ToUTF8());
        }
        return addresses;
    }
    // The default device as stored; "<none>" when no value is stored.
    std::string SavedDefault()
    {
        tstring s;
        if (Core_RegReadStringAt(HKEY_LOCAL_MACHINE, GUI::SETTINGS_REGISTRY_KEY,
                                 GUI::GUI_DEFAULT_DEVICE_VALUE, s) != CORE_RESULT_OK)
            return "<none>";
        return s.ToUTF8();
    }
    std::string Default() { return m_program.App().GetDefaultDevice().ToUTF8(); }

    // The error notification's title and text; "<none>" without one.
    std::string Error()
    {
        if (!m_program.View().IsNotificationVisible())
            return "<none>";
        return m_program.TextOf(u"notification.title") + " | " + m_program.TextOf(u"notification.text");
    }
    bool CloseError()
    {
        return m_program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED) &&
               m_program.Settle();
    }

    Test_CLiveProgram m_program;
    bool m_bStarted = false;
};

} // namespace

TEST(DeviceEditDisplay, AddressParsingIsStrictAndNormalised)
{
    struct SCase
    {
        const char* m_pszText;
        const char* m_pszNormal; // null: refused
    };
    const SCase cases[] = {
        {"192.168.1.100", "192.168.1.100"},
        {"192.168.001.020", "192.168.1.20"},
        {"010.000.000.001", "10.0.0.1"},
        {"255.255.255.255", "255.255.255.255"},
        {"192.168.1.300", nullptr},
        {"192.168.1", nullptr},
        {"192.168.1.1.1", nullptr},
        {"192.168..1", nullptr},
        {"192.168.1.", nullptr},
        {" 192.168.1.1", nullptr},
        {"192.168.1.1 ", nullptr},
        {"192.168.1.-1", nullptr},
        {"192.168.1.+1", nullptr},
        {"1e2.1.1.1", nullptr},
        {"0x7f.0.0.1", nullptr},
        {"host.example", nullptr},
        {"192.168.1.1:80", nullptr},
        {"", nullptr},
        // The list cannot keep it: 0 is "no address" and is skipped when the list is read.
        {"0.0.0.0", nullptr},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszText);
        Core_CIPAddress address;
        EXPECT_EQ(CDeviceEditDisplay::ParseDeviceAddress(tstring(c.m_pszText), address),
                  c.m_pszNormal != nullptr);
        EXPECT_EQ(CDeviceEditDisplay::NormaliseAddress(tstring(c.m_pszText)).ToUTF8(),
                  c.m_pszNormal ? c.m_pszNormal : c.m_pszText);
    }
}

// Every mode refuses what is no address with the exact text, titled with what was typed; the
// display stays with the typed text and nothing is changed or saved.
TEST(DeviceEditDisplay, InvalidAddressesAreRefusedInEveryMode)
{
    SProgram p({"10.0.0.1"});
    ASSERT_TRUE(p.m_bStarted);
    const std::string sStartAddress = p.m_program.App().GetDeviceAddress().ToUTF8();
    const char* const modes[] = {"add", "specify", "10.0.0.1"};
    const char* const texts[] = {"192.168.1.300", "192.168.1", "1.2.3.4.5", "1..2.3",
                                 "0.0.0.0",       "",          "-1.2.3.4",  "1.2.3.4E"};
    for (const char* pszMode : modes)
        for (const char* pszText : texts)
        {
            SCOPED_TRACE(std::string(pszMode) + " / " + pszText);
            ASSERT_TRUE(p.Open(pszMode));
            ASSERT_TRUE(p.Shown());
            p.Enter(pszText);
            ASSERT_TRUE(p.Accept());
            EXPECT_EQ(p.Error(), std::string(pszText) + " | " + INVALID_TEXT);
            ASSERT_TRUE(p.CloseError());
            EXPECT_TRUE(p.Shown());
            EXPECT_EQ(p.Address(), pszText);
            EXPECT_EQ(p.Saved(), std::vector<std::string>{"10.0.0.1"});
            EXPECT_EQ(p.SavedDefault(), "<none>");
            EXPECT_EQ(p.m_program.App().GetDeviceAddress().ToUTF8(), sStartAddress);
            // Escape backs out of the display.
            p.m_program.PressKey(27);
            ASSERT_TRUE(p.m_program.Settle());
            EXPECT_FALSE(p.Shown());
        }
}

TEST(DeviceEditDisplay, AddTypesOnTheNumberPadSavesAndGoesBack)
{
    SProgram p({"10.0.0.1"});
    ASSERT_TRUE(p.m_bStarted);
    const int32_t nBefore = p.m_program.View().GetLocationType();
    ASSERT_TRUE(p.Open("add"));
    ASSERT_TRUE(p.Shown());
    EXPECT_EQ(p.State(u"device.edit.mode"), "add");
    EXPECT_EQ(p.State(u"keyboard"), "keyboard.numpad");
    EXPECT_EQ(p.Address(), "");
    EXPECT_EQ(p.State(u"device.default"), "off");
    EXPECT_EQ(p.m_program.TextOf(u"device.default.text"), "No");
    EXPECT_EQ(p.m_program.View().GetTitleText().ToUTF8(), "Add");

    for (const char* psz : {"1", "9", "2", ".", "1", "6", "8", ".", "0", "0", "1", ".", "0", "2", "0"})
        ASSERT_TRUE(p.PressKey(psz)) << psz;
    ASSERT_TRUE(p.m_program.Settle());
    EXPECT_EQ(p.Address(), "192.168.001.020");
    ASSERT_TRUE(p.Accept());
    EXPECT_EQ(p.Error(), "<none>");
    EXPECT_FALSE(p.Shown());
    EXPECT_EQ(p.m_program.View().GetLocationType(), nBefore);
    EXPECT_EQ(p.Saved(), (std::vector<std::string>{"10.0.0.1", "192.168.1.20"}));
    EXPECT_EQ(p.SavedDefault(), "<none>");

    // A second address after a wrong one: the refusal keeps the display for another try.
    ASSERT_TRUE(p.Open("add", "10.0.0.7"));
    EXPECT_EQ(p.Address(), "10.0.0.7");
    p.Enter("10.0.0.300");
    ASSERT_TRUE(p.Accept());
    EXPECT_EQ(p.Error(), std::string("10.0.0.300 | ") + INVALID_TEXT);
    ASSERT_TRUE(p.CloseError());
    ASSERT_TRUE(p.m_program.Click(u"backspace"));
    ASSERT_TRUE(p.m_program.Click(u"backspace"));
    ASSERT_TRUE(p.m_program.Click(u"backspace"));
    ASSERT_TRUE(p.PressKey("3"));
    // Enter on the physical keyboard accepts through the display's action.
    p.m_program.PressKey(13);
    ASSERT_TRUE(p.m_program.Settle());
    EXPECT_EQ(p.Error(), "<none>");
    EXPECT_FALSE(p.Shown());
    EXPECT_EQ(p.Saved(), (std::vector<std::string>{"10.0.0.1", "192.168.1.20", "10.0.0.3"}));
}

// Accepted, the display steps back to the list it came from; Back then leaves the list, never
// into the form again.
TEST(DeviceEditDisplay, AcceptStepsBackInTheHistory)
{
    SProgram p({"10.0.0.1"});
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.m_program.Navigate(GUI2::GUI2_DISPLAY_DEVICES, u"Devices"));
    p.m_program.View().NavigateChild(GUI2::GUI2_DISPLAY_DEVICES, u"Edit Devices", tstring(), true);
    ASSERT_TRUE(p.m_program.Settle());
    ASSERT_TRUE(p.Open("10.0.0.1"));
    p.Enter("10.0.0.4");
    ASSERT_TRUE(p.Accept());
    EXPECT_EQ(p.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_DEVICES);
    EXPECT_EQ(p.m_program.View().GetLocationName().ToUTF8(), "Edit Devices");
    ASSERT_TRUE(p.m_program.Click(u"back"));
    ASSERT_TRUE(p.m_program.Settle());
    EXPECT_EQ(p.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_DEVICES);
    EXPECT_EQ(p.m_program.View().GetLocationName().ToUTF8(), "Devices");
    EXPECT_EQ(p.Saved(), std::vector<std::string>{"10.0.0.4"});
}

// A double tap on Accept saves once; its second tap, landing on the list the first one went
// back to, opens nothing there.
TEST(DeviceEditDisplay, ADoubleTapOnAcceptSavesOnceAndOpensNothingBeneath)
{
    for (const auto& [nWidth, nHeight] : {std::pair<int32_t, int32_t>{480, 800}, {800, 480}})
    {
        SCOPED_TRACE(std::to_string(nWidth) + "x" + std::to_string(nHeight));
        SProgram p({"10.0.0.1", "10.0.0.2", "10.0.0.3"}, "1", nullptr, nWidth, nHeight);
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.m_program.Navigate(GUI2::GUI2_DISPLAY_DEVICES, u"Devices"));
        p.m_program.View().NavigateChild(GUI2::GUI2_DISPLAY_DEVICES, u"Edit Devices", tstring(), true);
        ASSERT_TRUE(p.m_program.Settle());
        ASSERT_TRUE(p.Open("add"));
        p.Enter("10.0.0.4");
        GUI2::CElement* pAccept = p.m_program.FindVisible(u"device.accept");
        ASSERT_NE(pAccept, nullptr);
        const GUI2::RECT rc = pAccept->GetRect();
        p.m_program.TapAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        ASSERT_TRUE(p.m_program.Settle());
        p.m_program.App().m_nNow += 100;
        p.m_program.TapAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        ASSERT_TRUE(p.m_program.Settle());
        EXPECT_EQ(p.Saved(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}));
        EXPECT_EQ(p.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_DEVICES);
        EXPECT_EQ(p.m_program.View().GetLocationName().ToUTF8(), "Edit Devices");
        EXPECT_FALSE(p.m_program.View().IsNotificationVisible());
    }
}

TEST(DeviceEditDisplay, DuplicatesAreRefusedInAnyForm)
{
    SProgram p({"10.0.0.1", "10.0.0.2"});
    ASSERT_TRUE(p.m_bStarted);
    struct SCase
    {
        const char* m_pszMode;
        const char* m_pszTyped;
        const char* m_pszText;
    };
    const SCase cases[] = {
        {"add", "10.0.0.2", ADD_EXISTS_TEXT},
        {"add", "010.000.000.001", ADD_EXISTS_TEXT},
        {"10.0.0.1", "10.0.0.2", CHANGE_EXISTS_TEXT},
        {"10.0.0.1", "10.0.0.002", CHANGE_EXISTS_TEXT},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pszMode) + " / " + c.m_pszTyped);
        ASSERT_TRUE(p.Open(c.m_pszMode));
        p.Enter(c.m_pszTyped);
        ASSERT_TRUE(p.Accept());
        EXPECT_EQ(p.Error(), std::string(c.m_pszTyped) + " | " + c.m_pszText);
        ASSERT_TRUE(p.CloseError());
        EXPECT_TRUE(p.Shown());
        EXPECT_EQ(p.Address(), c.m_pszTyped);
        EXPECT_EQ(p.Saved(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
        p.m_program.PressKey(27);
        ASSERT_TRUE(p.m_program.Settle());
    }
}

TEST(DeviceEditDisplay, EditChangesTheAddressInPlaceAndSaves)
{
    SProgram p({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
    ASSERT_TRUE(p.m_bStarted);
    // A location that names no listed device goes straight back.
    for (const char* psz : {"10.0.0.9", "edit", "10.0.0"})
    {
        SCOPED_TRACE(psz);
        ASSERT_TRUE(p.Open(psz));
        EXPECT_FALSE(p.Shown());
    }

    ASSERT_TRUE(p.Open("010.000.000.002"));
    ASSERT_TRUE(p.Shown());
    EXPECT_EQ(p.State(u"device.edit.mode"), "edit");
    EXPECT_EQ(p.Address(), "10.0.0.2");
    EXPECT_EQ(p.m_program.View().GetTitleText().ToUTF8(), "10.0.0.2");
    p.Enter("172.16.0.020");
    ASSERT_TRUE(p.Accept());
    EXPECT_EQ(p.Error(), "<none>");
    EXPECT_FALSE(p.Shown());
    EXPECT_EQ(p.Saved(), (std::vector<std::string>{"10.0.0.1", "172.16.0.20", "10.0.0.3"}));

    // The unchanged address is no duplicate of itself.
    ASSERT_TRUE(p.Open("10.0.0.3"));
    ASSERT_TRUE(p.Accept());
    EXPECT_EQ(p.Error(), "<none>");
    EXPECT_FALSE(p.Shown());
    EXPECT_EQ(p.Saved(), (std::vector<std::string>{"10.0.0.1", "172.16.0.20", "10.0.0.3"}));
}

// The default device rules, with the default kept in the list's form.
TEST(DeviceEditDisplay, DefaultDeviceFollowsTheFlagInTheListsForm)
{
    struct SCase
    {
        const char* m_pszName;
        const char* m_pszStoredDefault; // null: none stored before
        const char* m_pszMode;
        const char* m_pszTyped; // null: the field as offered
        bool m_bFlagShown;
        int m_nFlips;
        const char* m_pszDefaultAfter; // "<none>": never stored
        std::vector<std::string> m_list;
    };
    const SCase cases[] = {
        {"add with the flag stores the typed address in the list's form",
         nullptr,
         "add",
         "192.168.001.020",
         false,
         1,
         "192.168.1.20",
         {"10.0.0.1", "10.0.0.2", "192.168.1.20"}},
        {"add without the flag leaves the default",
         "10.0.0.1",
         "add",
         "10.0.0.5",
         false,
         0,
         "10.0.0.1",
         {"10.0.0.1", "10.0.0.2", "10.0.0.5"}},
        {"a default stored in another form still marks its device",
         "010.0.0.001",
         "10.0.0.1",
         nullptr,
         true,
         0,
         "10.0.0.1",
         {"10.0.0.1", "10.0.0.2"}},
        {"changing the default device keeps it default under its new address",
         "10.0.0.1",
         "10.0.0.1",
         "10.0.0.9",
         true,
         0,
         "10.0.0.9",
         {"10.0.0.9", "10.0.0.2"}},
        {"the flag switched off on the default device clears the default",
         "10.0.0.1",
         "10.0.0.1",
         nullptr,
         true,
         1,
         "",
         {"10.0.0.1", "10.0.0.2"}},
        {"the unchanged address with the flag on becomes the default",
         "10.0.0.1",
         "10.0.0.2",
         nullptr,
         false,
         1,
         "10.0.0.2",
         {"10.0.0.1", "10.0.0.2"}},
        {"pressed twice the flag is as it was",
         "10.0.0.1",
         "10.0.0.2",
         "10.0.0.02",
         false,
         2,
         "10.0.0.1",
         {"10.0.0.1", "10.0.0.2"}},
        {"another device edited leaves the default alone",
         "10.0.0.1",
         "10.0.0.2",
         "10.0.0.8",
         false,
         0,
         "10.0.0.1",
         {"10.0.0.1", "10.0.0.8"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        SProgram p({"10.0.0.1", "10.0.0.2"}, "1", c.m_pszStoredDefault);
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.Open(c.m_pszMode));
        ASSERT_TRUE(p.Shown());
        EXPECT_EQ(p.State(u"device.default"), c.m_bFlagShown ? "on" : "off");
        EXPECT_EQ(p.m_program.TextOf(u"device.default.text"), c.m_bFlagShown ? "Yes" : "No");
        bool bFlag = c.m_bFlagShown;
        for (int i = 0; i < c.m_nFlips; ++i)
        {
            ASSERT_TRUE(p.m_program.Click(u"device.default"));
            ASSERT_TRUE(p.m_program.Settle());
            bFlag = !bFlag;
            EXPECT_EQ(p.State(u"device.default"), bFlag ? "on" : "off");
            EXPECT_EQ(p.m_program.TextOf(u"device.default.text"), bFlag ? "Yes" : "No");
            ASSERT_NE(p.Display(), nullptr);
            EXPECT_EQ(p.Display()->GetDefaultFlag(), bFlag);
        }
        if (c.m_pszTyped)
            p.Enter(c.m_pszTyped);
        ASSERT_TRUE(p.Accept());
        EXPECT_EQ(p.Error(), "<none>");
        EXPECT_FALSE(p.Shown());
        EXPECT_EQ(p.Default(), c.m_pszDefaultAfter);
        EXPECT_EQ(p.SavedDefault(), c.m_pszDefaultAfter);
        EXPECT_EQ(p.Saved(), c.m_list);

        // Shown again, the device is marked however its address was typed.
        if (!std::string(c.m_pszDefaultAfter).empty())
        {
            ASSERT_TRUE(p.Open(c.m_pszDefaultAfter));
            EXPECT_EQ(p.State(u"device.default"), "on");
        }
    }
}

TEST(DeviceEditDisplay, SpecifyConnectsToTheTypedAddressInTheListsForm)
{
    SProgram p({"10.0.0.1"});
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open("specify", "127.0.0.1"));
    ASSERT_TRUE(p.Shown());
    EXPECT_EQ(p.State(u"device.edit.mode"), "specify");
    EXPECT_EQ(p.Address(), "127.0.0.1");
    EXPECT_EQ(p.m_program.View().GetTitleText().ToUTF8(), "Specify IP");
    p.Enter("127.000.000.077");
    ASSERT_TRUE(p.m_program.Click(u"device.default"));
    ASSERT_TRUE(p.Accept());
    EXPECT_EQ(p.Error(), "<none>");
    // Leading zeros would read as octal to a resolver: the connection gets the list's form.
    EXPECT_EQ(p.m_program.App().GetDeviceAddress().ToUTF8(), "127.0.0.77");
    EXPECT_EQ(p.m_program.View().GetLocationType(), GUI2::GUI2_DISPLAY_STARTING);
    EXPECT_EQ(p.SavedDefault(), "127.0.0.77");
    EXPECT_EQ(p.Saved(), std::vector<std::string>{"10.0.0.1"});
}

// Enter presses accept whatever the display showed: the right is asked when it runs.
TEST(DeviceEditDisplay, EditRightIsAskedAtAccept)
{
    struct SCase
    {
        const char* m_pszMode;
        bool m_bFlip;
        bool m_bEnterKey;
    };
    const SCase cases[] = {
        {"add", false, false},
        {"add", false, true},
        {"10.0.0.1", false, true},
        {"specify", true, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pszMode) + (c.m_bEnterKey ? " Enter" : " click"));
        SProgram p({"10.0.0.1"});
        ASSERT_TRUE(p.m_bStarted);
        const std::string sStartAddress = p.m_program.App().GetDeviceAddress().ToUTF8();
        ASSERT_TRUE(p.Open(c.m_pszMode));
        ASSERT_TRUE(p.Shown());
        p.Enter("10.0.0.5");
        if (c.m_bFlip)
        {
            ASSERT_TRUE(p.m_program.Click(u"device.default"));
        }
        ASSERT_TRUE(p.m_program.Settings().m_deviceediting.Parse(u"0", nullptr));
        if (c.m_bEnterKey)
        {
            p.m_program.PressKey(13);
            ASSERT_TRUE(p.m_program.Settle());
        }
        else
            ASSERT_TRUE(p.Accept());
        EXPECT_EQ(p.Error(), std::string("10.0.0.5 | ") + NOT_ALLOWED_TEXT);
        EXPECT_EQ(p.Saved(), std::vector<std::string>{"10.0.0.1"});
        EXPECT_EQ(p.SavedDefault(), "<none>");
        EXPECT_EQ(p.m_program.App().GetDeviceAddress().ToUTF8(), sStartAddress);
        ASSERT_TRUE(p.CloseError());
        EXPECT_TRUE(p.Shown());
    }

    // Specify without touching the default needs no edit right; add and edit are not shown.
    SProgram p({"10.0.0.1"}, "0");
    ASSERT_TRUE(p.m_bStarted);
    for (const char* psz : {"add", "10.0.0.1"})
    {
        ASSERT_TRUE(p.Open(psz));
        EXPECT_FALSE(p.Shown()) << psz;
    }
    ASSERT_TRUE(p.Open("specify", "127.0.0.9"));
    ASSERT_TRUE(p.Shown());
    ASSERT_TRUE(p.Accept());
    EXPECT_EQ(p.Error(), "<none>");
    EXPECT_EQ(p.m_program.App().GetDeviceAddress().ToUTF8(), "127.0.0.9");
}

// Connecting to a typed address is choosing a device: a right that went since the display was
// shown (kiosk mode, a setting) is asked at accept, by button and by Enter.
TEST(DeviceEditDisplay, SelectRightIsAskedAtAcceptOfATypedAddress)
{
    for (const bool bEnterKey : {false, true})
    {
        SCOPED_TRACE(bEnterKey ? "Enter" : "click");
        SProgram p({"10.0.0.1"});
        ASSERT_TRUE(p.m_bStarted);
        const std::string sStartAddress = p.m_program.App().GetDeviceAddress().ToUTF8();
        ASSERT_TRUE(p.Open("specify", "127.0.0.9"));
        ASSERT_TRUE(p.Shown());
        ASSERT_TRUE(p.m_program.Settings().m_deviceselection.Parse(u"0", nullptr));
        if (bEnterKey)
        {
            p.m_program.PressKey(13);
            ASSERT_TRUE(p.m_program.Settle());
        }
        else
            ASSERT_TRUE(p.Accept());
        EXPECT_EQ(p.Error(), "127.0.0.9 | Unable to connect to the device. Selecting devices is not allowed.");
        EXPECT_EQ(p.m_program.App().GetDeviceAddress().ToUTF8(), sStartAddress);
        ASSERT_TRUE(p.CloseError());
        EXPECT_TRUE(p.Shown());
    }
}

// A list that could not be written would be back as it was at the next start: the operator is
// told, and the log says why.
TEST(DeviceEditDisplay, AListThatCannotBeSavedIsReported)
{
    SProgram p({"10.0.0.1"});
    ASSERT_TRUE(p.m_bStarted);
    ASSERT_TRUE(p.Open("add"));
    p.Enter("10.0.0.2");
    const std::string sStore = getenv("TARVO_REGISTRY_DIR");
    // A store folder below a file cannot be made.
    setenv("TARVO_REGISTRY_DIR", "/dev/null/store", 1);
    ASSERT_TRUE(p.Accept());
    setenv("TARVO_REGISTRY_DIR", sStore.c_str(), 1);
    EXPECT_EQ(p.Error(),
              "10.0.0.2 | Unable to save the device list. The change is lost when the program ends.");
    EXPECT_EQ(p.Saved(), std::vector<std::string>{"10.0.0.1"});
}

// Whatever the offered text holds, the field shows those characters: "<i></i>" read as markup
// would draw nothing.
TEST(DeviceEditDisplay, FieldShowsTextNeverMarkup)
{
    SProgram p;
    ASSERT_TRUE(p.m_bStarted);
    for (const char* psz : {"<i></i>", "<b>10.0.0.1</b>", "&amp;&#49;"})
    {
        SCOPED_TRACE(psz);
        ASSERT_TRUE(p.Open("add", psz));
        ASSERT_TRUE(p.Shown());
        EXPECT_EQ(p.Address(), psz);
        GUI2::CElement* pField = p.m_program.FindVisible(u"device.address");
        ASSERT_NE(pField, nullptr);
        EXPECT_EQ(pField->GetText().ToUTF8().substr(0, std::string(psz).size()), psz);

        cairo_surface_t* pSurface = p.m_program.Paint();
        GUI2::RECT rc = pField->GetRect();
        // Inside the frame lines, left of the centred text's cursor.
        rc.left += 4;
        rc.right -= 4;
        rc.top += 4;
        rc.bottom -= 4;
        EXPECT_GT(Test_CountInkPixels(pSurface, rc, 0xFFFFFF), 60);
        cairo_surface_destroy(pSurface);
        p.m_program.PressKey(27);
        ASSERT_TRUE(p.m_program.Settle());
    }
}

// The display as the operator meets it, in both layouts: an address being typed on the number
// pad, on the default device.
TEST(DeviceEditDisplay, Screenshots)
{
    struct SCase
    {
        int32_t m_nWidth;
        int32_t m_nHeight;
        const char* m_pszReference;
    };
    const SCase cases[] = {{480, 800, "display-portrait-deviceedit"},
                           {1024, 768, "display-landscape-deviceedit"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszReference);
        SProgram p({"192.168.1.20", "192.168.1.21"}, "1", "192.168.1.20", c.m_nWidth, c.m_nHeight);
        ASSERT_TRUE(p.m_bStarted);
        ASSERT_TRUE(p.m_program.Navigate(GUI2::GUI2_DISPLAY_DEVICES, u"Edit Devices"));
        ASSERT_TRUE(p.Open("192.168.1.20"));
        ASSERT_TRUE(p.Shown());
        ASSERT_TRUE(p.m_program.Click(u"backspace"));
        ASSERT_TRUE(p.m_program.Click(u"backspace"));
        ASSERT_TRUE(p.PressKey("3"));
        ASSERT_TRUE(p.m_program.Settle());
        ASSERT_EQ(p.Address(), "192.168.1.3");
        cairo_surface_t* pSurface = p.m_program.Paint();
        EXPECT_EQ(Test_MatchReference(pSurface, c.m_pszReference), "");
        cairo_surface_destroy(pSurface);
    }
}
