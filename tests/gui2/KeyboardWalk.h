#pragma once
// Test support: the on-screen key presses that type a character, found as an operator would
// find them: from the layout and case state the keyboard shows now, through its layout and case
// keys, breadth first (so the shortest way), to a key that types the character. The walk presses
// the layout and case keys of the real keyboard to look at each page and puts the keyboard back
// as it found it, so the presses it returns are meant from that state. No character is typed
// while it walks. User-interface thread only.

#include <vector>

#include "gui2/Keyboard.h"

// The keys to press in order (the last one types ch), or empty when no key sequence of the
// keyboard types it.
std::vector<GUI2::CElement*> Test_KeysToType(GUI2::CKeyboard& keyboard, char32_t ch);

// The keyboard the operator sees under pRoot (the first shown element of class keyboard), or null.
GUI2::CKeyboard* Test_ShownKeyboard(GUI2::CElement* pRoot);
