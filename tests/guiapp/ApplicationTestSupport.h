#pragma once
// A controller for tests: its clock and Ctrl key are the test's, it builds no view, and it
// records what it asks of the view (navigations, start page, login, notifications, events), so
// the state machine, the rights and the time-outs run without a theme or a display. The
// registry of each test lives in a temporary folder.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/TestTempDir.h"
#include "gui/app/Application.h"
#include "gui/app/Settings.h"
#include "gui/model/Dashboard.h"
#include "gui/model/Framework.h"
#include "gui/model/Navigation.h"
#include "gui/model/Units.h"
#include "gui/model/User.h"
#include "gui2/Event.h"

// The window procedure of the tests' windows: the controller is driven by the test itself.
inline intptr_t Test_NoWindowProc(Platform_CWindow*, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

// Points the registry at a fresh folder for the lifetime of the object.
class Test_CRegistryDir
{
public:
    Test_CRegistryDir() : m_dir(Test_MakeTempDir("apptest-XXXXXX"))
    {
        setenv("TARVO_REGISTRY_DIR", (m_dir + "/store").c_str(), 1);
    }
    // The folder goes with it: a run of the suites makes thousands of them.
    ~Test_CRegistryDir()
    {
        unsetenv("TARVO_REGISTRY_DIR");
        std::error_code error;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, error);
    }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
};

class Test_CApplication : public GUI::CApplication
{
public:
    Test_CApplication(Platform_CWindow* pWindow, GUI::CSettings* pSettings, GUI::CWebRequestPinger* pPinger,
                      bool bLandscape = false, int32_t nWidth = 480, int32_t nHeight = 800)
        : CApplication(nullptr, pWindow, bLandscape, nWidth, nHeight, pSettings, pPinger)
    {
        m_nLastInput = m_nNow;
    }
    using GUI::CApplication::GetInputTime;

    uint32_t m_nNow = 1000000;
    bool m_bCtrl = false;
    int32_t m_nLocationType = 0;
    bool m_bAwayFromHome = false;
    std::vector<std::string> m_calls;
    std::vector<int32_t> m_events;
    // The input time the view would read (GetInputTime) as each event reached it.
    std::vector<uint32_t> m_eventInputTimes;
    std::vector<int32_t> m_ticks;
    std::vector<std::pair<int32_t, char32_t>> m_keys;

    // Direct access to what the tests arrange.
    void SetLastInput(uint32_t nTick) { m_nLastInput = nTick; }
    void SetState(int32_t nState) { m_nConnectionState = nState; }
    void SetFramework(GUI::CFramework* p) { m_pFramework.reset(p); }
    void SetUserOnly(GUI::CUser* p) { m_pUser.reset(p); }
    void SetDashboardOnly(GUI::CDashboard* p) { m_pDashboard.reset(p); }
    void SetNavigationOnly(GUI::CNavigation* p) { m_pNavigation.reset(p); }
    void SetKioskActive(bool b) { m_bKioskActive = b; }
    void SetAutoLogin(bool b) { m_bAutoLogin = b; }

    // A request of the controller is on its way (sent, its answer not handled yet).
    bool AnySlotPending() const
    {
        return m_AutoLoginSlot.IsPending() || m_DashboardSlot.IsPending() || m_FrameworkSlot.IsPending() ||
               m_NavigationSlot.IsPending() || m_UnitsSlot.IsPending();
    }

    size_t Count(const std::string& call) const
    {
        size_t n = 0;
        for (const std::string& s : m_calls)
            n += s == call;
        return n;
    }

protected:
    uint32_t GetNow() const override { return m_nNow; }
    bool IsControlKeyDown() const override { return m_bCtrl; }
    bool CreateView() override { return true; }

    void ViewNavigate(int32_t nType, const tstring&, const tstring&, bool) override
    {
        m_nLocationType = nType;
        m_calls.push_back("navigate " + std::to_string(nType));
    }
    void ViewShowStartPage() override { m_calls.push_back("startpage"); }
    void ViewShowLogin(bool, const tstring& sTarget) override
    {
        m_nLocationType = 3;
        m_calls.push_back("login " + sTarget.ToUTF8());
    }
    void ViewShowKioskPin() override
    {
        m_nLocationType = 17;
        m_calls.push_back("kioskpin");
    }
    bool ViewGoHome() override
    {
        m_calls.push_back("home");
        m_bAwayFromHome = false;
        return true;
    }
    bool ViewGoToRootPage() override
    {
        m_calls.push_back("root");
        return true;
    }
    void ViewClearHistory() override { m_calls.push_back("clearhistory"); }
    int32_t ViewGetLocationType() const override { return m_nLocationType; }
    bool ViewIsAwayFromHome() const override { return m_bAwayFromHome; }
    void ViewRefresh(int32_t nPart) override { m_calls.push_back("refresh " + std::to_string(nPart)); }
    void ViewShowNotification(int32_t nType, const tstring&, const tstring& sText, int32_t nAutoCloseMs,
                              int32_t) override
    {
        m_calls.push_back("notify " + std::to_string(nType) + " " + sText.ToUTF8() + " " +
                          std::to_string(nAutoCloseMs));
    }
    void ViewDispatch(GUI2::SEvent& event) override
    {
        m_events.push_back(event.m_nType);
        m_eventInputTimes.push_back(GetInputTime());
        if (event.m_nType == GUI2::GUI2_EVENT_TICK)
            m_ticks.push_back(static_cast<GUI2::STickEvent&>(event).m_nTick);
        if (event.m_nType == GUI2::GUI2_EVENT_KEY)
        {
            const auto& key = static_cast<GUI2::SKeyEvent&>(event);
            m_keys.push_back({key.m_nKeyCode, key.m_chCharacter});
        }
    }
    void ViewUserChanged() override { m_calls.push_back("userchanged"); }
    void ViewSetText(const tstring&, const tstring&) override {}
    void ViewSetVisible(const tstring&, bool) override {}
};
