#include "gui2/AppView.h"

// One press, one order. A finger's double tap comes as two presses about 100 ms apart; the
// operator meant one. Two things make the second one nothing, both timed on the host's clock so
// that a device's speed plays no part:
// - an order taken again within GUI2_PRESS_REPEAT_MS is the same press (the displays ask
//   TakeOrderPress before they send), whether its first one is still out or already answered;
// - a press after which the screen changed (a question answered, a box or a display closed,
//   another display shown, by the press itself or by the answer to its order) leaves its place
//   to nothing for GUI2_PRESS_REPEAT_MS, so the second tap does not reach what it uncovered.
// Presses elsewhere on the screen, and keys of the on-screen keyboard (which change no screen),
// are never held back.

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

} // namespace

bool CAppView::TakeOrderPress(const tstring& sOrder)
{
    const uint32_t nNow = Host().GetTickCount();
    // Unsigned differences: right across the wrap of the tick count.
    std::erase_if(m_orderPresses, [nNow](const std::pair<tstring, uint32_t>& taken) {
        return nNow - taken.second >= GUI2_PRESS_REPEAT_MS;
    });
    for (const std::pair<tstring, uint32_t>& taken : m_orderPresses)
        if (taken.first == sOrder)
            return false;
    m_orderPresses.emplace_back(sOrder, nNow);
    return true;
}

bool CAppView::IsPressHeld(int32_t x, int32_t y) const
{
    if (IsUncoveredPress(x, y))
        return true;
    const uint32_t nNow = Host().GetTickCount();
    for (const std::pair<tstring, uint32_t>& taken : m_orderPresses)
        if (nNow - taken.second < GUI2_PRESS_REPEAT_MS)
            return true;
    return false;
}

bool CAppView::IsUncoveredPress(int32_t x, int32_t y) const
{
    return m_lastPress.m_bSet && m_nScreenChanges != m_lastPress.m_nScreen &&
           Host().GetTickCount() - m_lastPress.m_nTime < GUI2_PRESS_REPEAT_MS && PointIn(m_lastPress.m_rc, x, y);
}

void CAppView::NotePress(int32_t x, int32_t y, uint32_t nScreenBefore)
{
    m_lastPress.m_bSet = true;
    m_lastPress.m_nTime = Host().GetTickCount();
    m_lastPress.m_nScreen = nScreenBefore;
    if (m_pCapture)
        m_lastPress.m_rc = m_pCapture->GetRect();
    else
        m_lastPress.m_rc = MakeRect(x - PRESS_PLACE_PX / 2, y - PRESS_PLACE_PX / 2, x + PRESS_PLACE_PX / 2,
                                    y + PRESS_PLACE_PX / 2);
}

} // namespace GUI2
