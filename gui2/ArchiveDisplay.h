#pragma once
// The archive display: one record of an archive, opened from the archives display, as a list
// of its named values with units, paged on the screen. The location name carries the record:
// a title ("id (timestamp)"), "&", and the query of the record's request (archive, start, count,
// datetimeformat, language, shorttexts, ascending, type; every text value percent-encoded), so
// Back and Forward reach the same record again. The request is built again from the query's
// values by the path builder, never sent as the history holds it.
//
// A record fetched is kept for GUI2_DOCUMENT_CACHE_MAX_AGE_MS in a document cache under its
// location name (shared ownership, aged on the controller's monotonic clock); the answer is
// stored under the name it was asked for. Only an answer with exactly the pressed record is
// data: the device finds a record by its stamp, so an answer holding another record (two
// records with one stamp) shows the failure text instead of that record's values. An
// answer that failed (anything but HTTP status 200) covers the list with the error and keeps
// what is shown. Another record, or a reset, empties the cache. User-interface thread only.

#include <cstdint>
#include <memory>

#include "core/TString.h"
#include "gui/model/HistData.h"
#include "gui2/Display.h"
#include "gui2/DocumentCache.h"
#include "gui2/DocumentFeed.h"

namespace GUI
{
class CWebRequestBase;
}

namespace GUI2
{

// The longest title a location name carries, in characters (a longer one is cut).
inline constexpr size_t GUI2_ARCHIVE_TITLE_MAX = 511;
// A record request gives up after a minute.
inline constexpr int32_t GUI2_ARCHIVE_TIMEOUT_MS = 60000;

class CArchiveDisplay : public CItemsDisplay
{
public:
    explicit CArchiveDisplay(CAppViewHost* pHost);
    ~CArchiveDisplay() override;

    // "id (timestamp)", cut to GUI2_ARCHIVE_TITLE_MAX characters.
    static tstring MakeTitle(const tstring& sId, const tstring& sTimestamp);
    // The record's query, text values percent-encoded; empty when a text has no UTF-8 form.
    static tstring MakeQuery(const tstring& sArchive, const tstring& sTimestamp, const tstring& sDateTimeFormat,
                             int32_t nLanguage, bool bShortTexts);
    // Title "&" query; empty when the query is.
    static tstring MakeLocationName(const tstring& sTitle, const tstring& sQuery);
    // Splits at the "&" that starts the query (a title may hold "&" of its own); a name without
    // a query gives an empty title and query.
    static void ParseLocationName(const tstring& sName, tstring& sTitle, tstring& sQuery);
    // The request path of a query from MakeQuery with the user key; empty when the query names
    // no archive or start.
    static tstring MakeRequestPath(const tstring& sUserKey, const tstring& sQuery);
    // True when the document holds exactly one record and it is the record the location name
    // was made for (its id, asked by its stamp).
    static bool IsRecordOfName(const GUI::CHistData& data, const tstring& sName);

    // One item per value of the shown record, the value's position as data.
    void FillItems() override;
    // Name, value and unit; "view.item.value" "number" with a unit, else "default".
    void UpdateItem(CElement* pElement, bool bRedraw) override;
    // Overlays hidden, then the base rebuild (the values are paged here by the location
    // parameter).
    void Rebuild() override;

    // The shown record's document (null while none is), and the cache, for tests.
    const GUI::CHistData* GetDocument() const { return m_pDocument.get(); }
    CDocumentCache<GUI::CHistData>& GetCache() { return m_cache; }

private:
    void Clear();
    void OnReset() override { Clear(); }
    void OnShow() override;
    bool OnResponse(GUI::CWebRequestBase* pRequest) override;
    void OnRecord(std::unique_ptr<GUI::CHistData> pNew, const tstring& sKey);

    CDocumentFeed<GUI::CHistData> m_feed;
    CDocumentCache<GUI::CHistData> m_cache;
    std::shared_ptr<const GUI::CHistData> m_pDocument;
    tstring m_sShownName;
};

} // namespace GUI2
