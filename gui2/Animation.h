#pragma once
// A frame animation (class="animation"): its children are the frames. Init shows the first and
// hides the others; each 500 ms tick shows the frame at the tick counter modulo the frame
// count, so every animation on the screen runs in step. An animation with fewer than two
// frames never changes. The frames are the animation's own children, re-read on every tick,
// so a child removed later is never touched. User-interface thread only.

#include <vector>

#include "gui2/Element.h"

namespace GUI2
{

class CAnimation : public CElement
{
public:
    // No frames, index 0. pHost may be null.
    explicit CAnimation(CAppViewHost* pHost) : CElement(pHost) { SetTakesTicks(); }
    ~CAnimation() override = default;

    // Init and tick as an animation; every event then goes to the element's handling.
    bool HandleEvent(SEvent& event) override;

    // The index of the frame shown.
    int GetFrameIndex() const { return m_nFrame; }

private:
    void RebuildFrames();

    std::vector<CElement*> m_frames;
    int m_nFrame = 0;
};

} // namespace GUI2
