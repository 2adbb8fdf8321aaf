#pragma once
// What every widget shares: the way to the input focus and the pointer capture of its view,
// and the registration of the widget classes with the element factory.
//
// Focus and capture belong to the application view at the root of the widget's tree
// (CAppView); the calls below find that view from the widget and do nothing (or answer
// false) for a widget outside any view. Changing the focus sends GUI2_EVENT_FOCUS_CHANGED
// down the tree; the widgets ask HasFocus and never consume that event, so every one of them
// learns of the change.
//
// Capture: the element that took a pointer-down keeps the pointer until the release: moves and
// the release go to it alone, wherever the pointer is, so another element under the pointer
// can neither steal the release nor leave the pressed one armed.
//
// A widget's destructor drops the focus and the capture it holds, and an element that leaves
// the view's tree drops them too, so neither ever points at a deleted element.
// User-interface thread only.

#include "gui2/Element.h"
#include "gui2/Event.h"

namespace GUI2
{

// Registers button, check, edit, combobox, animation and keyboard with the element factory.
// Called once at start-up, before any theme is built; idempotent.
void RegisterWidgetClasses();

// Whether pElement holds the focus of its view; false for null or outside a view.
bool HasFocus(const CElement* pElement);
// Gives pElement the focus of its view (CAppView::SetFocusElement); nothing for null or
// outside a view.
void TakeFocus(CElement* pElement);
// pElement keeps the pointer of its view until ReleasePointerCapture; nothing for null or
// outside a view.
void SetPointerCapture(CElement* pElement);
// Releases the capture of pElement's view when pElement holds it; otherwise nothing.
void ReleasePointerCapture(CElement* pElement);
// Drops the focus and the capture held by pElement, without events (destructors).
void ForgetWidget(CElement* pElement);

// True when the pointer event's position lies in the element's absolute rectangle (left and
// top inside, right and bottom outside).
bool IsPointerInside(const CElement* pElement, const SEvent& event);

// ---- Whole characters (code points) of UTF-16 text; a lone surrogate counts as one ----
// Number of characters.
int CountCodePoints(const tstring& s);
// The first character, or 0 for the empty text.
char32_t FirstCodePoint(const tstring& s);
// Removes the last character (both units of a pair); nothing when empty.
void RemoveLastCodePoint(tstring& s);
// Appends the character (a pair above U+FFFF); false, and nothing appended, for 0, a
// surrogate or a value above U+10FFFF.
bool AppendCodePoint(tstring& s, char32_t ch);

} // namespace GUI2
