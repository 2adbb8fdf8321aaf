/*
 * Keeps a combo box's value and focus flag and turns them into one of four state words. The focus
 * is learnt from the focus-changed event and checked again on each tick; a pointer down inside or
 * an activation takes it. The value is written and read only through the text events.
 */
#include "gui2/ComboBox.h"

#include "gui2/Button.h"
#include "gui2/Widget.h"

namespace GUI2
{

CComboBox::~CComboBox() { ForgetWidget(this); }

void CComboBox::UpdateLook()
{
    // For example, focused with an empty value gives "focus;empty", and unfocused with a value
    // gives "normal".
    const char16_t* pszLook = m_bFocused ? (m_sValue.IsEmpty() ? u"focus;empty" : u"focus")
                                         : (m_sValue.IsEmpty() ? u"normal;empty" : u"normal");
    if (GetSelectedState().Equals(pszLook, true))
        return;
    SetStateSelection(pszLook);
    Invalidate();
}

void CComboBox::SyncFocus()
{
    const bool bFocused = HasFocus(this);
    if (bFocused == m_bFocused)
        return;
    m_bFocused = bFocused;
    UpdateLook();
    // Redraws even when UpdateLook found the state word already right.
    Invalidate();
}

bool CComboBox::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT:
        UpdateLook();
        return CElement::HandleEvent(event);
    case GUI2_EVENT_POINTER_DOWN:
        // After taking the focus the event is still passed on, and the base handler's result is
        // returned.
        if (IsVisible() && IsPointerInside(this, event))
            TakeFocus(this);
        return CElement::HandleEvent(event);
    case GUI2_EVENT_FOCUS_CHANGED:
        SyncFocus();
        // Every widget must see the change: the one that lost the focus as well as the one
        // that took it.
        CElement::HandleEvent(event);
        // Returning false lets the event go on to other widgets.
        return false;
    case GUI2_EVENT_TICK:
        SyncFocus();
        return CElement::HandleEvent(event);
    case GUI2_EVENT_SET_TEXT:
    {
        const STextEvent& text = static_cast<const STextEvent&>(event);
        m_sValue = text.m_sText;
        UpdateLook();
        if (SetWidgetChildText(this, u"edit.text", text) == 0)
            HandleSetText(text);
        return true;
    }
    case GUI2_EVENT_ACTIVATE:
        if (!IsVisible())
            return CElement::HandleEvent(event);
        TakeFocus(this);
        return true;
    case GUI2_EVENT_GET_TEXT:
        // Answers from the stored value, not from the children that display it.
        static_cast<STextEvent&>(event).m_sText = m_sValue;
        return true;
    default:
        return CElement::HandleEvent(event);
    }
}

} // namespace GUI2
