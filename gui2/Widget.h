#pragma once
// What every widget shares: the input focus, the pointer capture, and the registration of the
// widget classes with the element factory.
//
// Focus: one element at a time holds the input focus (edits and combo boxes take it). Changing
// it sends GUI2_EVENT_FOCUS_CHANGED down the tree of the old and of the new focus element; the
// widgets look at GetFocusElement() and never consume that event, so every one of them learns
// of the change. The application view owns the focus in the end: it calls SetFocusElement
// (or forwards its own focus call here) and hands pointer events to RoutePointerEvent.
//
// Capture: the element that took a pointer-down keeps the pointer until the release: moves and
// the release go to it alone, wherever the pointer is, so another element under the pointer
// can neither steal the release nor leave the pressed one armed.
//
// A widget's destructor drops the focus and the capture it holds, so neither ever points at a
// deleted element. User-interface thread only.

#include "gui2/Element.h"
#include "gui2/Event.h"

namespace GUI2
{

// Registers button, check, edit, combobox, animation and keyboard with the element factory.
// Called once at start-up, before any theme is built; idempotent.
void RegisterWidgetClasses();

// The element holding the input focus, or null.
CElement* GetFocusElement();
// Gives the focus to pElement (null: nobody). When it changes, GUI2_EVENT_FOCUS_CHANGED goes
// to the root of the new focus element and, when that differs, to the root of the old one.
void SetFocusElement(CElement* pElement);

// The element that holds the pointer, or null.
CElement* GetPointerCapture();
// pElement keeps the pointer until ReleasePointerCapture (null releases whatever holds it).
void SetPointerCapture(CElement* pElement);
// Releases the capture when pElement holds it; otherwise nothing.
void ReleasePointerCapture(CElement* pElement);
// Drops the focus and the capture held by pElement, without events (destructors).
void ForgetWidget(CElement* pElement);

// Delivers a pointer event from the window: while an element holds the capture, moves and
// the release go to it alone (and count as handled; the release ends the capture); otherwise
// the event descends from pRoot by the tree's routing. Null root: false.
bool RoutePointerEvent(CElement* pRoot, SPointerEvent& event);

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
