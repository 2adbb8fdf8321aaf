#pragma once
// The check box of the theme (class="check"). It starts "off"; its owner sets every later
// state ("on", "off", "on_disabled", ...) when it handles the command, because a press does not
// flip the box by itself. A state word ending in "disabled" blocks arming. A press reports
// GUI2_EVENT_COMMAND with the box as source; the box disarms first and touches nothing of
// itself after the command (its handler may delete it). The caption lives in the "check.text"
// children, else in the box's own text part. User-interface thread only.

#include "gui2/Element.h"

namespace GUI2
{

class CCheck : public CElement
{
public:
    // Unarmed. pHost may be null.
    explicit CCheck(CAppViewHost* pHost) : CElement(pHost) {}
    // Drops the focus and pointer capture it holds.
    ~CCheck() override;

    // Init, pointer down/up and the text events as a check box; everything else as an element.
    bool HandleEvent(SEvent& event) override;

    bool IsArmed() const { return m_bArmed; }

private:
    bool IsDisabled() const;

    bool m_bArmed = false;
};

} // namespace GUI2
