#pragma once
// A pick list: the operator chooses one entry of a list the device gave (languages, the values
// of an enumeration) from an item view that pages when the entries outnumber its room. The
// display owns the pick list and binds it to its item view and to the names of its paging bar,
// previous and next buttons and range text; those elements are looked up below the owner, so
// the bar may be missing (the list then simply does not page).
//
// The entries are the indexes 0 .. count-1 of the caller's own list, carried as the items'
// data; the pick list never reads the caller's data, it asks a callback to fill each shown
// item. The item view and the owner are borrowed from the element tree and must outlive the
// pick list's use. User-interface thread only.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/TString.h"

namespace GUI2
{

class CElement;
class CItemView;

class CPickList
{
public:
    // Called for each item of the shown page with the item's element and its entry index.
    using ItemFn = std::function<void(CElement* pItem, uintptr_t nIndex)>;

    // pOwner: the element below which the paging names are found and which is laid out again
    // when the paging bar comes or goes. pszFrame: the element laid out again and repainted
    // when a page is shown (null: the owner). The names are not copied: give literals.
    CPickList(CElement* pOwner, const char16_t* pszPaging, const char16_t* pszPrevious,
              const char16_t* pszNext, const char16_t* pszRange, const char16_t* pszFrame = nullptr);

    // The item view to fill (null unbinds: every call then does nothing).
    void Bind(CItemView* pView) { m_pView = pView; }
    CItemView* GetView() const { return m_pView; }

    // The template's look for a list of nCount entries: "large" up to 5, "medium" up to 10,
    // "small" up to 15, "tiny" up to 20, "micro" beyond, so that long lists need fewer pages.
    static const char16_t* GetItemLook(size_t nCount);

    // Empties the view and adds the entries 0 .. nCount-1 in the look for nCount, flowed into
    // pages, with the paging bar shown only when there is more than one page. Nothing is
    // materialised yet. False (nothing done) without view or outside an application view.
    bool Build(size_t nCount);
    // Turns to the page holding an entry the predicate marks (the last one when several are);
    // false (page unchanged) when no entry is marked.
    bool OpenAtPage(const std::function<bool(uintptr_t nIndex)>& isMarked);
    // Materialises the current page, hands each item to fill (null: none), sets the buttons
    // "normal" or "disabled" and the range text "<page> <'of' translated> <count>", then lays
    // out the frame and, with bRedraw, repaints it.
    void ShowPage(const ItemFn& fill, bool bRedraw);
    // Moves the current page by nStep; false (unchanged) when that page does not exist. The
    // caller shows the new page.
    bool Step(int32_t nStep);
    // fn for each materialised item of the current page.
    void ForEachShownItem(const ItemFn& fn) const;

    // +1 for the next button, -1 for the previous one (each only inside the paging bar when
    // the owner has one), 0 for anything else or null.
    int32_t PagingStepOf(const CElement* pElement) const;
    // The shown item ("view.item") that holds or is pElement; null outside the view, for the
    // view itself and for the template.
    CElement* ItemOf(CElement* pElement) const;

private:
    void Relayout(CElement* pElement) const;

    CElement* m_pOwner;
    const char16_t* m_pszPaging;
    const char16_t* m_pszPrevious;
    const char16_t* m_pszNext;
    const char16_t* m_pszRange;
    const char16_t* m_pszFrame;
    CItemView* m_pView = nullptr;
};

} // namespace GUI2
