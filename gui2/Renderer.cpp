/*
 * Joins the window's paint rectangles with the view's dirty region in a cairo region, clips it to
 * the renderer's size and has the view paint it through one cairo context. The context draws
 * either into the window's frame buffer or into an own buffer that is made only when needed. The
 * dirty region is swapped for a fresh empty one whenever it is taken or painted. Any change of
 * size or target first tears down the surface and context through DropBuffer.
 */
#include "gui2/Renderer.h"

#include "gui2/AppView.h"
#include "gui2/TextDraw.h"

namespace GUI2
{

namespace
{
// Skips empty rectangles; cairo wants width and height, so the exclusive right and bottom become
// extents.
void UnionRect(cairo_region_t* pRegion, const Platform_Rect& rc)
{
    if (rc.IsEmpty())
        return;
    const cairo_rectangle_int_t r{rc.nLeft, rc.nTop, rc.Width(), rc.Height()};
    cairo_region_union_rectangle(pRegion, &r);
}

RECT ExtentsOf(const cairo_region_t* pRegion)
{
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(pRegion, &extents);
    // Turns cairo's x, y, width and height back into an exclusive rectangle, e.g. {10,20,30,40}
    // gives (10,20,40,60).
    return MakeRect(extents.x, extents.y, extents.x + extents.width, extents.y + extents.height);
}

// The region as the paint's update region: its rectangles, or its bounding rectangle when it
// has more than an update region holds.
void ToUpdateRegion(const cairo_region_t* pRegion, CUpdateRegion& region)
{
    if (!region.SetFromRegion(pRegion))
        region.SetFromRect(ExtentsOf(pRegion));
}
} // namespace

// Sizes below 1 are clamped to 1, so a buffer is never of zero size.
CRenderer::CRenderer(int nWidth, int nHeight)
    : m_nWidth(nWidth > 0 ? nWidth : 1), m_nHeight(nHeight > 0 ? nHeight : 1), m_pDirty(cairo_region_create())
{
}

CRenderer::~CRenderer()
{
    // The context and surface go before the region, which lives for the renderer's whole life.
    DropBuffer();
    cairo_region_destroy(m_pDirty);
}

void CRenderer::SetSize(int nWidth, int nHeight)
{
    nWidth = nWidth > 0 ? nWidth : 1;
    nHeight = nHeight > 0 ? nHeight : 1;
    if (nWidth == m_nWidth && nHeight == m_nHeight)
        return;
    DropBuffer();
    m_nWidth = nWidth;
    m_nHeight = nHeight;
}

void CRenderer::MakeBuffer()
{
    // The size is computed in size_t so that width times height cannot overflow int; every pixel
    // starts as BACKGROUND_RGB.
    m_buffer.assign(static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight), BACKGROUND_RGB);
    m_pSurface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(m_buffer.data()),
                                                     CAIRO_FORMAT_RGB24, m_nWidth, m_nHeight, GetStride());
    m_pCairo = cairo_create(m_pSurface);
}

void CRenderer::DropBuffer()
{
    if (m_pCairo)
        cairo_destroy(m_pCairo);
    if (m_pSurface)
        cairo_surface_destroy(m_pSurface);
    m_pCairo = nullptr;
    m_pSurface = nullptr;
    // Clearing the target makes DrewIntoTarget false, and the next UseTarget then treats any frame
    // buffer as new.
    m_pTargetPixels = nullptr;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}

bool CRenderer::UseTarget(const Platform_FrameBuffer& target)
{
    // The same pixels, stride and generation keep the existing context, and false means the old
    // content is still valid.
    if (m_pTargetPixels == target.pPixels && m_nTargetStride == target.nStride &&
        m_nTargetGeneration == target.nGeneration)
        return false;
    DropBuffer();
    m_pTargetPixels = target.pPixels;
    m_nTargetStride = target.nStride;
    m_nTargetGeneration = target.nGeneration;
    m_pSurface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(target.pPixels), CAIRO_FORMAT_RGB24,
                                                     m_nWidth, m_nHeight, target.nStride);
    m_pCairo = cairo_create(m_pSurface);
    // The target's content is undefined, so it is filled with the background, e.g. red (0x202830
    // >> 16) & 0xFF = 32, giving 32/255.
    cairo_set_source_rgb(m_pCairo, ((BACKGROUND_RGB >> 16) & 0xFF) / 255.0, ((BACKGROUND_RGB >> 8) & 0xFF) / 255.0,
                         (BACKGROUND_RGB & 0xFF) / 255.0);
    cairo_paint(m_pCairo);
    return true;
}

void CRenderer::Invalidate(const RECT& rc)
{
    if (IsRectEmpty(rc))
        return;
    const cairo_rectangle_int_t r{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
    cairo_region_union_rectangle(m_pDirty, &r);
    if (m_pWindow)
        m_pWindow->InvalidateRect(rc);
}

bool CRenderer::IsDirty() const { return !cairo_region_is_empty(m_pDirty); }

bool CRenderer::TakeDirtyRegion(CUpdateRegion& region)
{
    if (!IsDirty())
        return false;
    ToUpdateRegion(m_pDirty, region);
    cairo_region_destroy(m_pDirty);
    m_pDirty = cairo_region_create();
    return true;
}

bool CRenderer::Render(CAppView& view, const Platform_Rect& rcPaint, const std::vector<Platform_Rect>& region,
                       const Platform_FrameBuffer* pTarget)
{
    m_painted.clear();
    // Width 100 needs a stride of at least 400 bytes, and a multiple of 4.
    const bool bTarget = pTarget && pTarget->pPixels && pTarget->nWidth == m_nWidth &&
                         pTarget->nHeight == m_nHeight && pTarget->nStride >= m_nWidth * 4 &&
                         pTarget->nStride % 4 == 0;
    bool bAll = false;
    if (bTarget)
        bAll = UseTarget(*pTarget);
    else if (m_pTargetPixels)
        DropBuffer(); // back to a buffer of its own, made below
    // The window's rectangles may overlap one another and the dirty region: their union is
    // painted and presented once. The window may add exposed parts the view never marked.
    cairo_region_t* pArea = cairo_region_create();
    for (const Platform_Rect& rc : region)
        UnionRect(pArea, rc);
    // rcPaint counts only when the window's rectangles add up to nothing.
    if (cairo_region_is_empty(pArea))
        UnionRect(pArea, rcPaint);
    // A new frame buffer holds nothing of what was shown: all of it is painted.
    if (bAll)
        UnionRect(pArea, Platform_Rect{0, 0, m_nWidth, m_nHeight});
    // Marks made before the paint are painted within it and then cleared, so none is painted
    // twice.
    cairo_region_union(pArea, m_pDirty);
    cairo_region_destroy(m_pDirty);
    m_pDirty = cairo_region_create();
    const cairo_rectangle_int_t all{0, 0, m_nWidth, m_nHeight};
    // Clips to the buffer, e.g. {-5,0,10,10} becomes {0,0,10,10}.
    cairo_region_intersect_rectangle(pArea, &all);
    if (cairo_region_is_empty(pArea))
    {
        cairo_region_destroy(pArea);
        return false;
    }
    CUpdateRegion update;
    ToUpdateRegion(pArea, update);
    for (int i = 0; i < update.GetRectCount(); ++i)
    {
        const RECT& r = update.GetRect(i);
        Platform_Rect rect;
        rect.nLeft = r.left;
        rect.nTop = r.top;
        rect.nRight = r.right;
        rect.nBottom = r.bottom;
        m_painted.push_back(rect);
    }
    cairo_region_destroy(pArea);
    // Without a target there is no context after a drop or before the first paint.
    if (!m_pCairo)
        MakeBuffer();
    // save and restore keep the view's clip and state from leaking into the next paint.
    cairo_save(m_pCairo);
    view.PaintView(m_pCairo, update);
    cairo_restore(m_pCairo);
    // Flushing puts cairo's drawing into the pixels before they are presented.
    cairo_surface_flush(m_pSurface);
    return true;
}

} // namespace GUI2
