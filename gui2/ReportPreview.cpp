#include "gui2/ReportPreview.h"

#include <algorithm>
#include <climits>

#include "gui2/AppView.h"
#include "gui2/AppViewHost.h"
#include "gui2/TextDraw.h"
#include "gui2/Widget.h"
#include "platform/SystemInfo.h"
#include "report/DeviceContext.h"
#include "report/Instance.h"

namespace GUI2
{

namespace
{

// Centred, word-wrapped text cut to the rectangle.
constexpr uint32_t PREVIEW_TEXT_FLAGS = GUI2_DT_FITTED | DT_CENTER;

int Clamp32(int64_t n) { return static_cast<int>(std::clamp<int64_t>(n, INT_MIN, INT_MAX)); }

} // namespace

CReportPreview::CReportPreview(CAppViewHost* pHost) : CElement(pHost) {}

CReportPreview::~CReportPreview()
{
    // The view must not route a release to a preview that is gone.
    ForgetWidget(this);
    DropPageBitmap();
    if (m_pReport)
        const_cast<Report_CInstance&>(*m_pReport).ReleaseImages();
}

// ---- Report and pages ----

void CReportPreview::SetReportInstance(std::shared_ptr<const Report_CInstance> pReport)
{
    if (m_pReport && m_pReport != pReport)
        const_cast<Report_CInstance&>(*m_pReport).ReleaseImages();
    m_pReport = std::move(pReport);
    m_nPage = 1;
    m_nPageCount = 1;
    if (!m_pReport)
    {
        // No report while one is fetched is the normal state of every opening, not an error
        // of rendering: the message is shown and nothing is logged.
        m_bRendered = false;
        ResetPan();
        return;
    }
    Render(true);
}

void CReportPreview::SetPage(int nPage)
{
    nPage = std::max(nPage, 1);
    if (nPage > m_nPageCount || nPage == m_nPage)
        return;
    m_nPage = nPage;
    Render(true);
}

uint64_t CReportPreview::QueryAvailableMemory()
{
    Platform_SSystemMemory memory;
    if (!Platform_ReadSystemMemory(memory))
        return UINT64_MAX;
    return memory.m_nAvailPhys;
}

uint64_t CReportPreview::AvailableMemory() const
{
    return m_memoryQuery ? m_memoryQuery() : QueryAvailableMemory();
}

void CReportPreview::Render(bool bLayout)
{
    m_bRendered = false;
    Core_CLogStream* pLog = Host().GetLogger();
    if (!m_pReport)
    {
        pLog->LogError(GUI2_PREVIEW_LOG_SOURCE, u"Unable to setup preview DC (m_pReportInstance = NULL)");
        ResetPan();
        return;
    }
    // Printing renews the instance's laid-out pages and print variables, its working state; the
    // instance is shared, not copied, and used on this thread only (see the header).
    Report_CInstance& report = const_cast<Report_CInstance&>(*m_pReport);

    const REPORT_RECT paper = report.GetPageSetup().GetPaperPixels(GUI2_PREVIEW_DPI, GUI2_PREVIEW_DPI);
    const int nWidth = paper.Width();
    const int nHeight = paper.Height();
    if (!m_pPageSurface || nWidth != m_nPageWidth || nHeight != m_nPageHeight)
    {
        // The size is taken only with its bitmap: after a failure the next render tries again
        // instead of drawing into a bitmap of another size, or into none.
        DropPageBitmap();
        if (!MakePageBitmap(nWidth, nHeight))
        {
            ResetPan();
            return;
        }
        m_nPageWidth = nWidth;
        m_nPageHeight = nHeight;
    }

    // The page is drawn in the report's own units, scaled to the bitmap: the pages are those of
    // every other output.
    m_pDC->FillRect(report.GetPageSetup().GetPaperRect(*m_pDC), GUI2_PREVIEW_SHEET_COLOR);
    int nPage = m_nPage;
    int nPageCount = m_nPageCount;
    report.Print(*m_pDC, &nPage, &nPageCount, bLayout);
    m_nPageCount = std::max(nPageCount, 1);
    cairo_surface_flush(m_pPageSurface);
    m_nMargin = GUI2_PREVIEW_MARGIN;
    m_bRendered = true;
    ResetPan();
}

uint64_t CReportPreview::GetTextLayoutCount() const
{
    return m_pDC ? m_pDC->GetTextLayoutCount() : 0;
}

bool CReportPreview::MakePageBitmap(int nWidth, int nHeight)
{
    Core_CLogStream* pLog = Host().GetLogger();
    if (nWidth <= 0 || nHeight <= 0)
    {
        pLog->LogError(GUI2_PREVIEW_LOG_SOURCE,
                       u"Cannot create bitmap when width or height is 0 (width: %ld, height: %ld)", nWidth, nHeight);
        return false;
    }
    // 16 bits a pixel. The figures are 64-bit: a machine has more than 4 GB free.
    const int64_t nRequired = static_cast<int64_t>(nWidth) * nHeight * 2;
    const uint64_t nAvailable = AvailableMemory();
    if (static_cast<uint64_t>(nRequired) + GUI2_PREVIEW_RESERVE_BYTES >= nAvailable)
    {
        pLog->LogError(GUI2_PREVIEW_LOG_SOURCE,
                       u"Not enough memory available for CreateDIBSection (required: %lld, free: %llu)", nRequired,
                       nAvailable);
        return false;
    }
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, nWidth, nHeight);
    const cairo_status_t nStatus = cairo_surface_status(pSurface);
    if (nStatus != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(pSurface);
        pLog->LogError(GUI2_PREVIEW_LOG_SOURCE, u"CreateDIBSection failed (error: 0x%8.8X)",
                       static_cast<uint32_t>(nStatus));
        return false;
    }
    m_pPageSurface = pSurface;
    m_pPageCairo = cairo_create(pSurface);
    m_pDC = std::make_unique<CDeviceContext>(m_pPageCairo, GUI2_PREVIEW_DPI, GUI2_PREVIEW_DPI,
                                             REPORT_QUALITY_CLEARTYPE);
    return true;
}

void CReportPreview::DropPageBitmap()
{
    // The device context goes first: it draws on the context, which draws on the surface.
    m_pDC.reset();
    if (m_pPageCairo)
        cairo_destroy(m_pPageCairo);
    if (m_pPageSurface)
        cairo_surface_destroy(m_pPageSurface);
    m_pPageCairo = nullptr;
    m_pPageSurface = nullptr;
    m_nPageWidth = 0;
    m_nPageHeight = 0;
}

// ---- Pan ----

int CReportPreview::ClampPan(int64_t nPan, int nPage, int nMargin, int nElement)
{
    const int64_t nLow = -(static_cast<int64_t>(nMargin) + GUI2_PREVIEW_GAP);
    const int64_t nHigh = static_cast<int64_t>(nPage) + nMargin - nElement + GUI2_PREVIEW_GAP;
    nPan = std::min(std::max(nPan, nLow), nHigh);
    const int64_t nSheet = static_cast<int64_t>(nPage) + 2 * static_cast<int64_t>(nMargin) + 2 * GUI2_PREVIEW_GAP;
    if (nSheet < nElement)
        nPan = -((nElement - nSheet) / 2 + nMargin + GUI2_PREVIEW_GAP);
    return Clamp32(nPan);
}

int CReportPreview::InitialPan(int nPage, int nMargin, int nElement)
{
    return ClampPan(-(static_cast<int64_t>(nMargin) + GUI2_PREVIEW_GAP), nPage, nMargin, nElement);
}

void CReportPreview::ResetPan()
{
    m_nPanWidth = GetComputedWidth();
    m_nPanHeight = GetComputedHeight();
    m_nPanX = InitialPan(m_nPageWidth, m_nMargin, m_nPanWidth);
    m_nPanY = InitialPan(m_nPageHeight, m_nMargin, m_nPanHeight);
}

// A render may come before the element is laid out (a preview made and filled before it is
// shown), and a view can change size: the pan follows the size the element has.
void CReportPreview::UpdatePanForSize()
{
    if (GetComputedWidth() != m_nPanWidth || GetComputedHeight() != m_nPanHeight)
        ResetPan();
}

int CReportPreview::GetProspectivePanX() const
{
    if (!m_bDragging)
        return m_nPanX;
    return ClampPan(static_cast<int64_t>(m_nPanX) + m_nDragDeltaX, m_nPageWidth, m_nMargin, GetComputedWidth());
}

int CReportPreview::GetProspectivePanY() const
{
    if (!m_bDragging)
        return m_nPanY;
    return ClampPan(static_cast<int64_t>(m_nPanY) + m_nDragDeltaY, m_nPageHeight, m_nMargin, GetComputedHeight());
}

RECT CReportPreview::GetSheetRect() const
{
    const RECT rc = GetRect();
    return MakeRect(rc.left - m_nPanX - m_nMargin, rc.top - m_nPanY - m_nMargin,
                    rc.left + m_nPageWidth + m_nMargin - m_nPanX, rc.top + m_nPageHeight + m_nMargin - m_nPanY);
}

// A pan step changes nothing of the layout: only the preview's own pixels are painted again.
void CReportPreview::InvalidateSelf()
{
    if (CAppView* pView = GetAppView())
        pView->InvalidateRect(GetRect());
}

// ---- Events ----

bool CReportPreview::HandleEvent(SEvent& event)
{
    switch (event.m_nType)
    {
    case GUI2_EVENT_POINTER_DOWN:
    {
        if (CElement::HandleEvent(event))
            return true;
        const auto& pointer = static_cast<const SPointerEvent&>(event);
        const RECT rc = GetRect();
        if (pointer.m_nX < rc.left || pointer.m_nX >= rc.right || pointer.m_nY < rc.top || pointer.m_nY >= rc.bottom)
            return false;
        // A drag in progress here has lost the pointer (the view was rebuilt under it, say): a
        // release routed to the preview ends every drag it holds, so a new press starts afresh
        // rather than leave the thumbnail up for good.
        UpdatePanForSize();
        m_bDragging = true;
        m_nDragStartX = pointer.m_nX;
        m_nDragStartY = pointer.m_nY;
        m_nDragDeltaX = 0;
        m_nDragDeltaY = 0;
        SetPointerCapture(this);
        InvalidateSelf();
        return true;
    }
    case GUI2_EVENT_POINTER_MOVE:
    {
        if (!m_bDragging)
            return CElement::HandleEvent(event);
        // Hidden mid-drag (its display went away), the view routes the pointer from far outside:
        // that is no place the finger went, so the pan of the last real move stays.
        if (!IsShown())
            return true;
        const auto& pointer = static_cast<const SPointerEvent&>(event);
        // 64 bits: a pointer far outside the window must not overflow the difference.
        m_nDragDeltaX = static_cast<int64_t>(m_nDragStartX) - pointer.m_nX;
        m_nDragDeltaY = static_cast<int64_t>(m_nDragStartY) - pointer.m_nY;
        InvalidateSelf();
        return true;
    }
    case GUI2_EVENT_POINTER_UP:
    {
        if (!m_bDragging)
            return CElement::HandleEvent(event);
        // The pan of the last move: the release's own position may be a lost touch's.
        m_nPanX = GetProspectivePanX();
        m_nPanY = GetProspectivePanY();
        m_nDragDeltaX = 0;
        m_nDragDeltaY = 0;
        m_bDragging = false;
        ReleasePointerCapture(this);
        InvalidateSelf();
        return true;
    }
    default:
        return CElement::HandleEvent(event);
    }
}

// ---- Painting ----

uint32_t CReportPreview::DeskColor()
{
    CBackgroundPart* pBackground = GetBackgroundPart();
    double r = 0, g = 0, b = 0, a = 0;
    if (!pBackground || !pBackground->GetPattern() ||
        cairo_pattern_get_rgba(pBackground->GetPattern(), &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS)
        return GUI2_PREVIEW_DESK_COLOR;
    auto byte = [](double d) { return static_cast<uint32_t>(std::clamp(d, 0.0, 1.0) * 255.0 + 0.5); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16);
}

void CReportPreview::DrawText(cairo_t* pCr, const tstring& sText, const RECT& rcClip)
{
    CDrawContext dc(pCr, nullptr);
    CTextPart* pText = GetTextPart(true);
    pText->Realise();
    dc.SelectFont(pText->GetFont());
    dc.SetTextColor(pText->GetResolvedColor());
    RECT rc = GetRect();
    cairo_save(pCr);
    cairo_rectangle(pCr, rcClip.left, rcClip.top, rcClip.right - rcClip.left, rcClip.bottom - rcClip.top);
    cairo_clip(pCr);
    dc.Text(sText.c_str(), -1, &rc, PREVIEW_TEXT_FLAGS);
    cairo_restore(pCr);
}

void CReportPreview::FillBands(cairo_t* pCr, const RECT& rcSheet, const RECT& rcClip, uint32_t crDesk)
{
    CDrawContext dc(pCr, nullptr);
    const RECT rc = GetRect();
    const int nTop = std::clamp(rcSheet.top, rc.top, rc.bottom);
    const int nBottom = std::clamp(rcSheet.bottom, rc.top, rc.bottom);
    dc.ClippedFill(MakeRect(rc.left, rc.top, rc.right, nTop), rcClip, crDesk);
    dc.ClippedFill(MakeRect(rc.left, nBottom, rc.right, rc.bottom), rcClip, crDesk);
    dc.ClippedFill(MakeRect(rc.left, nTop, std::clamp(rcSheet.left, rc.left, rc.right), nBottom), rcClip, crDesk);
    dc.ClippedFill(MakeRect(std::clamp(rcSheet.right, rc.left, rc.right), nTop, rc.right, nBottom), rcClip, crDesk);
}

// The sheet fills rc and is framed inside its edges; the shadow lies right of it and below it,
// nShadow pixels wide and moved down and right by as much.
void CReportPreview::DrawSheet(cairo_t* pCr, const RECT& rc, int nShadow, const RECT& rcClip)
{
    CDrawContext dc(pCr, nullptr);
    dc.ClippedFill(rc, rcClip, GUI2_PREVIEW_SHEET_COLOR);
    const int nRight = rc.right - 1;
    const int nBottom = rc.bottom - 1;
    dc.ClippedLine(rc.left, rc.top, rc.left, nBottom, rcClip, GUI2_PREVIEW_FRAME_COLOR);
    dc.ClippedLine(rc.left, rc.top, nRight, rc.top, rcClip, GUI2_PREVIEW_FRAME_COLOR);
    dc.ClippedLine(rc.left, nBottom, nRight, nBottom, rcClip, GUI2_PREVIEW_FRAME_COLOR);
    dc.ClippedLine(nRight, rc.top, nRight, nBottom, rcClip, GUI2_PREVIEW_FRAME_COLOR);
    dc.ClippedFill(MakeRect(rc.right, rc.top + nShadow, rc.right + nShadow, rc.bottom + nShadow), rcClip,
                   GUI2_PREVIEW_SHADOW_COLOR);
    dc.ClippedFill(MakeRect(rc.left + nShadow, rc.bottom, rc.right, rc.bottom + nShadow), rcClip,
                   GUI2_PREVIEW_SHADOW_COLOR);
}

void CReportPreview::PaintSheet(cairo_t* pCr, const RECT& rcClip)
{
    const RECT rc = GetRect();
    const RECT rcSheet = GetSheetRect();
    FillBands(pCr, rcSheet, rcClip, DeskColor());
    DrawSheet(pCr, rcSheet, GUI2_PREVIEW_SHADOW, rcClip);

    // The visible part of the page, never beyond either end of the bitmap whatever the pan.
    const int nSourceX = std::max(0, m_nPanX);
    const int nSourceY = std::max(0, m_nPanY);
    const int nDestX = rc.left + std::max(0, -m_nPanX);
    const int nDestY = rc.top + std::max(0, -m_nPanY);
    const int nWidth = std::min(m_nPageWidth - nSourceX, (rc.right - rc.left) - std::max(0, -m_nPanX));
    const int nHeight = std::min(m_nPageHeight - nSourceY, (rc.bottom - rc.top) - std::max(0, -m_nPanY));
    RECT rcCopy;
    if (nWidth <= 0 || nHeight <= 0 ||
        !IntersectRect(rcCopy, MakeRect(nDestX, nDestY, nDestX + nWidth, nDestY + nHeight), rcClip))
        return;
    if (!m_pPageSurface || cairo_surface_status(m_pPageSurface) != CAIRO_STATUS_SUCCESS)
    {
        DrawText(pCr, m_pReport ? m_pReport->GetName() : tstring(), rcClip);
        return;
    }
    cairo_save(pCr);
    cairo_rectangle(pCr, rcCopy.left, rcCopy.top, rcCopy.right - rcCopy.left, rcCopy.bottom - rcCopy.top);
    cairo_clip(pCr);
    cairo_set_operator(pCr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(pCr, m_pPageSurface, nDestX - nSourceX, nDestY - nSourceY);
    cairo_pattern_set_filter(cairo_get_source(pCr), CAIRO_FILTER_NEAREST);
    cairo_paint(pCr);
    cairo_restore(pCr);
}

void CReportPreview::PaintThumbnail(cairo_t* pCr, const RECT& rcClip)
{
    const RECT rc = GetRect();
    const int nLeft = rc.left + GUI2_PREVIEW_THUMB_OFFSET;
    const int nTop = rc.top + GUI2_PREVIEW_THUMB_OFFSET;
    const RECT rcThumb = MakeRect(nLeft, nTop, nLeft + m_nPageWidth / GUI2_PREVIEW_THUMB_SCALE,
                                  nTop + m_nPageHeight / GUI2_PREVIEW_THUMB_SCALE);
    FillBands(pCr, rcThumb, rcClip, DeskColor());
    DrawSheet(pCr, rcThumb, GUI2_PREVIEW_THUMB_SHADOW, rcClip);

    const int nViewLeft = std::max(nLeft + GetProspectivePanX() / GUI2_PREVIEW_THUMB_SCALE, rcThumb.left);
    const int nViewTop = std::max(nTop + GetProspectivePanY() / GUI2_PREVIEW_THUMB_SCALE, rcThumb.top);
    const RECT rcView =
        MakeRect(nViewLeft, nViewTop, std::min(nViewLeft + GetComputedWidth() / GUI2_PREVIEW_THUMB_SCALE, rcThumb.right),
                 std::min(nViewTop + GetComputedHeight() / GUI2_PREVIEW_THUMB_SCALE, rcThumb.bottom));
    RECT rcShown;
    if (!IntersectRect(rcShown, rcView, rcClip))
        return;
    cairo_save(pCr);
    cairo_rectangle(pCr, rcClip.left, rcClip.top, rcClip.right - rcClip.left, rcClip.bottom - rcClip.top);
    cairo_clip(pCr);
    CDrawContext(pCr, nullptr).Rectangle(rcView, GUI2_PREVIEW_VIEWPORT_PEN_COLOR, GUI2_PREVIEW_VIEWPORT_COLOR);
    cairo_restore(pCr);
}

void CReportPreview::Paint(cairo_t* pCr, const CUpdateRegion& region)
{
    RECT rcClip;
    if (!pCr || !IntersectRect(rcClip, region.GetBounds(), GetRect()))
        return;
    // Every state paints the whole rectangle: what lay there before (another display, an
    // earlier sheet) must not show through.
    if (!m_pReport)
    {
        CDrawContext(pCr, nullptr).ClippedFill(GetRect(), rcClip, DeskColor());
        if (!m_sMessage.IsEmpty())
            DrawText(pCr, m_sMessage, rcClip);
        return;
    }
    if (!m_bRendered)
    {
        CDrawContext(pCr, nullptr).ClippedFill(GetRect(), rcClip, DeskColor());
        tstring sText;
        sText.Format(u"Cannot preview report ( available memory: %llu byte(s) )", AvailableMemory());
        DrawText(pCr, sText, rcClip);
        return;
    }
    UpdatePanForSize();
    if (m_bDragging)
        PaintThumbnail(pCr, rcClip);
    else
        PaintSheet(pCr, rcClip);
}

} // namespace GUI2
