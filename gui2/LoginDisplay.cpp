#include "gui2/LoginDisplay.h"

#include <memory>

#include "gui/Application.h"
#include "gui/Framework.h"
#include "gui/User.h"
#include "gui/WebRequestBase.h"
#include "gui2/AppView.h"
#include "gui2/History.h"
#include "gui2/ItemView.h"
#include "gui2/Widget.h"

namespace GUI2
{

namespace
{

const GUI::CLanguages* LanguagesOf(GUI::CApplication* pApp)
{
    const GUI::CFramework* pFramework = pApp ? pApp->GetFramework() : nullptr;
    return pFramework ? pFramework->GetLanguages() : nullptr;
}

bool IsInside(const CElement* pElement, const CElement* pAncestor)
{
    for (const CElement* p = pElement; p; p = p->GetParent())
        if (p == pAncestor)
            return true;
    return false;
}

} // namespace

CLoginDisplay::CLoginDisplay(GUI::CApplication* pApp)
    : CDisplay(pApp), m_LoginSlot(GUI::WEBREQUEST_ID_LOGIN, 0, GUI2_LOGIN_TIMEOUT_MS)
{
}

CLoginDisplay::~CLoginDisplay() = default;

const char16_t* CLoginDisplay::GetLanguageItemLook(size_t nCount)
{
    if (nCount <= 5)
        return u"large";
    if (nCount <= 10)
        return u"medium";
    if (nCount <= 15)
        return u"small";
    if (nCount <= 20)
        return u"tiny";
    return u"micro";
}

bool CLoginDisplay::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT:
        m_pLanguageList = dynamic_cast<CItemView*>(FindByName(u"keyboard.list"));
        return CDisplay::HandleEvent(event);
    case GUI2_EVENT_SHOW:
        if (!IsVisible())
            return CDisplay::HandleEvent(event);
        Show(true);
        return true;
    case GUI2_EVENT_COMMAND:
    {
        CElement* pSource = event.m_pSource;
        if (!pSource)
            return CDisplay::HandleEvent(event);
        if (pSource->GetName().Equals(u"login.execute", true))
        {
            SendLogin();
            return CDisplay::HandleEvent(event);
        }
        if (pSource->GetName().Equals(u"languages.previous", true) ||
            pSource->GetName().Equals(u"languages.next", true))
        {
            StepLanguagePage(pSource->GetName().Equals(u"languages.next", true) ? 1 : -1);
            return true;
        }
        if (m_pLanguageList && IsInside(pSource, m_pLanguageList) && pSource != m_pLanguageList)
        {
            CElement* pItem = pSource->GetName().Equals(u"view.item", true)
                                  ? pSource
                                  : pSource->FindAncestorByName(u"view.item", m_pLanguageList);
            if (pItem && pItem != m_pLanguageList)
            {
                PickLanguage(pItem->GetUserData());
                return true;
            }
        }
        return CDisplay::HandleEvent(event);
    }
    case GUI2_EVENT_RESPONSE:
    {
        GUI::CWebRequestBase* pRequest = static_cast<SResponseEvent&>(event).m_pRequest;
        if (pRequest && AcceptSlotResponse(m_LoginSlot, pRequest))
        {
            HandleAnswer(pRequest);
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
        if (IsLanguageFieldFocused())
            return true;
        return CDisplay::HandleEvent(event);
    default:
        return CDisplay::HandleEvent(event);
    }
}

bool CLoginDisplay::IsLanguageFieldFocused() const
{
    const CElement* pFocus = GetFocusElement();
    return pFocus && pFocus->GetName().Equals(u"login.language", true);
}

void CLoginDisplay::Show(bool bRedraw)
{
    SEvent activate(GUI2_EVENT_ACTIVATE);
    SendEventByName(u"login.username", activate);
    const int32_t nRedraw = bRedraw ? 1 : 0;
    SetTextByName(u"login.username", tstring(), nRedraw);
    SetTextByName(u"login.password", tstring(), nRedraw);
    SetTextByName(u"login.language", tstring(), nRedraw);
    m_nChosenLanguage = -1;
    if (CAppView* pView = GetAppView())
        pView->SetTitle(Translate(u"login"));
    UpdatePicker(bRedraw);
}

void CLoginDisplay::UpdatePicker(bool bRedraw)
{
    const bool bLanguages = IsLanguageFieldFocused();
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
    if (bLanguages)
        BuildLanguageList(bRedraw);
}

void CLoginDisplay::BuildLanguageList(bool bRedraw)
{
    const GUI::CLanguages* pLanguages = LanguagesOf(GetApplication());
    CAppView* pView = GetAppView();
    if (!m_pLanguageList || !pLanguages || !pView)
        return;
    const std::vector<GUI::CLanguage*>& languages = pLanguages->GetItems();
    cairo_t* pMeasure = pView->GetMeasureContext();

    m_pLanguageList->Clear();
    if (CElement* pTemplate = m_pLanguageList->GetItemTemplate())
        pTemplate->SetStateSelection(GetLanguageItemLook(languages.size()));
    for (size_t i = 0; i < languages.size(); ++i)
        m_pLanguageList->AddItem(i);
    // The paging bar takes room from the list, so the list is flowed again when it needs one.
    SetVisibleByName(u"languages.paging", false, false);
    Layout(pMeasure);
    m_pLanguageList->LayoutItems(pMeasure);
    if (m_pLanguageList->GetPageCount() > 1)
    {
        SetVisibleByName(u"languages.paging", true, false);
        Layout(pMeasure);
        m_pLanguageList->LayoutItems(pMeasure);
    }

    // Open the list at the page of the marked language.
    const int32_t nSelected = m_nChosenLanguage != -1 ? m_nChosenLanguage : GetLanguage();
    for (uint32_t nPage = 0; nPage < m_pLanguageList->GetPageCount(); ++nPage)
        for (uint32_t n = 0; n < m_pLanguageList->GetPageEntryCount(nPage); ++n)
        {
            uint32_t nItem = 0;
            if (m_pLanguageList->GetPageEntry(nPage, n, &nItem, nullptr) && nItem < languages.size() &&
                languages[nItem]->m_nId == nSelected)
                m_pLanguageList->SetCurrentPage(nPage);
        }
    ShowLanguagePage(bRedraw);
}

void CLoginDisplay::ShowLanguagePage(bool bRedraw)
{
    const GUI::CLanguages* pLanguages = LanguagesOf(GetApplication());
    CAppView* pView = GetAppView();
    if (!m_pLanguageList || !pLanguages || !pView)
        return;
    const std::vector<GUI::CLanguage*>& languages = pLanguages->GetItems();
    m_pLanguageList->MaterialiseItemPage();

    const int32_t nSelected = m_nChosenLanguage != -1 ? m_nChosenLanguage : GetLanguage();
    const uint32_t nPage = m_pLanguageList->GetCurrentPage();
    for (uint32_t n = 0; n < m_pLanguageList->GetPageEntryCount(nPage); ++n)
    {
        CElement* pItem = nullptr;
        if (!m_pLanguageList->GetPageEntry(nPage, n, nullptr, &pItem) || !pItem)
            continue;
        const uintptr_t nIndex = pItem->GetUserData();
        const GUI::CLanguage* pLanguage = nIndex < languages.size() ? languages[nIndex] : nullptr;
        if (!pLanguage)
            continue;
        pItem->SetTextByName(u"view.item.text", pLanguage->m_sName, 0);
        pItem->SetStateByName(u"view.item.state", pLanguage->m_nId == nSelected ? u"selected" : u"normal", false);
    }

    const uint32_t nCount = m_pLanguageList->GetPageCount();
    tstring sRange;
    sRange.Format(u"%lu %s %lu", nPage + 1, Translate(u"of"), nCount < 1 ? 1u : nCount);
    SetTextByName(u"languages.range", sRange, 0);
    SetStateByName(u"languages.previous", nPage > 0 ? u"normal" : u"disabled", false);
    SetStateByName(u"languages.next", nPage + 1 < nCount ? u"normal" : u"disabled", false);

    Layout(pView->GetMeasureContext());
    if (bRedraw)
        Invalidate();
}

void CLoginDisplay::StepLanguagePage(int32_t nStep)
{
    if (!m_pLanguageList)
        return;
    const uint32_t nPage = m_pLanguageList->GetCurrentPage();
    if (nStep < 0 && nPage == 0)
        return;
    if (!m_pLanguageList->SetCurrentPage(nStep < 0 ? nPage - 1 : nPage + 1))
        return;
    ShowLanguagePage(true);
}

void CLoginDisplay::PickLanguage(uintptr_t nIndex)
{
    const GUI::CLanguages* pLanguages = LanguagesOf(GetApplication());
    if (!m_pLanguageList || !pLanguages || nIndex >= pLanguages->GetItems().size())
        return;
    const GUI::CLanguage* pLanguage = pLanguages->GetItems()[nIndex];
    const uint32_t nPage = m_pLanguageList->GetCurrentPage();
    for (uint32_t n = 0; n < m_pLanguageList->GetPageEntryCount(nPage); ++n)
    {
        CElement* pItem = nullptr;
        if (!m_pLanguageList->GetPageEntry(nPage, n, nullptr, &pItem) || !pItem)
            continue;
        pItem->SetStateByName(u"view.item.state", pItem->GetUserData() == nIndex ? u"selected" : u"normal", true);
    }
    m_nChosenLanguage = pLanguage->m_nId;
    SetTextByName(u"login.language", pLanguage->m_sName, 1);
}

tstring CLoginDisplay::ReadField(const char16_t* pszName)
{
    CElement* pField = FindByName(pszName);
    if (!pField)
        return tstring();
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
    if (!pRequest->IsSucceeded())
    {
        ShowLoginError(pRequest->GetStateText());
        return;
    }
    GUI::CApplication* pApp = GetApplication();
    GUI::CUserParser parser(pApp ? pApp->GetLogger() : nullptr);
    std::unique_ptr<GUI::CUser> pUser(parser.ParseStream(pRequest->GetResponseStream()));
    if (!pUser)
    {
        ShowLoginError(u"Failed to parse response");
        return;
    }
    if (!pUser->IsAuthenticated())
    {
        ShowLoginError(pUser->m_sMessage);
        return;
    }
    // The password has done its work; it does not wait in a hidden field for the next show.
    SetTextByName(u"login.password", tstring(), 0);
    CAppView* pView = GetAppView();
    if (pView)
    {
        const tstring sTarget = pView->GetLocationParameter();
        bool bMoved = !sTarget.IsEmpty() && pView->GoToPath(sTarget, true);
        if (!bMoved)
            bMoved = pView->GoBackSkipping(
                [](int32_t nType, const tstring&, const tstring&) { return nType == GUI2_DISPLAY_LOGIN; }, true);
        // A login shown first thing has nothing behind it: the operator still leaves it.
        if (!bMoved && !pView->GoHome())
            pView->GoToRootPage();
    }
    if (pApp)
        pApp->SetUser(pUser.release(), m_nChosenLanguage);
}

} // namespace GUI2
