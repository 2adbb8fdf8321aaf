// The login display in the running program against the simulator: accepted, refused and locked
// logins with passwords that hold query characters, the page reached afterwards, the device's
// reason phrase on a failed answer, the language list and its looks, a picked language that
// keeps the user logged in, and the two screenshots.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LiveProgram.h"
#include "core/TestTempDir.h"
#include "gui/model/Framework.h"
#include "gui/model/User.h"
#include "gui2/AppView.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/LoginDisplay.h"

namespace
{

GUI2::CLoginDisplay* FindLoginDisplay(GUI2::CElement* pElement)
{
    if (auto* pDisplay = dynamic_cast<GUI2::CLoginDisplay*>(pElement))
        return pDisplay;
    for (GUI2::CElement* p = pElement->GetFirstChild(); p; p = p->GetNextSibling())
        if (GUI2::CLoginDisplay* pFound = FindLoginDisplay(p))
            return pFound;
    return nullptr;
}

// The login display as the operator opens it: the toolbar's login button.
void OpenLogin(Test_CLiveProgram& program)
{
    ASSERT_TRUE(program.Click(u"login"));
    ASSERT_EQ(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGIN);
}

// Types into the focused user name edit, moves to the password, types it and presses login.
void LogIn(Test_CLiveProgram& program, const char* pszUser, const char* pszPassword)
{
    program.Type(tstring(pszUser));
    ASSERT_TRUE(program.Click(u"login.password"));
    program.Type(tstring(pszPassword));
    ASSERT_TRUE(program.Click(u"login.execute"));
}

// The value of the first visible field of the name, as the display reads it (an edit's text
// part also holds its cursor and password characters).
std::string FieldValue(Test_CLiveProgram& program, const char16_t* pszName)
{
    GUI2::CElement* pField = program.FindVisible(pszName);
    if (!pField)
        return "<none>";
    GUI2::STextEvent text(GUI2::GUI2_EVENT_GET_TEXT);
    pField->DispatchEvent(text);
    return text.m_sText.ToUTF8();
}

std::string NotificationText(Test_CLiveProgram& program)
{
    return program.View().IsNotificationVisible() ? program.TextOf(u"notification.text") : std::string("<none>");
}

// The materialised language items of the current page with their texts and states.
struct SShownLanguage
{
    GUI2::CElement* m_pItem;
    std::string m_sText;
    bool m_bSelected;
};
std::vector<SShownLanguage> ShownLanguages(GUI2::CItemView* pList)
{
    std::vector<SShownLanguage> shown;
    const uint32_t nPage = pList->GetCurrentPage();
    for (uint32_t n = 0; n < pList->GetPageEntryCount(nPage); ++n)
    {
        GUI2::CElement* pItem = nullptr;
        pList->GetPageEntry(nPage, n, nullptr, &pItem);
        GUI2::CElement* pState = pItem->FindByName(u"view.item.state");
        shown.push_back({pItem, pItem->FindByName(u"view.item.text")->GetText().ToUTF8(),
                         pState && pState->GetSelectedState().Equals(u"selected", true)});
    }
    return shown;
}

bool ClickElement(Test_CLiveProgram& program, GUI2::CElement* pElement)
{
    const GUI2::RECT rc = pElement->GetRect();
    return program.ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// Gives the framework a language list of nCount languages "Language 1" ... with ids 1 ...
void AddLanguages(Test_CLiveProgram& program, int nCount)
{
    auto* pLanguages = new GUI::CLanguages;
    for (int i = 1; i <= nCount; ++i)
    {
        auto* pLanguage = new GUI::CLanguage;
        pLanguage->m_nId = i;
        pLanguage->m_sName.Format(u"Language %d", i);
        pLanguages->AddChild(u"language", 0, pLanguage);
    }
    program.App().GetFramework()->AddChild(u"languages", 0, pLanguages);
}

// Opens the language list and picks its second language ("Deutsch"); the display, or null when
// that could not be done.
GUI2::CLoginDisplay* PickSecondLanguage(Test_CLiveProgram& program)
{
    GUI2::CLoginDisplay* pDisplay = FindLoginDisplay(&program.View());
    if (!pDisplay || !program.Click(u"login.language"))
        return nullptr;
    const std::vector<SShownLanguage> shown = ShownLanguages(pDisplay->GetLanguageList());
    if (shown.size() != 2u || !ClickElement(program, shown[1].m_pItem))
        return nullptr;
    return pDisplay;
}

} // namespace

TEST(LoginDisplay, AnswersOfTheDeviceWithPasswordsThatHoldQueryCharacters)
{
    struct SCase
    {
        const char* m_pszUser;
        const char* m_pszPassword;
        bool m_bAccepted;
        const char* m_pszNotification;
    };
    const SCase cases[] = {
        {"admin", "\xC3\x84" "dmin#&+%", true, "<none>"},
        {"operator", "op 1234&+x", false, "Wrong user name or password"},
        {"nightshift", "Night & day +1", false, "Account locked"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszUser);
        Test_CLiveProgram program;
        ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
        const GUI2::CLocation* pBefore = program.View().GetHistory().GetCurrent();
        ASSERT_NE(pBefore, nullptr);
        const int32_t nTypeBefore = pBefore->GetType();
        const tstring sNameBefore = pBefore->GetName();
        OpenLogin(program);
        LogIn(program, c.m_pszUser, c.m_pszPassword);

        // One login request, its values exactly as typed.
        ASSERT_EQ(program.Requests("/security").size(), 1u);
        EXPECT_EQ(program.LastQueryValue("/security", "username"), c.m_pszUser);
        EXPECT_EQ(program.LastQueryValue("/security", "password"), c.m_pszPassword);
        EXPECT_EQ(program.LastQueryValue("/security", "action"), "login");
        EXPECT_EQ(program.LastQueryValue("/security", "language"), "1");

        EXPECT_EQ(NotificationText(program), c.m_pszNotification);
        const GUI::CUser* pUser = program.App().GetUser();
        if (c.m_bAccepted)
        {
            ASSERT_NE(pUser, nullptr);
            EXPECT_EQ(pUser->m_sUserName.ToUTF8(), c.m_pszUser);
            // Back where the operator was before the login, and the new key is in use.
            EXPECT_EQ(program.View().GetLocationType(), nTypeBefore);
            EXPECT_EQ(program.View().GetLocationName(), sNameBefore);
            ASSERT_TRUE(program.Tick(4));
            EXPECT_EQ(program.LastQueryValue("/dashboard", "userkey"), pUser->m_sUserKey.ToUTF8());
            // The password does not stay behind in the hidden display.
            GUI2::CLoginDisplay* pDisplay = FindLoginDisplay(&program.View());
            ASSERT_NE(pDisplay, nullptr);
            GUI2::STextEvent text(GUI2::GUI2_EVENT_GET_TEXT);
            pDisplay->FindByName(u"login.password")->DispatchEvent(text);
            EXPECT_EQ(text.m_sText, u"");
        }
        else
        {
            EXPECT_EQ(pUser, nullptr);
            EXPECT_EQ(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGIN);
        }
    }
}

// A refused password is emptied and its field focused: the next try is typed anew, not added
// to the wrong one (each wrong try walks the operator toward the device's lockout). A failed
// answer says nothing of the password and keeps it (see below).
TEST(LoginDisplay, ARefusedPasswordIsEmptiedAndFocused)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    OpenLogin(program);
    LogIn(program, "admin", "wrong");
    ASSERT_EQ(NotificationText(program), "Wrong user name or password");
    ASSERT_TRUE(program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
    EXPECT_EQ(FieldValue(program, u"login.password"), "");
    EXPECT_EQ(FieldValue(program, u"login.username"), "admin");
    GUI2::CElement* pFocus = program.View().GetFocusElement();
    ASSERT_NE(pFocus, nullptr);
    EXPECT_EQ(pFocus->GetName().ToUTF8(), "login.password");

    const std::string sRight = std::string("\xC3\x84") + "dmin#&+%";
    program.Type(tstring(sRight.c_str()));
    ASSERT_TRUE(program.Click(u"login.execute"));
    ASSERT_EQ(program.Requests("/security").size(), 2u);
    EXPECT_EQ(program.LastQueryValue("/security", "password"), sRight);
    EXPECT_NE(program.App().GetUser(), nullptr);
}

// A user name and a password with letters and signs beyond ASCII, typed by touch alone on
// both panels, arrive at the device as typed and log the user in.
TEST(LoginDisplay, UmlautsAndSignsTypedByTouchLogIn)
{
    const struct
    {
        int32_t m_nWidth, m_nHeight;
    } panels[] = {{480, 800}, {1024, 768}};
    for (const auto& panel : panels)
    {
        SCOPED_TRACE(panel.m_nWidth);
        Test_CLiveProgram program;
        ASSERT_TRUE(program.Start(panel.m_nWidth, panel.m_nHeight)) << program.Failure();
        OpenLogin(program);
        ASSERT_TRUE(program.TouchType(tstring("schichtf\xC3\xBChrer")));
        EXPECT_EQ(FieldValue(program, u"login.username"), "schichtf\xC3\xBChrer");
        ASSERT_TRUE(program.Click(u"login.password"));
        ASSERT_TRUE(program.TouchType(tstring("\xC2\xB0"
                                              "Fr\xC3\xBCh_<2>")));
        ASSERT_TRUE(program.Click(u"login.execute"));
        ASSERT_EQ(program.Requests("/security").size(), 1u);
        EXPECT_EQ(program.LastQueryValue("/security", "username"), "schichtf\xC3\xBChrer");
        EXPECT_EQ(program.LastQueryValue("/security", "password"), "\xC2\xB0" "Fr\xC3\xBCh_<2>");
        const GUI::CUser* pUser = program.App().GetUser();
        ASSERT_NE(pUser, nullptr);
        EXPECT_EQ(pUser->m_sUserName.ToUTF8(), "schichtf\xC3\xBChrer");
    }
}

TEST(LoginDisplay, AcceptedLoginGoesToTheTargetPageOrBackPastItself)
{
    struct SCase
    {
        const char16_t* m_pszTarget;
        const char16_t* m_pszExpectedName; // the page the operator lands on
    };
    const SCase cases[] = {
        {u"/40/", u"40"},
        {u"/10/11/", u"11"},
        // A page the navigation does not have: back past the login display, to the home page.
        {u"/99/", u"10"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(tstring(c.m_pszTarget).ToUTF8());
        Test_CLiveProgram program;
        ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
        ASSERT_EQ(program.View().GetLocationName(), u"10");
        program.View().ShowLogin(true, c.m_pszTarget);
        ASSERT_TRUE(program.Settle());
        ASSERT_EQ(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGIN);
        LogIn(program, "operator", "op-1234");
        ASSERT_NE(program.App().GetUser(), nullptr);
        EXPECT_NE(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGIN);
        EXPECT_EQ(program.View().GetLocationName(), c.m_pszExpectedName);
        EXPECT_FALSE(program.View().IsNotificationVisible());
    }
}

// On every panel the operator logs in with the finger alone: a press on a field gives it the
// keyboard's keys, no field or button lies under the keyboard, and its Enter key sends the login.
TEST(LoginDisplay, LogsInByTouchAloneOnEveryPanel)
{
    const std::pair<int32_t, int32_t> sizes[] = {{800, 480}, {1024, 600}, {1280, 800}, {480, 800}};
    for (const auto& [nWidth, nHeight] : sizes)
    {
        SCOPED_TRACE(std::to_string(nWidth) + "x" + std::to_string(nHeight));
        Test_CLiveProgram program;
        ASSERT_TRUE(program.Start(nWidth, nHeight)) << program.Failure();
        program.View().ShowLogin(true, u"");
        ASSERT_TRUE(program.Settle());
        ASSERT_EQ(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGIN);
        // Each field is pressed, in an order that leaves the focus where it was not.
        for (const char16_t* pszField : {u"login.language", u"login.username"})
            ASSERT_TRUE(program.Touch(pszField)) << tstring(pszField).ToUTF8();
        ASSERT_TRUE(program.TouchType(u"operator"));
        ASSERT_TRUE(program.Touch(u"login.password"));
        ASSERT_TRUE(program.TouchType(u"op-1234"));
        EXPECT_EQ(FieldValue(program, u"login.username"), "operator");
        EXPECT_EQ(FieldValue(program, u"login.password"), "op-1234");
        ASSERT_TRUE(program.Touch(u"enter"));
        ASSERT_NE(program.App().GetUser(), nullptr);
        EXPECT_NE(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGIN);
    }
}

TEST(LoginDisplay, FailedAnswersShowTheDeviceReasonAndKeepTheDisplay)
{
    struct SCase
    {
        const char* m_pszFault;
        const char* m_pszNotification;
    };
    const SCase cases[] = {
        {"error500:Security service stopped@/security", "Security service stopped"},
        // A 500 whose body is a good user document is still a failed login.
        {"error500doc:Login disabled@/security", "Login disabled"},
        {"garbage@/security", "Failed to parse response"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszFault);
        Test_CLiveProgram program;
        ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
        OpenLogin(program);
        ASSERT_TRUE(program.SetFault(c.m_pszFault));
        LogIn(program, "operator", "op-1234");
        EXPECT_EQ(program.Requests("/security").size(), 1u);
        EXPECT_EQ(NotificationText(program), c.m_pszNotification);
        EXPECT_EQ(program.TextOf(u"notification.title"), "Login");
        EXPECT_EQ(program.App().GetUser(), nullptr);
        EXPECT_EQ(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGIN);

        // The operator closes the error and tries again once the device is well.
        ASSERT_TRUE(program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
        ASSERT_TRUE(program.SetFault("off"));
        ASSERT_TRUE(program.Click(u"login.execute"));
        EXPECT_NE(program.App().GetUser(), nullptr);
    }
}

TEST(LoginDisplay, NeitherPasswordNorUserKeyReachesTheLog)
{
    const std::string sDir = Test_MakeTempDir("logindisplay-XXXXXX");
    const std::string sLogFile = sDir + "/gui.log";
    std::string sUserKey;
    {
        Test_CLiveProgram program;
        ASSERT_TRUE(program.Settings().m_logfile.Parse(tstring(sLogFile.c_str()).c_str(), nullptr));
        ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
        OpenLogin(program);
        LogIn(program, "operator", "wrong pass&+1");
        ASSERT_TRUE(program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
        ASSERT_TRUE(program.Settle());
        ASSERT_TRUE(program.Click(u"login.password"));
        for (int i = 0; i < 13; ++i)
            program.Type(u"\b");
        program.Type(u"op-1234");
        ASSERT_TRUE(program.Click(u"login.execute"));
        ASSERT_NE(program.App().GetUser(), nullptr);
        sUserKey = program.App().GetUser()->m_sUserKey.ToUTF8();
        ASSERT_TRUE(program.Tick(2));
    }
    const std::string sLog = Test_ReadFile(sLogFile);
    std::error_code ec;
    std::filesystem::remove_all(sDir, ec);
    ASSERT_NE(sLog.find("/security"), std::string::npos) << "the requests are logged";
    EXPECT_EQ(sLog.find("op-1234"), std::string::npos);
    EXPECT_EQ(sLog.find("wrong"), std::string::npos);
    ASSERT_FALSE(sUserKey.empty());
    EXPECT_EQ(sLog.find(sUserKey), std::string::npos);
}

TEST(LoginDisplay, LanguageFieldSwapsTheKeyboardForTheDeviceLanguages)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    OpenLogin(program);
    GUI2::CLoginDisplay* pDisplay = FindLoginDisplay(&program.View());
    ASSERT_NE(pDisplay, nullptr);
    GUI2::CItemView* pList = pDisplay->GetLanguageList();
    ASSERT_NE(pList, nullptr);
    EXPECT_NE(program.FindVisible(u"keyboard"), nullptr);
    EXPECT_EQ(program.FindVisible(u"languages"), nullptr);

    ASSERT_TRUE(program.Click(u"login.language"));
    EXPECT_EQ(program.FindVisible(u"keyboard"), nullptr);
    ASSERT_NE(program.FindVisible(u"languages"), nullptr);
    EXPECT_EQ(pList->GetItemTemplate()->GetSelectedState(), u"large");
    std::vector<SShownLanguage> shown = ShownLanguages(pList);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].m_sText, "English");
    EXPECT_TRUE(shown[0].m_bSelected) << "the current language while none is picked";
    EXPECT_EQ(shown[1].m_sText, "Deutsch");
    EXPECT_FALSE(shown[1].m_bSelected);

    ASSERT_TRUE(ClickElement(program, shown[1].m_pItem));
    EXPECT_EQ(pDisplay->GetChosenLanguage(), 2);
    EXPECT_EQ(FieldValue(program, u"login.language"), "Deutsch");
    shown = ShownLanguages(pList);
    EXPECT_FALSE(shown[0].m_bSelected);
    EXPECT_TRUE(shown[1].m_bSelected);

    // Back in the user name field the keyboard returns.
    ASSERT_TRUE(program.Click(u"login.username"));
    EXPECT_NE(program.FindVisible(u"keyboard"), nullptr);
    EXPECT_EQ(program.FindVisible(u"languages"), nullptr);

    // Twelve languages take the small look; more than fit are reached by paging, every item
    // shows its name, the picked language stays marked, and no target is below 48 px.
    AddLanguages(program, 12);
    ASSERT_TRUE(program.Click(u"login.language"));
    EXPECT_EQ(pList->GetItemTemplate()->GetSelectedState(), u"small");
    EXPECT_EQ(pList->GetItemCount(), 12u);
    ASSERT_GT(pList->GetPageCount(), 1u);
    ASSERT_NE(program.FindVisible(u"languages.paging"), nullptr);
    std::vector<std::string> seen;
    for (uint32_t nPage = 0; nPage < pList->GetPageCount(); ++nPage)
    {
        SCOPED_TRACE(nPage);
        ASSERT_EQ(pList->GetCurrentPage(), nPage);
        EXPECT_EQ(program.TextOf(u"languages.range"),
                  std::to_string(nPage + 1) + " of " + std::to_string(pList->GetPageCount()));
        for (const SShownLanguage& item : ShownLanguages(pList))
        {
            EXPECT_EQ(item.m_bSelected, item.m_sText == "Language 2");
            EXPECT_GE(item.m_pItem->GetComputedHeight(), 48);
            seen.push_back(item.m_sText);
        }
        ASSERT_TRUE(program.Click(u"languages.next"));
    }
    // At the end "next" stays; "previous" goes back.
    EXPECT_EQ(pList->GetCurrentPage(), pList->GetPageCount() - 1);
    ASSERT_EQ(seen.size(), 12u);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], "Language " + std::to_string(i + 1));
    ASSERT_TRUE(program.Click(u"languages.previous"));
    EXPECT_EQ(pList->GetCurrentPage(), pList->GetPageCount() - 2);

    // Two languages fit: no paging bar.
    ASSERT_TRUE(program.Click(u"login.username"));
    AddLanguages(program, 2);
    ASSERT_TRUE(program.Click(u"login.language"));
    EXPECT_EQ(pList->GetPageCount(), 1u);
    EXPECT_EQ(program.FindVisible(u"languages.paging"), nullptr);
}

TEST(LoginDisplay, PickedLanguageKeepsTheUserLoggedIn)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    OpenLogin(program);
    program.Type(u"engineer");
    ASSERT_NE(PickSecondLanguage(program), nullptr);
    ASSERT_TRUE(program.Click(u"login.password"));
    program.Type(u"Eng 2026!");
    ASSERT_TRUE(program.Click(u"login.execute"));
    ASSERT_TRUE(program.Tick(4));

    // The device is read again in German, with the engineer still logged in.
    EXPECT_EQ(program.App().GetLanguage(), 2);
    EXPECT_FALSE(program.Requests("/framework/2.xml").empty());
    ASSERT_TRUE(program.App().IsRunning());
    const GUI::CUser* pUser = program.App().GetUser();
    ASSERT_NE(pUser, nullptr);
    EXPECT_EQ(pUser->m_sUserName, u"engineer");
    EXPECT_EQ(program.LastQueryValue("/dashboard", "userkey"), pUser->m_sUserKey.ToUTF8());
    EXPECT_NE(program.View().GetLocationType(), GUI2::GUI2_DISPLAY_LOGIN);
}

TEST(LoginDisplay, TypingIntoTheLanguageFieldChangesNothing)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    OpenLogin(program);
    program.Type(u"op");
    ASSERT_TRUE(program.Click(u"login.language"));
    program.Type(u"xyz");
    program.Type(u"\b");
    // Enter as well: the field takes no keys at all, so no login leaves.
    program.Type(u"\r");
    EXPECT_EQ(FieldValue(program, u"login.username"), "op");
    EXPECT_EQ(FieldValue(program, u"login.language"), "English");
    GUI2::CLoginDisplay* pDisplay = FindLoginDisplay(&program.View());
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_EQ(pDisplay->GetChosenLanguage(), -1);
    EXPECT_TRUE(program.Requests("/security").empty());

    // Elsewhere Enter logs in.
    ASSERT_TRUE(program.Click(u"login.password"));
    program.Type(u"op-1234");
    EXPECT_EQ(pDisplay->GetChosenLanguage(), -1);
    program.Type(u"\r");
    EXPECT_EQ(program.Requests("/security").size(), 1u);
}

TEST(LoginDisplay, EveryShowStartsEmpty)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    OpenLogin(program);
    LogIn(program, "operator", "not it");
    ASSERT_TRUE(program.View().CloseNotification(GUI2::GUI2_NOTIFICATION_RESULT_CLOSED));
    ASSERT_TRUE(program.Settle());
    ASSERT_TRUE(program.Click(u"back"));
    OpenLogin(program);
    EXPECT_EQ(FieldValue(program, u"login.username"), "");
    EXPECT_EQ(FieldValue(program, u"login.password"), "");
    // No language picked: the field names the one in use.
    EXPECT_EQ(FieldValue(program, u"login.language"), "English");
}

// The language field is never empty while a language is chosen: it names the language in use
// until the operator picks another, and again the one in use at the next show.
TEST(LoginDisplay, LanguageFieldNamesTheChosenLanguage)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    OpenLogin(program);
    EXPECT_EQ(FieldValue(program, u"login.language"), "English");
    GUI2::CElement* pField = program.FindVisible(u"login.language");
    ASSERT_NE(pField, nullptr);
    // What the operator reads, not only what the field holds.
    cairo_surface_destroy(program.Paint());
    EXPECT_EQ(pField->GetSelectedState().Find(u"empty"), -1) << pField->GetSelectedState().ToUTF8();

    GUI2::CLoginDisplay* pDisplay = PickSecondLanguage(program);
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_EQ(FieldValue(program, u"login.language"), "Deutsch");

    ASSERT_TRUE(program.Click(u"back"));
    OpenLogin(program);
    EXPECT_EQ(pDisplay->GetChosenLanguage(), -1);
    EXPECT_EQ(FieldValue(program, u"login.language"), "English");
}

TEST(LoginDisplay, Screenshots)
{
    struct SCase
    {
        int32_t m_nWidth;
        int32_t m_nHeight;
        const char* m_pszReference;
    };
    const SCase cases[] = {{480, 800, "display-portrait-login"},
                           {1024, 768, "display-landscape-login"},
                           {800, 480, "display-panel800-login"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszReference);
        Test_CLiveProgram program;
        ASSERT_TRUE(program.Start(c.m_nWidth, c.m_nHeight)) << program.Failure();
        OpenLogin(program);
        program.Type(u"operator");
        ASSERT_TRUE(program.Click(u"login.password"));
        program.Type(u"op-1234");
        cairo_surface_t* pSurface = program.Paint();
        EXPECT_EQ(Test_MatchReference(pSurface, c.m_pszReference), "");
        cairo_surface_destroy(pSurface);
    }
}
