#pragma once
// The rectangle of the view layer: left and top inside, right and bottom outside, in window
// pixels. An empty rectangle (right <= left or bottom <= top) meets nothing.

#include <cstdint>

namespace GUI2
{

struct RECT
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

inline constexpr RECT MakeRect(int32_t nLeft, int32_t nTop, int32_t nRight, int32_t nBottom)
{
    return RECT{nLeft, nTop, nRight, nBottom};
}

inline constexpr bool IsRectEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

// The common part of a and b; false (and an all-zero result) when they do not meet.
inline bool IntersectRect(RECT& out, const RECT& a, const RECT& b)
{
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (IsRectEmpty(r))
    {
        out = RECT{};
        return false;
    }
    out = r;
    return true;
}

inline bool RectsMeet(const RECT& a, const RECT& b)
{
    RECT r;
    return IntersectRect(r, a, b);
}

inline constexpr bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace GUI2
