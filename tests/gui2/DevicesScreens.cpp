#include "DevicesScreens.h"

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DefaultTheme.h"
#include "DevicesTestSupport.h"
#include "LiveProgram.h"
#include "gui/model/DeviceList.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/DevicesDisplay.h"
#include "gui2/History.h"

using namespace GUI2;

namespace
{

class CDevicesScreenHost : public CAppViewHost
{
public:
    // bBrowseOnly: editing needs a login, and the user button (no device to log in to) is shown
    // disabled.
    explicit CDevicesScreenHost(bool bBrowseOnly) : m_bBrowseOnly(bBrowseOnly) { Fill(); }
    bool PostNotify(uintptr_t, intptr_t) override { return true; }
    GUI::CDeviceList* GetDeviceList() override { return &m_list; }
    bool MaySelectDevice() const override { return true; }
    bool MayBrowseDevices() const override { return true; }
    bool MayEditDevices() const override { return !m_bBrowseOnly; }
    bool MayEditDevicesAfterLogin() const override { return m_bBrowseOnly; }
    bool IsLoginVisible() const override { return m_bBrowseOnly; }
    // The program's own texts where no framework gives others.
    tstring GetText(const tstring& sKey) const override
    {
        static const std::pair<const char16_t*, const char16_t*> texts[] = {{u"connecting", u"Connecting..."},
                                                                            {u"edit", u"Edit"},
                                                                            {u"browse", u"Browse"},
                                                                            {u"specify", u"Specify IP"},
                                                                            {u"add", u"Add"},
                                                                            {u"addall", u"Add All"},
                                                                            {u"of", u"of"}};
        // The device's German texts, the longest captions the buttons get.
        static const std::pair<const char16_t*, const char16_t*> german[] = {
            {u"connecting", u"Verbinde..."},         {u"edit", u"Bearbeiten"},   {u"browse", u"Durchsuchen"},
            {u"specify", u"IP angeben"},             {u"add", u"Hinzuf\u00FCgen"}, {u"addall", u"Alle hinzuf\u00FCgen"},
            {u"of", u"von"}};
        for (const auto& t : m_bGerman ? std::span(german) : std::span(texts))
            if (sKey == t.first)
                return t.second;
        return sKey;
    }
    bool m_bGerman = false;
    uint32_t GetTickCount() const override { return 1000000; }

private:
    // One exchange as the display's request makes it, on the simulator's port.
    void Exchange(const Core_CIPAddress& address, uint16_t nPort)
    {
        Test_CAlwaysPinger pinger;
        GUI::CWebRequestBase request(nullptr);
        request.PrepareAddress(GUI::WEBREQUEST_ID_DEVICEINFO, address, u"/deviceinfo", 1, 5000, false,
                               Core_CFileTime(), nPort);
        request.Execute(nullptr, nullptr, &pinger);
        bool bChanged = false;
        m_list.UpdateFromResponse(&request, bChanged);
    }

    void Fill()
    {
        const struct
        {
            const char* m_pszName;
            const char* m_pszType;
        } devices[] = {
            {"FC-6 North Station", "Tarvo-F500"}, {"Control room", "Tarvo-Q200"}, {"", "Tarvo-Q200"},
            {"Metering skid 2", "Tarvo-F500"}};
        uint16_t nFreePort = 0;
        // The last one answers once here and stops before the two below are asked.
        Core_CIPAddress stopped;
        for (size_t i = 0; i < std::size(devices); ++i)
        {
            Core_CIPAddress address;
            address.SetBytes(127, 254, 0, static_cast<uint8_t>(i + 1 == std::size(devices) ? 6 : i + 1));
            stopped = address;
            m_list.Add(address);
            DevSim_SOptions options;
            options.m_sAddress = Test_Text(address);
            options.m_nPort = 0;
            options.m_device.m_sName = devices[i].m_pszName;
            options.m_device.m_sType = devices[i].m_pszType;
            options.m_device.m_nFixedTime = Test_SIMULATOR_TIME;
            Core_CLogStream log;
            DevSim_CSimulator sim(options, &log);
            std::string sError;
            if (!sim.Start(sError))
                continue;
            Exchange(address, sim.GetPort());
            nFreePort = sim.GetPort();
        }
        // One that did not answer: its simulator is gone again.
        Core_CIPAddress failed;
        failed.SetBytes(127, 254, 0, 4);
        m_list.Add(failed);
        Exchange(failed, nFreePort);
        // One not asked yet.
        Core_CIPAddress fresh;
        fresh.SetBytes(127, 254, 0, 5);
        m_list.Add(fresh);
        // The one that answered has stopped since: its simulator is gone.
        Exchange(stopped, nFreePort);
    }

    bool m_bBrowseOnly;
    GUI::CDeviceList m_list;
};

} // namespace

void Test_FillDevicesScreen(CAppView& view, const char16_t* pszLocation, bool bBrowseOnly, bool bGerman)
{
    static CDevicesScreenHost editor(false);
    static CDevicesScreenHost browser(true);
    CDevicesScreenHost& host = bBrowseOnly ? browser : editor;
    host.m_bGerman = bGerman;
    // The tree again, now with the display classes behind the class words.
    RegisterViewClasses();
    std::shared_ptr<const CTheme> pTheme = Test_SharedDefaultTheme();
    ASSERT_TRUE(pTheme);
    ASSERT_TRUE(view.BuildFromTheme(pTheme->ChooseLayout(view.GetWidth() >= view.GetHeight()),
                                    pTheme->GetTemplateLayout(), Test_W(Test_DefaultThemeFolder())));
    view.SetHost(&host);
    view.SendEvent(GUI2_EVENT_INIT, nullptr);
    view.UpdateButtonTexts();
    if (bBrowseOnly)
        view.UpdateUserState();
    Test_CFakeDiscovery::Install();
    view.Navigate(GUI2_DISPLAY_DEVICES, GUI2_DEVICES_NAME_CHOOSE, tstring(), true);
    if (CDevicesDisplay::ModeOf(pszLocation) != GUI2_DEVICES_MODE_CHOOSE)
        view.NavigateChild(GUI2_DISPLAY_DEVICES, pszLocation, tstring(), true);
    view.UpdateDisplay();
    // The run ends with the view; the picture keeps what the scan shows.
    if (CDevicesDisplay* pDisplay = Test_FindDevicesDisplay(&view))
    {
        SEvent hide(GUI2_EVENT_HIDE);
        pDisplay->DispatchEvent(hide);
    }
    Test_CFakeDiscovery::Uninstall();
    view.SetTextByName(u"clock.text", u"14:22", 0);
}
