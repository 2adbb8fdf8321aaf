// The list documents of the simulated device: alarms, the event log, archives, stored reports
// with their report instances, printing, and the device information.
#include <algorithm>
#include <cmath>
#include <strings.h>

#include "core/NumberFormat.h"
#include "core/TString.h"
#include "tools/devsim/Device.h"
#include "tools/devsim/DeviceData.h"
#include "tools/devsim/XmlOut.h"

namespace
{
// Page cap shared by Logs (max), Archive (count) and Reports (count); larger requests are clamped,
// not refused.
constexpr int64_t MAX_PAGE_ITEMS = 1000;
// Indexed by an event's m_nType, so a TYPE filter in Logs matches these words; acknowledging an
// alarm logs type 1 ("alarm") and printing a report logs type 0 ("system").
const char* const g_eventTypes[] = {"system", "alarm", "parameter", "security"};

std::string Upper(std::string text)
{
    // The cast to unsigned char keeps UTF-8 bytes above 127 from reaching std::toupper as negative
    // values, which the C library does not accept.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Filters are "KEY=VALUE" pieces joined by ';' or ','; a bare piece is a TYPE. Several values
// of one key (TYPE=batch;TYPE2=monthly) all count.
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> filter;
    size_t start = 0;
    // The loop runs while start <= size so that the piece after the last separator is still read;
    // it stops once start reaches size + 1. Empty text yields one empty piece, which is then
    // dropped.
    while (start <= text.size())
    {
        size_t end = text.find_first_of(";,", start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        start = end + 1;
        // Blank pieces, such as those from ";;" or a trailing ';', are skipped.
        const size_t b = piece.find_first_not_of(' ');
        if (b == std::string::npos)
            continue;
        piece = piece.substr(b, piece.find_last_not_of(' ') - b + 1);
        const size_t eq = piece.find('=');
        if (eq == std::string::npos)
            filter.emplace_back("TYPE", piece);
        else
        {
            // Keys are upper-cased so "type=batch" and "TYPE=batch" give one key; values keep
            // their case, and both FilterAccepts and Alarms compare them with strcasecmp.
            std::string key = Upper(piece.substr(0, eq));
            // Trailing digits are stripped so numbered keys merge: "TYPE2=monthly" becomes
            // ("TYPE", "monthly"), and with "TYPE=batch" either type is accepted.
            while (!key.empty() && std::isdigit(static_cast<unsigned char>(key.back())))
                key.pop_back();
            filter.emplace_back(key, piece.substr(eq + 1));
        }
    }
    return filter;
}

// True when no piece names key, or one of the pieces that name it matches value.
bool FilterAccepts(const std::vector<std::pair<std::string, std::string>>& filter, const char* key,
                   const std::string& value)
{
    // The key is compared exactly, so callers pass it upper-case, as ParseFilter stores keys. An
    // empty filter names no key and accepts everything.
    bool named = false;
    for (const auto& piece : filter)
        if (piece.first == key)
        {
            named = true;
            if (strcasecmp(piece.second.c_str(), value.c_str()) == 0)
                return true;
        }
    return !named;
}

std::string Number(double value, const char* mask)
{
    tstring text;
    // Formats with the framework's number mask, e.g. "0.000", and converts the tstring to UTF-8
    // for the XML.
    Core_CNumberFormat(tstring(mask).c_str()).Format(value, text);
    return text.ToUTF8();
}

// A repeatable value for record n of an item.
double RecordValue(const DevSim_SArchiveItemDef& item, int64_t n, int a)
{
    // The value depends only on the item, the record index and the archive index, so a record
    // shows the same numbers on every request and page, and stays within base ± spread. The
    // archive index shifts the phase so archives differ.
    return item.m_dBase + item.m_dSpread * std::sin(0.7 * static_cast<double>(n) + a) * std::cos(0.13 * static_cast<double>(n));
}

// Log iterators are "E+<newest seq>+<oldest seq>" of a chunk.
bool ParseIterator(const std::string& text, int64_t& newest, int64_t& oldest)
{
    // "E+1+2" is the shortest well-formed iterator. Trace "E+42+37": the second '+' is at index 4,
    // so newest is 42 and oldest 37. Both parts must pass ParseInt.
    if (text.size() < 5 || text[0] != 'E' || text[1] != '+')
        return false;
    const size_t plus = text.find('+', 2);
    return plus != std::string::npos && DevSim_CQuery::ParseInt(text.substr(2, plus - 2), newest) &&
           DevSim_CQuery::ParseInt(text.substr(plus + 1), oldest);
}
} // namespace

void DevSim_CDevice::Alarms(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    const int32_t language = Language(q);
    UserOf(q.Get("userkey"));
    // Bit mask of the attributes to send; the default sets every bit used below.
    const int64_t fields = q.GetInt("fields", 0xFFFFFFFF);
    const auto filter = ParseFilter(q.Get("filter"));
    const std::string mask = q.Get("datetimeformat");
    std::vector<int> list;
    for (int i = 0; i < g_DevSim_AlarmCount; ++i)
    {
        const DevSim_SAlarmDef& def = g_DevSim_Alarms[i];
        const uint32_t state = m_alarms[i].m_nState;
        const std::string stateWord = (state & DEVSIM_ALARM_ACTIVE) ? "active" : "inactive";
        const std::string ackWord = (state & DEVSIM_ALARM_ACKED) ? "acked" : "unacked";
        bool stateOk = true;
        // Unlike FilterAccepts, every STATE piece must hold: "STATE=active;STATE=unacked" keeps
        // only alarms that are both active and unacknowledged. Each piece may match either the
        // state word or the acknowledgement word.
        for (const auto& piece : filter)
            if (piece.first == "STATE")
                stateOk = stateOk && (strcasecmp(piece.second.c_str(), stateWord.c_str()) == 0 ||
                                      strcasecmp(piece.second.c_str(), ackWord.c_str()) == 0);
        // IDs are compared as decimal text against the filter value.
        if (FilterAccepts(filter, "ID", std::to_string(def.m_nId)) && FilterAccepts(filter, "GROUP", def.m_pszGroup) &&
            stateOk)
            list.push_back(i);
    }
    const std::string order = Upper(q.Get("sortorder"));
    // "ID" sorts by id ascending and "TIME" oldest first; any other order, including none, sorts
    // newest first. stable_sort keeps the table order among equal keys.
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
        if (order == "ID")
            return g_DevSim_Alarms[a].m_nId < g_DevSim_Alarms[b].m_nId;
        if (order == "TIME")
            return m_alarms[a].m_nTime < m_alarms[b].m_nTime;
        return m_alarms[a].m_nTime > m_alarms[b].m_nTime;
    });
    DevSim_CXmlOut x;
    // The cacheid carries m_nAlarmGeneration, so a client can compare it between requests.
    x.Open("alarms").Attr("cacheid", int64_t(m_nAlarmGeneration));
    for (const int i : list)
    {
        const DevSim_SAlarmDef& def = g_DevSim_Alarms[i];
        x.Open("alarm");
        if (fields & 0x1)
            x.Attr("id", int64_t(def.m_nId));
        if (fields & 0x4)
            x.Attr("text", def.m_text.Get(language));
        if (fields & 0x10)
            x.Attr("desc", def.m_desc.Get(language));
        // The state is sent as the raw DEVSIM_ALARM_* bits.
        if (fields & 0x100)
            x.Attr("state", int64_t(m_alarms[i].m_nState));
        if (fields & 0x20000)
            x.Attr("timestamp", FormatTime(m_alarms[i].m_nTime, mask, language));
        x.Close();
    }
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::AckAlarms(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    int32_t user = -1;
    // Authorise fills the refusal into r and returns false when the user lacks
    // DEVSIM_ALARM_ACK_LEVEL; otherwise user indexes g_DevSim_Users for the log entry.
    if (!Authorise(q, DEVSIM_ALARM_ACK_LEVEL, r, user))
        return;
    // -1 means every alarm; idfilter narrows the request to one alarm id.
    int64_t only = -1;
    if (q.Has("idfilter") && !DevSim_CQuery::ParseInt(q.Get("idfilter"), only))
    {
        Refuse(r, 400, "Invalid idfilter");
        return;
    }
    // Without idfilter the request can never be "unknown"; when nothing needs acknowledging it
    // succeeds with count 0.
    bool found = only < 0;
    int64_t count = 0;
    for (int i = 0; i < g_DevSim_AlarmCount; ++i)
    {
        if (only >= 0 && g_DevSim_Alarms[i].m_nId != only)
            continue;
        found = true;
        const uint32_t state = m_alarms[i].m_nState;
        // Alarms already acknowledged or disabled are skipped and not counted, so repeating an
        // acknowledgement of one id still succeeds, with count 0.
        if ((state & DEVSIM_ALARM_ACKED) || (state & DEVSIM_ALARM_DISABLED))
            continue;
        SetAlarmState(i, state | DEVSIM_ALARM_ACKED);
        ++count;
        // Each acknowledgement is logged as an event of type 1 in both languages, with the acting
        // user's name.
        AddEventLocked(1, std::string("Alarm acknowledged: ") + g_DevSim_Alarms[i].m_text.m_pszEn,
                       std::string("Alarm quittiert: ") + g_DevSim_Alarms[i].m_text.m_pszDe,
                       g_DevSim_Users[user].m_pszName);
    }
    if (!found)
    {
        Refuse(r, 404, "Unknown alarm");
        return;
    }
    // One disabled alarm cannot be acknowledged: a success would tell the operator it was.
    if (only >= 0 && count == 0)
        for (int i = 0; i < g_DevSim_AlarmCount; ++i)
            if (g_DevSim_Alarms[i].m_nId == only && (m_alarms[i].m_nState & DEVSIM_ALARM_DISABLED) &&
                !(m_alarms[i].m_nState & DEVSIM_ALARM_ACKED))
            {
                Refuse(r, 409, "Alarm is disabled");
                return;
            }
    DevSim_CXmlOut x;
    // count is the number of alarms newly acknowledged by this request.
    x.Open("ackalarms").Attr("count", count);
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::Logs(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    const int32_t language = Language(q);
    UserOf(q.Get("userkey"));
    const auto filter = ParseFilter(q.Get("filter"));
    const std::string mask = q.Get("datetimeformat");
    // max is clamped to 1..1000: max=0 gives 1, max=5000 gives 1000.
    const int64_t max = std::clamp<int64_t>(q.GetInt("max", 100), 1, MAX_PAGE_ITEMS);
    // chrondir=1 asks for events newer than the iterator's chunk; any other value asks for older
    // ones.
    const bool newer = q.GetInt("chrondir", 0) == 1;
    int64_t newest = 0, oldest = 0;
    const bool hasIterator = q.Has("iterator") && !q.Get("iterator").empty();
    // The iterator is accepted as "E+" text or, when log handles are in use, as a handle
    // FindLogHandle resolves into the same two bounds; anything else is a 400. An empty iterator
    // counts as absent.
    if (hasIterator && !ParseIterator(q.Get("iterator"), newest, oldest) &&
        !(UsesLogHandles() && FindLogHandle(q.Get("iterator"), newest, oldest)))
    {
        Refuse(r, 400, "Invalid iterator");
        return;
    }
    // The lower_bound and upper_bound searches below need these events in ascending m_nSeq order.
    std::vector<const SEvent*> matching; // oldest first
    for (const SEvent& e : m_events)
        if (FilterAccepts(filter, "TYPE", g_eventTypes[e.m_nType]))
            matching.push_back(&e);

    std::vector<const SEvent*> chunk; // newest first
    bool endReached = false;
    // Without an iterator the answer starts at the newest events, whatever chrondir says.
    if (!hasIterator || !newer)
    {
        // Older than the chunk (or the newest events), newest first.
        auto it = matching.end();
        // In DEVSIM_LOGS_NEWEST mode the iterator is ignored and the newest events are sent again.
        // Otherwise lower_bound finds the first event with seq >= oldest, and walking back yields
        // strictly older ones. Trace seqs 1..10, iterator "E+10+6", max 3: the chunk is 5, 4, 3
        // and endReached is false.
        if (hasIterator && m_options.m_nLogsAnswer != DEVSIM_LOGS_NEWEST)
            it = std::lower_bound(matching.begin(), matching.end(), oldest,
                                  [](const SEvent* e, int64_t seq) { return e->m_nSeq < seq; });
        while (it != matching.begin() && static_cast<int64_t>(chunk.size()) < max)
            chunk.push_back(*--it);
        // The end is reached when the walk consumed the oldest matching event.
        endReached = it == matching.begin();
    }
    else
    {
        // The events just newer than the chunk, still listed newest first.
        auto it = std::upper_bound(matching.begin(), matching.end(), newest,
                                   [](int64_t seq, const SEvent* e) { return seq < e->m_nSeq; });
        std::vector<const SEvent*> ascending;
        if (m_options.m_bNewerNewestOnly)
        {
            // Only the newest of them: any older ones between stay unsent.
            const auto first = matching.end() - std::min<int64_t>(max, matching.end() - it);
            ascending.assign(first, matching.end());
            // With m_bNewerEndWhenAll off the end is always reported; with it on, only when
            // nothing was skipped.
            endReached = !m_options.m_bNewerEndWhenAll || first == it;
        }
        else
        {
            while (it != matching.end() && static_cast<int64_t>(ascending.size()) < max)
                ascending.push_back(*it++);
            endReached = it == matching.end();
        }
        // m_bNewerOldestFirst sends the events ascending; otherwise they are reversed to newest
        // first, like the older branch.
        if (m_options.m_bNewerOldestFirst)
            chunk = ascending;
        else
            chunk.assign(ascending.rbegin(), ascending.rend());
    }
    // This mode ignores the chunk and the filter. Trace m_nEndlessSeq 0, max 3: iterator "E+3+1",
    // texts 3, 2, 1, and m_nEndlessSeq becomes 3, so the next call gives 6..4. endreached is
    // always 0.
    if (m_options.m_nLogsAnswer == DEVSIM_LOGS_ENDLESS)
    {
        // Events made up for this answer alone, newest first, and more always to come.
        DevSim_CXmlOut x;
        x.Open("logs").Attr("iterator", "E+" + std::to_string(m_nEndlessSeq + max) + "+" +
                                            std::to_string(m_nEndlessSeq + 1));
        x.Attr("endreached", "0");
        for (int64_t n = max; n >= 1; --n)
            x.Open("log")
                .Attr("time", FormatTime(Now(), mask, language))
                .Attr("text", "Endless event " + std::to_string(m_nEndlessSeq + n))
                .Attr("tot", "")
                .Close();
        m_nEndlessSeq += max;
        r.m_sBody = x.Finish();
        return;
    }
    DevSim_CXmlOut x;
    x.Open("logs");
    // In DEVSIM_LOGS_STUCK mode the request's iterator is echoed, so a client following it never
    // moves on.
    if (hasIterator && m_options.m_nLogsAnswer == DEVSIM_LOGS_STUCK)
        x.Attr("iterator", q.Get("iterator"));
    else if (!chunk.empty())
    {
        // minmax is needed because the chunk may be oldest first; bounds.second is the newest seq
        // and bounds.first the oldest, the order ParseIterator reads.
        const auto bounds = std::minmax(chunk.front()->m_nSeq, chunk.back()->m_nSeq);
        if (UsesLogHandles())
            x.Attr("iterator", GiveLogHandle(bounds.second, bounds.first));
        else
            x.Attr("iterator", "E+" + std::to_string(bounds.second) + "+" + std::to_string(bounds.first));
    }
    else
        x.Attr("iterator", hasIterator ? q.Get("iterator") : std::string());
    x.Attr("endreached", endReached ? "1" : "0");
    for (const SEvent* e : chunk)
        x.Open("log")
            .Attr("time", FormatTime(e->m_nTime, mask, language))
            .Attr("text", e->m_sText[language - 1])
            .Attr("tot", e->m_sTot)
            .Close();
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::Archive(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    const int32_t language = Language(q);
    UserOf(q.Get("userkey"));
    const std::string name = q.Get("archive");
    int a = -1;
    // Names compare case-insensitively and the loop does not stop, so of equal names the last one
    // wins.
    for (int i = 0; i < g_DevSim_ArchiveCount; ++i)
        if (strcasecmp(name.c_str(), g_DevSim_Archives[i].m_pszName) == 0)
            a = i;
    if (a < 0)
    {
        Refuse(r, 404, "Unknown archive");
        return;
    }
    const SArchive& archive = m_archives[a];
    const DevSim_SArchiveDef& def = g_DevSim_Archives[a];
    const std::string mask = q.Get("datetimeformat");
    // Any non-zero shorttexts picks the items' short names.
    const bool shortTexts = q.GetInt("shorttexts", 0) != 0;
    const int64_t total = static_cast<int64_t>(archive.m_times.size());
    // count is clamped to 1..1000, default 10.
    const int64_t count = std::clamp<int64_t>(q.GetInt("count", 10), 1, MAX_PAGE_ITEMS);

    // Records to send, as indexes into the oldest-first list, in the order sent.
    std::vector<int64_t> records;
    bool unchanged = false;
    if (q.Has("start"))
    {
        SYSTEMTIME st{};
        // start is parsed only to check it, with the request's mask or, when that is empty, a
        // default mask; a failure is a 400.
        Core_CDateTimeFormat format(tstring((mask.empty() ? "dd/mm/yyyy hh:mm:ss" : mask).c_str()).c_str());
        if (format.Parse(tstring(q.Get("start").c_str()).c_str(), st, static_cast<uint32_t>(language)) != CORE_RESULT_OK)
        {
            Refuse(r, 400, "Invalid start time");
            return;
        }
        // Compare as texts through the same mask, so the record shown is the one the list showed.
        const bool ascending = q.GetInt("ascending", 0) == 1;
        const std::string start = q.Get("start");
        for (int64_t i = 0; i < total && static_cast<int64_t>(records.size()) < count; ++i)
        {
            const int64_t idx = ascending ? i : total - 1 - i;
            if (FormatTime(archive.m_times[idx], mask, language) == start)
                records.push_back(idx);
        }
    }
    else
    {
        // skip counts back from the newest record, so skip 0 starts at it. Trace total 50, skip
        // 10, count 5: indexes 39 down to 35 are sent.
        const int64_t skip = std::max<int64_t>(0, q.GetInt("skip", 0));
        // An archive with a changestamp compares the given changestamp with m_nGeneration;
        // otherwise, or when none is given, cacheid is compared with m_nGeneration + m_nCacheBase.
        // On a match no snapshots are sent, but nr and cacheid still are.
        if (def.m_bChangestamp && q.Has("changestamp"))
            unchanged = q.GetInt("changestamp", -1) == archive.m_nGeneration;
        else if (q.Has("cacheid"))
            unchanged = q.GetInt("cacheid", -1) == archive.m_nGeneration + archive.m_nCacheBase;
        for (int64_t i = skip; !unchanged && i < total && i < skip + count; ++i)
            records.push_back(total - 1 - i);
    }
    DevSim_CXmlOut x;
    x.Open("archive").Attr("nr", total).Attr("cacheid", int64_t(archive.m_nGeneration) + archive.m_nCacheBase);
    if (def.m_bChangestamp)
        x.Attr("changestamp", int64_t(archive.m_nGeneration));
    for (const int64_t idx : records)
    {
        // id is idx + 1, so the oldest record has id 1 and the newest id total.
        x.Open("snapshot").Attr("timestamp", FormatTime(archive.m_times[idx], mask, language)).Attr("id", idx + 1);
        for (int k = 0; k < g_DevSim_ArchiveItemCount; ++k)
        {
            const DevSim_SArchiveItemDef& item = g_DevSim_ArchiveItems[k];
            // Volume (m³) and energy (GJ) items are totals per interval: a 900 s archive scales by
            // 0.25, a 86400 s one by 24. Other items are not scaled.
            const double scale = def.m_nIntervalS / 3600.0;
            const bool perInterval = std::string(item.m_pszUnit) == "m³" || std::string(item.m_pszUnit) == "GJ";
            std::string value = Number(RecordValue(item, idx, a) * (perInterval ? scale : 1.0), item.m_pszFormat);
            // Items with base 0 are shown as a fixed hex word instead of a number: "0x0004" where
            // idx % 97 == 5 (idx 5, 102, 199 …), "0x0000" elsewhere.
            if (item.m_dBase == 0)
                value = idx % 97 == 5 ? "0x0004" : "0x0000";
            x.Open("item")
                .Attr("name", shortTexts ? item.m_shortName.Get(language) : item.m_name.Get(language))
                .Attr("value", value)
                .Attr("unit", item.m_pszUnit)
                .Close();
        }
        x.Close();
    }
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::Reports(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    const int32_t language = Language(q);
    UserOf(q.Get("userkey"));
    const auto filter = ParseFilter(q.Get("filter"));
    const std::string mask = q.Get("datetimeformat");
    // count is clamped to 0..1000; 0 is allowed and gives an empty page that still carries the
    // bounds.
    const int64_t count = std::clamp<int64_t>(q.GetInt("count", 10), 0, MAX_PAGE_ITEMS);
    // skip is either "now" or a report position; "now" leaves position at INT64_MAX, so before=1
    // starts at the newest report.
    const std::string skip = q.Get("skip", "now");
    const bool before = q.GetInt("before", 1) != 0;
    int64_t position = INT64_MAX;
    if (skip != "now" && !DevSim_CQuery::ParseInt(skip, position))
    {
        Refuse(r, 400, "Invalid position");
        return;
    }
    std::vector<const SReport*> matching; // oldest first
    for (const SReport& report : m_reports)
        if (FilterAccepts(filter, "TYPE", report.m_sType))
            matching.push_back(&report);

    std::vector<const SReport*> page; // newest first
    // With m_bReportBoundsInclusive the report at exactly the position is included as well.
    const bool inclusive = m_options.m_bReportBoundsInclusive;
    if (before)
    {
        // Walks from newest to oldest, taking the first count reports below the position.
        for (auto it = matching.rbegin(); it != matching.rend() && static_cast<int64_t>(page.size()) < count; ++it)
            if ((*it)->m_nPos < position || (inclusive && (*it)->m_nPos == position))
                page.push_back(*it);
    }
    else
    {
        // Takes the first count reports above the position, oldest first, then reverses them so
        // the page is newest first either way. Trace positions 1..20, skip 10, before 0, count 3:
        // reports 11, 12, 13 are sent as 13, 12, 11, with first 11 and last 13.
        std::vector<const SReport*> ascending;
        for (const SReport* report : matching)
            if ((report->m_nPos > position || (inclusive && report->m_nPos == position)) &&
                static_cast<int64_t>(ascending.size()) < count)
                ascending.push_back(report);
        page.assign(ascending.rbegin(), ascending.rend());
    }
    DevSim_CXmlOut x;
    x.Open("reports");
    // oldest and latest span the whole filtered list, first and last only the page; each is empty
    // when its list is.
    x.Attr("oldest", matching.empty() ? std::string() : std::to_string(matching.front()->m_nPos));
    x.Attr("latest", matching.empty() ? std::string() : std::to_string(matching.back()->m_nPos));
    x.Attr("first", page.empty() ? std::string() : std::to_string(page.back()->m_nPos));
    x.Attr("last", page.empty() ? std::string() : std::to_string(page.front()->m_nPos));
    x.Attr("skip", skip).Attr("before", before ? "1" : "0");
    for (const SReport* report : page)
    {
        // Any type other than batch or monthly is titled as a daily report.
        const char* title = report->m_sType == "batch"     ? (language == 2 ? "Chargenbericht" : "Batch report")
                            : report->m_sType == "monthly" ? (language == 2 ? "Monatsbericht" : "Monthly report")
                                                           : (language == 2 ? "Tagesbericht" : "Daily report");
        x.Open("report")
            .Attr("time", FormatTime(report->m_nTime, mask, language))
            .Attr("file", report->m_sFile)
            .Attr("mod", int64_t(report->m_nMod))
            .Attr("text", std::string(title) + " " + FormatTime(report->m_nTime, "dd/mm/yyyy", language))
            .Close();
    }
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::GetReport(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    // Reports are named "mod:file": "5:abc" gives mod 5 and file "abc". Without a colon, or with a
    // mod ParseInt rejects, the answer is 404. Of equal matches the last one wins.
    const std::string name = q.Get("report");
    const size_t colon = name.find(':');
    int64_t mod = 0;
    const SReport* report = nullptr;
    if (colon != std::string::npos && DevSim_CQuery::ParseInt(name.substr(0, colon), mod))
        for (const SReport& candidate : m_reports)
            if (candidate.m_nMod == mod && candidate.m_sFile == name.substr(colon + 1))
                report = &candidate;
    if (!report)
    {
        Refuse(r, 404, "Report not found");
        return;
    }
    // Served in the language it was stored in, to anybody: the request carries no key. Laid out
    // as the device prints it: a page header with the station, the title and the print time
    // above the column headings (repeated on every page), the measured values with a high
    // temperature in red, totals in bold, and a footer with the page number.
    const int32_t l = report->m_nLanguage;
    const bool daily = report->m_sType == "daily";
    const bool batch = report->m_sType == "batch";
    const char* title = batch             ? (l == 2 ? "Chargenbericht" : "Batch report")
                        : daily           ? (l == 2 ? "Tagesbericht" : "Daily report")
                                          : (l == 2 ? "Monatsbericht" : "Monthly report");
    // Monthly reports have one row per day, the others one per hour.
    const int64_t step = report->m_sType == "monthly" ? 86400 : 3600;
    const char* columns[] = {l == 2 ? "Zeit" : "Time", l == 2 ? "Volumen m³" : "Volume m³", l == 2 ? "Energie GJ" : "Energy GJ",
                             l == 2 ? "Druck bar" : "Pressure bar", l == 2 ? "Temp. °C" : "Temp. °C"};
    DevSim_CXmlOut x;
    x.Open("report").Attr("version", "DA.Vuvera:1.0").Attr("colwidth", int64_t(300)).Attr("charwidth", int64_t(20))
        .Attr("charheight", int64_t(45));
    x.Open("font").Attr("size", int64_t(9)).Attr("color", "#000000").Close();
    for (int c = 0; c < 5; ++c)
        x.Open("column").Attr("width", int64_t(c == 0 ? 400 : 330)).Close();
    x.Open("pageheader");
    x.Open("left");
    x.Open("line").Attr("text", m_options.m_sName).Attr("bold", int64_t(1)).Close();
    x.Open("line").Attr("text", report->m_sFile).Close();
    x.Close();
    x.Open("center");
    x.Open("line").Attr("text", title).Attr("size", int64_t(14)).Attr("bold", int64_t(1)).Close();
    x.Open("line").Attr("text", FormatTime(report->m_nTime, "dd/mm/yyyy hh:mm", l)).Close();
    x.Close();
    // "$(PrintTime:…)" is sent as literal placeholder text; it is not formatted here.
    x.Open("right").Open("line").Open("piece").Attr("text", l == 2 ? "Gedruckt " : "Printed ").Close()
        .Open("piece").Attr("text", "$(PrintTime:dd/mm/yyyy hh:mm)").Close().Close().Close();
    x.Open("rows");
    x.Open("row").Attr("height", int64_t(40)).Open("cell").Close().Close();
    x.Open("row").Attr("height", int64_t(60));
    for (int c = 0; c < 5; ++c)
        x.Open("cell").Attr("halign", int64_t(c == 0 ? 0 : 2)).Attr("text", columns[c]).Attr("bold", int64_t(1)).Close();
    x.Close();
    x.Close(); // rows
    x.Close(); // pageheader
    x.Open("pagefooter");
    x.Open("left").Attr("text", m_options.m_sType).Attr("size", int64_t(8)).Close();
    // "$(PageNum)" and "$(NumPages)" are likewise sent as literal placeholders.
    x.Open("center").Open("line").Open("piece").Attr("text", l == 2 ? "Seite $(PageNum) von $(NumPages)" : "Page $(PageNum) of $(NumPages)").Attr("size", int64_t(8)).Close().Close().Close();
    x.Close();
    x.Open("rows");
    double volume = 0;
    double energy = 0;
    for (int row = 0; row < report->m_nRows; ++row)
    {
        // Rows end one step before the report time: 24 hourly rows run from 24 h before it to 1 h
        // before it.
        const int64_t t = report->m_nTime - (report->m_nRows - row) * step;
        const double v = 850 + 30 * std::sin(row * 0.5);
        const double e = 32.4 + std::sin(row * 0.3);
        // Rows 7, 18, 29 and so on (row % 11 == 7) get 18.5 and are sent with a different colour
        // and in bold.
        const bool high = row % 11 == 7;
        // Only volume and energy are summed for the total row; pressure and temperature are not.
        volume += v;
        energy += e;
        x.Open("row").Attr("height", int64_t(45));
        x.Open("cell").Attr("text", FormatTime(t, step == 86400 ? "dd/mm/yyyy" : "dd/mm hh:mm", l)).Close();
        x.Open("cell").Attr("halign", int64_t(2)).Attr("text", Number(v, "0")).Close();
        x.Open("cell").Attr("halign", int64_t(2)).Attr("text", Number(e, "0.000")).Close();
        x.Open("cell").Attr("halign", int64_t(2)).Attr("text", Number(42.3 + 0.4 * std::cos(row * 0.2), "0.000")).Close();
        x.Open("cell").Attr("halign", int64_t(2)).Attr("text", Number(high ? 18.5 : 11.5 + std::sin(row * 0.1), "0.0"))
            .Attr("color", high ? "#0000FF" : "#000000").Attr("bold", int64_t(high ? 1 : 0)).Close();
        x.Close();
    }
    // A spacer row comes first, then the total row with three cells under the first three columns.
    x.Open("row").Attr("height", int64_t(30)).Open("cell").Close().Close();
    x.Open("row").Attr("height", int64_t(50));
    x.Open("cell").Attr("text", l == 2 ? "Summe" : "Total").Attr("bold", int64_t(1)).Close();
    x.Open("cell").Attr("halign", int64_t(2)).Attr("text", Number(volume, "0")).Attr("bold", int64_t(1)).Close();
    x.Open("cell").Attr("halign", int64_t(2)).Attr("text", Number(energy, "0.000")).Attr("bold", int64_t(1)).Close();
    x.Close();
    x.Close(); // rows
    // Batch reports are set to landscape; the others to portrait.
    x.Open("pagesetup").Attr("landscape", int64_t(batch ? 1 : 0)).Attr("paperlength", int64_t(2970))
        .Attr("paperwidth", int64_t(2100)).Attr("margintop", int64_t(150)).Attr("marginbottom", int64_t(120))
        .Attr("marginleft", int64_t(200)).Attr("marginright", int64_t(150)).Close();
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::Print(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    int32_t user = -1;
    // Printing needs DEVSIM_REPORT_PRINT_LEVEL; Authorise answers the refusal itself.
    if (!Authorise(q, DEVSIM_REPORT_PRINT_LEVEL, r, user))
        return;
    const std::string name = q.Get("report");
    bool found = false;
    for (const SReport& report : m_reports)
        if (std::to_string(report.m_nMod) + ":" + report.m_sFile == name)
            found = true;
    if (!found)
    {
        Refuse(r, 404, "Report not found");
        return;
    }
    // The print is logged as an event of type 0 with the acting user's name.
    AddEventLocked(0, "Report printed: " + name, "Bericht gedruckt: " + name, g_DevSim_Users[user].m_pszName);
    DevSim_CXmlOut x;
    // The answer echoes the name with status "queued".
    x.Open("print").Attr("report", name).Attr("status", "queued");
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::DeviceInfo(DevSim_SResponse& r)
{
    DevSim_CXmlOut x;
    x.Open("deviceinfo");
    x.Open("type").Attr("val", m_options.m_sType).Close();
    x.Open("device_name").Attr("val", m_options.m_sName).Close();
    // The current module comes from the options; the module list is always the same two entries.
    x.Open("modules").Attr("current", int64_t(m_options.m_nModule));
    x.Open("module").Attr("id", int64_t(1)).Attr("status", int64_t(0)).Attr("ident", "CPU 5.2.1").Close();
    x.Open("module").Attr("id", int64_t(2)).Attr("status", int64_t(0)).Attr("ident", "I/O 2.0").Close();
    x.Close();
    r.m_sBody = x.Finish();
}
