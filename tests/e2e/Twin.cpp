// The operator's twin for the end-to-end checks: the whole program without a screen (the real
// controller, view and theme at the real window's size, against a simulator of its own with the
// same example data), driven through the same operator steps as the real program under Xvfb.
// For each step it answers where the operator has to press, so the checks never guess pixel
// positions that a change of the theme or the data would move.
//
//   tarvo-e2e-twin WIDTH HEIGHT [/setting:value ...]
//
// With "/lastip:" (empty) the twin starts as a panel without a device, on the device list.
//
// prints "ready" once the program runs (or "fail <why>" and ends), then reads one step per line
// on standard input and answers with the actions to perform on the real program, one per line,
// and a closing "ok" (or "fail <why>", after which the twin may no longer match the program).
// Before a press or key that the program would take for the repeat of the press before (at the
// place a press uncovered, or right after an order, within GUI2_PRESS_REPEAT_MS), the answers
// begin with "pause MS": the twin's clock moves on by that much and the real program is given
// the time too, as an operator looks at the new screen before he presses on it.
//
//   at NAME[=TEXT][>CHILD]     "rect x y w h" of that element; fails when it has no room
//   click NAME[=TEXT][>CHILD]  "click x y": a press at its centre; fails when a press there
//                              would reach another element (something covers it)
//   doubleclick NAME[...]      "doubleclick x y": two presses at its centre, the second before
//                              anything the first sent is answered
//   hidden NAME[=TEXT][>CHILD] nothing to do; fails while such an element is shown
//   item N                     "click x y": a press at the centre of entry N (from 0) of the
//                              shown page of the visible list (texts that differ between the
//                              twin's data and the device's, such as dates, need no naming)
//   osk TEXT                   "click x y" per on-screen key of TEXT, layout and case keys
//                              included
//   drag X1 Y1 X2 Y2           "drag x1 y1 x2 y2": press, move, release (y < 0 counts from the
//                              bottom edge)
//   key VK                     "key VK": a key press (13 Enter, 27 Escape)
//   wait SECONDS               the twin's clock moves on; the real program just waits
//   event TEXT[|TAGS]          the twin's device logs that event (with those tags attached);
//                              the script gives the real device the same one
//   sim PATH[?QUERY]           the twin's device takes that control request ("/_sim/...",
//                              query as sent); the script sends the real device the same one
//   paint FILE                 half a second later, the twin's screen as a PNG, to compare
//                              the real window with
//
// NAME is an element name; the first visible element of that name is meant, or, with =TEXT, the
// first whose own text or the text of a visible element inside it is TEXT; >CHILD then names the
// first visible element of that name inside it. Everything runs on this one thread.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "gui2/AppView.h"
#include "gui2/ItemView.h"
#include "gui/model/DeviceList.h"
#include "gui2/KeyboardWalk.h"
#include "gui2/LiveProgram.h"
#include "platform/WindowMessages.h"

namespace
{

tstring W(const std::string& s)
{
    tstring t;
    t.FromUTF8(s);
    return t;
}

std::string U8(const tstring& s) { return s.ToUTF8(); }

bool HoldsText(GUI2::CElement* p, const tstring& sText)
{
    if (!p->IsVisible())
        return false;
    if (p->GetText() == sText)
        return true;
    for (GUI2::CElement* c = p->GetFirstChild(); c; c = c->GetNextSibling())
        if (HoldsText(c, sText))
            return true;
    return false;
}

GUI2::CElement* FirstShown(GUI2::CElement& scope, const std::string& sName, const std::string* pText)
{
    for (Core_POSITION pos = scope.FindAllByName(W(sName)); pos;)
    {
        GUI2::CElement* p = scope.NextFound(pos);
        if (p->IsShown() && (!pText || HoldsText(p, W(*pText))))
            return p;
    }
    return nullptr;
}

// NAME[=TEXT][>CHILD]
GUI2::CElement* Find(GUI2::CAppView& view, const std::string& sSpec)
{
    std::string sName = sSpec, sText, sChild;
    const size_t nChild = sName.rfind('>');
    if (nChild != std::string::npos)
    {
        sChild = sName.substr(nChild + 1);
        sName.erase(nChild);
    }
    const size_t nText = sName.find('=');
    const bool bText = nText != std::string::npos;
    if (bText)
    {
        sText = sName.substr(nText + 1);
        sName.erase(nText);
    }
    GUI2::CElement* p = FirstShown(view, sName, bText ? &sText : nullptr);
    if (p && !sChild.empty())
        p = FirstShown(*p, sChild, nullptr);
    return p;
}

intptr_t Point(int32_t x, int32_t y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFF));
}

class CTwin
{
public:
    explicit CTwin(Test_CLiveProgram& program) : m_program(program) {}

    // The answer lines of one step, ending with "ok" or "fail ...".
    void Step(const std::string& sLine)
    {
        const size_t n = sLine.find(' ');
        const std::string sVerb = sLine.substr(0, n);
        const std::string sArg = n == std::string::npos ? std::string() : sLine.substr(n + 1);
        std::string sFailure;
        if (sVerb == "doubleclick")
        {
            // Two presses before anything the first sent is answered.
            GUI2::CElement* p = Find(m_program.View(), sArg);
            if (!p)
                sFailure = "no visible element " + sArg;
            else
            {
                const GUI2::RECT rc = p->GetRect();
                const int32_t x = (rc.left + rc.right) / 2, y = (rc.top + rc.bottom) / 2;
                PauseIfHeld(x, y);
                for (int i = 0; i < 2; ++i)
                {
                    m_program.App().OnInput(WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
                    m_program.App().OnInput(WM_LBUTTONUP, 0, Point(x, y));
                }
                NotePressed();
                m_program.Settle();
                Answer("doubleclick " + std::to_string(x) + " " + std::to_string(y));
            }
        }
        else if (sVerb == "at" || sVerb == "click")
        {
            GUI2::CElement* p = Find(m_program.View(), sArg);
            if (!p)
                sFailure = "no visible element " + sArg;
            else if (sVerb == "at")
            {
                // Shown but laid out at no size is not on the screen for the operator.
                const GUI2::RECT rc = p->GetRect();
                if (rc.right <= rc.left || rc.bottom <= rc.top)
                    sFailure = sArg + " has no room";
                else
                    Answer("rect " + std::to_string(rc.left) + " " + std::to_string(rc.top) + " " +
                           std::to_string(rc.right - rc.left) + " " + std::to_string(rc.bottom - rc.top));
            }
            else
                sFailure = Press(p, sArg);
        }
        else if (sVerb == "hidden")
        {
            if (Find(m_program.View(), sArg))
                sFailure = sArg + " is shown";
        }
        else if (sVerb == "item")
        {
            GUI2::CItemView* pView = dynamic_cast<GUI2::CItemView*>(m_program.FindVisible(u"view.items"));
            GUI2::CElement* pEntry = nullptr;
            if (!pView || !pView->GetPageEntry(pView->GetCurrentPage(), static_cast<uint32_t>(std::atoi(sArg.c_str())),
                                               nullptr, &pEntry) ||
                !pEntry || !pEntry->IsShown())
                sFailure = "no list entry " + sArg;
            else
                sFailure = Press(pEntry, "list entry " + sArg);
        }
        else if (sVerb == "osk")
            sFailure = Keys(W(sArg));
        else if (sVerb == "drag")
        {
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (std::sscanf(sArg.c_str(), "%d %d %d %d", &x1, &y1, &x2, &y2) != 4)
                sFailure = "drag needs four numbers";
            else
            {
                const int32_t h = m_program.App().GetHeight();
                y1 = y1 < 0 ? h + y1 : y1;
                y2 = y2 < 0 ? h + y2 : y2;
                m_program.App().OnInput(WM_LBUTTONDOWN, MK_LBUTTON, Point(x1, y1));
                m_program.App().OnInput(WM_MOUSEMOVE, MK_LBUTTON, Point(x2, y2));
                m_program.App().OnInput(WM_LBUTTONUP, 0, Point(x2, y2));
                m_program.Settle();
                Answer("drag " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                       std::to_string(y2));
            }
        }
        else if (sVerb == "key")
        {
            // As the window layer sends a key: its code, and for Backspace, Tab, Enter and
            // Escape the control character too, which is what the view acts on.
            const uint32_t nKey = static_cast<uint32_t>(std::atoi(sArg.c_str()));
            // A point no element has: only an order taken just before holds a key back.
            PauseIfHeld(INT32_MIN, INT32_MIN);
            m_program.App().OnInput(WM_KEYDOWN, nKey, 1);
            NotePressed();
            if (nKey == 8 || nKey == 9 || nKey == 13 || nKey == 27)
                m_program.App().OnInput(WM_CHAR, nKey, 1);
            m_program.Settle();
            Answer("key " + sArg);
        }
        else if (sVerb == "paint")
        {
            // The real program's clock ran on while the operator pressed: half a second here.
            m_program.Tick(1);
            cairo_surface_t* pSurface = m_program.Paint();
            if (cairo_surface_write_to_png(pSurface, sArg.c_str()) != CAIRO_STATUS_SUCCESS)
                sFailure = "cannot write " + sArg;
            cairo_surface_destroy(pSurface);
        }
        else if (sVerb == "event")
        {
            // The same event the real device was given through its control path.
            const size_t nBar = sArg.find('|');
            m_program.Sim().GetDevice().AddEvent(sArg.substr(0, nBar),
                                                 nBar == std::string::npos ? std::string() : sArg.substr(nBar + 1));
        }
        else if (sVerb == "sim")
        {
            // The same control request the real device was sent.
            DevSim_SRequest request;
            request.m_sMethod = "GET";
            request.m_sTarget = sArg;
            const size_t nQuery = sArg.find('?');
            request.m_sPath = sArg.substr(0, nQuery);
            request.m_sQuery = nQuery == std::string::npos ? std::string() : sArg.substr(nQuery + 1);
            request.m_sRemote = "127.0.0.1";
            DevSim_SResponse response;
            if (request.m_sPath.compare(0, 6, "/_sim/") != 0)
                sFailure = "not a control path: " + sArg;
            else
            {
                m_program.Sim().Handle(request, response);
                if (response.m_nStatus != 200)
                    sFailure = "the device answered " + std::to_string(response.m_nStatus) + " to " + sArg;
            }
        }
        else if (sVerb == "wait")
        {
            const double dSeconds = std::atof(sArg.c_str());
            m_program.Tick(static_cast<int>(dSeconds * 2 + 0.5));
        }
        else
            sFailure = "unknown step '" + sVerb + "'";
        Answer(sFailure.empty() ? "ok" : "fail " + sFailure);
    }

private:
    void Answer(const std::string& s) { std::cout << s << std::endl; }

    // A press at the centre of the element, as the operator's finger makes it; the failure when
    // the element has no room there or a press there would reach another element.
    std::string Press(GUI2::CElement* p, const std::string& sWhat)
    {
        int32_t x = 0, y = 0;
        if (!m_program.ReachesCentre(p, x, y))
            return sWhat + " cannot be pressed: it has no room or something covers it";
        PauseIfHeld(x, y);
        m_program.ClickAt(x, y);
        NotePressed();
        Answer("click " + std::to_string(x) + " " + std::to_string(y));
        return std::string();
    }

    // Before an input at x, y: "pause" when the program would hold it back. The twin's clock
    // may have run ahead of the real one since the last press (a paint, a wait), so the press is
    // also judged as if it came right after that one.
    void PauseIfHeld(int32_t x, int32_t y)
    {
        std::atomic<uint32_t>& nNow = m_program.App().m_nNow;
        bool bHeld = m_program.View().IsPressHeld(x, y);
        if (!bHeld && m_bPressed)
        {
            const uint32_t nKept = nNow;
            nNow = m_nLastPress;
            bHeld = m_program.View().IsPressHeld(x, y);
            nNow = nKept;
        }
        if (!bHeld)
            return;
        if (nNow - m_nLastPress < GUI2::GUI2_PRESS_REPEAT_MS)
            nNow = m_nLastPress + GUI2::GUI2_PRESS_REPEAT_MS;
        Answer("pause " + std::to_string(GUI2::GUI2_PRESS_REPEAT_MS));
    }
    // After an input: its time on the twin's clock.
    void NotePressed()
    {
        m_nLastPress = m_program.App().m_nNow;
        m_bPressed = true;
    }

    // The keys of each character, through the layout and case keys when the shown layout
    // lacks it.
    std::string Keys(const tstring& sText)
    {
        for (char16_t ch : static_cast<const std::u16string&>(sText))
        {
            GUI2::CKeyboard* pKeyboard = Test_ShownKeyboard(&m_program.View());
            if (!pKeyboard)
                return "no on-screen keyboard";
            const std::vector<GUI2::CElement*> keys = Test_KeysToType(*pKeyboard, ch);
            if (keys.empty())
                return "no on-screen key for '" + tstring(1, ch).ToUTF8() + "'";
            for (GUI2::CElement* pKey : keys)
                if (std::string sFailure = Press(pKey, "the key " + U8(pKey->GetName())); !sFailure.empty())
                    return sFailure;
        }
        return std::string();
    }

    Test_CLiveProgram& m_program;
    uint32_t m_nLastPress = 0;
    bool m_bPressed = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: tarvo-e2e-twin WIDTH HEIGHT [/setting:value ...]\n";
        return 2;
    }
    Test_CLiveProgram program;
    std::vector<tstring> args;
    for (int i = 3; i < argc; ++i)
        args.push_back(W(argv[i]));
    if (!program.Settings().ParseArguments(args, nullptr))
    {
        std::cout << "fail the settings do not parse" << std::endl;
        return 1;
    }
    // A panel without a device ("/lastip:" empty) starts on the device list, connected to nothing.
    if (!program.Start(std::atoi(argv[1]), std::atoi(argv[2]), !program.Settings().m_lastip.IsEmpty()))
    {
        std::cout << "fail " << program.Failure() << std::endl;
        return 1;
    }
    // The real program's configured device list, when the check gave one in
    // TARVO_TWIN_DEVICES ("a.b.c.d,a.b.c.d,..."): the twin has a registry of its own.
    if (const char* pszDevices = std::getenv("TARVO_TWIN_DEVICES"))
    {
        std::string sList(pszDevices);
        for (size_t nStart = 0; nStart <= sList.size();)
        {
            const size_t nEnd = std::min(sList.find(',', nStart), sList.size());
            Core_CIPAddress address;
            if (address.ParseA(sList.substr(nStart, nEnd - nStart).c_str()) == CORE_RESULT_OK)
                program.App().GetDeviceList()->Add(address);
            nStart = nEnd + 1;
        }
    }
    // The first polls of the bars (dashboard, clock), as the real program has them by now.
    program.Tick(4);
    std::cout << "ready" << std::endl;
    CTwin twin(program);
    for (std::string sLine; std::getline(std::cin, sLine);)
        if (!sLine.empty())
            twin.Step(sLine);
    return 0;
}
