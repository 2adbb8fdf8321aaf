#pragma once
// The application view: the root of the element tree. It owns the tree, the image store and a
// measuring context (a cairo context on a 1 x 1 image surface with the same font options as
// every paint), builds the tree from a theme layout, and collects the rectangles that elements
// invalidate into one dirty region that the window (or a test) takes and repaints. This is the
// first part of the view: the bars, displays and navigation arrive with the controller.
// User-interface thread only.

#include <cairo.h>

#include "core/LogStream.h"
#include "core/TString.h"
#include "gui2/Element.h"
#include "gui2/Resources.h"
#include "gui2/TextDraw.h"
#include "gui2/Theme.h"

namespace GUI2
{

class CAppView : public CElement
{
public:
    // pLog receives image and build errors (may be null; not owned). The view is nWidth x
    // nHeight pixels (its explicit size).
    CAppView(GUI::CApplication* pApp, Core_CLogStream* pLog, int nWidth, int nHeight);
    ~CAppView() override;

    // Clears the images, deletes every child, builds the layout's root area under the view
    // with the search list [layout, template layout] and lays the view out. True when the
    // root element was built.
    bool BuildFromTheme(const CThemeLayout* pLayout, const CThemeLayout* pTemplateLayout,
                        const tstring& sThemeFolder);
    // A new size; the tree is laid out again and everything is marked dirty.
    void SetViewSize(int nWidth, int nHeight);

    cairo_t* GetMeasureContext() const { return m_pMeasure; }
    CResources& GetResources() { return m_resources; }
    Core_CLogStream* GetLog() const { return m_pLog; }

    // Rectangles to repaint are collected here (clipped to the view), and handed to the window
    // when one is set.
    void InvalidateRect(const RECT& rc);
    void SetWindow(CInvalidateTarget* pWindow) { m_pWindow = pWindow; }
    // Copies the dirty rectangles into the region and forgets them; false when nothing is dirty.
    bool TakeDirtyRegion(CUpdateRegion& region);
    bool IsDirty() const;

    // Paints the tree limited to the region onto pCr.
    void PaintView(cairo_t* pCr, const CUpdateRegion& region);

private:
    Core_CLogStream* m_pLog;
    CResources m_resources;
    cairo_surface_t* m_pMeasureSurface;
    cairo_t* m_pMeasure;
    cairo_region_t* m_pDirty;
    CInvalidateTarget* m_pWindow = nullptr;
};

} // namespace GUI2
