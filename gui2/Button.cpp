/*
 * Gives the theme's push button its press handling, and supplies two helpers that other widgets
 * also use to reach named descendants. A pointer down inside arms the button and takes the
 * capture. Moves and the release keep the pressed look in step with where the pointer is, and a
 * release inside while armed sends the command. When a child consumes a pointer event first, the
 * pressed look is cancelled. Text events go to the named caption children when any exist.
 */
#include "gui2/Button.h"

#include "gui2/Widget.h"

namespace GUI2
{

int SetWidgetChildText(CElement* pWidget, const char16_t* pszChildName, const STextEvent& event)
{
    int nCount = 0;
    Core_POSITION pos = pWidget->FindAllByName(pszChildName);
    // All matches are collected before any is sent the event, so no handler runs while the search
    // is still going.
    std::vector<CElement*> found;
    while (pos)
        found.push_back(pWidget->NextFound(pos));
    for (CElement* p : found)
    {
        // The search can return the widget itself; it is skipped and not counted.
        if (!p || p == pWidget)
            continue;
        // Each child gets its own copy, so a handler that alters the event cannot affect the next
        // child.
        STextEvent copy(GUI2_EVENT_SET_TEXT, event.m_sText, event.m_nRedraw);
        p->DispatchEvent(copy);
        ++nCount;
    }
    return nCount;
}

CElement* FindWidgetChild(CElement* pWidget, const char16_t* pszChildName)
{
    Core_POSITION pos = pWidget->FindAllByName(pszChildName);
    while (pos)
    {
        CElement* p = pWidget->NextFound(pos);
        if (p && p != pWidget)
            return p;
    }
    return nullptr;
}

CButton::~CButton() { ForgetWidget(this); }

bool CButton::IsDisabled() const { return GetSelectedState().Equals(u"disabled", true); }

void CButton::UpdatePressedLook(bool bInside)
{
    const bool bLook = m_bArmed && bInside;
    // Only a change of look is redrawn; while disabled the flag still follows, but the state word
    // is left as it is.
    if (bLook == m_bPressedLook)
        return;
    m_bPressedLook = bLook;
    if (!IsDisabled())
        SetStateSelection(bLook ? u"pressed" : u"normal");
    Invalidate();
}

bool CButton::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT:
        SetStateSelection(u"normal");
        return CElement::HandleEvent(event);
    case GUI2_EVENT_POINTER_DOWN:
    {
        if (CElement::HandleEvent(event))
        {
            UpdatePressedLook(false);
            return true;
        }
        const bool bInside = IsPointerInside(this, event);
        if (bInside && !IsDisabled())
        {
            m_bArmed = true;
            SetPointerCapture(this);
        }
        UpdatePressedLook(bInside);
        return bInside;
    }
    case GUI2_EVENT_POINTER_UP:
    {
        if (CElement::HandleEvent(event))
        {
            m_bArmed = false;
            ReleasePointerCapture(this);
            UpdatePressedLook(false);
            return true;
        }
        const bool bInside = IsPointerInside(this, event);
        // Decided before disarming, because m_bArmed is cleared on the next line.
        const bool bFire = m_bArmed && bInside;
        m_bArmed = false;
        ReleasePointerCapture(this);
        UpdatePressedLook(bInside);
        if (bFire)
            SendEvent(GUI2_EVENT_COMMAND, this); // may delete this button: nothing of it after
        return bInside;
    }
    case GUI2_EVENT_POINTER_MOVE:
    {
        if (CElement::HandleEvent(event))
        {
            UpdatePressedLook(false);
            return true;
        }
        const bool bInside = IsPointerInside(this, event);
        UpdatePressedLook(bInside);
        return bInside;
    }
    case GUI2_EVENT_SET_TEXT:
    {
        const STextEvent& text = static_cast<const STextEvent&>(event);
        // With no caption child the button keeps the text in its own text part.
        if (SetWidgetChildText(this, u"button.text", text) == 0)
            return HandleSetText(text);
        return true;
    }
    case GUI2_EVENT_GET_TEXT:
        if (CElement* pText = FindWidgetChild(this, u"button.text"))
            return pText->DispatchEvent(event);
        return CElement::HandleEvent(event);
    default:
        return CElement::HandleEvent(event);
    }
}

} // namespace GUI2
