/*
 * Copies a cairo region, or a single rectangle, into a bounding rectangle plus a list that paint
 * code tests element rectangles against, with the bounds checked first as a cheap reject.
 */
#include "gui2/UpdateRegion.h"

namespace GUI2
{

bool CUpdateRegion::SetFromRegion(const cairo_region_t* pRegion)
{
    if (!pRegion)
        return false;
    const int nCount = cairo_region_num_rectangles(pRegion);
    // Checked before anything is cleared, so a refused region leaves the previous contents intact.
    if (nCount > MAX_RECTS)
        return false;
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(pRegion, &extents);
    m_rects.clear();
    for (int i = 0; i < nCount; ++i)
    {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(pRegion, i, &r);
        m_rects.push_back(MakeRect(r.x, r.y, r.x + r.width, r.y + r.height));
    }
    // An empty region gets a zeroed RECT rather than cairo's extents.
    m_rcBounds = nCount ? MakeRect(extents.x, extents.y, extents.x + extents.width, extents.y + extents.height)
                        : RECT{};
    return true;
}

bool CUpdateRegion::SetFromRect(const RECT& rc)
{
    m_rcBounds = rc;
    m_rects.assign(1, rc);
    return true;
}

bool CUpdateRegion::Intersects(const RECT& rc) const
{
    if (!RectsMeet(rc, m_rcBounds))
        return false;
    // Both setters make a single rectangle equal the bounds, so the bounds test above has already
    // decided.
    if (m_rects.size() == 1)
        return true;
    for (const RECT& r : m_rects)
        if (RectsMeet(rc, r))
            return true;
    return false;
}

} // namespace GUI2
