/*
 * Finds the shortest run of key presses that types one character, by walking breadth first through
 * the keyboard's layout and case states, and finds the keyboard that is shown. For each queued
 * state the real keyboard is put into that state, and its visible named buttons are listed. Only
 * layout and case keys are pressed to find new states, and each press is undone at once. The start
 * state is put back before returning.
 */
#include "KeyboardWalk.h"

#include <deque>
#include <set>
#include <utility>

using namespace GUI2;

namespace
{

struct SKeyboardState
{
    tstring m_sLayout;
    int32_t m_nCase;
    // Orders states by layout and then by case, so the seen set treats equal pairs as one state.
    bool operator<(const SKeyboardState& o) const
    {
        return m_sLayout != o.m_sLayout ? m_sLayout < o.m_sLayout : m_nCase < o.m_nCase;
    }
};

SKeyboardState StateOf(CKeyboard& keyboard)
{
    return {keyboard.GetSelectedState(), keyboard.GetCaseState()};
}

void Restore(CKeyboard& keyboard, const SKeyboardState& state)
{
    // Resets the case, then steps forward m_nCase times, so the case value is taken as a count of
    // steps from that reset.
    keyboard.CycleCase(true);
    for (int32_t n = 0; n < state.m_nCase; ++n)
        keyboard.CycleCase(false);
    keyboard.SetStateSelection(state.m_sLayout);
}

void Press(CElement* pKey)
{
    SEvent command(GUI2_EVENT_COMMAND, pKey);
    pKey->DispatchEvent(command);
}

// The keys of the shown layout, in tree order.
void ShownKeys(CKeyboard& keyboard, CElement* p, std::vector<CElement*>& keys)
{
    for (CElement* c = p->GetFirstChild(); c; c = c->GetNextSibling())
    {
        if (!c->IsVisible())
            continue;
        // Buttons in hidden layouts are never reached, because the visibility check above skips
        // their whole subtree.
        if (c->GetClassName().Equals(u"button", true) && !c->GetName().IsEmpty())
            keys.push_back(c);
        else
            ShownKeys(keyboard, c, keys);
    }
}

} // namespace

std::vector<CElement*> Test_KeysToType(CKeyboard& keyboard, char32_t ch)
{
    const SKeyboardState start = StateOf(keyboard);
    std::set<SKeyboardState> seen = {start};
    std::deque<std::pair<SKeyboardState, std::vector<CElement*>>> queue = {{start, {}}};
    std::vector<CElement*> found;
    // Stops at the first match; breadth-first order means the path it finds has the fewest
    // presses.
    while (!queue.empty() && found.empty())
    {
        const auto [state, path] = queue.front();
        queue.pop_front();
        Restore(keyboard, state);
        std::vector<CElement*> keys;
        ShownKeys(keyboard, &keyboard, keys);
        for (CElement* pKey : keys)
        {
            if (keyboard.GetTypedCharacter(pKey) == ch)
            {
                found = path;
                found.push_back(pKey);
                break;
            }
            if (!CKeyboard::IsLayoutOrCaseKey(pKey->GetName()))
                continue;
            Press(pKey);
            const SKeyboardState next = StateOf(keyboard);
            // Undoes the press so that every key in this loop is tried from the same state.
            Restore(keyboard, state);
            if (seen.insert(next).second)
            {
                std::vector<CElement*> longer = path;
                longer.push_back(pKey);
                queue.emplace_back(next, std::move(longer));
            }
        }
    }
    Restore(keyboard, start);
    return found;
}

CKeyboard* Test_ShownKeyboard(CElement* pRoot)
{
    for (Core_POSITION pos = pRoot->FindAllByName(u"keyboard"); pos;)
        if (CKeyboard* p = dynamic_cast<CKeyboard*>(pRoot->NextFound(pos)); p && p->IsShown())
            return p;
    return nullptr;
}
