#include "gui2/Keyboard.h"

#include <glib.h>

#include <string>
#include <vector>

#include "gui2/Widget.h"

namespace GUI2
{

namespace
{
constexpr int LAYOUT_KEY_PREFIX_LENGTH =
    static_cast<int>(std::char_traits<char16_t>::length(GUI2_KEYBOARD_LAYOUT_KEY_PREFIX));

// "layout." and a state word.
bool IsLayoutKeyName(const tstring& sName)
{
    return sName.GetLength() > LAYOUT_KEY_PREFIX_LENGTH &&
           tstring(sName.substr(0, LAYOUT_KEY_PREFIX_LENGTH)).Equals(GUI2_KEYBOARD_LAYOUT_KEY_PREFIX, true);
}

// Keys whose captions keep their case (and the subtrees below them): the special keys, whose
// captions name what they do rather than a letter.
bool KeepsCase(const CElement* p)
{
    const tstring& s = p->GetName();
    return s.Equals(u"caps", true) || s.Equals(u"backspace", true) || s.Equals(u"clear", true) ||
           s.Equals(u"space", true) || s.Equals(u"nbsp", true) || s.Equals(u"softhyphen", true) ||
           s.Equals(u"enter", true) || s.Equals(u"numkey", true) || s.Equals(u"abckey", true) || IsLayoutKeyName(s);
}

// A one-character caption without a capital of its own (the sharp s): painted in upper case it
// would read as two letters ("SS") while the key still sends the one, so it stays as written.
bool HasNoSimpleCapital(const CTextPart* pText)
{
    const tstring& s = pText->GetText();
    if (CountCodePoints(s) != 1)
        return false;
    const gunichar ch = FirstCodePoint(s);
    return g_unichar_islower(ch) && g_unichar_toupper(ch) == ch;
}

void SetCaseBelow(CElement* p, int32_t nCase)
{
    if (CTextPart* pText = p->GetTextPart())
    {
        if (KeepsCase(p))
            return;
        pText->SetTextCase(HasNoSimpleCapital(pText) ? GUI2_TEXTCASE_ASIS : nCase);
    }
    for (CElement* pChild = p->GetFirstChild(); pChild; pChild = pChild->GetNextSibling())
        SetCaseBelow(pChild, nCase);
}

// True when the key's caption follows the case state: it lies at or below an element named
// keyboard.abc, and neither it nor an element between them is a case-keeping key with a
// caption of its own (the same rule the captions' case follows).
bool FollowsCase(CElement* pKey, const CElement* pKeyboard)
{
    for (CElement* p = pKey; p && p != pKeyboard; p = p->GetParent())
    {
        if (KeepsCase(p) && p->GetTextPart())
            return false;
        if (p->GetName().Equals(u"keyboard.abc", true))
            return true;
    }
    return false;
}

// The characters of keys whose captions cannot show them.
constexpr char32_t NO_BREAK_SPACE = 0xA0;
constexpr char32_t SOFT_HYPHEN = 0xAD;
} // namespace

bool CKeyboard::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT:
        SetStateSelection(u"keyboard.abc");
        return CElement::HandleEvent(event);
    case GUI2_EVENT_COMMAND:
        HandleCommand(event.m_pSource);
        return true;
    default:
        return CElement::HandleEvent(event);
    }
}

void CKeyboard::HandleCommand(CElement* pSource)
{
    if (!pSource || pSource->GetName().IsEmpty())
        return;
    const tstring& sName = pSource->GetName();
    if (sName.Equals(u"capitalcase", true))
        CycleCase(false);
    else if (sName.Equals(u"backspace", true))
    {
        SendKey(GUI2_KEY_BACKSPACE, 0);
        ResetShift();
    }
    else if (sName.Equals(u"clear", true))
    {
        SendKey(GUI2_KEY_CLEAR, 0);
        ResetShift();
    }
    else if (sName.Equals(u"space", true))
    {
        SendKey(GUI2_KEY_SPACE, 0);
        ResetShift();
    }
    else if (sName.Equals(u"enter", true))
    {
        // Back from shift first: Enter may take the operator to another display.
        ResetShift();
        SendKey(GUI2_KEY_ENTER, 0);
    }
    else if (sName.Equals(u"nbsp", true) || sName.Equals(u"softhyphen", true))
    {
        SendKey(GUI2_KEY_NONE, sName.Equals(u"nbsp", true) ? NO_BREAK_SPACE : SOFT_HYPHEN);
        ResetShift();
    }
    else if (sName.Equals(u"numkey", true) || sName.Equals(u"abckey", true))
        SelectLayout(sName.Equals(u"numkey", true) ? u"keyboard.123" : u"keyboard.abc");
    else if (IsLayoutOrCaseKey(sName)) // what is left of them: the "layout." keys
        SelectLayout(tstring(sName.substr(LAYOUT_KEY_PREFIX_LENGTH)));
    else
    {
        // The character is taken in the case the key had when it was pressed, before a shift
        // returns to lower case.
        const char32_t ch = KeyCharacter(pSource);
        ResetShift();
        if (ch)
            SendKey(GUI2_KEY_NONE, ch);
    }
}

bool CKeyboard::IsLayoutOrCaseKey(const tstring& sName)
{
    return sName.Equals(u"capitalcase", true) || sName.Equals(u"numkey", true) || sName.Equals(u"abckey", true) ||
           IsLayoutKeyName(sName);
}

char32_t CKeyboard::GetTypedCharacter(CElement* pKey)
{
    if (!pKey || pKey->GetName().IsEmpty())
        return 0;
    const tstring& sName = pKey->GetName();
    if (sName.Equals(u"space", true))
        return U' ';
    if (sName.Equals(u"nbsp", true))
        return NO_BREAK_SPACE;
    if (sName.Equals(u"softhyphen", true))
        return SOFT_HYPHEN;
    if (IsLayoutOrCaseKey(sName) || sName.Equals(u"backspace", true) || sName.Equals(u"clear", true) ||
        sName.Equals(u"enter", true))
        return 0;
    return KeyCharacter(pKey);
}

void CKeyboard::SelectLayout(const tstring& sState)
{
    ResetShift();
    SetStateSelection(sState);
    Invalidate();
}

char32_t CKeyboard::KeyCharacter(CElement* pKey)
{
    STextEvent caption(GUI2_EVENT_GET_TEXT);
    pKey->DispatchEvent(caption);
    if (CountCodePoints(caption.m_sText) != 1)
        return 0;
    const char32_t ch = FirstCodePoint(caption.m_sText);
    if (ch >= 0xD800 && ch <= 0xDFFF)
        return 0; // a lone surrogate is no character
    if (!FollowsCase(pKey, this))
        return ch;
    return m_nCaseState == GUI2_KEYBOARD_LOWER ? static_cast<char32_t>(g_unichar_tolower(ch))
                                               : static_cast<char32_t>(g_unichar_toupper(ch));
}

void CKeyboard::SendKey(int32_t nKeyCode, char32_t chCharacter)
{
    SKeyEvent key(nKeyCode, chCharacter);
    GetRoot()->DispatchEvent(key);
}

void CKeyboard::CycleCase(bool bReset)
{
    std::vector<CElement*> letterLayouts;
    for (Core_POSITION pos = FindAllByName(u"keyboard.abc"); pos;)
        letterLayouts.push_back(NextFound(pos));
    if (letterLayouts.empty())
        return;
    int32_t nCase = GUI2_TEXTCASE_LOWER;
    const char16_t* pszHidden[2] = {u"capitalcase.shift", u"capitalcase.capslock"};
    const char16_t* pszShown = u"capitalcase.lower";
    if (bReset || m_nCaseState == GUI2_KEYBOARD_CAPSLOCK)
        m_nCaseState = GUI2_KEYBOARD_LOWER;
    else if (m_nCaseState == GUI2_KEYBOARD_LOWER)
    {
        m_nCaseState = GUI2_KEYBOARD_SHIFT;
        nCase = GUI2_TEXTCASE_UPPER;
        pszHidden[0] = u"capitalcase.lower";
        pszShown = u"capitalcase.shift";
    }
    else
    {
        m_nCaseState = GUI2_KEYBOARD_CAPSLOCK;
        nCase = GUI2_TEXTCASE_UPPER;
        pszHidden[0] = u"capitalcase.lower";
        pszHidden[1] = u"capitalcase.shift";
        pszShown = u"capitalcase.capslock";
    }
    for (CElement* pLetters : letterLayouts)
        SetCaseBelow(pLetters, nCase);
    SetVisibleByName(pszHidden[0], false, true);
    SetVisibleByName(pszHidden[1], false, true);
    SetVisibleByName(pszShown, true, true);
    for (CElement* pLetters : letterLayouts)
        pLetters->Invalidate();
}

void CKeyboard::ResetShift()
{
    if (m_nCaseState == GUI2_KEYBOARD_SHIFT)
        CycleCase(true);
}

} // namespace GUI2
