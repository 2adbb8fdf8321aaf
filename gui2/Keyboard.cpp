#include "gui2/Keyboard.h"

#include <glib.h>

#include "gui2/Widget.h"

namespace GUI2
{

namespace
{
// Keys whose captions keep their case (and the subtrees below them).
bool KeepsCase(const CElement* p)
{
    const tstring& s = p->GetName();
    return s.Equals(u"caps", true) || s.Equals(u"backspace", true) || s.Equals(u"clear", true) ||
           s.Equals(u"space", true);
}

void SetCaseBelow(CElement* p, int32_t nCase)
{
    if (CTextPart* pText = p->GetTextPart())
    {
        if (KeepsCase(p))
            return;
        pText->SetTextCase(nCase);
    }
    for (CElement* pChild = p->GetFirstChild(); pChild; pChild = pChild->GetNextSibling())
        SetCaseBelow(pChild, nCase);
}

// True when the key's caption follows the case state: it lies at or below pAbc, and neither it
// nor an element between it and pAbc is a case-keeping key with a caption of its own (the same
// rule the captions' case follows).
bool FollowsCase(CElement* pKey, const CElement* pAbc)
{
    for (CElement* p = pKey; p; p = p->GetParent())
    {
        if (KeepsCase(p) && p->GetTextPart())
            return false;
        if (p == pAbc)
            return true;
    }
    return false;
}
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
    else if (sName.Equals(u"numkey", true) || sName.Equals(u"abckey", true))
    {
        ResetShift();
        SetStateSelection(sName.Equals(u"numkey", true) ? u"keyboard.123" : u"keyboard.abc");
        Invalidate();
    }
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

char32_t CKeyboard::KeyCharacter(CElement* pKey)
{
    STextEvent caption(GUI2_EVENT_GET_TEXT);
    pKey->DispatchEvent(caption);
    if (CountCodePoints(caption.m_sText) != 1)
        return 0;
    const char32_t ch = FirstCodePoint(caption.m_sText);
    if (ch >= 0xD800 && ch <= 0xDFFF)
        return 0; // a lone surrogate is no character
    CElement* pAbc = FindByName(u"keyboard.abc");
    if (!pAbc || !FollowsCase(pKey, pAbc))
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
    CElement* pAbc = FindByName(u"keyboard.abc");
    if (!pAbc)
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
    SetCaseBelow(pAbc, nCase);
    SetVisibleByName(pszHidden[0], false, true);
    SetVisibleByName(pszHidden[1], false, true);
    SetVisibleByName(pszShown, true, true);
    pAbc->Invalidate();
}

void CKeyboard::ResetShift()
{
    if (m_nCaseState == GUI2_KEYBOARD_SHIFT)
        CycleCase(true);
}

} // namespace GUI2
