#pragma once
// The on-screen keyboard (class="keyboard"): an element whose keys are theme buttons. It takes
// every command that climbs to it (none goes further) and turns key presses into
// GUI2_EVENT_KEY events sent to the root of its tree, whose routing hands them to the focused
// edit. Its layouts are its direct children with state words: "numkey" and "abckey" switch to
// the number layout ("keyboard.123") and the letter layout ("keyboard.abc"), and a key named
// "layout.<state word>" switches to the layout of that state word, so a theme can add pages
// (symbols, accented letters) without code. It steps a case state: lower, shift (upper for one
// key), caps lock.
//
// The character a key sends is the single character of its caption, put in the case of the
// case state when the key is a letter key (below an element named "keyboard.abc"; a theme may
// have several, one per letter page), whatever case the caption happens to be painted in. A
// caption that is empty or longer than one character sends nothing. Characters that no caption
// can show have keys of their own: "nbsp" sends U+00A0, "softhyphen" U+00AD. A key named
// "enter" sends the Enter key code, which does what Enter on a real keyboard does: the display's
// primary action, so a form is sent without a reach for its button. User-interface thread only.

#include "gui2/Element.h"

namespace GUI2
{

// A key whose name starts with this switches to the layout named by the rest.
inline constexpr const char16_t* GUI2_KEYBOARD_LAYOUT_KEY_PREFIX = u"layout.";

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
    // Lower case. pHost may be null.
    explicit CKeyboard(CAppViewHost* pHost) : CElement(pHost) {}
    ~CKeyboard() override = default;

    // Init selects the letter layout; commands are taken (always true) as described above;
    // everything else as an element.
    bool HandleEvent(SEvent& event) override;

    // Steps lower -> shift -> caps lock -> lower; with bReset goes to lower. Without an element
    // "keyboard.abc" nothing happens. Sets the captions' case below every "keyboard.abc" (a
    // caption without a single-letter capital, like the sharp s, keeps its own) and shows the
    // matching indicators.
    void CycleCase(bool bReset);
    // Back to lower case when in shift; otherwise nothing.
    void ResetShift();
    int32_t GetCaseState() const { return m_nCaseState; }
    // The character a press of that key (an element inside the keyboard) types in the current
    // case state: its caption's, U+0020 for space, U+00A0 for nbsp, U+00AD for softhyphen; 0
    // for a key that types none (layout, case, backspace, clear and enter keys, a caption that
    // is empty or longer than one character). Null gives 0.
    char32_t GetTypedCharacter(CElement* pKey);
    // A key of that name switches the layout or the case (capitalcase, numkey, abckey and the
    // "layout." keys; without regard to case).
    static bool IsLayoutOrCaseKey(const tstring& sName);

private:
    void HandleCommand(CElement* pSource);
    void SendKey(int32_t nKeyCode, char32_t chCharacter);
    // Back from shift, then the layout of that state word.
    void SelectLayout(const tstring& sState);
    // The character a character key sends in the current case state, or 0 when it sends none.
    char32_t KeyCharacter(CElement* pKey);

    int32_t m_nCaseState = GUI2_KEYBOARD_LOWER;
};

} // namespace GUI2
