// Every device request path the displays send, against the device interface: keys in the
// device's order, numbers in decimal, and every text value percent-encoded so that blanks, '&',
// '+', '%', '=', '#' and non-ASCII text reach the device as data and read back whole.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/QueryString.h"
#include "gui/model/RequestPaths.h"

namespace
{

// A device text with everything that breaks a raw query: a blank, '&', '+', '%', '=', '#', a
// Latin letter with diaeresis, the euro sign and a character beyond the BMP.
const tstring V(u"a b&c+d%e=f#\u00C4\u20AC\U0001F600");
// What the device must receive for it.
const std::string E = "a+b%26c%2Bd%25e%3Df%23%C3%84%E2%82%AC%F0%9F%98%80";

// A text that has no UTF-8 form.
const tstring LONE(u"x\xD800y");

// Paths are compared as UTF-8; since every non-ASCII character is escaped, the expected strings
// are plain ASCII.
std::string U8(const tstring& s)
{
    return s.ToUTF8();
}

// One built path, the exact text it must equal, and the keys whose value was V.
struct SPathCase
{
    const char* m_pszName;
    tstring m_sPath;
    std::string m_sExpected;
    // Keys whose value is V: each must decode back to it.
    std::vector<const char16_t*> m_textKeys;
};

// The rows also fix optional keys. cacheid appears only when the held id is not -1. idfilter on
// acknowledgement is omitted for -1. iterator appears only when non-empty. An archive refresh with
// 0 in its sixth argument carries changestamp=0, while -1 there carries cacheid=5 instead.
// Characters such as ',', '/', ':' and '+' are escaped even in values that are not V.
std::vector<SPathCase> RequestPathsCases()
{
    using namespace GUI;
    return {
        {"tags, first", MakeTagsPath(V, 2, V, V, V),
         "/tags?userkey=" + E + "&language=2&fields=925301&idfilter=" + E + "&units=" + E + "&formats=" + E +
             "&options=4",
         {u"userkey", u"idfilter", u"units", u"formats"}},
        {"tags, later", MakeTagsRefreshPath(V, 1, 77, u"1,3,5-7", u"", V),
         "/tags?userkey=" + E + "&language=1&cacheid=77&fields=513&idfilter=1%2C3%2C5-7&units=&formats=" + E +
             "&options=4",
         {u"userkey", u"formats"}},
        {"tag edit", MakeTagPath(V, 3, 42, -1, u"Iys+Lw"),
         "/tags?userkey=" + E + "&language=3&fields=925301&idfilter=42&units=-1&formats=Iys%2BLw",
         {u"userkey"}},
        {"write", MakeWriteTagPath(V, 1, 12, V, 16777217, V),
         "/writetags?userkey=" + E + "&language=1&tag12=" + E + "&unit12=16777217&format12=" + E,
         {u"userkey", u"tag12", u"format12"}},
        {"alarms, no list held", MakeAlarmsPath(V, 1, V, V, V, -1),
         "/alarms?userkey=" + E + "&language=1&filter=" + E + "&sortorder=" + E + "&fields=131333&datetimeformat=" + E,
         {u"userkey", u"filter", u"sortorder", u"datetimeformat"}},
        {"alarms, list held", MakeAlarmsPath(u"", 1, u"", u"", u"dd/mm/yy hh:mm:ss", 9),
         "/alarms?userkey=&language=1&filter=&sortorder=&fields=131333&datetimeformat=dd%2Fmm%2Fyy+hh%3Amm%3Ass"
         "&cacheid=9",
         {}},
        {"alarm", MakeAlarmPath(V, 1, 17, V),
         "/alarms?userkey=" + E + "&language=1&filter=ID%3D17&fields=131349&datetimeformat=" + E,
         {u"userkey", u"datetimeformat"}},
        {"acknowledge all", MakeAckAlarmsPath(V, 1, -1), "/ackalarms?userkey=" + E + "&language=1", {u"userkey"}},
        {"acknowledge one", MakeAckAlarmsPath(V, 1, 3), "/ackalarms?userkey=" + E + "&language=1&idfilter=3",
         {u"userkey"}},
        {"logs, newest", MakeLogsPath(V, 1, V, V, 100, false, u""),
         "/logs?userkey=" + E + "&language=1&filter=" + E + "&datetimeformat=" + E + "&max=100&chrondir=0",
         {u"userkey", u"filter", u"datetimeformat"}},
        {"logs, newer than an iterator", MakeLogsPath(u"k", 1, u"", u"", 30, true, u"E+12+3"),
         "/logs?userkey=k&language=1&filter=&datetimeformat=&max=30&chrondir=1&iterator=E%2B12%2B3",
         {}},
        {"logs, iterator", MakeLogsPath(u"k", 1, u"", u"", 100, false, V),
         "/logs?userkey=k&language=1&filter=&datetimeformat=&max=100&chrondir=0&iterator=" + E,
         {u"iterator"}},
        {"archive page", MakeArchivePath(V, V, 10, 40, V, 2, true),
         "/archive?userkey=" + E + "&archive=" + E + "&count=10&skip=40&datetimeformat=" + E +
             "&language=2&shorttexts=1",
         {u"userkey", u"archive", u"datetimeformat"}},
        {"archive refresh by change stamp", MakeArchiveRefreshPath(V, V, 10, 0, V, 0, 5, 1, false),
         "/archive?userkey=" + E + "&archive=" + E + "&count=10&skip=0&datetimeformat=" + E +
             "&changestamp=0&language=1&shorttexts=0",
         {u"userkey", u"archive", u"datetimeformat"}},
        {"archive refresh by cache id", MakeArchiveRefreshPath(u"", u"hourly", 8, 0, u"", -1, 5, 1, false),
         "/archive?userkey=&archive=hourly&count=8&skip=0&datetimeformat=&cacheid=5&language=1&shorttexts=0",
         {}},
        {"archive record", MakeArchiveRecordPath(V, V, V, V, 1, true),
         "/archive?userkey=" + E + "&archive=" + E + "&start=" + E + "&count=1&datetimeformat=" + E +
             "&language=1&shorttexts=1&ascending=1&type=xmlstream",
         {u"userkey", u"archive", u"start", u"datetimeformat"}},
        {"reports page", MakeReportsPath(V, 1, V, V, 6, V, true),
         "/reports?userkey=" + E + "&language=1&filter=" + E + "&datetimeformat=" + E + "&count=6&skip=" + E +
             "&before=1",
         {u"userkey", u"filter", u"datetimeformat", u"skip"}},
        {"reports page, newer", MakeReportsPath(u"", 1, u"daily", u"", 6, u"now", false),
         "/reports?userkey=&language=1&filter=daily&datetimeformat=&count=6&skip=now&before=0",
         {}},
        {"reports check", MakeReportsCheckPath(V, 1, V, V),
         "/reports?userkey=" + E + "&language=1&filter=" + E + "&datetimeformat=" + E + "&count=0&skip=now",
         {u"userkey", u"filter", u"datetimeformat"}},
        {"report instance", MakeGetReportPath(3, u"day 1&2.xml"), "/getreport?report=3%3Aday+1%262.xml&type=xmlstream",
         {}},
        {"print", MakePrintPath(V, -2, u"r+%.xml"), "/print?userkey=" + E + "&report=-2%3Ar%2B%25.xml",
         {u"userkey"}},
        {"device information", MakeDeviceInfoPath(), "/deviceinfo", {}},
    };
}

TEST(RequestPaths, EachPathIsTheInterfacesWithEveryValueEncoded)
{
    for (const SPathCase& c : RequestPathsCases())
    {
        SCOPED_TRACE(c.m_pszName);
        // The whole path must match byte for byte, key order included.
        EXPECT_EQ(U8(c.m_sPath), c.m_sExpected);
        // What the device decodes is what was passed, whatever it held.
        const size_t nQuery = c.m_sPath.find(u'?');
        if (c.m_textKeys.empty())
            continue;
        ASSERT_NE(nQuery, tstring::npos);
        Web_CQueryString query;
        // Everything after '?' is handed to the query parser, which must decode each text key back
        // to V.
        query.Parse(tstring(c.m_sPath.substr(nQuery + 1)));
        for (const char16_t* pszKey : c.m_textKeys)
        {
            tstring sValue;
            EXPECT_TRUE(query.GetValue(pszKey, sValue)) << U8(pszKey);
            // Compared as UTF-8 so a failure prints readable text.
            EXPECT_EQ(U8(sValue), U8(V)) << U8(pszKey);
        }
    }
}

// LONE holds an unpaired high surrogate. Each builder, fed it in one text argument, must return an
// empty path rather than a path with a damaged value.
TEST(RequestPaths, AValueWithoutUtf8FormGivesNoPath)
{
    using namespace GUI;
    // Named lambdas of one signature, so a single loop can call every builder and report which one
    // failed.
    const std::vector<std::pair<const char*, std::function<tstring()>>> builders = {
        {"tags", [] { return MakeTagsPath(u"k", 1, u"1", u"", LONE); }},
        {"tags, later", [] { return MakeTagsRefreshPath(LONE, 1, 1, u"1", u"", u""); }},
        {"tag edit", [] { return MakeTagPath(u"k", 1, 1, 0, LONE); }},
        {"write", [] { return MakeWriteTagPath(u"k", 1, 1, LONE, 0, u""); }},
        {"alarms", [] { return MakeAlarmsPath(u"k", 1, LONE, u"", u"", -1); }},
        {"alarm", [] { return MakeAlarmPath(u"k", 1, 1, LONE); }},
        {"acknowledge", [] { return MakeAckAlarmsPath(LONE, 1, -1); }},
        {"logs", [] { return MakeLogsPath(u"k", 1, u"", u"", 1, false, LONE); }},
        {"archive", [] { return MakeArchivePath(u"k", LONE, 1, 0, u"", 1, false); }},
        {"archive refresh", [] { return MakeArchiveRefreshPath(u"k", u"a", 1, 0, LONE, 0, 0, 1, false); }},
        {"archive record", [] { return MakeArchiveRecordPath(u"k", u"a", LONE, u"", 1, false); }},
        {"reports", [] { return MakeReportsPath(u"k", 1, u"", u"", 1, LONE, true); }},
        {"reports check", [] { return MakeReportsCheckPath(u"k", 1, LONE, u""); }},
        {"report instance", [] { return MakeGetReportPath(1, LONE); }},
        {"print", [] { return MakePrintPath(u"k", 1, LONE); }},
    };
    for (const auto& [pszName, build] : builders)
        EXPECT_TRUE(build().IsEmpty()) << pszName;
}

} // namespace
