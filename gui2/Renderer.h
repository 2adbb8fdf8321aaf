#pragma once
// The refresh stage of the application view: the back buffer, the cairo surface on it and the
// one dirty region of the view. Elements mark rectangles dirty through the view; the window
// is told of each one so that it schedules a paint; at the paint the controller hands over
// the window's rectangles, the renderer joins them with its dirty region, has the view paint
// that area (each element clipped to it) into the back buffer and names the rectangles it
// painted, which the controller presents from GetPixels().
//
// Ownership: the renderer owns its buffer, surface, context and region; the view it paints
// and the window target are borrowed. A paint given the window's frame buffer (of the
// renderer's size) draws straight into it and keeps no buffer of its own; a new frame buffer
// (another generation) is filled with BACKGROUND_RGB and painted whole. Without one, the
// renderer's own buffer is made at the first paint (filled with BACKGROUND_RGB, what the
// window shows where the theme draws nothing) and made again after a change of size. Limits: a paint of more than CUpdateRegion::MAX_RECTS rectangles paints
// and names their bounding rectangle instead. User-interface thread only.

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "gui2/Rect.h"
#include "gui2/UpdateRegion.h"
#include "platform/Window.h"

namespace GUI2
{

class CAppView;
class CInvalidateTarget;

class CRenderer
{
public:
    // 0xRRGGBB of the pixels nothing has painted yet.
    static constexpr uint32_t BACKGROUND_RGB = 0x202830;

    // A buffer of nWidth x nHeight pixels (each at least 1); nothing is allocated yet.
    CRenderer(int nWidth, int nHeight);
    ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // A new size (each at least 1); a different one drops the buffer, made again at the next
    // paint. The dirty region is kept (the view marks itself dirty after a resize).
    void SetSize(int nWidth, int nHeight);
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // Bytes per row of GetPixels().
    int GetStride() const { return m_nWidth * static_cast<int>(sizeof(uint32_t)); }

    // The window told of every rectangle marked dirty (borrowed; null: nobody).
    void SetWindow(CInvalidateTarget* pWindow) { m_pWindow = pWindow; }

    // Adds rc (already clipped by the caller; empty: nothing) to the dirty region and tells the
    // window.
    void Invalidate(const RECT& rc);
    bool IsDirty() const;
    // Copies the dirty region into region (its bounding rectangle when it has too many
    // rectangles) and empties it; false, region unchanged, when nothing is dirty.
    bool TakeDirtyRegion(CUpdateRegion& region);

    // The paint: the window's rectangles (rcPaint when they cover nothing) joined with the dirty
    // region and clipped to the buffer. The view paints that area into the back buffer, the
    // dirty region is emptied and GetPaintedRects() names what was painted (disjoint). False,
    // nothing painted and no rectangles, when the area is empty.
    // pTarget (may be null): the window's frame buffer to draw into; one of another size is not
    // used.
    bool Render(CAppView& view, const Platform_Rect& rcPaint, const std::vector<Platform_Rect>& region,
                const Platform_FrameBuffer* pTarget = nullptr);
    // Whether the last paint drew into the window's frame buffer (present that) or into the
    // renderer's own buffer (present GetPixels()).
    bool DrewIntoTarget() const { return m_pTargetPixels != nullptr; }
    const std::vector<Platform_Rect>& GetPaintedRects() const { return m_painted; }

    // The back buffer: native-endian 0x00RRGGBB, GetStride() bytes a row; null before the
    // first paint and while painting into the window's frame buffer.
    const uint32_t* GetPixels() const { return m_buffer.empty() ? nullptr : m_buffer.data(); }

private:
    void MakeBuffer();
    void DropBuffer();
    // Draws into the frame buffer from now on; true when it is new (its content undefined).
    bool UseTarget(const Platform_FrameBuffer& target);

    int m_nWidth;
    int m_nHeight;
    std::vector<uint32_t> m_buffer;
    cairo_surface_t* m_pSurface = nullptr;
    cairo_t* m_pCairo = nullptr;
    // The window's frame buffer drawn into (null: the own buffer) and its generation.
    void* m_pTargetPixels = nullptr;
    int32_t m_nTargetStride = 0;
    uint64_t m_nTargetGeneration = 0;
    cairo_region_t* m_pDirty;
    CInvalidateTarget* m_pWindow = nullptr;
    std::vector<Platform_Rect> m_painted;
};

} // namespace GUI2
