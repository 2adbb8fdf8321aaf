/*
 * Drives an item view as a paged pick list for its owner element. Build fills the view with the
 * entry indexes and decides whether the paging bar shows; OpenAtPage and Step choose the current
 * page; ShowPage materialises that page, fills its items through the caller's callback and updates
 * the buttons and range text. PagingStepOf and ItemOf map a pressed element to a paging step or to
 * the item holding it.
 */
#include "gui2/PickList.h"

#include "gui2/AppView.h"
#include "gui2/Display.h"
#include "gui2/ItemView.h"

namespace GUI2
{

CPickList::CPickList(CElement* pOwner, const char16_t* pszPaging, const char16_t* pszPrevious,
                     const char16_t* pszNext, const char16_t* pszRange, const char16_t* pszFrame)
    : m_pOwner(pOwner), m_pszPaging(pszPaging), m_pszPrevious(pszPrevious), m_pszNext(pszNext),
      m_pszRange(pszRange), m_pszFrame(pszFrame)
{
}

const char16_t* CPickList::GetItemLook(size_t nCount)
{
    // Bounds are inclusive: 5 entries are still "large", 6 become "medium", 21 and more are
    // "micro".
    if (nCount <= 5)
        return u"large";
    if (nCount <= 10)
        return u"medium";
    if (nCount <= 15)
        return u"small";
    if (nCount <= 20)
        return u"tiny";
    return u"micro";
}

void CPickList::Relayout(CElement* pElement) const
{
    CAppView* pView = m_pOwner->GetAppView();
    if (pView && pElement)
        pElement->Layout(pView->GetMeasureContext());
}

bool CPickList::Build(size_t nCount)
{
    CAppView* pAppView = m_pOwner->GetAppView();
    if (!m_pView || !pAppView)
        return false;
    cairo_t* pMeasure = pAppView->GetMeasureContext();
    m_pView->Clear();
    // The look is set on the template before any item is added, so every item added from it takes
    // that look.
    if (CElement* pTemplate = m_pView->GetItemTemplate())
        pTemplate->SetStateSelection(GetItemLook(nCount));
    for (size_t i = 0; i < nCount; ++i)
        m_pView->AddItem(i);
    // The list may have been hidden until now, so its room is known only after a layout; and
    // the paging bar takes room from it, so a list that needs the bar is flowed again with it.
    m_pOwner->SetVisibleByName(m_pszPaging, false, false);
    Relayout(m_pOwner);
    m_pView->LayoutItems(pMeasure);
    // A bar name the owner does not have leaves the list unpaged and the bar hidden.
    if (m_pView->GetPageCount() > 1 && m_pOwner->FindByName(m_pszPaging))
    {
        m_pOwner->SetVisibleByName(m_pszPaging, true, false);
        Relayout(m_pOwner);
        m_pView->LayoutItems(pMeasure);
    }
    return true;
}

bool CPickList::OpenAtPage(const std::function<bool(uintptr_t nIndex)>& isMarked)
{
    if (!m_pView || !isMarked)
        return false;
    bool bFound = false;
    // Every page is scanned and each marked entry turns the view to its page, so the last marked
    // entry decides; SetCurrentPage comes before the or, so it still runs once bFound is true.
    for (uint32_t nPage = 0; nPage < m_pView->GetPageCount(); ++nPage)
        for (uint32_t n = 0; n < m_pView->GetPageEntryCount(nPage); ++n)
        {
            uint32_t nItem = 0;
            if (m_pView->GetPageEntry(nPage, n, &nItem, nullptr) && isMarked(m_pView->GetItemData(nItem)))
                bFound = m_pView->SetCurrentPage(nPage) || bFound;
        }
    return bFound;
}

void CPickList::ForEachShownItem(const ItemFn& fn) const
{
    if (!m_pView || !fn)
        return;
    const uint32_t nPage = m_pView->GetCurrentPage();
    for (uint32_t n = 0; n < m_pView->GetPageEntryCount(nPage); ++n)
    {
        uint32_t nItem = 0;
        CElement* pItem = nullptr;
        if (m_pView->GetPageEntry(nPage, n, &nItem, &pItem) && pItem)
            fn(pItem, m_pView->GetItemData(nItem));
    }
}

void CPickList::ShowPage(const ItemFn& fill, bool bRedraw)
{
    if (!m_pView)
        return;
    m_pView->MaterialiseItemPage();
    ForEachShownItem(fill);

    const uint32_t nPage = m_pView->GetCurrentPage();
    const uint32_t nCount = m_pView->GetPageCount();
    // Page 0 disables previous; the last page, or an empty view, disables next.
    m_pOwner->SetStateByName(m_pszPrevious, nPage > 0 ? u"normal" : u"disabled", false);
    m_pOwner->SetStateByName(m_pszNext, nPage + 1 < nCount ? u"normal" : u"disabled", false);
    // An empty view reads as page 1 of 1 rather than 1 of 0.
    const tstring sRange = FormatPageRange(int64_t(nPage) + 1, m_pOwner->Host().GetText(tstring(u"of")),
                                           nCount < 1 ? 1 : nCount);
    m_pOwner->SetTextByName(m_pszRange, sRange, 0);

    // Without a frame name the owner is laid out; a frame name that is not found skips both layout
    // and repaint.
    CElement* pFrame = m_pszFrame ? m_pOwner->FindByName(m_pszFrame) : m_pOwner;
    if (!pFrame)
        return;
    Relayout(pFrame);
    if (bRedraw)
        pFrame->Invalidate();
}

bool CPickList::Step(int32_t nStep)
{
    if (!m_pView)
        return false;
    // Widened to 64 bits so page 0 with step -1 gives -1 and is refused instead of wrapping to a
    // huge page.
    const int64_t nPage = static_cast<int64_t>(m_pView->GetCurrentPage()) + nStep;
    return nPage >= 0 && nPage <= UINT32_MAX && m_pView->SetCurrentPage(static_cast<uint32_t>(nPage));
}

int32_t CPickList::PagingStepOf(const CElement* pElement) const
{
    if (!pElement)
        return 0;
    // When the owner has a paging bar, a button of the same name outside it is not taken as a
    // step; without a bar the name alone counts.
    if (const CElement* pPaging = m_pOwner->FindByName(m_pszPaging); pPaging && !pElement->IsInside(pPaging))
        return 0;
    if (pElement->GetName().Equals(m_pszNext, true))
        return 1;
    if (pElement->GetName().Equals(m_pszPrevious, true))
        return -1;
    return 0;
}

CElement* CPickList::ItemOf(CElement* pElement) const
{
    // The walk up stops at the view, but it starts at the parent: the view itself would walk
    // past it into the rest of the tree.
    if (!m_pView || !pElement || pElement == m_pView || !pElement->IsInside(m_pView))
        return nullptr;
    CElement* pItem = pElement->GetName().Equals(u"view.item", true)
                          ? pElement
                          : pElement->FindAncestorByName(u"view.item", m_pView);
    // The template carries the item name too, so it is excluded here.
    return pItem && pItem != m_pView && pItem != m_pView->GetItemTemplate() ? pItem : nullptr;
}

} // namespace GUI2
