#pragma once
// The on-screen keyboard (class="keyboard"): an element whose keys are theme buttons. It takes
// every command that climbs to it (none goes further) and turns key presses into
// GUI2_EVENT_KEY events sent to the root of its tree, whose routing hands them to the focused
// edit. It switches between the letter layout ("keyboard.abc") and the number layout
// ("keyboard.123"), and steps a case state: lower, shift (upper for one key), caps lock.
//
// The character a key sends is the single character of its caption, put in the case of the
// case state when the key is a letter key (below the element "keyboard.abc"), whatever case
// the caption happens to be painted in. A caption that is empty or longer than one character
// sends nothing. User-interface thread only.

#include "gui2/Element.h"

namespace GUI2
{

// Case states of the keyboard.
enum : int32_t
{
    GUI2_KEYBOARD_LOWER = 0,
    GUI2_KEYBOARD_SHIFT = 1,
    GUI2_KEYBOARD_CAPSLOCK = 2,
};

class CKeyboard : public CElement
{
public:
    // Lower case. pApp may be null.
    explicit CKeyboard(GUI::CApplication* pApp) : CElement(pApp) {}
    ~CKeyboard() override = default;

    // Init selects the letter layout; commands are taken (always true) as described above;
    // everything else as an element.
    bool HandleEvent(SEvent& event) override;

    // Steps lower -> shift -> caps lock -> lower; with bReset goes to lower. Without an element
    // "keyboard.abc" nothing happens. Sets the captions' case and shows the matching indicator.
    void CycleCase(bool bReset);
    // Back to lower case when in shift; otherwise nothing.
    void ResetShift();
    int32_t GetCaseState() const { return m_nCaseState; }

private:
    void HandleCommand(CElement* pSource);
    void SendKey(int32_t nKeyCode, char32_t chCharacter);
    // The character a character key sends in the current case state, or 0 when it sends none.
    char32_t KeyCharacter(CElement* pKey);

    int32_t m_nCaseState = GUI2_KEYBOARD_LOWER;
};

} // namespace GUI2
