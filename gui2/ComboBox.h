#pragma once
// A field that shows a chosen value and takes the input focus, so that its display can offer
// the choices (class="combobox"). Its state word is "normal" or "focus", with ";empty" added
// while the value is empty. The value is set and read with the text events; it is shown in the
// "edit.text" children, else in the box's own text part. User-interface thread only.

#include "gui2/Element.h"

namespace GUI2
{

class CComboBox : public CElement
{
public:
    // Not focused, empty value. pHost may be null.
    explicit CComboBox(CAppViewHost* pHost) : CElement(pHost) { SetTakesTicks(); }
    // Drops the focus and pointer capture it holds.
    ~CComboBox() override;

    // Init, pointer down, focus change, activate and the text events as a combo box;
    // everything else as an element. A focus change is never consumed.
    bool HandleEvent(SEvent& event) override;

    bool IsFocused() const { return m_bFocused; }
    const tstring& GetValue() const { return m_sValue; }

private:
    void UpdateLook();
    // Follows the focus element; a box hidden when the focus moved catches up at its next tick.
    void SyncFocus();

    bool m_bFocused = false;
    tstring m_sValue;
};

} // namespace GUI2
