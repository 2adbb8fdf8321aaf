#pragma once
// A one-line text field typed on with the on-screen keyboard or a physical one (class="edit").
// It takes the input focus when touched or activated, and while focused takes key events:
// a character (any Unicode code point, above U+FFFF included), backspace (removes the last
// whole character), clear and space. The shown text is the value, or one password character
// per character of the value, followed while focused by a cursor that blinks with the 500 ms
// tick. The state word is "focus", "normal" or "normal;empty". The shown text goes to the
// "edit.text" children, else to the field's own text part; reading the text always gives the
// clear value. User-interface thread only.

#include "gui2/Element.h"

namespace GUI2
{

class CEdit : public CElement
{
public:
    // Not focused, no password character, empty value. pHost may be null.
    explicit CEdit(CAppViewHost* pHost) : CElement(pHost) { SetTakesTicks(); }
    // Drops the focus and pointer capture it holds.
    ~CEdit() override;

    // Init, tick, pointer down, focus change, key, activate and the text events as an edit;
    // everything else as an element. A focus change is never consumed.
    bool HandleEvent(SEvent& event) override;

    bool IsFocused() const { return m_bFocused; }
    const tstring& GetValue() const { return m_sValue; }
    // A key changed the value since it was last set from outside (a set-text event that the
    // field did not send itself): the operator typed in it.
    bool IsTyped() const { return m_bTyped; }
    char32_t GetPasswordChar() const { return m_chPassword; }

private:
    void UpdateLook();
    // Sends the field itself a set-text event with the value and redraw.
    void ResendValue();
    // Sends the field itself a set-text event with that value and redraw, as its own change.
    void SetOwnText(const tstring& sValue);
    bool HandleKey(const SKeyEvent& key);
    // Follows the focus element. An edit that was hidden when the focus moved missed the
    // change; it catches up at its next tick or key, so it never takes keys meant for another.
    void SyncFocus();

    bool m_bFocused = false;
    char32_t m_chPassword = 0;
    char32_t m_chCursor = 0;
    char32_t m_chEmptyCursor = 0;
    tstring m_sValue;
    int32_t m_nCursorPhase = 0;
    bool m_bTyped = false;
    bool m_bSettingOwnText = false;
};

} // namespace GUI2
