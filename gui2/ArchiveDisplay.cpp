/*
 * Builds and reads the location name of one archive record, fetches that record and lists its
 * values. OnShow splits the shown name into title and query, takes the record from the cache or
 * asks the feed for it, keyed by the name itself. OnRecord keeps an answer only while that name is
 * still shown and only when IsRecordOfName matches it, then caches it and rebuilds. FillItems and
 * UpdateItem read the single record's values by the position stored as each item's data. MakeQuery
 * puts the archive key first and MakeLocationName adds the "&" before it, which is what
 * ParseLocationName searches for.
 */
#include "gui2/ArchiveDisplay.h"

#include "core/NumText.h"
#include "core/QueryString.h"
#include "gui/model/RequestPaths.h"
#include "gui/model/WebRequestBase.h"
#include "gui2/AppView.h"
#include "gui2/Event.h"
#include "gui2/ItemView.h"

namespace GUI2
{

namespace
{

// Where the query begins in a location name: its first key. Query values are percent-encoded,
// so the query holds no second "&archive=".
constexpr const char16_t* QUERY_START = u"&archive=";

// Adds "key=value", with "&" only between pairs; a failed encoding returns before sQuery changes,
// and the caller then gives up the whole query.
bool AppendEncoded(tstring& sQuery, const char16_t* pszKey, const tstring& sValue)
{
    tstring sEncoded;
    if (Web_UrlEncodeString(sValue, sEncoded) != WEB_RESULT_OK)
        return false;
    if (!sQuery.IsEmpty())
        sQuery += u'&';
    sQuery += pszKey;
    sQuery += u'=';
    sQuery += sEncoded;
    return true;
}

} // namespace

CArchiveDisplay::CArchiveDisplay(CAppViewHost* pHost)
    : CItemsDisplay(pHost),
      m_feed(*this, GUI::WEBREQUEST_ID_ARCHIVE, 0, GUI2_ARCHIVE_TIMEOUT_MS, u"Failed to obtain archive record."),
      m_cache([this]() { return GetNow(); })
{
    m_feed.SetParser([](Core_CLogStream* pLog) { return std::make_unique<GUI::CHistDataParser>(pLog); });
}

CArchiveDisplay::~CArchiveDisplay() = default;

// ---- Location names ----

tstring CArchiveDisplay::MakeTitle(const tstring& sId, const tstring& sTimestamp)
{
    tstring sTitle;
    sTitle.Format(u"%s (%s)", sId, sTimestamp);
    // Example: a 520-character title keeps 511 characters, or 510 when character 511 is the high
    // half of a surrogate pair.
    if (sTitle.size() > GUI2_ARCHIVE_TITLE_MAX)
    {
        size_t n = GUI2_ARCHIVE_TITLE_MAX;
        // Never half a surrogate pair.
        if (sTitle[n - 1] >= 0xD800 && sTitle[n - 1] < 0xDC00)
            --n;
        sTitle.SetString(sTitle.c_str(), n);
    }
    return sTitle;
}

tstring CArchiveDisplay::MakeQuery(const tstring& sArchive, const tstring& sTimestamp, const tstring& sDateTimeFormat,
                                   int32_t nLanguage, bool bShortTexts)
{
    tstring sQuery;
    // The archive goes first, so the query begins with "archive=" and the name splits at
    // QUERY_START.
    if (!AppendEncoded(sQuery, u"archive", sArchive) || !AppendEncoded(sQuery, u"start", sTimestamp))
        return tstring();
    sQuery += u"&count=1";
    if (!AppendEncoded(sQuery, u"datetimeformat", sDateTimeFormat))
        return tstring();
    // Numbers and fixed words need no encoding; MakeRequestPath reads back only archive, start,
    // datetimeformat, language and shorttexts.
    sQuery.AppendFormat(u"&language=%ld&shorttexts=%ld&ascending=1&type=xmlstream", nLanguage,
                        static_cast<int32_t>(bShortTexts ? 1 : 0));
    return sQuery;
}

tstring CArchiveDisplay::MakeLocationName(const tstring& sTitle, const tstring& sQuery)
{
    if (sQuery.IsEmpty())
        return tstring();
    return sTitle + u"&" + sQuery;
}

void CArchiveDisplay::ParseLocationName(const tstring& sName, tstring& sTitle, tstring& sQuery)
{
    sTitle.clear();
    sQuery.clear();
    // The last match splits the name: encoded values hold no "&archive=", so a title that does is
    // kept whole. Example: "A (t)&archive=x&start=y" gives the title "A (t)" and the query
    // "archive=x&start=y", past the "&".
    const int nAt = sName.ReverseFind(QUERY_START);
    if (nAt < 0)
        return;
    sTitle.SetString(sName.c_str(), static_cast<size_t>(nAt));
    sQuery = sName.c_str() + nAt + 1;
}

tstring CArchiveDisplay::MakeRequestPath(const tstring& sUserKey, const tstring& sQuery)
{
    Web_CQueryString query;
    query.Parse(sQuery);
    tstring sArchive, sStart, sFormat, sLanguage, sShort;
    if (!query.GetValue(u"archive", sArchive) || !query.GetValue(u"start", sStart))
        return tstring();
    query.GetValue(u"datetimeformat", sFormat);
    // A language or shorttexts missing from the query stays 0.
    int32_t nLanguage = 0;
    int32_t nShort = 0;
    if (query.GetValue(u"language", sLanguage))
        Core_TextToLong(sLanguage.c_str(), &nLanguage, true);
    if (query.GetValue(u"shorttexts", sShort))
        Core_TextToLong(sShort.c_str(), &nShort, true);
    return GUI::MakeArchiveRecordPath(sUserKey, sArchive, sStart, sFormat, nLanguage, nShort != 0);
}

// ---- Events ----

void CArchiveDisplay::Clear()
{
    m_cache.Clear();
    m_pDocument.reset();
    m_sShownName.clear();
}

void CArchiveDisplay::OnShow()
{
    CAppView* pView = GetAppView();
    if (!pView || !GetItemView())
        return;
    const tstring sName = pView->GetLocationName();
    // A different name empties the cache, so it only ever holds the record of the shown name.
    if (sName != m_sShownName)
    {
        Clear();
        m_sShownName = sName;
    }
    tstring sTitle, sQuery;
    ParseLocationName(sName, sTitle, sQuery);
    pView->SetTitle(sTitle);
    m_pDocument = m_cache.Find(sName);
    Rebuild();
    if (m_pDocument)
        return;
    // The request is keyed by the name, so OnRecord can tell whether its answer is still the shown
    // one.
    if (m_feed.Request(MakeRequestPath(GetUserKey(), sQuery), sName))
        ShowLoading(nullptr, true);
    else
        ReportError(u"Failed to obtain archive record.\r\n\r\n(%s)", u"Invalid record");
}

bool CArchiveDisplay::OnResponse(GUI::CWebRequestBase* pRequest)
{
    return m_feed.TakeResponse(
        pRequest, true,
        [this](std::unique_ptr<GUI::CHistData> pNew, const tstring& sKey) { OnRecord(std::move(pNew), sKey); });
}

bool CArchiveDisplay::IsRecordOfName(const GUI::CHistData& data, const tstring& sName)
{
    if (data.GetItems().size() != 1)
        return false;
    tstring sTitle, sQuery, sStart;
    ParseLocationName(sName, sTitle, sQuery);
    Web_CQueryString query;
    query.Parse(sQuery);
    // Without a start value nothing can match, so the answer counts as not found.
    if (!query.GetValue(u"start", sStart))
        return false;
    // The title names the pressed record's id with the stamp it was asked by; the device finds
    // a record by its stamp alone, and two records may share one (a mask without seconds).
    return MakeTitle(data.GetItems()[0]->m_sId, sStart) == sTitle;
}

void CArchiveDisplay::OnRecord(std::unique_ptr<GUI::CHistData> pNew, const tstring& sKey)
{
    // An answer for a name no longer shown is dropped, not even cached.
    if (sKey != m_sShownName)
        return;
    // Only the one record asked for is an answer; none, several or another one show the
    // failure, never another record's values under the pressed one's title.
    if (IsRecordOfName(*pNew, sKey))
    {
        m_pDocument = std::shared_ptr<const GUI::CHistData>(std::move(pNew));
        m_cache.Add(sKey, m_pDocument);
        Rebuild();
        return;
    }
    // Rebuild hides the overlays, so the error has to come after it to stay visible.
    Rebuild();
    ReportError(u"Failed to obtain archive record.\r\n\r\n(%s)", u"Record not found");
}

// ---- Items ----

void CArchiveDisplay::FillItems()
{
    CItemView* pItemView = GetItemView();
    if (!pItemView || !m_pDocument || m_pDocument->GetItems().size() != 1)
        return;
    const size_t nValues = m_pDocument->GetItems()[0]->GetItems().size();
    for (size_t i = 0; i < nValues; ++i)
        pItemView->AddItem(i);
}

void CArchiveDisplay::UpdateItem(CElement* pElement, bool bRedraw)
{
    if (!pElement || !m_pDocument || m_pDocument->GetItems().size() != 1)
        return;
    const auto& values = m_pDocument->GetItems()[0]->GetItems();
    // The user data is the value's position, as FillItems stored it.
    const uintptr_t nValue = pElement->GetUserData();
    if (nValue >= values.size())
        return;
    const GUI::CHistDataItem* pItem = values[nValue];
    const int32_t nRedraw = bRedraw ? 1 : 0;
    pElement->SetTextByName(u"view.item.text", pItem->m_sName, nRedraw);
    pElement->SetTextByName(u"view.item.value.text", pItem->m_sValue, nRedraw);
    pElement->SetTextByName(u"view.item.unit.text", pItem->m_sUnit, nRedraw);
    pElement->SetStateByName(u"view.item.value", pItem->m_sUnit.IsEmpty() ? u"default" : u"number", bRedraw);
}

void CArchiveDisplay::Rebuild()
{
    // Loading and error overlays go first; the paging buttons follow the rebuilt item pages.
    HideOverlays(true);
    CItemsDisplay::Rebuild();
    UpdatePagingButtons(true);
}

} // namespace GUI2
