#pragma once
// The report display: one stored report, fetched from the device ("/getreport"), laid out by
// the report engine and shown page by page in a report preview ("view.report"); a full-screen
// copy of the page ("view.fullscreen", a template cloned into the application view's
// full-screen area) and printing on the device ("/print") where the operator has the right.
//
// The location name is "<title>&<mod>:<file>" (MakeLocationName), the parameter the page
// number. Fetched instances are kept in a document cache (600 s, GUI2_REPORT_CACHE_MAX_BYTES of
// instances, the one shown always) keyed by the location name, so paging re-shows a report
// without asking the device again. While the display stays shown, the instance its preview
// holds is the report's: page turns and full screen use it after its cache entry expired, and
// a report opened anew (from the list) is looked up in the cache and fetched when it expired
// there. Ownership of an instance is
// shared by the cache and every preview that shows it: a cache that drops it (expiry, reset)
// never leaves a preview drawing freed memory.
//
// The location name travels with the fetch: an answer is stored under the report it was asked
// for and shown only while that report is still the current location. An answer counts only
// when it succeeded (HTTP status 200); a failure shows the device's reason phrase, an empty or
// unreadable body (the parser's reason logged with its line and column), or a report whose page
// header and footer leave no room for its rows (logged), "Unable to read/process report.". The
// instance is parsed and laid out on the request queue's reader thread, on that thread's own
// font map (the fetch carries its parser, with the templates folder taken at the send), so a
// large report holds neither the user-interface thread nor the device requests sent behind it;
// leaving the display gives that read up (it ends before the next element or row). Once
// delivered, the instance is this thread's alone: the preview's layout (which finds every text
// measured) and its drawing run here. Bitmaps of an instance are looked up in the configuration
// folder's "ReportTemplates/" and never outside it (the engine refuses any name that is not a
// plain file name).
//
// Printing asks the controller for the right when pressed, whatever the button looked like.
// One print order is out at a time: presses while it is out send nothing. Its answer is told
// in a notification titled with the report's title, wherever the operator is by then: a short
// notice on success, an error that stays until closed on failure. User-interface thread only.

#include <cstdint>
#include <memory>

#include "core/TString.h"
#include "gui/model/RequestSlot.h"
#include "gui2/Display.h"
#include "gui2/DocumentCache.h"

class Report_CInstance;

namespace GUI
{
class CWebRequestBase;
}

namespace GUI2
{

class CReportPreview;

// The fetch gives up after a minute, the print after ten seconds.
inline constexpr int32_t GUI2_REPORT_TIMEOUT_MS = 60000;
inline constexpr int32_t GUI2_REPORT_PRINT_TIMEOUT_MS = 10000;
// How long the notice of a sent print order stays.
inline constexpr int32_t GUI2_REPORT_PRINT_NOTICE_MS = 3000;
// The instances the cache keeps hold at most this many bytes together.
inline constexpr size_t GUI2_REPORT_CACHE_MAX_BYTES = 32 * 1024 * 1024;

class CReportDisplay : public CDisplay
{
public:
    explicit CReportDisplay(CAppViewHost* pHost);
    ~CReportDisplay() override;

    // "<title>&<report name>".
    static tstring MakeLocationName(const tstring& sTitle, const tstring& sReport);
    // Splits at the first "&"; a name without one gives two empty parts (false).
    static bool ParseLocationName(const tstring& sName, tstring& sTitle, tstring& sReport);
    // The report's templates folder: the configuration folder followed by "ReportTemplates/";
    // empty when the configuration folder cannot be told.
    static tstring GetTemplatesFolder();

    // Init and commands (paging, full screen, print); then the display's handling.
    bool HandleEvent(SEvent& event) override;

    // The display's preview (null until init, or when the theme has none).
    CReportPreview* GetPreview() const { return m_pPreview; }
    size_t GetCacheCount() const { return m_cache.GetCount(); }

private:
    void Show();
    void OnShow() override { Show(); }
    bool OnResponse(GUI::CWebRequestBase* pRequest) override;
    void OnReset() override;
    void OnHide() override;
    // The parsed and laid-out instance (null: none), or null (and it is deleted, the reason
    // logged) when its page header and footer leave no room for the body on the preview's page.
    std::unique_ptr<Report_CInstance> CheckedInstance(std::unique_ptr<Report_CInstance> pInstance);
    void OnReportAnswer(GUI::CWebRequestBase* pRequest);
    void OnPrintAnswer(GUI::CWebRequestBase* pRequest);
    bool SendFetch(const tstring& sName);
    // A repeated press orders nothing; one while a print is out waits behind it.
    void Print();
    // "button.print" shows whether the print of the report shown waits.
    void OnOrdersChanged() override;
    void ShowFullscreen();
    // The location parameter as a page number (1 when it is none) applied to the preview.
    void ApplyPage();
    void UpdatePaging(bool bRedraw);
    void UpdatePrintButton(bool bRedraw);
    void NavigateToPage(int32_t nPage);
    // The view's location name when a report display is the current location, else empty.
    tstring GetCurrentName() const;

    CReportPreview* m_pPreview = nullptr;
    CElement* m_pFullscreenTemplate = nullptr;
    GUI::CRequestSlot m_reportSlot;
    GUI::CRequestSlot m_printSlot;
    CDocumentCache<Report_CInstance> m_cache;
    // The location name the fetch out was sent for.
    tstring m_sFetchName;
    // The location name whose instance the preview holds since the display was last shown
    // anew (empty: none, or the display was left since).
    tstring m_sPreviewName;
    // The preview's instance when it is the one of that location name, else null.
    std::shared_ptr<const Report_CInstance> GetPreviewInstance(const tstring& sName) const;
    // The title of the report the last print order was sent for.
    tstring m_sPrintTitle;
};

} // namespace GUI2
