#pragma once
// The push button of the theme (class="button"). Its look is its own state word: "normal",
// "pressed" while armed with the pointer inside, and "disabled", which its owner sets and
// which blocks arming. A press reports GUI2_EVENT_COMMAND with the button as source, climbing
// the parents; the button disarms before it sends the command and touches nothing of itself
// afterwards, because the command's handler may delete it. The button takes the pointer
// capture while armed (gui2/Widget.h). The caption lives in the "button.text" children when
// there are any, else in the button's own text part. User-interface thread only.

#include "gui2/Element.h"

namespace GUI2
{

class CButton : public CElement
{
public:
    // Unarmed, not pressed. pHost may be null.
    explicit CButton(CAppViewHost* pHost) : CElement(pHost) {}
    // Drops the focus and pointer capture it holds.
    ~CButton() override;

    // Init, pointer down/up/move and the text events as a button; everything else as an element.
    bool HandleEvent(SEvent& event) override;

    bool IsArmed() const { return m_bArmed; }

private:
    // Shows "pressed" while armed and inside, "normal" otherwise (unless disabled); redraws on
    // a change.
    void UpdatePressedLook(bool bInside);
    bool IsDisabled() const;

    bool m_bArmed = false;
    bool m_bPressedLook = false;
};

// Sends the set-text event to every element named sChildName below pWidget (not the widget
// itself); returns how many there were.
int SetWidgetChildText(CElement* pWidget, const char16_t* pszChildName, const STextEvent& event);
// The first element named pszChildName below pWidget (not itself), or null.
CElement* FindWidgetChild(CElement* pWidget, const char16_t* pszChildName);

} // namespace GUI2
