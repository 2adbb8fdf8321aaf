/*
 * Implements the edit field's event handling. Focus follows the view's focus element through
 * SyncFocus, and keys edit a copy of the value. Every change of value goes out as a set-text event
 * the field sends to itself, so the set-text handler is the single place that stores the value,
 * picks the state word and builds the shown text with mask and cursor. m_bSettingOwnText marks
 * those self-sent events, so a typed change keeps m_bTyped while a set-text from outside clears
 * it.
 */
#include "gui2/EditField.h"

#include "gui2/Button.h"
#include "gui2/Widget.h"

namespace GUI2
{

namespace
{
// The first character of the named child's text, or chDefault without that child or text.
char32_t ChildChar(CElement* pEdit, const char16_t* pszName, char32_t chDefault)
{
    CElement* pChild = FindWidgetChild(pEdit, pszName);
    if (!pChild)
        return chDefault;
    const char32_t ch = FirstCodePoint(pChild->GetText());
    return ch ? ch : chDefault;
}
} // namespace

CEdit::~CEdit() { ForgetWidget(this); }

void CEdit::UpdateLook()
{
    // Focus wins over emptiness: a focused empty field shows "focus", not "normal;empty".
    const char16_t* pszLook = m_bFocused ? u"focus" : (m_sValue.IsEmpty() ? u"normal;empty" : u"normal");
    // Unchanged look: no re-selection of state children and no redraw.
    if (GetSelectedState().Equals(pszLook, true))
        return;
    SetStateSelection(pszLook);
    Invalidate();
}

void CEdit::ResendValue()
{
    // Going through the set-text path rebuilds the shown text, so a new cursor phase or focus
    // state appears without the value changing.
    SetOwnText(m_sValue);
}

void CEdit::SetOwnText(const tstring& sValue)
{
    STextEvent text(GUI2_EVENT_SET_TEXT, sValue, 1);
    // The flag tells the set-text handler that this value came from the field itself, so m_bTyped
    // is not cleared by it.
    m_bSettingOwnText = true;
    DispatchEvent(text);
    m_bSettingOwnText = false;
}

void CEdit::SyncFocus()
{
    const bool bFocused = HasFocus(this);
    if (bFocused == m_bFocused)
        return;
    m_bFocused = bFocused;
    // A newly focused field starts with the cursor character visible; an unfocused one resets the
    // phase.
    m_nCursorPhase = bFocused ? 1 : 0;
    ResendValue();
    UpdateLook();
    Invalidate();
}

bool CEdit::HandleKey(const SKeyEvent& key)
{
    // The key edits a copy; the value only changes through SetOwnText, so state word and shown
    // text always follow it.
    tstring sNew = m_sValue;
    switch (key.m_nKeyCode)
    {
    case GUI2_KEY_NONE:
        // Control characters would corrupt the one-line field; they travel on.
        if (key.m_chCharacter < 0x20 || (key.m_chCharacter >= 0x7F && key.m_chCharacter < 0xA0))
            return false;
        // A code point AppendCodePoint refuses leaves the key unconsumed, for others to handle.
        if (!AppendCodePoint(sNew, key.m_chCharacter))
            return false;
        break;
    case GUI2_KEY_BACKSPACE:
        RemoveLastCodePoint(sNew);
        break;
    case GUI2_KEY_CLEAR:
        sNew.clear();
        break;
    case GUI2_KEY_SPACE:
        // Space arrives as a key code, not as a character, so it is appended here.
        sNew.push_back(u' ');
        break;
    default:
        return false;
    }
    SetOwnText(sNew);
    m_bTyped = true;
    return true;
}

bool CEdit::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT:
        UpdateLook();
        // Theme children named below give the characters; no password child means 0 (no masking),
        // no cursor child means '|', no empty-cursor child means a space.
        m_chPassword = ChildChar(this, u"edit.passwordchar", 0);
        m_chCursor = ChildChar(this, u"edit.cursorchar", U'|');
        m_chEmptyCursor = ChildChar(this, u"edit.emptycursorchar", U' ');
        // A value the theme gave before the password character was known is shown masked now.
        if (m_chPassword && !m_sValue.IsEmpty())
        {
            // Sent with redraw 0 and not as the field's own text, so it also leaves m_bTyped
            // false.
            STextEvent text(GUI2_EVENT_SET_TEXT, m_sValue, 0);
            DispatchEvent(text);
        }
        return CElement::HandleEvent(event);
    case GUI2_EVENT_TICK:
        SyncFocus();
        if (m_bFocused)
        {
            // Flipped on each tick, so the cursor alternates between the cursor and empty-cursor
            // characters.
            m_nCursorPhase = !m_nCursorPhase;
            ResendValue();
        }
        return CElement::HandleEvent(event);
    case GUI2_EVENT_POINTER_DOWN:
        // Only a visible field under the pointer takes focus; the event still goes on to the
        // element handling.
        if (IsVisible() && IsPointerInside(this, event))
            TakeFocus(this);
        return CElement::HandleEvent(event);
    case GUI2_EVENT_FOCUS_CHANGED:
        SyncFocus();
        // Every widget must see the change: the one that lost the focus as well as the one
        // that took it.
        CElement::HandleEvent(event);
        // Never consumed, so the dispatch continues to every other widget.
        return false;
    case GUI2_EVENT_KEY:
        SyncFocus();
        // An unfocused field lets keys go on to its children.
        if (!m_bFocused)
            return CElement::HandleEvent(event);
        return HandleKey(static_cast<const SKeyEvent&>(event));
    case GUI2_EVENT_SET_TEXT:
    {
        const STextEvent& text = static_cast<const STextEvent&>(event);
        m_sValue = text.m_sText;
        if (!m_bSettingOwnText)
            m_bTyped = false;
        UpdateLook();
        tstring sShown;
        if (m_chPassword)
        {
            // One mask character per code point, not per UTF-16 unit: a value of "a", "é" and one
            // character above U+FFFF shows three mask characters.
            const int nCount = CountCodePoints(m_sValue);
            for (int i = 0; i < nCount; ++i)
                AppendCodePoint(sShown, m_chPassword);
        }
        else
            sShown = m_sValue;
        if (m_bFocused)
            AppendCodePoint(sShown, m_nCursorPhase ? m_chCursor : m_chEmptyCursor);
        STextEvent shown(GUI2_EVENT_SET_TEXT, sShown, text.m_nRedraw);
        // No "edit.text" child took the text (count 0), so the field's own text part shows it.
        if (SetWidgetChildText(this, u"edit.text", shown) == 0)
            HandleSetText(shown);
        return true;
    }
    case GUI2_EVENT_ACTIVATE:
        if (!IsVisible())
            return CElement::HandleEvent(event);
        // Activation only gives focus while the field's own flag is visible; a hidden field passes
        // it on.
        TakeFocus(this);
        return true;
    case GUI2_EVENT_GET_TEXT:
        // Reading always gives the clear value, never the mask or cursor.
        static_cast<STextEvent&>(event).m_sText = m_sValue;
        return true;
    default:
        return CElement::HandleEvent(event);
    }
}

} // namespace GUI2
