#include "gui2/AppView.h"

#include "gui2/Keyboard.h"

// One press, one order. A finger's double tap comes as two presses about 100 ms apart; the
// operator meant one. Two things make the second one nothing:
// - an order taken again within GUI2_PRESS_REPEAT_MS of the press that gave it is the same press
//   (the displays ask TakeOrderPress before they send), whether its first one is still out or
//   already answered;
// - a press after which the screen changed (a question answered or closed by a tap beside it, a
//   box or a display closed, another display shown, by the press itself or by the answer to its
//   order), or after which the control it took went from its place (Ack All gone with nothing
//   left to acknowledge, the pager closing up into its place), leaves its place to nothing for
//   GUI2_PRESS_REPEAT_MS, so the second tap does not reach what it uncovered. The control it
//   pressed is no such thing while it is still there, where it was: a pager's button, a bar
//   button that stays, take every press.
// Every rule is timed by when each press happened: the input's own time (CAppViewHost::
// GetInputTime), which a release and the commands it fires share with the press it ends. A
// panel busy with the first tap's work gets the second one late; timed by when the program got
// to it, the second tap of a double tap would be a new press. Keys of the on-screen keyboard
// (which change no screen) are never held back.

namespace GUI2
{

namespace
{

// The place a press without a holder claims: a touch target around the point.
constexpr int32_t PRESS_PLACE_PX = 44;

bool PointIn(const RECT& rc, int32_t x, int32_t y)
{
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A key of the on-screen keyboard: its taps all type, whatever its layout shows after one.
bool IsKeyboardKey(const CElement* pElement)
{
    for (const CElement* p = pElement; p; p = p->GetParent())
        if (dynamic_cast<const CKeyboard*>(p))
            return true;
    return false;
}

// Whether a time lies less than GUI2_PRESS_REPEAT_MS after the earlier one; a time before it
// counts as within (signed difference: right across the wrap of the tick count).
bool WithinRepeat(uint32_t nTime, uint32_t nEarlier)
{
    return static_cast<int32_t>(nTime - nEarlier) < static_cast<int32_t>(GUI2_PRESS_REPEAT_MS);
}

} // namespace

CAppView::CPressScope::CPressScope(CAppView& view, uint32_t nTime)
    : m_view(view), m_bWasInPress(view.m_bInPress), m_nWasTime(view.m_nPressTime)
{
    m_view.m_bInPress = true;
    m_view.m_nPressTime = nTime;
}

CAppView::CPressScope::~CPressScope()
{
    m_view.m_bInPress = m_bWasInPress;
    m_view.m_nPressTime = m_nWasTime;
}

uint32_t CAppView::GetPressTime() const { return m_bInPress ? m_nPressTime : Host().GetTickCount(); }

bool CAppView::TakeOrderPress(const tstring& sOrder)
{
    const uint32_t nPress = GetPressTime();
    std::erase_if(m_orderPresses, [nPress](const std::pair<tstring, uint32_t>& taken) {
        return !WithinRepeat(nPress, taken.second);
    });
    for (const std::pair<tstring, uint32_t>& taken : m_orderPresses)
        if (taken.first == sOrder)
            return false;
    m_orderPresses.emplace_back(sOrder, nPress);
    return true;
}

bool CAppView::IsPressHeld(int32_t x, int32_t y) const
{
    const uint32_t nNow = Host().GetTickCount();
    if (IsUncoveredPress(x, y, nNow))
        return true;
    for (const std::pair<tstring, uint32_t>& taken : m_orderPresses)
        if (WithinRepeat(nNow, taken.second))
            return true;
    return false;
}

bool CAppView::IsUncoveredPress(int32_t x, int32_t y, uint32_t nTime) const
{
    if (!m_lastPress.m_bSet || !WithinRepeat(nTime, m_lastPress.m_nTime) || !PointIn(m_lastPress.m_rc, x, y))
        return false;
    if (m_nScreenChanges != m_lastPress.m_nScreen)
        return !IsPressedControlThere();
    return m_lastPress.m_bOnControl && !IsPressedControlInPlace();
}

bool CAppView::IsPressedControlInPlace() const
{
    const CElement* pControl = m_lastPress.m_pControl;
    return pControl && pControl->IsShown() && SameRect(pControl->GetRect(), m_lastPress.m_rc);
}

bool CAppView::IsPressedControlThere() const
{
    // Until the display update after a navigation has run, what shows is the location before.
    if (m_bUpdatePending || !IsPressedControlInPlace())
        return false;
    // The overlays are modal: a press reaches the control only inside the one shown.
    const CElement* pControl = m_lastPress.m_pControl;
    if (IsNotificationVisible())
        return pControl->IsInside(m_pNotification);
    if (IsFullscreenVisible())
        return pControl->IsInside(m_pFullscreen);
    return true;
}

void CAppView::NotePress(int32_t x, int32_t y, uint32_t nScreenBefore, uint32_t nTime)
{
    m_lastPress.m_bSet = true;
    m_lastPress.m_nTime = nTime;
    m_lastPress.m_nScreen = nScreenBefore;
    m_lastPress.m_pControl = m_pCapture;
    m_lastPress.m_bOnControl = m_pCapture && !IsKeyboardKey(m_pCapture);
    if (m_pCapture)
        m_lastPress.m_rc = m_pCapture->GetRect();
    else
        m_lastPress.m_rc = MakeRect(x - PRESS_PLACE_PX / 2, y - PRESS_PLACE_PX / 2, x + PRESS_PLACE_PX / 2,
                                    y + PRESS_PLACE_PX / 2);
}

} // namespace GUI2
