// The host's do-nothing defaults, and a view that has no host: every display of the shipped
// theme shown, ticked, pressed and painted without one does nothing harmful (run under ASan).

#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>

#include "DefaultTheme.h"
#include "Gui2TestSupport.h"
#include "gui/model/Tags.h"
#include "gui/model/User.h"
#include "gui2/AppView.h"
#include "gui2/Builder.h"
#include "gui2/Event.h"
#include "gui2/History.h"
#include "gui2/TagEditDisplay.h"
#include "gui2/UpdateRegion.h"
#include "platform/WindowMessages.h"

using namespace GUI2;

namespace
{

// A host that only counts what reaches it.
class CCountingHost : public CAppViewHost
{
public:
    bool PostNotify(uintptr_t, intptr_t) override
    {
        ++m_nPosts;
        return true;
    }
    int m_nPosts = 0;
};

TEST(NullAppViewHost, AnswersNothingAndSendsNothing)
{
    CAppViewHost& host = CNullAppViewHost::Instance();
    EXPECT_EQ(&host, &CNullAppViewHost::Instance());
    EXPECT_FALSE(host.PostNotify(GUI_NOTIFY_UPDATEDISPLAY, 0));
    EXPECT_FALSE(host.IsDeviceListHome());
    EXPECT_FALSE(host.IsSystemInfoShown());
    EXPECT_FALSE(host.HasWindowBorder());
    EXPECT_TRUE(host.GetKioskPin().IsEmpty());
    EXPECT_EQ(host.GetFramework(), nullptr);
    EXPECT_EQ(host.GetNavigation(), nullptr);
    EXPECT_EQ(host.GetDashboard(), nullptr);
    EXPECT_EQ(host.GetUser(), nullptr);
    EXPECT_EQ(host.GetRequestQueue(), nullptr);
    EXPECT_EQ(host.GetDeviceList(), nullptr);
    EXPECT_TRUE(host.GetUserKey().IsEmpty());
    EXPECT_TRUE(host.GetDefaultDevice().IsEmpty());
    EXPECT_EQ(host.GetLanguage(), 0);
    EXPECT_EQ(host.GetText(u"of"), u"of");
    EXPECT_FALSE(host.IsRunning());
    EXPECT_EQ(host.FindUnit(0x04000100), nullptr);
    bool bOn = true;
    const GUI::CUnit* pUnit = nullptr;
    EXPECT_FALSE(host.IsTwoStateEnum(0x04000100, u"On", &bOn, &pUnit));
    EXPECT_EQ(pUnit, nullptr);

    // No right is granted without a controller to grant it.
    GUI::CTag tag;
    tag.m_nLevel = 0;
    struct Right
    {
        const char* m_pszName;
        bool m_bAnswer;
    };
    const Right rights[] = {
        {"MaySelectDevice", host.MaySelectDevice()},   {"MayBrowseDevices", host.MayBrowseDevices()},
        {"MayEditDevices", host.MayEditDevices()},     {"MayClose", host.MayClose(true)},
        {"MayWriteTag", host.MayWriteTag(&tag)},       {"MayAcknowledgeAlarms", host.MayAcknowledgeAlarms()},
        {"MayPrintReport", host.MayPrintReport()},     {"IsLoginRequired", host.IsLoginRequired()},
        {"IsLoginVisible", host.IsLoginVisible()},     {"IsAlarmButtonVisible", host.IsAlarmButtonVisible()},
    };
    for (const Right& right : rights)
        EXPECT_FALSE(right.m_bAnswer) << right.m_pszName;

    // The actions are taken and dropped; the log swallows what it is given.
    auto pUser = std::make_unique<GUI::CUser>();
    host.SetUser(std::move(pUser), 2);
    host.SetKioskMode(false);
    host.SelectDevice(u"10.0.0.1");
    host.SetDefaultDevice(u"10.0.0.1");
    host.QuitMessageLoop(0);
    EXPECT_TRUE(host.GetDefaultDevice().IsEmpty());
    ASSERT_NE(host.GetLogger(), nullptr);
    host.GetLogger()->LogWarning(host.GetLogSource(), u"dropped %d", 1);
    EXPECT_EQ(tstring(host.GetLogSource()), u"GUI");
}

TEST(NullAppViewHost, TheViewsHostReachesEveryElementAndLeavesWithIt)
{
    Test_CDefaultThemeView themed(480, 800);
    ASSERT_TRUE(themed.m_bBuilt) << themed.m_log.GetText().ToUTF8();
    CAppView& view = *themed.m_pView;
    CElement* pDeep = view.FindByName(u"tag.accept");
    ASSERT_TRUE(pDeep);
    EXPECT_EQ(&pDeep->Host(), &CNullAppViewHost::Instance());

    CCountingHost host;
    view.SetHost(&host);
    EXPECT_EQ(&pDeep->Host(), &host);
    EXPECT_EQ(pDeep->GetHost(), &host);
    // A copy asks the host of its original.
    std::unique_ptr<CElement> pCopy(pDeep->Clone());
    ASSERT_TRUE(pCopy);
    EXPECT_EQ(pCopy->GetHost(), &host);
    view.Navigate(GUI2_DISPLAY_LOGIN, tstring(), tstring(), true);
    EXPECT_EQ(host.m_nPosts, 1);

    // Detached: no element keeps a pointer to the host that went.
    view.SetHost(nullptr);
    EXPECT_EQ(pDeep->GetHost(), nullptr);
    EXPECT_EQ(&pDeep->Host(), &CNullAppViewHost::Instance());
    view.Navigate(GUI2_DISPLAY_STARTING, tstring(), tstring(), true);
    EXPECT_EQ(host.m_nPosts, 1);
}

// Every display of the shipped theme, in both layouts, with its classes registered and no host:
// shown, ticked, its buttons pressed, Enter and Escape typed and painted. Nothing may crash or
// reach freed memory, and without rights no display lets a write or a login through.
TEST(NullAppViewHost, EveryDisplayShownWithoutHostDoesNothingHarmful)
{
    RegisterViewClasses();
    for (const auto& size : {std::pair<int, int>{480, 800}, std::pair<int, int>{800, 480}})
    {
        SCOPED_TRACE(size.first);
        Test_CDefaultThemeView themed(size.first, size.second);
        ASSERT_TRUE(themed.m_bBuilt) << themed.m_log.GetText().ToUTF8();
        CAppView& view = *themed.m_pView;
        view.SendEvent(GUI2_EVENT_INIT, nullptr);
        struct Location
        {
            int32_t m_nType;
            tstring m_sName;
            const char16_t* m_pszButtons[3];
        };
        const Location locations[] = {
            {GUI2_DISPLAY_STARTING, tstring(), {nullptr, nullptr, nullptr}},
            {GUI2_DISPLAY_FOLDER, u"/", {u"page.next", u"page.previous", nullptr}},
            {GUI2_DISPLAY_TAGS, u"12", {u"page.next", u"page.previous", nullptr}},
            {GUI2_DISPLAY_TAGEDIT, CTagEditDisplay::MakeLocationName(7, 0x04000100, u"%d", false),
             {u"tag.accept", u"tag.desc", nullptr}},
            {GUI2_DISPLAY_LOGIN, tstring(), {u"login.execute", u"login.language", nullptr}},
            {GUI2_DISPLAY_KIOSKPIN, tstring(), {u"kiosk.accept", u"kiosk.cancel", nullptr}},
            {GUI2_DISPLAY_DEVICES, u"Devices", {nullptr, nullptr, nullptr}},
        };
        for (int nTick = 0; nTick < 2; ++nTick)
            for (const Location& location : locations)
            {
                SCOPED_TRACE(location.m_nType);
                view.Navigate(location.m_nType, location.m_sName, tstring(), true);
                view.UpdateDisplay();
                STickEvent tick(nTick);
                view.DispatchEvent(tick);
                for (const char16_t* pszButton : location.m_pszButtons)
                    if (pszButton)
                        if (CElement* pButton = view.FindByName(pszButton))
                            pButton->SendEvent(GUI2_EVENT_COMMAND, pButton);
                for (int32_t nKey : {VK_RETURN, VK_ESCAPE})
                {
                    SKeyEvent key(nKey, 0);
                    view.DispatchEvent(key);
                }
                view.UpdateDisplay();
            }
        view.ShowNotification(GUI2_NOTIFICATION_QUESTION, u"Title", u"Text", u"0");
        EXPECT_TRUE(view.CloseNotification(GUI2_NOTIFICATION_RESULT_YES));
        // The bars of a view without host offer nothing that needs a right.
        view.Navigate(GUI2_DISPLAY_TAGS, u"12", tstring(), true);
        view.UpdateDisplay();
        for (const char16_t* pszBar : {u"button.devices", u"alarmbutton"})
            if (CElement* pBar = view.FindByName(pszBar))
            {
                EXPECT_FALSE(pBar->IsVisible()) << tstring(pszBar).ToUTF8();
            }

        cairo_surface_t* pSurface = Test_NewSurface(size.first, size.second);
        cairo_t* pCr = cairo_create(pSurface);
        CUpdateRegion region;
        if (view.TakeDirtyRegion(region))
            view.PaintView(pCr, region);
        cairo_destroy(pCr);
        cairo_surface_destroy(pSurface);
    }
    ResetElementClasses();
}

} // namespace
