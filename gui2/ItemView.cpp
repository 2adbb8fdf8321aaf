/*
 * Turns a list of entries into pages of placed elements for the item view. AddItem and AddHeader
 * record a data value with its template. LayoutItems flows the entries left to right into rows and
 * pages that fit the view's computed size. MaterialiseItemPage then clones the templates of the
 * current page's entries under the template's parent, at the rectangles the layout computed. The
 * templates are looked up only on init, so entries can only be added after it. Pages hold entry
 * indices, so layout must run again after any change to the entries or the size, and
 * materialisation must run after layout.
 */
#include "gui2/ItemView.h"

#include <algorithm>
#include <unordered_set>

namespace GUI2
{

CItemView::CItemView(CAppViewHost* pHost) : CElement(pHost) {}

CItemView::~CItemView() = default;

bool CItemView::HandleEvent(SEvent& event)
{
    if (event.m_nType == GUI2_EVENT_INIT)
    {
        // The clones carry the templates' names but come after them in the tree, so the
        // first match is always the template itself.
        if (!m_pItemTemplate)
            m_pItemTemplate = FindByName(u"view.item");
        if (!m_pHeaderTemplate)
            m_pHeaderTemplate = FindByName(u"view.headeritem");
        if (m_pItemTemplate)
            m_pItemTemplate->SetVisible(false);
        if (m_pHeaderTemplate)
            m_pHeaderTemplate->SetVisible(false);
    }
    return CElement::HandleEvent(event);
}

int32_t CItemView::AddItem(uintptr_t nData)
{
    if (!m_pItemTemplate)
        return -1;
    m_items.push_back({nData, m_pItemTemplate});
    return static_cast<int32_t>(m_items.size() - 1);
}

int32_t CItemView::AddHeader(uintptr_t nData)
{
    if (!m_pHeaderTemplate)
        return -1;
    m_items.push_back({nData, m_pHeaderTemplate});
    return static_cast<int32_t>(m_items.size() - 1);
}

void CItemView::Clear()
{
    m_items.clear();
    m_pages.clear();
    m_nCurrentPage = 0;
}

bool CItemView::SetCurrentPage(uint32_t nIndex)
{
    if (nIndex >= m_pages.size())
        return false;
    m_nCurrentPage = nIndex;
    return true;
}

uint32_t CItemView::GetPageEntryCount(uint32_t nPage) const
{
    return nPage < m_pages.size() ? static_cast<uint32_t>(m_pages[nPage].size()) : 0;
}

bool CItemView::GetPageEntry(uint32_t nPage, uint32_t nPosition, uint32_t* pnItemIndex, CElement** ppElement) const
{
    if (nPage >= m_pages.size() || nPosition >= m_pages[nPage].size())
        return false;
    const SPlaced& placed = m_pages[nPage][nPosition];
    if (pnItemIndex)
        *pnItemIndex = placed.m_nItem;
    if (ppElement)
        *ppElement = placed.m_pElement;
    return true;
}

uintptr_t CItemView::GetItemData(uint32_t nItemIndex) const
{
    return nItemIndex < m_items.size() ? m_items[nItemIndex].m_nData : 0;
}

void CItemView::MeasureTemplate(CElement* pTemplate, cairo_t* pMeasure, int32_t& nWidth, int32_t& nHeight) const
{
    nWidth = nHeight = 0;
    if (!pTemplate)
        return;
    // Measured as the visible clone will be: its hidden children count for nothing.
    const bool bVisible = pTemplate->IsVisible();
    pTemplate->SetVisible(true);
    int w = 0, h = 0;
    pTemplate->GetPreferredSize(pMeasure, w, h);
    pTemplate->SetVisible(bVisible);
    // A percent size is a share of the view, as the element layout gives it.
    if (pTemplate->GetWidthMode() == GUI2_SIZE_PERCENT)
        w = static_cast<int>(static_cast<int64_t>(GetComputedWidth()) * pTemplate->GetWidth() / 100);
    if (pTemplate->GetHeightMode() == GUI2_SIZE_PERCENT)
        h = static_cast<int>(static_cast<int64_t>(GetComputedHeight()) * pTemplate->GetHeight() / 100);
    nWidth = std::max(w, 0);
    nHeight = std::max(h, 0);
}

int32_t CItemView::GetTemplateWidth(cairo_t* pMeasure)
{
    int32_t w = 0, h = 0;
    MeasureTemplate(m_pItemTemplate, pMeasure, w, h);
    return w;
}

int32_t CItemView::GetTemplateHeight(cairo_t* pMeasure)
{
    int32_t w = 0, h = 0;
    MeasureTemplate(m_pItemTemplate, pMeasure, w, h);
    return h;
}

void CItemView::LayoutItems(cairo_t* pMeasure)
{
    // The page index is restored at the end through SetCurrentPage, which refuses an index the new
    // layout no longer has, so the view falls back to page 0.
    const uint32_t nRemembered = m_nCurrentPage;
    m_pages.clear();
    m_nCurrentPage = 0;

    const int32_t W = GetComputedWidth();
    const int32_t H = GetComputedHeight();
    // Every entry of a template has the same size: measure each template once.
    int32_t nItemW = 0, nItemH = 0, nHeaderW = 0, nHeaderH = 0;
    MeasureTemplate(m_pItemTemplate, pMeasure, nItemW, nItemH);
    MeasureTemplate(m_pHeaderTemplate, pMeasure, nHeaderW, nHeaderH);

    std::vector<SPlaced>* pPage = nullptr;
    int32_t x = 0, nRowTop = 0, nRowBottom = 0;
    // The index of the last header placed, or -1 before any header; 64 bits hold both -1 and any
    // entry index.
    int64_t nHeader = -1;
    int32_t nLastHeaderW = 0, nLastHeaderH = 0;
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        const bool bHeader = m_pHeaderTemplate && m_items[i].m_pTemplate == m_pHeaderTemplate;
        const int32_t w = bHeader ? nHeaderW : nItemW;
        const int32_t h = bHeader ? nHeaderH : nItemH;
        // A header always starts a new row, and any entry that would pass the right edge wraps to
        // the next row. For example, with W=300 and items 100 wide, the third item ends exactly at
        // 300 and fits, and the fourth wraps. An entry wider than W still gets a row of its own.
        if (bHeader || x + w > W)
        {
            x = 0;
            nRowTop = nRowBottom;
        }
        // The first entry, or one whose row would pass the bottom, opens a page. For example, with
        // H=200, a 40-high header and 80-high items, rows lie at 40-120 and 120-200. The next row
        // would end at 280, so it opens a page that repeats the header at 0-40 and puts the items
        // below it from 40.
        if (!pPage || nRowTop + h > H)
        {
            m_pages.emplace_back();
            pPage = &m_pages.back();
            x = nRowTop = nRowBottom = 0;
            if (nHeader >= 0 && !bHeader)
            {
                // The repeated header points at the same entry as the original, so its clone
                // carries that header's data.
                pPage->push_back({static_cast<uint32_t>(nHeader), 0, 0, nLastHeaderW, nLastHeaderH, nullptr});
                nRowTop = nRowBottom = nLastHeaderH;
            }
        }
        pPage->push_back({static_cast<uint32_t>(i), x, nRowTop, x + w, nRowTop + h, nullptr});
        x += w;
        nRowBottom = std::max(nRowBottom, nRowTop + h);
        if (bHeader)
        {
            nHeader = static_cast<int64_t>(i);
            nLastHeaderW = w;
            nLastHeaderH = h;
        }
    }
    SetCurrentPage(nRemembered);
}

void CItemView::MaterialiseItemPage()
{
    if (!m_pItemTemplate)
        return;
    CElement* pParent = m_pItemTemplate->GetParent();
    if (!pParent)
        return;

    // Only what this view made goes: the pointers are compared, never followed, so a clone
    // that something else already removed cannot be touched, and other children of the
    // parent (a title, an overlay) stay.
    if (!m_clones.empty())
    {
        // Gathers the siblings to remove first and removes them afterwards, because removing a
        // child during the sibling walk would cut the walk short.
        const std::unordered_set<const CElement*> made(m_clones.begin(), m_clones.end());
        std::vector<CElement*> doomed;
        for (CElement* p = pParent->GetFirstChild(); p; p = p->GetNextSibling())
            if (p != m_pItemTemplate && p != m_pHeaderTemplate && made.count(p))
                doomed.push_back(p);
        m_clones.clear();
        for (CElement* p : doomed)
            pParent->RemoveChild(p, true);
    }
    // The pointers on every page refer to clones that were just removed, so they are cleared
    // before the new ones are recorded.
    for (auto& page : m_pages)
        for (SPlaced& placed : page)
            placed.m_pElement = nullptr;

    // With no pages (no entries), nothing is cloned, but the old clones are already gone.
    if (m_nCurrentPage >= m_pages.size())
        return;
    for (SPlaced& placed : m_pages[m_nCurrentPage])
    {
        CElement* pTemplate = m_items[placed.m_nItem].m_pTemplate;
        CElement* pClone = pTemplate ? pTemplate->Clone() : nullptr;
        if (!pClone)
            continue;
        // The clone is initialised first, and then its alignment, dock and size modes are
        // overridden. This makes the offsets measure from the parent's top left corner and the
        // pixel size match the rectangle from LayoutItems. SetVisible undoes the template's hidden
        // state.
        pClone->SendEvent(GUI2_EVENT_INIT, nullptr);
        pClone->SetHAlign(GUI2_HALIGN_LEFT);
        pClone->SetVAlign(GUI2_VALIGN_TOP);
        pClone->SetDock(GUI2_DOCK_NONE);
        pClone->SetOffsetX(placed.m_nLeft);
        pClone->SetOffsetY(placed.m_nTop);
        pClone->SetWidth(placed.m_nRight - placed.m_nLeft, GUI2_SIZE_PIXELS);
        pClone->SetHeight(placed.m_nBottom - placed.m_nTop, GUI2_SIZE_PIXELS);
        // This is the same value that GetItemData returns for the entry.
        pClone->SetUserData(m_items[placed.m_nItem].m_nData);
        pClone->SetVisible(true);
        placed.m_pElement = pClone;
        m_clones.push_back(pClone);
        pParent->AddChild(pClone);
    }
}

} // namespace GUI2
