#pragma once
// The item view: an element that shows a list of data items as tiles or rows, split into pages
// that fit its own rectangle. The theme gives it two hidden templates, "view.item" (one item)
// and optionally "view.headeritem" (a header row). A display adds entries (an opaque data value
// and which template), LayoutItems flows them into rows and pages, and MaterialiseItemPage
// turns only the entries of the current page into elements: clones of their template, placed
// at their computed rectangles, carrying the entry's data as user data.
//
// The clones are children of the template's parent and belong to the element tree; the view
// remembers exactly the clones it made and deletes only those when it materialises again (other
// children of that parent are never touched). A header entry starts a new row, and the last
// header is repeated at the top of every following page. User-interface thread only.

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "gui2/Element.h"

namespace GUI2
{

class CItemView : public CElement
{
public:
    explicit CItemView(CAppViewHost* pHost);
    ~CItemView() override;

    // Init finds (and hides) the templates; then the element's handling.
    bool HandleEvent(SEvent& event) override;

    // An entry with the item (header) template; its index, or -1 (nothing added) when that
    // template does not exist.
    int32_t AddItem(uintptr_t nData);
    int32_t AddHeader(uintptr_t nData);
    // No entries, no pages, page 0. The clones stay until the next MaterialiseItemPage.
    void Clear();

    uint32_t GetItemCount() const { return static_cast<uint32_t>(m_items.size()); }
    uint32_t GetPageCount() const { return static_cast<uint32_t>(m_pages.size()); }
    uint32_t GetCurrentPage() const { return m_nCurrentPage; }
    // False (no change) when nIndex is not below the page count.
    bool SetCurrentPage(uint32_t nIndex);
    // 0 for a page out of range.
    uint32_t GetPageEntryCount(uint32_t nPage) const;
    // False when page or position are out of range; either output may be null.
    bool GetPageEntry(uint32_t nPage, uint32_t nPosition, uint32_t* pnItemIndex, CElement** ppElement) const;
    // The data value of an entry; 0 out of range.
    uintptr_t GetItemData(uint32_t nItemIndex) const;

    // The item template's preferred size (measured as if visible; a percent size is that share
    // of the view's computed size, as LayoutItems takes it); 0 without template.
    int32_t GetTemplateWidth(cairo_t* pMeasure);
    int32_t GetTemplateHeight(cairo_t* pMeasure);
    CElement* GetItemTemplate() const { return m_pItemTemplate; }
    CElement* GetHeaderTemplate() const { return m_pHeaderTemplate; }

    // Flows the entries into rows and pages of the computed size; keeps the current page when
    // it still exists, else page 0.
    void LayoutItems(cairo_t* pMeasure);
    // Deletes the clones of the previous materialisation and clones the current page's
    // entries under the template's parent. Nothing without item template.
    void MaterialiseItemPage();

private:
    struct SEntry
    {
        uintptr_t m_nData = 0;
        CElement* m_pTemplate = nullptr;
    };
    struct SPlaced
    {
        uint32_t m_nItem = 0;
        int32_t m_nLeft = 0;
        int32_t m_nTop = 0;
        int32_t m_nRight = 0;
        int32_t m_nBottom = 0;
        CElement* m_pElement = nullptr;
    };

    // The template's size as a visible clone gets it (percent of the view's computed size).
    void MeasureTemplate(CElement* pTemplate, cairo_t* pMeasure, int32_t& nWidth, int32_t& nHeight) const;

    std::vector<SEntry> m_items;
    std::vector<std::vector<SPlaced>> m_pages;
    uint32_t m_nCurrentPage = 0;
    CElement* m_pItemTemplate = nullptr;
    CElement* m_pHeaderTemplate = nullptr;
    // The clones made by the last materialisation (they may outlive the pages after Clear).
    std::vector<CElement*> m_clones;
};

} // namespace GUI2
