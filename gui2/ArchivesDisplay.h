#pragma once
// The archives display: the records of the archive that an archive page of the navigation names,
// one screenful at a time, newest first. Paging is the device's: a page is asked for by how many
// records to skip, the skip is the location parameter (so Back returns to the previous page),
// and the number of records asked for is what fits on the screen (ItemsPerPage). The first page
// is refreshed every ten seconds while shown, by the page's changestamp, or by its cacheid when
// the device gives no changestamp; an answer without records means nothing changed, unless it
// names another cacheid: the device rebuilt its archive cache, so every held page is dropped and
// the shown one fetched again in full. A refresh that brings records drops the other held pages
// too (the new records moved every page after the first). Pressing a record opens it in the
// archive display (gui2/ArchiveDisplay.h).
//
// The device's record count ("nr") is a hint only: a page shorter than asked ends the archive,
// an answer without a count is paged while its pages come full, and a page that comes back
// empty past the first marks where the archive ends and moves on (without a history entry) to
// the last page known to hold records. The records shown, not the count, decide the empty
// text.
//
// Pages fetched are kept for GUI2_DOCUMENT_CACHE_MAX_AGE_MS in a document cache
// (gui2/DocumentCache.h: shared ownership, aged on the controller's monotonic clock), so paging
// back and forth asks the device only once. The cache key names the archive and the skip, and
// it travels with the request: an answer that arrives after the operator paged on is stored
// under the page it was asked for and shows nothing. Another archive page, another language or
// a reset empties the cache.
//
// An answer is data only when it succeeded with HTTP status 200; any other answer covers the
// list with the error and what is shown stays. The page moves act only where the paging
// buttons are enabled: the last page is the one the indicator counts last, and "next" on it
// does nothing. User-interface thread only.

#include <cstdint>
#include <memory>

#include "core/TString.h"
#include "gui/model/HistData.h"
#include "gui2/Display.h"
#include "gui2/DocumentCache.h"
#include "gui2/DocumentFeed.h"

namespace GUI
{
class CHistDataPage;
class CWebRequestBase;
} // namespace GUI

namespace GUI2
{

// The first page is refreshed this often while shown; every archive request gives up after a
// minute (a device may take a while to read a long archive).
inline constexpr uint32_t GUI2_ARCHIVES_PERIOD_MS = 10000;
inline constexpr int32_t GUI2_ARCHIVES_TIMEOUT_MS = 60000;

class CArchivesDisplay : public CItemsDisplay
{
public:
    explicit CArchivesDisplay(CAppViewHost* pHost);
    ~CArchivesDisplay() override;

    // One item per record of the shown page, the record as data.
    void FillItems() override;
    // Date and time from the record's timestamp, the record's id as text.
    void UpdateItem(CElement* pElement, bool bRedraw) override;
    // Opens the pressed record in the archive display.
    void ItemClicked(CElement* pItem, CElement* pPressed) override;
    // Each moves by ItemsPerPage records and navigates with the new skip as parameter; nothing
    // happens without a shown page or where that button is disabled.
    void NextPage() override;
    void PreviousPage() override;
    void FirstPage() override;
    void LastPage() override;
    // The skip from the location parameter: a whole number of 0 or more, else 0.
    void ApplyPageParameter() override;
    // Overlays hidden, the shown page's records as items, page texts and buttons.
    void Rebuild() override;
    // "page of pages" from the skip and the records the archive is known to hold; the page
    // number alone while the end is not known; empty without records.
    void UpdatePageIndicator() override;
    void UpdatePagingButtons(bool bRedraw) override;

    // The shown page (null while none is), the skip and the cache, for tests.
    const GUI::CHistData* GetDocument() const { return m_pDocument.get(); }
    int32_t GetSkip() const { return m_nSkip; }
    CDocumentCache<GUI::CHistData>& GetCache() { return m_cache; }
    // The cache key of a page of the shown archive.
    tstring MakeCacheKey(int32_t nSkip) const;

private:
    // The view's current page when it is an archive page, else null.
    const GUI::CHistDataPage* GetArchivePage() const;
    void Clear();
    void OnReset() override { Clear(); }
    void OnShow() override;
    // A refresh of the first page, or a new try of a page that never came.
    void OnTick() override;
    // The page of the skip; with bRefresh the refresh of the held first page.
    bool RequestPage(bool bRefresh);
    bool OnResponse(GUI::CWebRequestBase* pRequest) override;
    void OnPage(std::unique_ptr<GUI::CHistData> pNew, const tstring& sKey);
    // Navigates to the same location with the skip as parameter (bAdd: as a new history entry).
    void NavigateToSkip(int32_t nSkip, bool bAdd = true);
    int32_t GetPageSize();
    // How many records the archive holds as far as paging goes, from the shown page, the
    // device's count and what earlier pages showed; bKnown false when a full page came without
    // a count (one more page may follow). 0 without a shown page.
    int64_t GetPagingTotal(bool* pbKnown = nullptr);
    // Forgets what was learned about the archive's end.
    void ForgetEnd();

    CDocumentFeed<GUI::CHistData> m_feed;
    CDocumentCache<GUI::CHistData> m_cache;
    std::shared_ptr<const GUI::CHistData> m_pDocument;
    int32_t m_nSkip = 0;
    // The request out is the refresh of the first page (not a fetch of a page in full).
    bool m_bRefreshOut = false;
    // What pages showed about the archive's end: it holds at most m_nEnd records (below 0: not
    // known), and the page at m_nFilledSkip held records (below 0: none seen).
    int64_t m_nEnd = -1;
    int32_t m_nFilledSkip = -1;
    // What the cache holds pages of: the location name, the archive and the language.
    tstring m_sShownIdentity;
};

} // namespace GUI2
