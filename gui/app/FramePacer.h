#pragma once
// Between the application view and its window: decides when what the view marked dirty is
// painted. While the operator works the panel (or the program connects, or a page was just
// opened) every change goes to the window at once and paints as soon as the loop is idle. On
// a page nobody touches, the changes of one 500 ms tick (values answered, the clock, the alarm
// blink) are held and handed to the window together at the tick: one paint, one present per
// tick instead of one per change. Nothing is lost: held rectangles stay in the view's dirty
// region too, and the next tick or the next input hands them over.
//
// Ownership: the window is borrowed and outlives the pacer. Limits: more than MAX_HELD held
// rectangles become their bounding rectangle. User-interface thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "gui2/Rect.h"
#include "gui2/TextDraw.h"
#include "platform/Window.h"

namespace GUI
{
class CFramePacer : public GUI2::CInvalidateTarget
{
public:
    // How long after an input, a connection step or a new page changes paint at once.
    static constexpr uint32_t LIVE_MS = 1000;
    static constexpr size_t MAX_HELD = 32;

    // fnNow answers the controller's millisecond tick count (wrapping).
    CFramePacer(Platform_CWindow* pWindow, std::function<uint32_t()> fnNow);

    // Live: to the window now. Otherwise held until Flush or the next SetLive.
    void InvalidateRect(const GUI2::RECT& rc) override;
    // The held rectangles to the window: they paint together in its next paint.
    void Flush();
    // Changes paint at once from now for LIVE_MS; what is held goes to the window now.
    void SetLive();
    bool IsLive() const;
    // Rectangles held now (for tests).
    size_t GetHeldCount() const { return m_held.size(); }

private:
    Platform_CWindow* m_pWindow;
    std::function<uint32_t()> m_fnNow;
    bool m_bLive = false;
    uint32_t m_nLiveSince = 0;
    std::vector<Platform_Rect> m_held;
};
} // namespace GUI
