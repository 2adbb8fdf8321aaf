/*
 * Gives the theme's check box press handling like the button's, but without a pressed look. A
 * pointer down inside arms it and takes the capture, and a release inside while armed sends the
 * command, leaving any change of state to the owner. Text events go on to the "check.text"
 * children through the helpers in Button.cpp.
 */
#include "gui2/CheckBox.h"

#include "gui2/Button.h"
#include "gui2/Widget.h"

namespace GUI2
{

CCheck::~CCheck() { ForgetWidget(this); }

// Unlike the button's exact "disabled" test, this asks HasDisabledState.
bool CCheck::IsDisabled() const { return HasDisabledState(); }

bool CCheck::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_INIT:
        SetStateSelection(u"off");
        return CElement::HandleEvent(event);
    case GUI2_EVENT_POINTER_DOWN:
    {
        if (CElement::HandleEvent(event))
            return true;
        const bool bInside = IsPointerInside(this, event);
        if (bInside && !IsDisabled())
        {
            m_bArmed = true;
            SetPointerCapture(this);
        }
        return bInside;
    }
    case GUI2_EVENT_POINTER_UP:
    {
        // A child that takes the release still ends the arming and frees the capture, so the box
        // is not left armed.
        if (CElement::HandleEvent(event))
        {
            m_bArmed = false;
            ReleasePointerCapture(this);
            return true;
        }
        const bool bInside = IsPointerInside(this, event);
        const bool bFire = m_bArmed && bInside;
        m_bArmed = false;
        ReleasePointerCapture(this);
        if (bFire)
            SendEvent(GUI2_EVENT_COMMAND, this); // may delete this box: nothing of it after
        return bInside;
    }
    case GUI2_EVENT_SET_TEXT:
    {
        const STextEvent& text = static_cast<const STextEvent&>(event);
        if (SetWidgetChildText(this, u"check.text", text) == 0)
            return HandleSetText(text);
        return true;
    }
    case GUI2_EVENT_GET_TEXT:
        if (CElement* pText = FindWidgetChild(this, u"check.text"))
            return pText->DispatchEvent(event);
        return CElement::HandleEvent(event);
    default:
        return CElement::HandleEvent(event);
    }
}

} // namespace GUI2
