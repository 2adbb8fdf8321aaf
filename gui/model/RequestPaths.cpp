/*
 * Builds the query paths of the device requests from typed arguments. Each Make function starts a
 * CPathBuilder at the request's path and chains its keys in a fixed order. Text percent-encodes a
 * value through Web_UrlEncodeString, while Number and Flag write decimals. A failed encoding marks
 * the builder, and Finish then gives an empty text instead of the path. Where a key is optional,
 * the builder is held in a variable and the key is appended only when its argument calls for it.
 */
#include "gui/model/RequestPaths.h"

#include "core/QueryString.h"
#include "core/WebResult.h"

namespace GUI
{

namespace
{

// Appends "key=value" pairs to a path, the first after "?", the others after "&". One value
// without UTF-8 form spoils the whole path.
class CPathBuilder
{
public:
    explicit CPathBuilder(const char16_t* pszPath) : m_sPath(pszPath) {}

    // On a failed encoding the key is still appended with whatever sEncoded holds, so the chain
    // goes on; m_bOk alone makes Finish drop the path.
    CPathBuilder& Text(const tstring& sKey, const tstring& sValue)
    {
        tstring sEncoded;
        if (Web_UrlEncodeString(sValue, sEncoded) != WEB_RESULT_OK)
            m_bOk = false;
        AppendKey(sKey);
        m_sPath += sEncoded;
        return *this;
    }
    CPathBuilder& Number(const tstring& sKey, int32_t nValue)
    {
        AppendKey(sKey);
        // Decimal digits and a leading minus need no encoding.
        m_sPath.AppendFormat(u"%ld", nValue);
        return *this;
    }
    // true is sent as 1 and false as 0.
    CPathBuilder& Flag(const tstring& sKey, bool bValue) { return Number(sKey, bValue ? 1 : 0); }

    // The empty text is the one failure signal callers get, so they must check for it before
    // sending.
    tstring Finish() const { return m_bOk ? m_sPath : tstring(); }

private:
    void AppendKey(const tstring& sKey)
    {
        // Example: the first key of "/tags" gives "/tags?userkey=", and the next one appends
        // "&language=".
        m_sPath += m_bFirst ? u'?' : u'&';
        m_bFirst = false;
        m_sPath += sKey;
        m_sPath += u'=';
    }

    tstring m_sPath;
    bool m_bFirst = true;
    bool m_bOk = true;
};

// "tag<id>", "unit<id>", "format<id>": the write request names its keys after the tag.
tstring IndexedKey(const char16_t* pszKey, int32_t nId)
{
    // Example: "tag" and 17 give "tag17".
    tstring sKey;
    sKey.Format(u"%s%ld", pszKey, nId);
    return sKey;
}

tstring ReportName(int32_t nMod, const tstring& sFile)
{
    tstring sName;
    // Example: mod 3 and file "a.xml" give "3:a.xml", which Text then sends as "3%3Aa.xml" because
    // the colon is escaped.
    sName.Format(u"%ld:%s", nMod, sFile);
    return sName;
}

} // namespace

tstring MakeTagsPath(const tstring& sUserKey, int32_t nLanguage, const tstring& sIdFilter, const tstring& sUnits,
                     const tstring& sFormats)
{
    // fields and options are fixed device values; the refresh sends the same keys plus a cacheid
    // and another fields value.
    return CPathBuilder(u"/tags")
        .Text(u"userkey", sUserKey)
        .Number(u"language", nLanguage)
        .Number(u"fields", 925301)
        .Text(u"idfilter", sIdFilter)
        .Text(u"units", sUnits)
        .Text(u"formats", sFormats)
        .Number(u"options", 4)
        .Finish();
}

tstring MakeTagsRefreshPath(const tstring& sUserKey, int32_t nLanguage, int32_t nCacheId, const tstring& sIdFilter,
                            const tstring& sUnits, const tstring& sFormats)
{
    return CPathBuilder(u"/tags")
        .Text(u"userkey", sUserKey)
        .Number(u"language", nLanguage)
        .Number(u"cacheid", nCacheId)
        .Number(u"fields", 513)
        .Text(u"idfilter", sIdFilter)
        .Text(u"units", sUnits)
        .Text(u"formats", sFormats)
        .Number(u"options", 4)
        .Finish();
}

tstring MakeTagPath(const tstring& sUserKey, int32_t nLanguage, int32_t nId, int32_t nUnitId, const tstring& sFormat)
{
    // For a single tag, the id and unit go as numbers, and no options key is sent.
    return CPathBuilder(u"/tags")
        .Text(u"userkey", sUserKey)
        .Number(u"language", nLanguage)
        .Number(u"fields", 925301)
        .Number(u"idfilter", nId)
        .Number(u"units", nUnitId)
        .Text(u"formats", sFormat)
        .Finish();
}

tstring MakeWriteTagPath(const tstring& sUserKey, int32_t nLanguage, int32_t nId, const tstring& sValue,
                         int32_t nUnitId, const tstring& sFormat)
{
    // The value, unit and format keys carry the tag id; for example, id 5 sends tag5, unit5 and
    // format5.
    return CPathBuilder(u"/writetags")
        .Text(u"userkey", sUserKey)
        .Number(u"language", nLanguage)
        .Text(IndexedKey(u"tag", nId), sValue)
        .Number(IndexedKey(u"unit", nId), nUnitId)
        .Text(IndexedKey(u"format", nId), sFormat)
        .Finish();
}

tstring MakeAlarmsPath(const tstring& sUserKey, int32_t nLanguage, const tstring& sFilter, const tstring& sSortOrder,
                       const tstring& sDateTimeFormat, int32_t nCacheId)
{
    // The builder is held in a variable because cacheid follows, last, only when a list is held.
    CPathBuilder path(u"/alarms");
    path.Text(u"userkey", sUserKey)
        .Number(u"language", nLanguage)
        .Text(u"filter", sFilter)
        .Text(u"sortorder", sSortOrder)
        .Number(u"fields", 131333)
        .Text(u"datetimeformat", sDateTimeFormat);
    if (nCacheId >= 0)
        path.Number(u"cacheid", nCacheId);
    return path.Finish();
}

tstring MakeAlarmPath(const tstring& sUserKey, int32_t nLanguage, int32_t nId, const tstring& sDateTimeFormat)
{
    tstring sFilter;
    // The filter text is built first so that Text encodes the "=" inside it as part of one value.
    sFilter.Format(u"ID=%ld", nId);
    return CPathBuilder(u"/alarms")
        .Text(u"userkey", sUserKey)
        .Number(u"language", nLanguage)
        .Text(u"filter", sFilter)
        .Number(u"fields", 131349)
        .Text(u"datetimeformat", sDateTimeFormat)
        .Finish();
}

tstring MakeAckAlarmsPath(const tstring& sUserKey, int32_t nLanguage, int32_t nId)
{
    CPathBuilder path(u"/ackalarms");
    path.Text(u"userkey", sUserKey).Number(u"language", nLanguage);
    // A negative id leaves idfilter out, which acknowledges every alarm.
    if (nId >= 0)
        path.Number(u"idfilter", nId);
    return path.Finish();
}

tstring MakeLogsPath(const tstring& sUserKey, int32_t nLanguage, const tstring& sFilter,
                     const tstring& sDateTimeFormat, int32_t nMax, bool bChronological, const tstring& sIterator)
{
    CPathBuilder path(u"/logs");
    path.Text(u"userkey", sUserKey)
        .Number(u"language", nLanguage)
        .Text(u"filter", sFilter)
        .Text(u"datetimeformat", sDateTimeFormat)
        .Number(u"max", nMax)
        .Flag(u"chrondir", bChronological);
    // An empty iterator is left out rather than sent as an empty value.
    if (!sIterator.IsEmpty())
        path.Text(u"iterator", sIterator);
    return path.Finish();
}

tstring MakeArchivePath(const tstring& sUserKey, const tstring& sArchive, int32_t nCount, int32_t nSkip,
                        const tstring& sDateTimeFormat, int32_t nLanguage, bool bShortTexts)
{
    return CPathBuilder(u"/archive")
        .Text(u"userkey", sUserKey)
        .Text(u"archive", sArchive)
        .Number(u"count", nCount)
        .Number(u"skip", nSkip)
        .Text(u"datetimeformat", sDateTimeFormat)
        .Number(u"language", nLanguage)
        .Flag(u"shorttexts", bShortTexts)
        .Finish();
}

tstring MakeArchiveRefreshPath(const tstring& sUserKey, const tstring& sArchive, int32_t nCount, int32_t nSkip,
                               const tstring& sDateTimeFormat, int32_t nChangeStamp, int32_t nCacheId,
                               int32_t nLanguage, bool bShortTexts)
{
    CPathBuilder path(u"/archive");
    path.Text(u"userkey", sUserKey)
        .Text(u"archive", sArchive)
        .Number(u"count", nCount)
        .Number(u"skip", nSkip)
        .Text(u"datetimeformat", sDateTimeFormat);
    // Exactly one of changestamp and cacheid is sent, changestamp whenever it is 0 or more, and
    // both come before language.
    if (nChangeStamp >= 0)
        path.Number(u"changestamp", nChangeStamp);
    else
        path.Number(u"cacheid", nCacheId);
    return path.Number(u"language", nLanguage).Flag(u"shorttexts", bShortTexts).Finish();
}

tstring MakeArchiveRecordPath(const tstring& sUserKey, const tstring& sArchive, const tstring& sStart,
                              const tstring& sDateTimeFormat, int32_t nLanguage, bool bShortTexts)
{
    // This asks for one record: count 1 from the stamp sStart, ascending, as an XML stream.
    return CPathBuilder(u"/archive")
        .Text(u"userkey", sUserKey)
        .Text(u"archive", sArchive)
        .Text(u"start", sStart)
        .Number(u"count", 1)
        .Text(u"datetimeformat", sDateTimeFormat)
        .Number(u"language", nLanguage)
        .Flag(u"shorttexts", bShortTexts)
        .Number(u"ascending", 1)
        .Text(u"type", u"xmlstream")
        .Finish();
}

tstring MakeReportsPath(const tstring& sUserKey, int32_t nLanguage, const tstring& sFilter,
                        const tstring& sDateTimeFormat, int32_t nCount, const tstring& sSkip, bool bBefore)
{
    return CPathBuilder(u"/reports")
        .Text(u"userkey", sUserKey)
        .Number(u"language", nLanguage)
        .Text(u"filter", sFilter)
        .Text(u"datetimeformat", sDateTimeFormat)
        .Number(u"count", nCount)
        .Text(u"skip", sSkip)
        .Flag(u"before", bBefore)
        .Finish();
}

tstring MakeReportsCheckPath(const tstring& sUserKey, int32_t nLanguage, const tstring& sFilter,
                             const tstring& sDateTimeFormat)
{
    // Count 0 with skip "now" and no before key asks for the positions only.
    return CPathBuilder(u"/reports")
        .Text(u"userkey", sUserKey)
        .Number(u"language", nLanguage)
        .Text(u"filter", sFilter)
        .Text(u"datetimeformat", sDateTimeFormat)
        .Number(u"count", 0)
        .Text(u"skip", u"now")
        .Finish();
}

tstring MakeGetReportPath(int32_t nMod, const tstring& sFile)
{
    // The report name is encoded as one value, and this request carries no user key.
    return CPathBuilder(u"/getreport").Text(u"report", ReportName(nMod, sFile)).Text(u"type", u"xmlstream").Finish();
}

tstring MakePrintPath(const tstring& sUserKey, int32_t nMod, const tstring& sFile)
{
    return CPathBuilder(u"/print").Text(u"userkey", sUserKey).Text(u"report", ReportName(nMod, sFile)).Finish();
}

tstring MakeDeviceInfoPath()
{
    // A fixed path without a query, so it never comes back empty.
    return tstring(u"/deviceinfo");
}

} // namespace GUI
