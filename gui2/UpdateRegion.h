#pragma once
// The part of the window one paint covers: a bounding rectangle and the rectangles inside it.
// Filled by whoever paints (the controller, a test, the bench) before the tree is painted; a
// value object that owns nothing. Limits: a region of more than MAX_RECTS rectangles is
// refused, so the caller falls back to its bounding rectangle.

#include <cairo.h>

#include <cstddef>
#include <vector>

#include "gui2/Rect.h"

namespace GUI2
{

class CUpdateRegion
{
public:
    static constexpr int MAX_RECTS = 62;

    // Empty bounding rectangle and list: intersects nothing.
    CUpdateRegion() = default;

    // False, leaving the object unchanged, for a null region or one of more than MAX_RECTS
    // rectangles; else copies the extents and every rectangle (an empty region gives an empty
    // list and an empty bounding rectangle); true.
    bool SetFromRegion(const cairo_region_t* pRegion);
    // Bounding rectangle and the single entry are rc; true.
    bool SetFromRect(const RECT& rc);

    int GetRectCount() const { return static_cast<int>(m_rects.size()); }
    // nIndex must be below GetRectCount().
    const RECT& GetRect(int nIndex) const { return m_rects[static_cast<size_t>(nIndex)]; }
    const RECT& GetBounds() const { return m_rcBounds; }

    // False when rc misses the bounding rectangle; true when the list has one rectangle; else
    // whether rc meets any listed rectangle.
    bool Intersects(const RECT& rc) const;

private:
    RECT m_rcBounds;
    std::vector<RECT> m_rects;
};

} // namespace GUI2
