/*
 * Runs the login display. HandleEvent binds the paged language list at init and sends login
 * presses to SendLogin and paging or item presses to the list; focus changes swap the keyboard and
 * the language list. SendLogin reads both edits and sends the login through m_LoginSlot, and
 * OnResponse passes only that slot's answers to HandleAnswer. HandleAnswer reports a failure or,
 * on success, navigates away and hands the user and the picked language to the host.
 * m_nChosenLanguage, reset at each show, is shared by the field text, the list marking and the
 * final SetUser.
 */
#include "gui2/LoginDisplay.h"

#include <memory>

#include "gui/model/Framework.h"
#include "gui/model/User.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/AppView.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/Widget.h"

namespace GUI2
{

namespace
{

// Null when the host has no framework; every language lookup below then finds nothing.
const GUI::CLanguages* LanguagesOf(const CAppViewHost& host)
{
    const GUI::CFramework* pFramework = host.GetFramework();
    return pFramework ? pFramework->GetLanguages() : nullptr;
}

// The name of the language of that id in the device's list; empty when it has none.
tstring LanguageName(const CAppViewHost& host, int32_t nId)
{
    if (const GUI::CLanguages* pLanguages = LanguagesOf(host))
        for (const GUI::CLanguage* pLanguage : pLanguages->GetItems())
            if (pLanguage && pLanguage->m_nId == nId)
                return pLanguage->m_sName;
    return tstring();
}

} // namespace

CLoginDisplay::CLoginDisplay(CAppViewHost* pHost)
    : CDisplay(pHost), m_LoginSlot(GUI::WEBREQUEST_ID_LOGIN, 0, GUI2_LOGIN_TIMEOUT_MS),
      m_languages(this, u"languages.paging", u"languages.previous", u"languages.next", u"languages.range")
{
}

CLoginDisplay::~CLoginDisplay() = default;

bool CLoginDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT:
        // A theme without an item view named "keyboard.list" binds null, and PickLanguage then
        // returns at once.
        m_languages.Bind(dynamic_cast<CItemView*>(FindByName(u"keyboard.list")));
        return CDisplay::HandleEvent(event);
    case GUI2_EVENT_COMMAND:
    {
        CElement* pSource = event.m_pSource;
        if (!pSource)
            return CDisplay::HandleEvent(event);
        if (pSource->GetName().Equals(u"login.execute", true))
        {
            // A double tap, or Enter right after the tap, logs in once.
            if (TakeOrderPress(u"login"))
                SendLogin();
            return CDisplay::HandleEvent(event);
        }
        // A zero step means the source is no paging button, so the press falls through to the item
        // check; only a step that moves the list shows the page anew.
        if (const int32_t nStep = m_languages.PagingStepOf(pSource))
        {
            if (m_languages.Step(nStep))
                ShowLanguagePage(true);
            return true;
        }
        // An item's user data is its language's index; paging and item presses are consumed here.
        if (CElement* pItem = m_languages.ItemOf(pSource))
        {
            PickLanguage(pItem->GetUserData());
            return true;
        }
        return CDisplay::HandleEvent(event);
    }
    case GUI2_EVENT_FOCUS_CHANGED:
        if (IsVisible())
            UpdatePicker(true);
        // The widgets below must learn of the change too; it is never consumed here.
        CDisplay::HandleEvent(event);
        return false;
    case GUI2_EVENT_KEY:
        // The key is consumed without passing on, so no edit receives it.
        if (IsLanguageFieldFocused())
            return true;
        return CDisplay::HandleEvent(event);
    default:
        return CDisplay::HandleEvent(event);
    }
}

bool CLoginDisplay::OnResponse(GUI::CWebRequestBase* pRequest)
{
    // Only an answer that AcceptSlotResponse matches to the login slot is handled; any other
    // answer returns false.
    if (pRequest && AcceptSlotResponse(m_LoginSlot, pRequest))
    {
        HandleAnswer(pRequest);
        return true;
    }
    return false;
}

bool CLoginDisplay::IsLanguageFieldFocused() const
{
    // The view is only read here.
    CAppView* pView = const_cast<CLoginDisplay*>(this)->GetAppView();
    const CElement* pFocus = pView ? pView->GetFocusElement() : nullptr;
    return pFocus && pFocus->GetName().Equals(u"login.language", true);
}

void CLoginDisplay::Show(bool bRedraw)
{
    // Focusing the user name first means UpdatePicker below finds the language field unfocused and
    // shows the keyboard.
    SEvent activate(GUI2_EVENT_ACTIVATE);
    SendEventByName(u"login.username", activate);
    const int32_t nRedraw = bRedraw ? 1 : 0;
    SetTextByName(u"login.username", tstring(), nRedraw);
    SetTextByName(u"login.password", tstring(), nRedraw);
    // With no pick, MarkedLanguage falls back to GetLanguage() for the field text below.
    m_nChosenLanguage = -1;
    // The field names the language the login will keep: the current one until another is picked.
    SetTextByName(u"login.language", LanguageName(Host(), MarkedLanguage()), nRedraw);
    if (CAppView* pView = GetAppView())
        pView->SetTitle(Translate(u"login"));
    UpdatePicker(bRedraw);
}

void CLoginDisplay::UpdatePicker(bool bRedraw)
{
    const bool bLanguages = IsLanguageFieldFocused();
    // The two results are summed, so a change in either area's visibility alone triggers the
    // relayout.
    int nChanged = SetVisibleByName(u"keyboard", !bLanguages, bRedraw);
    nChanged += SetVisibleByName(u"languages", bLanguages, bRedraw);
    CAppView* pView = GetAppView();
    // A docked area that appears or goes changes the room of the others.
    if (nChanged && pView)
    {
        Layout(pView->GetMeasureContext());
        if (bRedraw)
            Invalidate();
    }
    // The list is rebuilt on each update while the language field has the focus, so it opens at
    // the marked language's page.
    if (bLanguages)
        BuildLanguageList(bRedraw);
}

int32_t CLoginDisplay::MarkedLanguage() const
{
    return m_nChosenLanguage != -1 ? m_nChosenLanguage : GetLanguage();
}

void CLoginDisplay::BuildLanguageList(bool bRedraw)
{
    const GUI::CLanguages* pLanguages = LanguagesOf(Host());
    // Without a language list, or when Build fails for that count, the list is left as it was.
    if (!pLanguages || !m_languages.Build(pLanguages->GetItems().size()))
        return;
    const std::vector<GUI::CLanguage*>& languages = pLanguages->GetItems();
    const int32_t nMarked = MarkedLanguage();
    // The predicate is true only for the index of the marked language; the bound check keeps the
    // index inside the list.
    m_languages.OpenAtPage(
        [&](uintptr_t nIndex) { return nIndex < languages.size() && languages[nIndex]->m_nId == nMarked; });
    ShowLanguagePage(bRedraw);
}

void CLoginDisplay::ShowLanguagePage(bool bRedraw)
{
    const GUI::CLanguages* pLanguages = LanguagesOf(Host());
    if (!pLanguages || !GetAppView())
        return;
    const std::vector<GUI::CLanguage*>& languages = pLanguages->GetItems();
    const int32_t nMarked = MarkedLanguage();
    m_languages.ShowPage(
        [&](CElement* pItem, uintptr_t nIndex) {
            // Items past the end of the list are left unfilled.
            if (nIndex >= languages.size())
                return;
            const GUI::CLanguage* pLanguage = languages[nIndex];
            pItem->SetTextByName(u"view.item.text", pLanguage->m_sName, 0);
            pItem->SetStateByName(u"view.item.state", pLanguage->m_nId == nMarked ? u"selected" : u"normal",
                                  false);
        },
        bRedraw);
}

void CLoginDisplay::PickLanguage(uintptr_t nIndex)
{
    const GUI::CLanguages* pLanguages = LanguagesOf(Host());
    if (!m_languages.GetView() || !pLanguages || nIndex >= pLanguages->GetItems().size())
        return;
    const GUI::CLanguage* pLanguage = pLanguages->GetItems()[nIndex];
    // Only the shown items are re-marked, with redraw: the picked index becomes selected and every
    // other shown item normal.
    m_languages.ForEachShownItem([nIndex](CElement* pItem, uintptr_t nItemIndex) {
        pItem->SetStateByName(u"view.item.state", nItemIndex == nIndex ? u"selected" : u"normal", true);
    });
    // The pick changes only the field and m_nChosenLanguage; the login request still sends
    // GetLanguage(), and the pick reaches the host only after a successful login.
    m_nChosenLanguage = pLanguage->m_nId;
    SetTextByName(u"login.language", pLanguage->m_sName, 1);
}

tstring CLoginDisplay::ReadField(const char16_t* pszName)
{
    CElement* pField = FindByName(pszName);
    if (!pField)
        return tstring();
    // The text is fetched by dispatching a get-text event to the element, whatever its kind.
    STextEvent text(GUI2_EVENT_GET_TEXT);
    pField->DispatchEvent(text);
    return text.m_sText;
}

void CLoginDisplay::SendLogin()
{
    const tstring sUser = ReadField(u"login.username");
    const tstring sPassword = ReadField(u"login.password");
    // Passed as typed: the queue percent-encodes each value, so a blank, '&' or '+' in a
    // password arrives as data, and its log line masks the password.
    SendSlotRequest(m_LoginSlot, u"/security?language=%d&action=login&username=%s&password=%s", GetLanguage(), sUser,
                    sPassword);
}

void CLoginDisplay::ShowLoginError(const tstring& sText)
{
    if (CAppView* pView = GetAppView())
        pView->ShowNotification(GUI2_NOTIFICATION_ERROR, Translate(u"login"), sText, tstring());
}

void CLoginDisplay::HandleAnswer(GUI::CWebRequestBase* pRequest)
{
    // On a failed request its state text is shown, and both fields keep what was typed.
    if (!pRequest->IsSucceeded())
    {
        ShowLoginError(pRequest->GetStateText());
        return;
    }
    // The parsed user is owned here until it is moved to the host at the end, and the early
    // returns free it.
    GUI::CUserParser parser(Host().GetLogger());
    std::unique_ptr<GUI::CUser> pUser(parser.ParseStream(pRequest->GetResponseStream()));
    if (!pUser)
    {
        ShowLoginError(u"Failed to parse response");
        return;
    }
    if (!pUser->IsAuthenticated())
    {
        // A refused password is typed anew, never added to: each wrong try walks the operator
        // toward the device's lockout.
        SetTextByName(u"login.password", tstring(), 1);
        SEvent activate(GUI2_EVENT_ACTIVATE);
        SendEventByName(u"login.password", activate);
        ShowLoginError(pUser->m_sMessage);
        return;
    }
    // The password has done its work; it does not wait in a hidden field for the next show.
    SetTextByName(u"login.password", tstring(), 0);
    CAppView* pView = GetAppView();
    if (pView)
    {
        const tstring sTarget = pView->GetLocationParameter();
        // The location parameter is tried first as a path. When it is empty or cannot be reached,
        // the view goes back past every login entry in the history.
        bool bMoved = !sTarget.IsEmpty() && pView->GoToPath(sTarget, true);
        if (!bMoved)
            bMoved = pView->GoBackSkipping(
                [](int32_t nType, const tstring&, const tstring&) { return nType == GUI2_DISPLAY_LOGIN; }, true);
        // A login shown first thing has nothing behind it: the operator still leaves it.
        if (!bMoved && !pView->GoHome())
            pView->GoToRootPage();
    }
    // This runs after the navigation; m_nChosenLanguage is still -1 here when no language was
    // picked.
    Host().SetUser(std::move(pUser), m_nChosenLanguage);
}

} // namespace GUI2
