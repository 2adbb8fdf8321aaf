/*
 * Routes the view's dirty rectangles: each non-empty one goes to the window at once while IsLive
 * holds, otherwise it is queued, and Flush or SetLive hands the queue over; SetLive restarts the
 * live span from fnNow.
 */
#include "gui/app/FramePacer.h"

#include <algorithm>

namespace GUI
{
CFramePacer::CFramePacer(Platform_CWindow* pWindow, std::function<uint32_t()> fnNow)
    : m_pWindow(pWindow), m_fnNow(std::move(fnNow))
{
}

bool CFramePacer::IsLive() const
{
    // Unsigned difference: right across the wrap of the tick count.
    return m_bLive && m_fnNow() - m_nLiveSince < LIVE_MS;
}

void CFramePacer::InvalidateRect(const GUI2::RECT& rc)
{
    Platform_Rect rect;
    rect.nLeft = rc.left;
    rect.nTop = rc.top;
    rect.nRight = rc.right;
    rect.nBottom = rc.bottom;
    if (rect.IsEmpty())
        return;
    if (IsLive())
    {
        m_pWindow->Invalidate(&rect);
        return;
    }
    m_held.push_back(rect);
    // The 33rd held rectangle (MAX_HELD 32) folds all 33 into one bounding box, so later pushes
    // grow the list from one again.
    if (m_held.size() > MAX_HELD)
    {
        Platform_Rect box = m_held[0];
        for (const Platform_Rect& r : m_held)
            box = {std::min(box.nLeft, r.nLeft), std::min(box.nTop, r.nTop), std::max(box.nRight, r.nRight),
                   std::max(box.nBottom, r.nBottom)};
        m_held.assign(1, box);
    }
}

void CFramePacer::Flush()
{
    for (const Platform_Rect& r : m_held)
        m_pWindow->Invalidate(&r);
    m_held.clear();
}

void CFramePacer::SetLive()
{
    m_bLive = true;
    m_nLiveSince = m_fnNow();
    Flush();
}
} // namespace GUI
