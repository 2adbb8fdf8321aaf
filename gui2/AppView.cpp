#include "gui2/AppView.h"

#include "gui2/Builder.h"

namespace GUI2
{

CAppView::CAppView(GUI::CApplication* pApp, Core_CLogStream* pLog, int nWidth, int nHeight)
    : CElement(pApp), m_pLog(pLog), m_resources(pLog),
      m_pMeasureSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), m_pMeasure(cairo_create(m_pMeasureSurface)),
      m_pDirty(cairo_region_create())
{
    SetWidth(nWidth, GUI2_SIZE_PIXELS);
    SetHeight(nHeight, GUI2_SIZE_PIXELS);
    SetComputedSize(nWidth, nHeight);
}

CAppView::~CAppView()
{
    // The tree borrows pictures from the store: it goes first.
    RemoveAllChildren(true);
    cairo_region_destroy(m_pDirty);
    cairo_destroy(m_pMeasure);
    cairo_surface_destroy(m_pMeasureSurface);
}

bool CAppView::BuildFromTheme(const CThemeLayout* pLayout, const CThemeLayout* pTemplateLayout,
                              const tstring& sThemeFolder)
{
    RemoveAllChildren(true);
    m_resources.ClearThemeImages();
    if (!pLayout || !pLayout->GetRootArea())
        return false;
    tagSBuildContext context;
    context.m_layouts = {pLayout, pTemplateLayout};
    context.m_sThemeFolder = sThemeFolder;
    context.m_pResources = &m_resources;
    context.m_pLog = m_pLog;
    CElement* pRoot = BuildElement(GetApplication(), pLayout->GetRootArea(), context, this);
    Layout(m_pMeasure);
    InvalidateRect(GetRect());
    return pRoot != nullptr;
}

void CAppView::SetViewSize(int nWidth, int nHeight)
{
    SetWidth(nWidth, GUI2_SIZE_PIXELS);
    SetHeight(nHeight, GUI2_SIZE_PIXELS);
    Layout(m_pMeasure);
    InvalidateRect(GetRect());
}

void CAppView::InvalidateRect(const RECT& rc)
{
    RECT r;
    if (!IntersectRect(r, rc, GetRect()))
        return;
    cairo_rectangle_int_t cr{r.left, r.top, r.right - r.left, r.bottom - r.top};
    cairo_region_union_rectangle(m_pDirty, &cr);
    if (m_pWindow)
        m_pWindow->InvalidateRect(r);
}

bool CAppView::IsDirty() const { return !cairo_region_is_empty(m_pDirty); }

bool CAppView::TakeDirtyRegion(CUpdateRegion& region)
{
    if (!IsDirty())
        return false;
    if (!region.SetFromRegion(m_pDirty))
    {
        cairo_rectangle_int_t extents;
        cairo_region_get_extents(m_pDirty, &extents);
        region.SetFromRect(MakeRect(extents.x, extents.y, extents.x + extents.width, extents.y + extents.height));
    }
    cairo_region_destroy(m_pDirty);
    m_pDirty = cairo_region_create();
    return true;
}

void CAppView::PaintView(cairo_t* pCr, const CUpdateRegion& region) { PaintTree(pCr, region); }

} // namespace GUI2
