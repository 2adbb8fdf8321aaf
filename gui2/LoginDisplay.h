#pragma once
// The login display (class="logindisplay"): the operator types a user name and a password and
// may pick the language to work in from the device's language list; the display sends the
// login and, when the device accepts it, moves on to the page its location parameter names
// (else back past itself) and hands the user document and the picked language to the
// controller, which keeps the user logged in whatever language was picked.
//
// The user name and password are read from their edits only when the login is sent and go to
// the request queue as they were typed (the queue percent-encodes every value); the display
// logs neither, nor the user key of the answer, and empties the password field once a login
// is accepted. While the language field has the focus the
// on-screen keyboard gives way to the language list and typed keys are swallowed, so the
// field cannot be typed into. Every show starts with empty fields and no language picked.
//
// The language list is a child item view ("keyboard.list") borrowed from the tree; its items
// carry the index of their language in the framework's list. A list longer than its room pages
// with "languages.previous" and "languages.next" (inside "languages.paging", shown only then),
// so that no language is out of reach. The display's title is the text "login".
// User-interface thread only.

#include <cstdint>

#include "core/TString.h"
#include "gui/model/RequestSlot.h"
#include "gui2/Display.h"
#include "gui2/PickList.h"

namespace GUI
{
class CWebRequestBase;
}

namespace GUI2
{

class CItemView;

// How long the device may take to answer a login, in milliseconds.
inline constexpr int32_t GUI2_LOGIN_TIMEOUT_MS = 10000;

class CLoginDisplay : public CDisplay
{
public:
    explicit CLoginDisplay(CAppViewHost* pHost);
    ~CLoginDisplay() override;

    // Init finds the language list; show, commands (login, language items), the login's
    // answer, focus changes and keys as described above; the rest as a display.
    bool HandleEvent(SEvent& event) override;

    // The id of the picked language; -1 while none is picked.
    int32_t GetChosenLanguage() const { return m_nChosenLanguage; }
    // Null before init or when the theme has no item view named "keyboard.list".
    CItemView* GetLanguageList() const { return m_languages.GetView(); }

private:
    // Empty fields, no language picked, the user name edit focused.
    void Show(bool bRedraw);
    void OnShow() override { Show(true); }
    bool OnResponse(GUI::CWebRequestBase* pRequest) override;
    // The keyboard, or the language list while the language field has the focus.
    void UpdatePicker(bool bRedraw);
    // Fills the list from the framework's languages, at the page of the marked language.
    void BuildLanguageList(bool bRedraw);
    // Materialises and fills the list's current page, its page text and paging buttons.
    void ShowLanguagePage(bool bRedraw);
    // The language marked in the list: the picked one, else the one in use.
    int32_t MarkedLanguage() const;
    // nIndex: the item's data, an index into the framework's language list.
    void PickLanguage(uintptr_t nIndex);
    void SendLogin();
    void HandleAnswer(GUI::CWebRequestBase* pRequest);
    void ShowLoginError(const tstring& sText);
    // The text of the first element of the name (empty when there is none).
    tstring ReadField(const char16_t* pszName);
    bool IsLanguageFieldFocused() const;

    GUI::CRequestSlot m_LoginSlot;
    int32_t m_nChosenLanguage = -1;
    CPickList m_languages;
};

} // namespace GUI2
