#pragma once
// One page of a stored report as it would print: the report engine draws the page (of its one
// layout, which every output shares: the PDF and the printer have the same pages) into an
// off-screen 16-bit (5-6-5) bitmap the size of the paper at GUI2_PREVIEW_DPI, and painting
// copies the visible part of that bitmap, framed as a white sheet with a shadow on a desk of
// the element's background colour (light grey without one). The operator moves the sheet by
// dragging; while a drag is in progress a one-tenth thumbnail of the sheet with a rectangle for
// the visible part is shown instead, so a drag never copies the page.
//
// Ownership: the preview shares the report instance it shows (std::shared_ptr), so a cache
// that drops it or a reset of the display that fetched it never leaves the preview drawing a
// freed instance. Rendering lays the instance out and prints it, which renews the instance's
// laid-out pages, print variables and decoded pictures: that working state is all a render
// changes. A fetched instance is read and first laid out on the request queue's reader thread;
// once handed over (before any preview shows it) it is used on the user-interface thread only,
// as the preview is. A report the preview stops showing (or a preview that goes) lets its
// pictures go, so the reports a display keeps hold none. The page bitmap, its cairo context and
// the report device context over it are the preview's own.
//
// Limits: the bitmap is made only while its bytes plus GUI2_PREVIEW_RESERVE_BYTES stay below
// the available physical memory; a render that cannot make it logs why (source
// "ReportPreview", level error) and the preview shows the available memory instead of a page.
// The paper size is taken only once its bitmap exists, so the next render tries again.
//
// Pan: the bitmap pixel shown at the element's top-left corner; negative values leave a gap
// before the sheet. It stays within [-(margin + gap), page + margin - element + gap] on each
// axis, and a sheet smaller than the element is centred and cannot be moved.
// User-interface thread only.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/TString.h"
#include "gui2/Element.h"

class CDeviceContext;
class Report_CInstance;

namespace GUI2
{

// Resolution the page is drawn at (screen pixels per inch).
inline constexpr int GUI2_PREVIEW_DPI = 96;
// Bytes that must stay free beside the page bitmap.
inline constexpr uint64_t GUI2_PREVIEW_RESERVE_BYTES = 3000000;
// White border of the sheet around a drawn page, in pixels.
inline constexpr int GUI2_PREVIEW_MARGIN = 10;
// Desk left between the sheet and the element's edges at the far ends of the pan.
inline constexpr int GUI2_PREVIEW_GAP = 10;
// The thumbnail shows the sheet at 1 / GUI2_PREVIEW_THUMB_SCALE, GUI2_PREVIEW_THUMB_OFFSET
// pixels inside the element's top-left corner.
inline constexpr int GUI2_PREVIEW_THUMB_SCALE = 10;
inline constexpr int GUI2_PREVIEW_THUMB_OFFSET = 20;
// Shadow widths of the sheet and of the thumbnail sheet.
inline constexpr int GUI2_PREVIEW_SHADOW = 5;
inline constexpr int GUI2_PREVIEW_THUMB_SHADOW = 3;
// COLORREF (0x00bbggrr) colours of the preview.
inline constexpr uint32_t GUI2_PREVIEW_SHEET_COLOR = 0xFFFFFF;
inline constexpr uint32_t GUI2_PREVIEW_FRAME_COLOR = 0x606060;
inline constexpr uint32_t GUI2_PREVIEW_SHADOW_COLOR = 0x808080;
inline constexpr uint32_t GUI2_PREVIEW_DESK_COLOR = 0xC0C0C0; // without a background colour
inline constexpr uint32_t GUI2_PREVIEW_VIEWPORT_COLOR = 0xE4E4E4;
inline constexpr uint32_t GUI2_PREVIEW_VIEWPORT_PEN_COLOR = 0xC4C4C4;
// The log source of the preview's lines.
inline constexpr const char16_t* GUI2_PREVIEW_LOG_SOURCE = u"ReportPreview";

class CReportPreview : public CElement
{
public:
    // Available physical memory in bytes; UINT64_MAX when it cannot be told (then no render
    // is refused for memory).
    using CMemoryQuery = std::function<uint64_t()>;

    // No report, page 1 of 1, not dragging, no bitmap yet. pHost as CElement's.
    explicit CReportPreview(CAppViewHost* pHost);
    ~CReportPreview() override;

    // Shows the report from page 1 and renders with layout; the page count becomes what the
    // engine reports. Null shows the message instead, without rendering or logging (a display
    // waiting for its report).
    void SetReportInstance(std::shared_ptr<const Report_CInstance> pReport);
    // The report shown (null for none).
    const std::shared_ptr<const Report_CInstance>& GetReportInstance() const { return m_pReport; }
    // A page below 1 counts as 1. Nothing when the page is above the page count or already
    // current; else it becomes current and is rendered with layout. No redraw: the caller
    // invalidates.
    void SetPage(int nPage);
    // The current page (1-based) and the page count the engine last reported (1 before).
    int GetPage() const { return m_nPage; }
    int GetPageCount() const { return m_nPageCount; }
    // Draws the current page into the page bitmap (laid out first with bLayout), making the
    // bitmap when the paper size changed or a previous attempt failed, and resets the pan
    // (limited, or centred where the sheet fits). Without a report or a bitmap nothing is
    // drawn and the failure is logged. No redraw.
    void Render(bool bLayout);

    // The text shown without a report (empty by default).
    void SetMessage(const tstring& sMessage) { m_sMessage = sMessage; }
    const tstring& GetMessage() const { return m_sMessage; }

    // Pointer down in the element starts a drag (the preview keeps the pointer until the
    // release), moves show the thumbnail, the release applies the pan of the last move
    // (limited) and ends the drag wherever it happens. Each step repaints the preview's
    // rectangle only. Children are offered the pointer first; other events as CElement's.
    bool HandleEvent(SEvent& event) override;
    // The sheet on the desk, the thumbnail while dragging, or on the bare desk the message
    // (without a report) or the available memory (when the page could not be rendered); the
    // whole rectangle in each case, clipped to the update region's bounds. The element's own
    // parts are not painted.
    void Paint(cairo_t* pCr, const CUpdateRegion& region) override;

    // ---- State, for the display, the operator's twin and tests ----
    bool IsRendered() const { return m_bRendered; }
    bool IsDragging() const { return m_bDragging; }
    int GetPanX() const { return m_nPanX; }
    int GetPanY() const { return m_nPanY; }
    // The pan a release at the current pointer would give (the pan itself when not dragging).
    int GetProspectivePanX() const;
    int GetProspectivePanY() const;
    // Texts the page's context has laid out since its bitmap was made (0 without one).
    uint64_t GetTextLayoutCount() const;
    // Size of the page bitmap in pixels (0 until one is made).
    int GetPageWidth() const { return m_nPageWidth; }
    int GetPageHeight() const { return m_nPageHeight; }
    // 0 until a render drew a page, then GUI2_PREVIEW_MARGIN.
    int GetMargin() const { return m_nMargin; }
    // The page bitmap (CAIRO_FORMAT_RGB16_565; borrowed), null while there is none.
    cairo_surface_t* GetPageSurface() const { return m_pPageSurface; }
    // The sheet rectangle (page plus margin) at the current pan, in window pixels.
    RECT GetSheetRect() const;

    // Replaces how the available memory is asked (tests drive a failed allocation through it);
    // an empty query restores the machine's figure.
    void SetAvailableMemoryQuery(CMemoryQuery query) { m_memoryQuery = std::move(query); }
    // The machine's available physical memory (UINT64_MAX when unreadable).
    static uint64_t QueryAvailableMemory();

    // ---- Pan arithmetic (one axis, pixels) ----
    // nPan limited to at least -(nMargin + GUI2_PREVIEW_GAP) and then at most nPage + nMargin -
    // nElement + GUI2_PREVIEW_GAP (so the far limit wins where they cross), then centred when
    // the sheet and both gaps fit in the element.
    static int ClampPan(int64_t nPan, int nPage, int nMargin, int nElement);
    // The pan of a fresh render: the near end, limited and centred as ClampPan.
    static int InitialPan(int nPage, int nMargin, int nElement);

private:
    uint64_t AvailableMemory() const;
    bool MakePageBitmap(int nWidth, int nHeight);
    void DropPageBitmap();
    void ResetPan();
    void UpdatePanForSize();
    void InvalidateSelf();
    uint32_t DeskColor();
    void DrawText(cairo_t* pCr, const tstring& sText, const RECT& rcClip);
    void DrawSheet(cairo_t* pCr, const RECT& rc, int nShadow, const RECT& rcClip);
    void PaintSheet(cairo_t* pCr, const RECT& rcClip);
    void PaintThumbnail(cairo_t* pCr, const RECT& rcClip);
    void FillBands(cairo_t* pCr, const RECT& rcSheet, const RECT& rcClip, uint32_t crDesk);

    int m_nPageWidth = 0;
    int m_nPageHeight = 0;
    // The page bitmap, the cairo context on it and the report device context over that context.
    cairo_surface_t* m_pPageSurface = nullptr;
    cairo_t* m_pPageCairo = nullptr;
    std::unique_ptr<CDeviceContext> m_pDC;
    bool m_bRendered = false;
    std::shared_ptr<const Report_CInstance> m_pReport;
    tstring m_sMessage;
    bool m_bDragging = false;
    int m_nDragStartX = 0;
    int m_nDragStartY = 0;
    int64_t m_nDragDeltaX = 0;
    int64_t m_nDragDeltaY = 0;
    int m_nPage = 1;
    int m_nPageCount = 1;
    int m_nPanX = 0;
    int m_nPanY = 0;
    int m_nMargin = 0;
    // The element size the pan was last limited for; another size limits it again.
    int m_nPanWidth = -1;
    int m_nPanHeight = -1;
    CMemoryQuery m_memoryQuery;
};

} // namespace GUI2
