/*
 * Free helpers for widgets: registering the widget classes with the element factory, reaching an
 * element's CAppView to query or change focus and pointer capture, hit-testing a pointer event,
 * and handling whole UTF-16 code points in tstring. Each view helper does nothing when the element
 * is null or has no view.
 */
#include "gui2/Widget.h"

#include "gui2/Animation.h"
#include "gui2/AppView.h"
#include "gui2/Builder.h"
#include "gui2/Button.h"
#include "gui2/CheckBox.h"
#include "gui2/ComboBox.h"
#include "gui2/EditField.h"
#include "gui2/Keyboard.h"

namespace GUI2
{

void RegisterWidgetClasses()
{
    RegisterElementClass(GUI2_CLASS_BUTTON, &MakeElement<CButton>, nullptr);
    RegisterElementClass(GUI2_CLASS_CHECK, &MakeElement<CCheck>, nullptr);
    RegisterElementClass(GUI2_CLASS_EDIT, &MakeElement<CEdit>, nullptr);
    RegisterElementClass(GUI2_CLASS_COMBOBOX, &MakeElement<CComboBox>, nullptr);
    RegisterElementClass(GUI2_CLASS_ANIMATION, &MakeElement<CAnimation>, nullptr);
    RegisterElementClass(GUI2_CLASS_KEYBOARD, &MakeElement<CKeyboard>, nullptr);
}

bool HasFocus(const CElement* pElement)
{
    // The view is found from the element; GetAppView only walks parents.
    CAppView* pView = pElement ? const_cast<CElement*>(pElement)->GetAppView() : nullptr;
    // Compares pointers only; an element outside any view is never reported as focused.
    return pView && pView->GetFocusElement() == pElement;
}

void TakeFocus(CElement* pElement)
{
    if (CAppView* pView = pElement ? pElement->GetAppView() : nullptr)
        pView->SetFocusElement(pElement);
}

void SetPointerCapture(CElement* pElement)
{
    if (CAppView* pView = pElement ? pElement->GetAppView() : nullptr)
        pView->SetPointerCapture(pElement);
}

void ReleasePointerCapture(CElement* pElement)
{
    if (CAppView* pView = pElement ? pElement->GetAppView() : nullptr)
        pView->ReleasePointerCapture(pElement);
}

void ForgetWidget(CElement* pElement)
{
    if (CAppView* pView = pElement ? pElement->GetAppView() : nullptr)
        pView->ForgetInputHolder(pElement);
}

bool IsPointerInside(const CElement* pElement, const SEvent& event)
{
    // The cast is unchecked, so the caller must pass a pointer event.
    const SPointerEvent& pointer = static_cast<const SPointerEvent&>(event);
    const RECT rc = pElement->GetRect(nullptr);
    // Half-open test: a pointer at x == rc.right or y == rc.bottom is outside.
    return pointer.m_nX >= rc.left && pointer.m_nX < rc.right && pointer.m_nY >= rc.top && pointer.m_nY < rc.bottom;
}

namespace
{
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
} // namespace

int CountCodePoints(const tstring& s)
{
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i, ++n)
        if (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1]))
            ++i;
    return n;
}

char32_t FirstCodePoint(const tstring& s)
{
    if (s.empty())
        return 0;
    if (IsHigh(s[0]) && s.size() > 1 && IsLow(s[1]))
        return 0x10000 + ((static_cast<char32_t>(s[0]) - 0xD800) << 10) + (static_cast<char32_t>(s[1]) - 0xDC00);
    return s[0];
}

void RemoveLastCodePoint(tstring& s)
{
    if (s.empty())
        return;
    size_t n = 1;
    // A trailing surrogate pair is removed whole; a lone low surrogate is removed alone.
    if (s.size() > 1 && IsLow(s[s.size() - 1]) && IsHigh(s[s.size() - 2]))
        n = 2;
    s.erase(s.size() - n);
}

bool AppendCodePoint(tstring& s, char32_t ch)
{
    // Rejects 0, every surrogate value and anything beyond U+10FFFF, leaving s untouched.
    if (ch == 0 || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF)
        return false;
    if (ch < 0x10000)
    {
        s.push_back(static_cast<char16_t>(ch));
        return true;
    }
    ch -= 0x10000;
    // For example 0x1F600 becomes 0xF600, giving high unit 0xD800 + 0x3D = 0xD83D and low unit
    // 0xDC00 + 0x200 = 0xDE00.
    s.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
    s.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
    return true;
}

} // namespace GUI2
