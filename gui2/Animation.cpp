/*
 * Runs a frame animation over the element's children: init shows only the first child, and each
 * tick re-reads the children and shows the one at the tick counter modulo their count, hiding the
 * one shown before.
 */
#include "gui2/Animation.h"

namespace GUI2
{

namespace
{
// The frame a tick shows: the counter modulo the count (never negative).
int FrameOfTick(const SEvent& event, int nCount)
{
    const int32_t nTick = static_cast<const STickEvent&>(event).m_nTick;
    // Adding nCount before the second modulo keeps a negative counter in range: tick -7 with 3
    // frames gives -1, then 2.
    return static_cast<int>(((nTick % nCount) + nCount) % nCount);
}
} // namespace

void CAnimation::RebuildFrames()
{
    m_frames.clear();
    for (CElement* p = GetFirstChild(); p; p = p->GetNextSibling())
        m_frames.push_back(p);
}

bool CAnimation::HandleEvent(SEvent& event)
{
    if (event.m_nType == GUI2_EVENT_INIT)
    {
        RebuildFrames();
        for (size_t i = 0; i < m_frames.size(); ++i)
            m_frames[i]->SetVisible(i == 0);
        m_nFrame = 0;
    }
    else if (event.m_nType == GUI2_EVENT_TICK)
    {
        RebuildFrames();
        const int nCount = static_cast<int>(m_frames.size());
        // Also acts when the chosen frame is already current but hidden.
        if (nCount >= 2 && (FrameOfTick(event, nCount) != m_nFrame || !m_frames[FrameOfTick(event, nCount)]->IsVisible()))
        {
            const int nNew = FrameOfTick(event, nCount);
            // Frames may have been removed since, so the old index can be out of range.
            if (m_nFrame >= 0 && m_nFrame < nCount)
            {
                m_frames[m_nFrame]->Invalidate();
                m_frames[m_nFrame]->SetVisible(false);
            }
            m_frames[nNew]->SetVisible(true);
            Invalidate();
            m_frames[nNew]->Invalidate();
            m_nFrame = nNew;
        }
    }
    return CElement::HandleEvent(event);
}

} // namespace GUI2
