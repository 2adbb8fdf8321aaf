#pragma once
// The reports display: the stored reports of one report page of the navigation (its type is
// the device's filter), one screenful at a time, paged by the device relative to a report
// position. The location parameter "1|<position>" asks for the reports before the position,
// "0|<position>" for those after it; anything else means the newest ones. The device's bounds
// are inclusive: its answer holds the report at the position too, which paging showed on the
// page it came from, so that report is left out (except at the newest and oldest ends, where
// the position is the latest or oldest report). A page that left a bound out pages on from it
// with "2|<position>" (before and at) or "3|<position>" (after and at), so each report is shown
// once whichever way the operator pages. Pressing a report opens the report display.
//
// Pages are kept in a document cache (600 s, shared ownership) keyed by the location
// parameter, emptied when another report page is shown and on reset. While the newest page (or
// nothing) is shown, a check every ten seconds asks whether a newer report exists and, when one
// does, the display jumps to the newest page. A newest page that comes back shorter than asked
// while older reports exist is asked again from the latest position backwards, at most once for
// a given latest position, so a device that always answers short pages does not send the
// display round for ever.
//
// Page requests and checks share one request slot and its sequence, so whichever was sent last
// is the only answer taken. The location name and parameter a request was sent for travel
// with it: an answer is stored under the parameter it was asked for and shown only while that
// location is still the current one. An answer counts only when it succeeded (HTTP status 200);
// a failure shows the device's reason phrase and leaves the shown page as it is.
// User-interface thread only.

#include <cstdint>
#include <memory>
#include <set>

#include "core/TString.h"
#include "gui/model/RequestSlot.h"
#include "gui/model/Reports.h"
#include "gui2/Display.h"
#include "gui2/DocumentCache.h"

namespace GUI
{
class CReportsPage;
class CWebRequestBase;
} // namespace GUI

namespace GUI2
{

// The newest check: every ten seconds; both requests give up after a minute.
inline constexpr uint32_t GUI2_REPORTS_PERIOD_MS = 10000;
inline constexpr int32_t GUI2_REPORTS_TIMEOUT_MS = 60000;
// Longest report name ("<mod>:<file>") a location takes, in characters; an entry with a longer
// name is not offered (a cut name would fetch and print another file).
inline constexpr size_t GUI2_REPORTS_NAME_MAX = 255;

class CReportsDisplay : public CItemsDisplay
{
public:
    explicit CReportsDisplay(CAppViewHost* pHost);
    ~CReportsDisplay() override;

    // One item per report of the current page.
    void FillItems() override;
    // Time (when the page shows time stamps) and text of the item's report.
    void UpdateItem(CElement* pElement, bool bRedraw) override;
    // Opens the item's report in the report display (page 1).
    void ItemClicked(CElement* pItem, CElement* pPressed) override;
    // Older, newer, newest and oldest page; each only with a current page.
    void NextPage() override;
    void PreviousPage() override;
    void FirstPage() override;
    void LastPage() override;
    // Before and skip from the location parameter (see the header comment).
    void ApplyPageParameter() override;
    // Fills the item view from the current page, page texts and buttons; clears the error.
    void Rebuild() override;
    // "first\r\n-\r\nlast" of the current page, else empty.
    void UpdatePageIndicator() override;
    // Newer buttons disabled at the newest end, older ones at the oldest end; all without page.
    void UpdatePagingButtons(bool bRedraw) override;

    // The shown page (null before an answer, or when the device has no reports).
    const GUI::CReports* GetReports() const { return m_pReports.get(); }
    const tstring& GetSkip() const { return m_sSkip; }
    bool IsBefore() const { return m_bBefore; }
    int32_t GetRequestedCount() const { return m_nRequestedCount; }
    size_t GetCacheCount() const { return m_cache.GetCount(); }

    // Splits "1|<position>" or "0|<position>", and "2|" and "3|" the same ways with the report
    // at the position kept (*pbKeepBound, may be null); false (before true, skip "now", not
    // kept) for anything else, a parameter of two characters included.
    static bool ParsePageParameter(const tstring& sParameter, bool& bBefore, tstring& sSkip,
                                   bool* pbKeepBound = nullptr);
    // Takes the report at the parameter's position out of a page answer when the device
    // included it and the parameter leaves it out; true when one was taken out.
    static bool DropShownBound(GUI::CReports& reports, const tstring& sParameter);
    // True when the page holds the newest report (last equals latest) or the oldest one (first
    // equals oldest).
    static bool IsAtNewestEnd(const GUI::CReports& reports) { return reports.m_sLast == reports.m_sLatest; }
    static bool IsAtOldestEnd(const GUI::CReports& reports) { return reports.m_sFirst == reports.m_sOldest; }

private:
    enum
    {
        REQUEST_NONE = 0,
        REQUEST_PAGE = 1,
        REQUEST_CHECK = 2,
    };

    // The view's current page when it is a report page, else null.
    const GUI::CReportsPage* GetReportsPage() const;
    void Clear();
    void OnReset() override;
    void OnShow() override;
    void OnTick() override;
    bool SendPageRequest();
    bool SendCheckRequest();
    bool SendReportsRequest(int32_t nRequestId, const tstring& sPath, int32_t nKind);
    // True when the answer was this display's (taken or dropped here).
    bool OnResponse(GUI::CWebRequestBase* pRequest) override;
    // nAnswered: the reports the device sent, before a bound was left out.
    void OnReports(std::shared_ptr<GUI::CReports> pNew, bool bCheck, const tstring& sKey, size_t nAnswered);
    // The shown page left out the report at its newest (or oldest) end's position.
    bool IsBoundDropped(bool bNewestEnd) const;
    void NavigateToParameter(const char16_t* pszFormat, const tstring& sPosition);
    // The location name the display was shown for is still the view's.
    bool IsShownLocation() const;

    CDocumentCache<GUI::CReports> m_cache;
    // The skipped entries warned about: the list is fetched at every poll.
    std::set<tstring> m_warnedEntries;
    std::shared_ptr<const GUI::CReports> m_pReports;
    tstring m_sSkip = u"now";
    bool m_bBefore = true;
    GUI::CRequestSlot m_slot;
    int32_t m_nRequestedCount = 0;
    bool m_bError = false;
    tstring m_sShownName;
    // What the request out was sent for: its kind, location name and parameter.
    int32_t m_nRequestKind = REQUEST_NONE;
    tstring m_sRequestName;
    tstring m_sRequestParameter;
    // The latest position of the last jump to the newest page: a short newest page of that
    // position is shown, not asked again.
    tstring m_sJumpedLatest;
};

} // namespace GUI2
