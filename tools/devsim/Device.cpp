/*
 * Simulates a metering device's web interface for tests. Handle takes a path and a parsed query,
 * holds the device lock, brings the simulation up to the current time, and then dispatches to a
 * builder. Each builder either writes an XML document into the response or refuses with an error
 * document. Catching up covers an alarm that follows the flow, routine events, archive records and
 * key expiry. The constructor seeds tag values, event history, alarms, archives and reports from
 * the static tables. The public control methods take the same lock and change the options the
 * builders read. The clock either runs or is held at a set Unix time.
 */
#include "tools/devsim/Device.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <strings.h>

#include "core/FileTime.h"
#include "core/NumText.h"
#include "core/NumberFormat.h"
#include "core/TString.h"
#include "tools/devsim/DeviceData.h"
#include "tools/devsim/XmlOut.h"

namespace
{
// Seconds between the FILETIME epoch and the Unix epoch. Now and FormatTime shift by this amount,
// with FILETIME counting 100 ns ticks.
constexpr int64_t UNIX_TO_FILETIME_S = 11644473600LL;
// Lists the device builds from query values are bounded, whatever a client asks for.
constexpr size_t MAX_LIST_IDS = 512;
// Caps the event log, and also the number of events a single burst or AddEvents call may push.
constexpr size_t MAX_EVENTS = 5000;
// Cursor handles a device without a ring keeps at most.
constexpr size_t MAX_LOG_HANDLES = 10000;
constexpr int64_t HISTORY_DAYS = 18;
// Used by FormatTime whenever the caller passes an empty mask.
const char* const DEFAULT_DATE_MASK = "dd/mm/yyyy hh:mm:ss";

// A linear search of the tag table that returns -1 when no tag has that id.
int FindTag(int64_t id)
{
    for (int i = 0; i < g_DevSim_TagCount; ++i)
        if (g_DevSim_Tags[i].m_nId == id)
            return i;
    return -1;
}

const DevSim_SUnitDef* FindUnit(uint32_t id)
{
    for (int i = 0; i < g_DevSim_UnitCount; ++i)
        if (g_DevSim_Units[i].m_nId == id)
            return &g_DevSim_Units[i];
    return nullptr;
}

// The enumeration value of an enumeration unit with the given value text.
const DevSim_SUnitDef* FindEnumValue(uint32_t enumId, const std::string& value)
{
    // Matches only entries whose parent is the enumeration, whose id has 2 in its top byte, and
    // whose value text is exactly equal. Case and spaces count.
    for (int i = 0; i < g_DevSim_UnitCount; ++i)
        if (g_DevSim_Units[i].m_nParentId == enumId && (g_DevSim_Units[i].m_nId >> 24) == 2 &&
            value == g_DevSim_Units[i].m_pszValue)
            return &g_DevSim_Units[i];
    return nullptr;
}

// The requested unit when it measures the same quantity as the tag's own, else the tag's own.
const DevSim_SUnitDef* EffectiveUnit(const DevSim_STagDef& tag, uint32_t requested)
{
    // Falls back to the tag's own unit when nothing is requested (0), when the tag has no unit, or
    // when that unit has quantity 0. A requested id that is not in the table, or that measures
    // another quantity, also gives the own unit. The own unit may itself be null.
    const DevSim_SUnitDef* own = FindUnit(tag.m_nUnitId);
    if (requested == 0 || !own || own->m_nQuantity == 0)
        return own;
    const DevSim_SUnitDef* wanted = FindUnit(requested);
    return wanted && wanted->m_nQuantity == own->m_nQuantity ? wanted : own;
}

std::string Utf8(const tstring& text)
{
    return text.ToUTF8();
}

std::string FormatNumber(double value, const std::string& mask)
{
    // An empty string results whenever the mask is rejected or the number cannot be formatted with
    // it.
    tstring text;
    Core_CNumberFormat format(tstring(mask.c_str()).c_str());
    if (format.Format(value, text) != CORE_RESULT_OK)
        return std::string();
    return Utf8(text);
}

// Empty parts are kept. For example, "a,,b" gives three parts, "a," gives "a" and "", and an empty
// text gives one empty part. Positions therefore stay aligned with the tags they describe.
std::vector<std::string> Split(const std::string& text, const char* separators)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find_first_of(separators, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

std::string Trim(const std::string& text)
{
    // A text made only of blanks becomes empty.
    const size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// "1,3,5-9": ranges are expanded arithmetically and the list stops at MAX_LIST_IDS.
bool ParseIdList(const std::string& text, std::vector<int64_t>& ids)
{
    ids.clear();
    // A blank filter is valid and asks for no tag.
    if (Trim(text).empty())
        return true;
    for (const std::string& raw : Split(text, ","))
    {
        const std::string piece = Trim(raw);
        // The dash search starts at 1, so the leading minus of a single negative number is not
        // taken for a range: "-5" is one id. In "5-9", five ids are added. In "9-5", first exceeds
        // last and nothing is added.
        const size_t dash = piece.find('-', 1);
        int64_t first = 0, last = 0;
        if (dash == std::string::npos)
        {
            // One unparsable piece rejects the whole list.
            if (!DevSim_CQuery::ParseInt(piece, first))
                return false;
            last = first;
        }
        else if (!DevSim_CQuery::ParseInt(Trim(piece.substr(0, dash)), first) ||
                 !DevSim_CQuery::ParseInt(Trim(piece.substr(dash + 1)), last))
            return false;
        // The cap is checked inside the range loop as well, so "1-1000000000" costs at most 512
        // steps. With the example in the comment above, the list becomes 1, 3, 5, 6, 7, 8, 9.
        for (int64_t id = first; id <= last && ids.size() < MAX_LIST_IDS; ++id)
            ids.push_back(id);
        if (ids.size() >= MAX_LIST_IDS)
            break;
    }
    return true;
}

bool SameText(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// A Base64 text that decodes cleanly to UTF-8 (the tag edit's format), else false.
bool DecodeBase64Text(const std::string& text, std::string& out)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string body = text;
    // Trailing '=' padding is dropped before the length check. A remainder of 1 after dividing the
    // length by 4 cannot come from whole bytes, so such a text is rejected, along with empty texts
    // and any character outside the alphabet.
    while (!body.empty() && body.back() == '=')
        body.pop_back();
    if (body.empty() || body.size() % 4 == 1 || body.find_first_not_of(alphabet) != std::string::npos)
        return false;
    out.clear();
    uint32_t bits = 0;
    int count = 0;
    for (const char c : body)
    {
        // Each character adds 6 bits, and a byte is emitted whenever at least 8 are pending.
        // Leftover bits are dropped: "QQ" gives 12 bits, emits one byte, and discards the last 4.
        bits = (bits << 6) | static_cast<uint32_t>(alphabet.find(c));
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    // The bytes count as text only if converting them to tstring and back yields exactly the same
    // bytes.
    tstring check;
    check.FromUTF8(out);
    return check.ToUTF8() == out;
}

// Disabled and suppressed alarms are left out of the counts on the dashboard.
bool AlarmCounts(uint32_t state)
{
    return !(state & (DEVSIM_ALARM_DISABLED | DEVSIM_ALARM_SUPPRESSED));
}

} // namespace

// ---- construction and live state ---------------------------------------------------------------

DevSim_CDevice::DevSim_CDevice(const DevSim_SDeviceOptions& options)
    : m_options(options), m_nFixedTime(options.m_nFixedTime), m_random(std::random_device{}())
{
    // With a start time given in the options, Now returns it, so all history built below is placed
    // relative to that time.
    m_nStart = Now();
    for (int i = 0; i < g_DevSim_TagCount; ++i)
        if (g_DevSim_Tags[i].m_pszInitial)
            m_tagText[g_DevSim_Tags[i].m_nId] = g_DevSim_Tags[i].m_pszInitial;
    // Each alarm's time is its age before the start.
    for (int i = 0; i < g_DevSim_AlarmCount; ++i)
        m_alarms.push_back({g_DevSim_Alarms[i].m_nInitialState, m_nStart - g_DevSim_Alarms[i].m_nAgeS});

    // Eighteen days of history, routine events every 53 minutes, each kind in turn: 490 events,
    // so the event log pages through more than four chunks of 100.
    const int64_t historyStart = m_nStart - HISTORY_DAYS * 86400;
    // k selects the event text and type (k % 4) in turn. Every 7th event, where k % 7 == 3, also
    // carries a change text.
    for (int64_t t = historyStart, k = 0; t < m_nStart; t += 3180, ++k)
    {
        const DevSim_SText& text = g_DevSim_EventTexts[k % g_DevSim_EventTextCount];
        SEvent e{m_nNextEventSeq++, t, static_cast<int32_t>(k % 4), {text.m_pszEn, text.m_pszDe}, ""};
        if (k % 7 == 3)
            e.m_sTot = "4.5 -> 5.0 m³/h";
        m_events.push_back(std::move(e));
    }
    // A non-negative history count keeps only the newest that many routine events; a negative one
    // keeps all of them. With 10, the first 480 of 490 are erased.
    if (m_options.m_nHistoryEvents >= 0 && m_events.size() > static_cast<size_t>(m_options.m_nHistoryEvents))
        m_events.erase(m_events.begin(), m_events.end() - m_options.m_nHistoryEvents);
    // A burst: a task that logged the same event again and again within one second.
    for (uint32_t i = 0; i < m_options.m_nBurstEvents && i < MAX_EVENTS; ++i)
        m_events.push_back({m_nNextEventSeq++, m_nStart - 1, 0, {"Pressure sensor fault", "Drucksensor gestört"}, ""});
    // The log capacity is applied after the burst, so a large burst can push out history.
    TrimEvents();
    // The first routine event comes one period after the start.
    m_nNextRoutineEvent = m_nStart + m_options.m_nEventPeriodS;

    for (int a = 0; a < g_DevSim_ArchiveCount; ++a)
    {
        const DevSim_SArchiveDef& def = g_DevSim_Archives[a];
        SArchive archive{{}, 1};
        // Records end at the last interval boundary at or before the start. With an interval of
        // 3600 s and a start at 10:23:15, the last record is at 10:00:00 and the ones before it
        // come every hour earlier.
        const int64_t lastBoundary = m_nStart - m_nStart % def.m_nIntervalS;
        const int records = m_options.m_nArchiveRecords ? static_cast<int>(m_options.m_nArchiveRecords)
                                                        : def.m_nInitialRecords;
        // Times are pushed oldest first, so back() is always the newest record. Advance and
        // AddRecord extend the list from there.
        for (int i = records - 1; i >= 0; --i)
            archive.m_times.push_back(lastBoundary - static_cast<int64_t>(i) * def.m_nIntervalS);
        m_archives.push_back(std::move(archive));
    }

    // Daily reports of three weeks, batch reports now and then, one monthly report.
    const int64_t today = m_nStart - m_nStart % 86400;
    for (int d = 21; d >= 1; --d)
    {
        const int64_t t = today - d * 86400 + 6 * 3600;
        const std::string date = FormatTime(t, "yyyymmdd", 1);
        m_reports.push_back({m_nNextReportPos++, t, 1, "daily_" + date + ".xml", "daily", 1, 24});
        // Batch reports come on days 20, 15, 10 and 5, two hours after that day's daily report.
        // The one monthly report comes on day 14.
        if (d % 5 == 0)
            m_reports.push_back(
                {m_nNextReportPos++, t + 7200, 2, "batch_" + std::to_string(40 + d) + ".xml", "batch", 2, 70});
        if (d == 14)
            m_reports.push_back({m_nNextReportPos++, t + 600, 1, "monthly_" + date + ".xml", "monthly", 1, 31});
    }
}

void DevSim_CDevice::SetFixedTime(int64_t nUnixTime)
{
    // 0 lets the clock run again, because Now treats 0 as "not set".
    m_nFixedTime = nUnixTime;
}

void DevSim_CDevice::HoldClock(bool bHold)
{
    // Holding keeps the time as it was at this call; releasing sets 0.
    m_nFixedTime = bHold ? Now() : 0;
}

void DevSim_CDevice::AdvanceClock(int64_t nSeconds)
{
    // Advancing also holds the clock at the new time. It moves on from there only after
    // HoldClock(false) or another call.
    m_nFixedTime = Now() + nSeconds;
}

int64_t DevSim_CDevice::Now() const
{
    // The member is read once, so the check and the returned value come from the same reading.
    const int64_t nFixed = m_nFixedTime;
    if (nFixed != 0)
        return nFixed;
    // Ticks divided by 10^7 give seconds since the FILETIME epoch, and the offset turns these into
    // Unix seconds.
    return static_cast<int64_t>(Core_GetSystemTimeAsFileTime().GetTicks() / 10000000ULL) - UNIX_TO_FILETIME_S;
}

std::string DevSim_CDevice::FormatTime(int64_t t, const std::string& mask, int32_t language) const
{
    // The Unix time becomes a UTC FILETIME and then local time, so the text shows the host's local
    // time.
    FILETIME utc = Core_TicksToFileTime(static_cast<uint64_t>(t + UNIX_TO_FILETIME_S) * 10000000ULL);
    Core_CFileTime local(Core_FileTimeToLocalTime(utc));
    tstring text;
    local.Format(tstring((mask.empty() ? DEFAULT_DATE_MASK : mask).c_str()).c_str(), text,
                 static_cast<uint32_t>(language));
    return Utf8(text);
}

int32_t DevSim_CDevice::Language(const DevSim_CQuery& q)
{
    // Only 2 selects the second language; any other value, or no value, gives 1.
    return q.GetInt("language", 1) == 2 ? 2 : 1;
}

void DevSim_CDevice::Refuse(DevSim_SResponse& r, int status, const std::string& reason)
{
    // Sets the status and the reason, and also writes an `<error>` document with both as the body.
    r.m_nStatus = status;
    r.m_sReason = reason;
    DevSim_CXmlOut x;
    x.Open("error").Attr("status", status).Attr("message", reason);
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::TrimEvents()
{
    // A capacity of 0 or less means MAX_EVENTS, and a larger capacity is cut down to it. The
    // oldest entries at the front are dropped: with capacity 100 and 120 events, the first 20 are
    // erased.
    const size_t nKeep =
        m_options.m_nLogCapacity > 0 ? std::min<size_t>(m_options.m_nLogCapacity, MAX_EVENTS) : MAX_EVENTS;
    if (m_events.size() > nKeep)
        m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(m_events.size() - nKeep));
}

void DevSim_CDevice::AddEventLocked(int32_t type, const std::string& en, const std::string& de,
                                    const std::string& tot)
{
    // Sequence numbers keep growing even when trimming drops old events, so a number is never
    // reused.
    m_events.push_back({m_nNextEventSeq++, Now(), type, {en, de}, tot});
    TrimEvents();
}

void DevSim_CDevice::SetAlarmState(int index, uint32_t state)
{
    // Writing the same state changes neither the time nor the generation, so the generation counts
    // only real changes.
    if (m_alarms[index].m_nState == state)
        return;
    m_alarms[index].m_nState = state;
    m_alarms[index].m_nTime = Now();
    ++m_nAlarmGeneration;
}

void DevSim_CDevice::Advance()
{
    const int64_t now = Now();
    // Alarm 1 follows the flow of run 1: it comes above 880 m³/h and goes below.
    const bool high = TagNumber(FindTag(101)) > 880.0;
    const uint32_t state = m_alarms[0].m_nState;
    if (m_options.m_bAlarmFollowsFlow && high != bool(state & DEVSIM_ALARM_ACTIVE))
    {
        const DevSim_SAlarmDef& def = g_DevSim_Alarms[0];
        // When the alarm comes, its state becomes exactly ACTIVE, which also drops any earlier
        // acknowledgement. When it goes, only the active bit is cleared and the other flags are
        // kept.
        SetAlarmState(0, high ? DEVSIM_ALARM_ACTIVE : (state & ~DEVSIM_ALARM_ACTIVE));
        AddEventLocked(1, std::string(high ? "Alarm came: " : "Alarm went: ") + def.m_text.m_pszEn,
                       std::string(high ? "Alarm gekommen: " : "Alarm gegangen: ") + def.m_text.m_pszDe, "");
    }
    // Routine events; a long pause adds a bounded number of them.
    for (int n = 0; m_options.m_nEventPeriodS && m_nNextRoutineEvent <= now && n < 100; ++n)
    {
        AddEventLocked(0, "GC analysis received", "GC-Analyse empfangen", "");
        m_nNextRoutineEvent += m_options.m_nEventPeriodS;
    }
    // If the catch-up still lags, the next routine event is pushed to one period from now rather
    // than replayed.
    if (m_nNextRoutineEvent <= now)
        m_nNextRoutineEvent = now + m_options.m_nEventPeriodS;
    // Archives gain a record at every interval boundary.
    for (int a = 0; a < g_DevSim_ArchiveCount; ++a)
    {
        SArchive& archive = m_archives[a];
        const int64_t interval = g_DevSim_Archives[a].m_nIntervalS;
        // Each interval boundary passed since the last record adds one record and bumps the
        // generation, up to 100 per request.
        for (int n = 0; archive.m_times.back() + interval <= now && n < 100; ++n)
        {
            archive.m_times.push_back(archive.m_times.back() + interval);
            ++archive.m_nGeneration;
        }
    }
    // Keys expire after their idle time.
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        if (now - it->second.m_nLastUse > static_cast<int64_t>(m_options.m_nKeyIdleS))
            it = m_sessions.erase(it);
        else
            ++it;
}

double DevSim_CDevice::TagNumber(int index) const
{
    const DevSim_STagDef& def = g_DevSim_Tags[index];
    // A written value overrides any simulated one until further notice.
    const auto set = m_tagNumber.find(def.m_nId);
    if (set != m_tagNumber.end())
        return set->second;
    const double elapsed = static_cast<double>(Now() - m_nStart);
    if (def.m_nKind == DEVSIM_TAG_COUNTER)
    {
        const auto offset = m_counterOffset.find(def.m_nId);
        // A counter grows by the amplitude per hour since the start, rounded down, minus any reset
        // offset. With a base of 1000, an amplitude of 900 and 2 h elapsed, it reads 2800.
        return std::floor(def.m_dBase + def.m_dAmplitude * elapsed / 3600.0) -
               (offset == m_counterOffset.end() ? 0.0 : offset->second);
    }
    if (def.m_dPeriodS > 0)
        return def.m_dBase + def.m_dAmplitude * std::sin(2.0 * M_PI * elapsed / def.m_dPeriodS);
    return def.m_dBase;
}

std::string DevSim_CDevice::TagValueText(int index, int32_t language, uint32_t unitId,
                                         const std::string& format) const
{
    const DevSim_STagDef& def = g_DevSim_Tags[index];
    switch (def.m_nKind)
    {
    case DEVSIM_TAG_ENUM:
    {
        // An enumeration shows the text of its value, in the language of the request.
        const auto it = m_tagText.find(def.m_nId);
        // An unknown or unset value text gives an empty result rather than a refusal.
        const DevSim_SUnitDef* value = FindEnumValue(def.m_nUnitId, it == m_tagText.end() ? "" : it->second);
        return value ? value->m_text.Get(language) : std::string();
    }
    case DEVSIM_TAG_TEXT:
    {
        const auto it = m_tagText.find(def.m_nId);
        return it == m_tagText.end() ? std::string() : it->second;
    }
    case DEVSIM_TAG_COMMAND:
        // Commands always read as "0".
        return "0";
    default:
    {
        double value = TagNumber(index);
        const DevSim_SUnitDef* unit = EffectiveUnit(def, unitId);
        // Converts from the tag's own unit to the effective one as (v − offset) / factor, the
        // inverse of the conversion WriteTags applies. With factor 100 and offset 0, an own value
        // of 250 shows as 2.5.
        if (unit && unit->m_nId != def.m_nUnitId)
            value = (value - unit->m_dOffset) / unit->m_dFactor;
        return FormatNumber(value, format.empty() ? def.m_pszFormat : format);
    }
    }
}

// ---- control -----------------------------------------------------------------------------------

void DevSim_CDevice::SetSealLocked(bool locked)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_options.m_bSealLocked = locked;
}

void DevSim_CDevice::Reconfigure()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A new configuration id changes the cacheid of the navigation, dashboard and tag documents
    // and the signature. The change is also logged as an event.
    ++m_nConfigId;
    AddEventLocked(0, "Configuration changed", "Konfiguration geändert", "");
}

void DevSim_CDevice::ExpireKeys()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_sessions.clear();
}

void DevSim_CDevice::SetNewerOldestFirst(bool bOldestFirst)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_options.m_bNewerOldestFirst = bOldestFirst;
}

void DevSim_CDevice::SetNewerNewestOnly(bool bNewestOnly)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_options.m_bNewerNewestOnly = bNewestOnly;
}

void DevSim_CDevice::SetLogsAnswer(int32_t nAnswer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_options.m_nLogsAnswer = nAnswer;
}

void DevSim_CDevice::SetOneTagAnswer(int32_t nAnswer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_options.m_nOneTagAnswer = nAnswer;
}

bool DevSim_CDevice::ParseOneTagAnswer(const std::string& word, int32_t& nAnswer)
{
    // The answer is the word's position in this list: asked 0, neighbour 1, all 2, none 3, twice
    // 4. An unknown word leaves nAnswer unchanged and returns false.
    static const char* const words[] = {"asked", "neighbour", "all", "none", "twice"};
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(words)); ++i)
        if (word == words[i])
        {
            nAnswer = i;
            return true;
        }
    return false;
}

void DevSim_CDevice::AddEvent(const std::string& text, const std::string& tot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The same text is used for both languages, with event type 0.
    AddEventLocked(0, text, text, tot);
}

void DevSim_CDevice::AddEvents(const std::string& text, const std::string& tot, uint32_t nCount)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // One clock reading for all: with the clock running, a second could turn between two.
    const int64_t nTime = Now();
    // One call adds at most MAX_EVENTS events. The log capacity then trims the oldest.
    for (uint32_t i = 0; i < nCount && i < MAX_EVENTS; ++i)
        m_events.push_back({m_nNextEventSeq++, nTime, 0, {text, text}, tot});
    TrimEvents();
}

void DevSim_CDevice::SetLogHandles(uint32_t nRing, uint32_t nLifeS)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_options.m_nLogHandles = nRing;
    m_options.m_nLogHandleLifeS = nLifeS;
    // Handles given under the earlier ring size or lifetime stop being valid.
    m_logHandles.clear();
}

void DevSim_CDevice::ForgetLogHandles()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_logHandles.clear();
}

std::string DevSim_CDevice::GiveLogHandle(int64_t nNewest, int64_t nOldest)
{
    const uint64_t nSerial = m_nLogHandleSerial++;
    // With a ring of n, handle numbers repeat every n: for a ring of 3, the serials 0–4 give C+0,
    // C+1, C+2, C+0, C+1. Each repeat overwrites the older cursor that had the same number. Ring 0
    // gives every call a new number.
    const uint64_t nHandle = m_options.m_nLogHandles > 0 ? nSerial % m_options.m_nLogHandles : nSerial;
    m_logHandles[nHandle] = {nNewest, nOldest, Now()};
    // Handles never given twice are forgotten oldest first beyond a bound, as a device's table is.
    while (m_logHandles.size() > MAX_LOG_HANDLES)
        m_logHandles.erase(m_logHandles.begin());
    return "C+" + std::to_string(nHandle);
}

bool DevSim_CDevice::FindLogHandle(const std::string& text, int64_t& nNewest, int64_t& nOldest)
{
    int64_t nHandle = 0;
    // Only "C+" followed by a non-negative integer is accepted, with at least one character after
    // the prefix.
    if (text.size() < 3 || text.compare(0, 2, "C+") != 0 || !DevSim_CQuery::ParseInt(text.substr(2), nHandle) ||
        nHandle < 0)
        return false;
    const auto it = m_logHandles.find(static_cast<uint64_t>(nHandle));
    if (it == m_logHandles.end())
        return false;
    // With a lifetime of 30 s, a handle given at t = 100 has expired by t = 130 and is erased on
    // that lookup. A lifetime of 0 never expires handles.
    if (m_options.m_nLogHandleLifeS > 0 && Now() - it->second.m_nGiven >= m_options.m_nLogHandleLifeS)
    {
        m_logHandles.erase(it);
        return false;
    }
    nNewest = it->second.m_nNewest;
    nOldest = it->second.m_nOldest;
    return true;
}

void DevSim_CDevice::AddRecord()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const int64_t now = Now();
    for (SArchive& archive : m_archives)
    {
        // The new record is at now, or one second after the last record if now is not later. Times
        // therefore stay strictly increasing even while the clock is held.
        archive.m_times.push_back(std::max(now, archive.m_times.back() + 1));
        ++archive.m_nGeneration;
    }
}

void DevSim_CDevice::RenewArchiveCaches()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Far from any generation a test reaches, so old and new ids never meet.
    for (SArchive& archive : m_archives)
        archive.m_nCacheBase += 100000;
}

void DevSim_CDevice::AddReport()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const int64_t now = Now();
    // The name carries the time to the second, so reports added in different seconds get different
    // names. The position is assigned first and then increased.
    m_reports.push_back({m_nNextReportPos, now, 1, "daily_" + FormatTime(now, "yyyymmddhhmmss", 1) + ".xml",
                         "daily", 1, 24});
    ++m_nNextReportPos;
    AddEventLocked(0, "Daily report stored", "Tagesbericht gespeichert", "");
}

std::string DevSim_CDevice::GetSignature() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Builds the same text that the dashboard's signature attribute carries.
    return m_options.m_sType + "/" + DEVSIM_FIRMWARE_REVISION + "/" + std::to_string(m_nConfigId);
}

int32_t DevSim_CDevice::GetConfigId() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nConfigId;
}

std::string DevSim_CDevice::Login(const std::string& user, const std::string& password)
{
    DevSim_CQuery q;
    // Logging in goes through Handle like any client request. It therefore also takes the lock,
    // runs Advance, and logs the login event.
    q.Parse("action=login&username=" + DevSim_CQuery::Encode(user) + "&password=" + DevSim_CQuery::Encode(password));
    DevSim_SResponse r;
    Handle("/security", q, r);
    const size_t at = r.m_sBody.find("userkey=\"");
    // An empty string means refused. The key is the text between the quote after `userkey="` and
    // the next quote.
    if (at == std::string::npos || r.m_sBody.find("authenticated=\"1\"") == std::string::npos)
        return std::string();
    return r.m_sBody.substr(at + 9, r.m_sBody.find('"', at + 9) - at - 9);
}

// ---- users -------------------------------------------------------------------------------------

int32_t DevSim_CDevice::UserOf(const std::string& key)
{
    // -1 means no key was given, -2 means the key is unknown or has expired, and any other value
    // is an index into the user table.
    if (key.empty())
        return -1;
    const auto it = m_sessions.find(key);
    if (it == m_sessions.end())
        return -2;
    // Any request that names a valid key, even a read, keeps it from expiring.
    it->second.m_nLastUse = Now();
    return it->second.m_nUser;
}

bool DevSim_CDevice::Authorise(const DevSim_CQuery& q, int32_t level, DevSim_SResponse& r, int32_t& user)
{
    user = UserOf(q.Get("userkey"));
    // A key that was given but is unknown is refused even where no level is needed.
    if (user == -2)
    {
        Refuse(r, 403, "Invalid user key");
        return false;
    }
    // A negative level lets anonymous callers through.
    if (level < 0)
        return true;
    if (user < 0)
    {
        Refuse(r, 403, "Not logged in");
        return false;
    }
    // Otherwise a logged-in user is needed, with a level at least as high as the one asked for.
    if (g_DevSim_Users[user].m_nLevel < level)
    {
        Refuse(r, 403, "User level too low");
        return false;
    }
    return true;
}

// ---- dispatch ----------------------------------------------------------------------------------

void DevSim_CDevice::Handle(const std::string& path, const DevSim_CQuery& query, DevSim_SResponse& response)
{
    // The whole request runs under the lock. Advance comes first, so every document reflects state
    // up to now.
    std::lock_guard<std::mutex> guard(m_lock);
    Advance();
    if (path == "/security")
        Security(query, response);
    else if (path.compare(0, 11, "/framework/") == 0 && path.size() > 15 && path.compare(path.size() - 4, 4, ".xml") == 0)
    {
        int64_t language = 0;
        // A length over 15 leaves at least one character between the 11-character prefix and
        // ".xml". For "/framework/2.xml" the text between them is "2". Only 1 and 2 are served.
        if (DevSim_CQuery::ParseInt(path.substr(11, path.size() - 15), language) && (language == 1 || language == 2))
            Framework(static_cast<int32_t>(language), response);
        else
            Refuse(response, 404, "Language not available");
    }
    else if (path == "/units")
        Units(query, response);
    else if (path == "/navigation")
        Navigation(query, response);
    else if (path == "/dashboard")
        Dashboard(query, response);
    else if (path == "/tags")
        Tags(query, response);
    else if (path == "/writetags")
        WriteTags(query, response);
    else if (path == "/alarms")
        Alarms(query, response);
    else if (path == "/ackalarms")
        AckAlarms(query, response);
    else if (path == "/logs")
        Logs(query, response);
    else if (path == "/archive")
        Archive(query, response);
    else if (path == "/reports")
        Reports(query, response);
    else if (path == "/getreport")
        GetReport(query, response);
    else if (path == "/print")
        Print(query, response);
    else if (path == "/deviceinfo")
        DeviceInfo(response);
    else
        Refuse(response, 404, "Not Found");
}

// ---- documents ---------------------------------------------------------------------------------

void DevSim_CDevice::Security(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    const int32_t language = Language(q);
    const std::string action = q.Get("action");
    DevSim_CXmlOut x;
    if (SameText(action, "logout"))
    {
        // Logging out with an unknown key or no key still answers with an unauthenticated user.
        m_sessions.erase(q.Get("userkey"));
        x.Open("user").Attr("authenticated", int64_t(0)).Attr("userlevel", int64_t(0)).Attr("userkey", "");
        r.m_sBody = x.Finish();
        return;
    }
    if (!SameText(action, "login"))
    {
        Refuse(r, 400, "Unknown action");
        return;
    }
    const std::string name = q.Get("username");
    const std::string password = q.Get("password");
    int found = -1;
    // The loop does not stop at a match, so the last matching entry in the table wins.
    for (int i = 0; i < g_DevSim_UserCount; ++i)
        if (name == g_DevSim_Users[i].m_pszName && password == g_DevSim_Users[i].m_pszPassword)
            found = i;
    x.Open("user");
    // A locked account answers authenticated="2" and creates no key.
    if (found >= 0 && g_DevSim_Users[found].m_bLocked)
    {
        x.Attr("authenticated", int64_t(2)).Attr("userlevel", int64_t(0)).Attr("username", name);
        x.Attr("message", language == 2 ? "Konto gesperrt" : "Account locked");
        AddEventLocked(3, "Login refused, account locked: " + name, "Anmeldung abgewiesen, Konto gesperrt: " + name, "");
    }
    else if (found < 0)
    {
        x.Attr("authenticated", int64_t(0)).Attr("userlevel", int64_t(0)).Attr("username", name);
        x.Attr("message", language == 2 ? "Falscher Benutzername oder falsches Passwort"
                                        : "Wrong user name or password");
        AddEventLocked(3, "Login refused: " + name, "Anmeldung abgewiesen: " + name, "");
    }
    else
    {
        char key[40];
        // "K" plus the counter in 8 hex digits plus 64 random bits in 16 hex digits makes 25
        // characters, which fits in 40. The counter keeps keys distinct.
        snprintf(key, sizeof(key), "K%08X%016llX", ++m_nKeyCounter, static_cast<unsigned long long>(m_random()));
        m_sessions[key] = {found, Now()};
        x.Attr("authenticated", int64_t(1)).Attr("userlevel", int64_t(g_DevSim_Users[found].m_nLevel));
        x.Attr("userkey", key).Attr("username", name).Attr("message", "");
        AddEventLocked(3, "User " + name + " logged in", "Benutzer " + name + " angemeldet", "");
    }
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::Framework(int32_t language, DevSim_SResponse& r)
{
    DevSim_CXmlOut x;
    // `language` is 1 or 2 as Handle passes it, so language − 1 indexes the languages table
    // directly.
    x.Open("framework")
        .Attr("datetimeformat", g_DevSim_Languages[language - 1].m_pszDateMask)
        .Attr("clocktimeformat", "hh:mm")
        .Attr("autologofftimeout", int64_t(600))
        .Attr("homelocation", m_options.m_sHomeLocation)
        .Attr("gohometimeout", int64_t(300))
        .Attr("alarmlocation", "/20/")
        .Attr("alarmacklevel", int64_t(DEVSIM_ALARM_ACK_LEVEL))
        .Attr("seallocklevel", int64_t(DEVSIM_SEAL_LOCK_LEVEL))
        .Attr("reportprintlevel", int64_t(DEVSIM_REPORT_PRINT_LEVEL))
        .Attr("reportsavelevel", int64_t(2))
        .Attr("alarmledvisible", "1")
        .Attr("displaydevicename", "1")
        .Attr("loginrequired", "0")
        .Attr("direction", "ltr")
        .Attr("title", language == 2 ? "Gasmessanlage Nordfeld" : "Nordfeld gas metering station");
    x.Open("languages");
    for (int i = 0; i < g_DevSim_LanguageCount; ++i)
        x.Open("language")
            .Attr("id", int64_t(g_DevSim_Languages[i].m_nId))
            .Attr("name", g_DevSim_Languages[i].m_pszName)
            .Attr("image", g_DevSim_Languages[i].m_pszImage)
            .Close();
    x.Close();
    x.Open("texts");
    for (int i = 0; i < g_DevSim_UiTextCount; ++i)
        x.Open("text").Attr("name", g_DevSim_UiTexts[i].m_pszKey).Attr("value", g_DevSim_UiTexts[i].m_text.Get(language)).Close();
    x.Close();
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::Units(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    const int32_t language = Language(q);
    DevSim_CXmlOut x;
    x.Open("units");
    for (int i = 0; i < g_DevSim_UnitCount; ++i)
    {
        const DevSim_SUnitDef& u = g_DevSim_Units[i];
        x.Open("unit").Attr("id", int64_t(u.m_nId)).Attr("parentid", int64_t(u.m_nParentId)).Attr("name", u.m_pszName);
        x.Attr("text", u.m_text.Get(language)).Attr("value", u.m_pszValue).Close();
    }
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::Navigation(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    const int32_t l = Language(q);
    // The lambda opens the element and leaves it open, so the caller adds the page's own
    // attributes and closes it. A folder stays open until the Close after its children, and this
    // nesting of Open and Close shapes the menu tree.
    auto page = [l](DevSim_CXmlOut& x, const char* element, int64_t id, const char* name, const DevSim_SText& text,
                    const char* image) {
        x.Open(element).Attr("id", id).Attr("name", name).Attr("text", text.Get(l)).Attr("image", image);
        x.Attr("location", std::string(text.Get(l)));
    };
    const std::string mask = g_DevSim_Languages[l - 1].m_pszDateMask;
    DevSim_CXmlOut x;
    x.Open("navigation").Attr("cacheid", int64_t(m_nConfigId));
    page(x, "folderpage", 1, "root", {"Station", "Station"}, "station");

    page(x, "folderpage", 10, "process", {"Process", "Prozess"}, "process");
    page(x, "tagpage", 11, "run1", {"Meter run 1", "Messstrang 1"}, "run");
    // The tags, units, formats and uimodes lists are positional, one entry per tag of the page.
    // The count attribute matches the number of tags listed.
    x.Attr("tags", "101-111").Attr("units", "").Attr("formats", "")
        .Attr("uimodes", "0,0,0,0,0,0,0,0,0,1,2").Attr("count", int64_t(11)).Attr("shorttexts", "0")
        .Attr("group1", l == 2 ? "Messwerte" : "Measurements").Attr("GROUP6", l == 2 ? "Steuerung" : "Control")
        .Close();
    page(x, "tagpage", 12, "run2", {"Meter run 2", "Messstrang 2"}, "run");
    // Pressure in kPa and temperature in °F on this page, to show the per-position units.
    x.Attr("tags", "201-206")
        .Attr("units", "0,0," + std::to_string(DEVSIM_UNIT_KPA) + "," + std::to_string(DEVSIM_UNIT_DEGF))
        .Attr("formats", ";;0.0;0.0").Attr("uimodes", "0,0,0,0,0,0").Attr("count", int64_t(6))
        .Attr("shorttexts", "1").Close();
    page(x, "tagpage", 13, "quality", {"Gas quality", "Gasbeschaffenheit"}, "quality");
    x.Attr("tags", "301-307").Attr("units", std::to_string(DEVSIM_UNIT_KWHM3))
        .Attr("formats", "0.000;0.00E+00;#0.000").Attr("uimodes", "0,0,0,0,0,0,0").Attr("count", int64_t(7)).Close();
    x.Close();

    page(x, "alarmpage", 20, "alarms", {"Alarms", "Alarme"}, "alarms");
    // The alarm page is opened and closed on its own, outside any folder.
    x.Attr("filter", "").Attr("sortorder", "timedesc").Attr("timestamp", "1").Attr("timestampformat", mask).Close();

    // A folder with a single page opens that page.
    page(x, "folderpage", 30, "events", {"Events", "Ereignisse"}, "events");
    page(x, "logpage", 31, "eventlog", {"Event log", "Ereignisliste"}, "events");
    x.Attr("filter", "").Attr("timestamp", "1").Attr("timestampformat", mask).Close();
    x.Close();

    page(x, "folderpage", 40, "archives", {"Archives", "Archive"}, "archive");
    page(x, "histdatapage", 41, "hourly", {"Hourly values", "Stundenwerte"}, "archive");
    x.Attr("archive", "hourly").Attr("timestampformat", mask).Attr("shorttexts", "0").Close();
    page(x, "histdatapage", 42, "daily", {"Daily values", "Tageswerte"}, "archive");
    x.Attr("archive", "daily").Attr("timestampformat", l == 2 ? "dd.mm.yyyy" : "dd/mm/yyyy").Attr("shorttexts", "1").Close();
    x.Close();

    page(x, "folderpage", 50, "reports", {"Reports", "Berichte"}, "reports");
    page(x, "reportpage", 51, "daily", {"Daily reports", "Tagesberichte"}, "reports");
    x.Attr("type", "daily").Attr("timestamp", "1").Attr("timestampformat", mask).Close();
    page(x, "reportpage", 52, "batch", {"Batch & monthly reports", "Chargen- & Monatsberichte"}, "reports");
    x.Attr("type", "TYPE=batch;TYPE2=monthly").Attr("timestamp", "0").Close();
    x.Close();

    page(x, "tagpage", 60, "settings", {"Settings", "Einstellungen"}, "settings");
    x.Attr("tags", "401-404,999").Attr("uimodes", "").Attr("count", int64_t(5)).Close();

    // More stations than one screen of tiles holds, so the menu pages; the pictures alternate
    // between the device kinds the theme gives a colour.
    page(x, "folderpage", 80, "stations", {"Stations", "Stationen"}, "panel");
    // Fourteen station pages go in one folder; odd numbers use the "module" picture and even
    // numbers "device".
    for (int i = 1; i <= 14; ++i)
    {
        const std::string sName = "station" + std::to_string(i);
        const std::string sText = "Station " + std::to_string(i);
        page(x, "tagpage", 80 + i, sName.c_str(), {sText.c_str(), sText.c_str()}, i % 2 ? "module" : "device");
        x.Attr("tags", "101-106").Attr("uimodes", "").Attr("count", int64_t(6)).Close();
    }
    x.Close();

    // Empty folders vanish from the client's menu.
    page(x, "folderpage", 70, "service", {"Service", "Service"}, "service");
    x.Close();
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::Dashboard(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    int active = 0, unacked = 0, activeUnacked = 0;
    for (const SAlarm& a : m_alarms)
    {
        // Disabled and suppressed alarms are skipped, so they affect neither the colour nor the
        // blinking.
        if (!AlarmCounts(a.m_nState))
            continue;
        const bool isActive = a.m_nState & DEVSIM_ALARM_ACTIVE;
        const bool isUnacked = !(a.m_nState & DEVSIM_ALARM_ACKED);
        active += isActive;
        unacked += isUnacked;
        activeUnacked += isActive && isUnacked;
    }
    const std::string key = q.Get("userkey");
    // An empty key gives -1 here, so only a key that is given but unknown sets invaliduserkey="1".
    // A valid key is also kept alive by this call.
    const bool invalidKey = UserOf(key) == -2;
    DevSim_CXmlOut x;
    x.Open("dashboard").Attr("signature", m_options.m_sType + "/" + DEVSIM_FIRMWARE_REVISION + "/" + std::to_string(m_nConfigId));
    x.Open("alarmindicator")
        .Attr("blink", activeUnacked ? "1" : "0")
        .Attr("color", active ? "red" : "green")
        .Attr("activecount", int64_t(active))
        .Attr("unackedcount", int64_t(unacked))
        .Attr("activeunackedcount", int64_t(activeUnacked))
        .Close();
    x.Open("seal").Attr("locked", m_options.m_bSealLocked ? "1" : "0").Close();
    x.Open("navigation").Attr("cacheid", int64_t(m_nConfigId)).Close();
    x.Open("security").Attr("invaliduserkey", invalidKey ? "1" : "0").Close();
    // The clock is formatted in the first language, with the client's mask or the default one.
    x.Open("time").Attr("val", FormatTime(Now(), q.Get("timeformat"), 1)).Close();
    x.Open("device").Attr("name", m_options.m_sName).Close();
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::Tags(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    const int32_t language = Language(q);
    // A missing fields value selects every attribute. Each bit tested below adds one group of
    // attributes.
    const int64_t fields = q.GetInt("fields", 0xFFFFFFFF);
    std::vector<int64_t> ids;
    // Without a filter, every tag is listed in table order.
    if (!q.Has("idfilter"))
        for (int i = 0; i < g_DevSim_TagCount; ++i)
            ids.push_back(g_DevSim_Tags[i].m_nId);
    else if (!ParseIdList(q.Get("idfilter"), ids))
    {
        Refuse(r, 400, "Invalid idfilter");
        return;
    }
    // A device with a fault in its lookup of one tag.
    const int32_t oneTag = ids.size() == 1 ? m_options.m_nOneTagAnswer : DEVSIM_ONETAG_ASKED;
    if (oneTag == DEVSIM_ONETAG_NEIGHBOUR && FindTag(ids[0]) >= 0)
        ids[0] = g_DevSim_Tags[(FindTag(ids[0]) + 1) % g_DevSim_TagCount].m_nId;
    else if (oneTag == DEVSIM_ONETAG_ALL)
    {
        ids.clear();
        for (int i = 0; i < g_DevSim_TagCount; ++i)
            ids.push_back(g_DevSim_Tags[i].m_nId);
    }
    else if (oneTag == DEVSIM_ONETAG_NONE)
        ids.clear();
    else if (oneTag == DEVSIM_ONETAG_TWICE)
        ids.push_back(ids[0]);
    const std::vector<std::string> units = Split(q.Get("units"), ",");
    std::vector<std::string> formats;
    // With options present, formats are ';'-separated per position. Otherwise the one format,
    // decoded from Base64 when that succeeds, applies to every id.
    if (q.Has("options"))
        formats = Split(q.Get("formats"), ";");
    else
    {
        // The tag edit sends one format for its one tag, Base64 unless it was too long.
        std::string format = q.Get("formats");
        std::string decoded;
        if (DecodeBase64Text(format, decoded))
            format = decoded;
        formats.assign(ids.size(), format);
    }
    UserOf(q.Get("userkey")); // a read keeps the key alive

    DevSim_CXmlOut x;
    x.Open("tags").Attr("cacheid", int64_t(m_nConfigId));
    for (size_t i = 0; i < ids.size(); ++i)
    {
        x.Open("tag").Attr("index", int64_t(i));
        const int t = FindTag(ids[i]);
        // An unknown id gets a placeholder entry with level -1 and an empty value.
        if (t < 0)
        {
            // Unknown ids keep their place, so positions stay aligned.
            const std::string text = (language == 2 ? "Unbekannter Tag " : "Unknown tag ") + std::to_string(ids[i]);
            x.Attr("id", ids[i]).Attr("text", text).Attr("level", int64_t(-1)).Attr("value", "").Close();
            continue;
        }
        const DevSim_STagDef& def = g_DevSim_Tags[t];
        int64_t requestedUnit = 0;
        // The unit is taken by position. A missing or unparsable entry leaves 0, which means the
        // tag's own unit.
        if (i < units.size())
            DevSim_CQuery::ParseInt(Trim(units[i]), requestedUnit);
        const std::string format = i < formats.size() ? formats[i] : std::string();
        const DevSim_SUnitDef* unit = EffectiveUnit(def, static_cast<uint32_t>(requestedUnit));
        if (fields & 0x1)
            x.Attr("id", int64_t(def.m_nId));
        if (fields & 0x20)
            x.Attr("name", def.m_pszName);
        if (fields & 0x4)
            x.Attr("text", def.m_text.Get(language)).Attr("shorttext", def.m_shortText.Get(language));
        if (fields & 0x40)
            x.Attr("unit", unit ? unit->m_text.Get(language) : "");
        if (fields & 0x400)
            x.Attr("unitid", int64_t(unit ? unit->m_nId : def.m_nUnitId));
        if (fields & 0x1000)
            x.Attr("level", int64_t(def.m_nLevel));
        if (fields & 0x200)
            x.Attr("value", TagValueText(t, language, static_cast<uint32_t>(requestedUnit), format) +
                                (oneTag == DEVSIM_ONETAG_TWICE && i > 0 ? "1" : ""));
        if (fields & 0x800)
            x.Attr("format", format.empty() ? def.m_pszFormat : format);
        if (fields & 0x10)
            x.Attr("desc", def.m_desc.Get(language));
        if (fields & 0x40000)
            x.Attr("writable", int64_t(def.m_nWritable));
        // Limits are given only for number tags, formatted with the tag's own format.
        if ((fields & 0x80000) && (def.m_nKind == DEVSIM_TAG_NUMBER))
            x.Attr("min", FormatNumber(def.m_dMin, def.m_pszFormat)).Attr("max", FormatNumber(def.m_dMax, def.m_pszFormat));
        x.Close();
    }
    r.m_sBody = x.Finish();
}

void DevSim_CDevice::WriteTags(const DevSim_CQuery& q, DevSim_SResponse& r)
{
    const int32_t language = Language(q);
    int32_t user = -1;
    // Level 0 still needs a logged-in user. A user index is therefore valid from here on.
    if (!Authorise(q, 0, r, user))
        return;
    struct SWrite
    {
        int m_nTag;
        std::string m_sValue;
        double m_dNumber;
    };
    std::vector<SWrite> writes;
    for (const DevSim_SQueryItem& item : q.GetItems())
    {
        int64_t id = 0;
        // Only keys "tag<id>" count, with the prefix in any case; other keys such as userkey or
        // unit<id> are skipped. A request with several tags is checked tag by tag, and the first
        // failing tag refuses the whole request.
        if (item.m_sKey.size() <= 3 || strncasecmp(item.m_sKey.c_str(), "tag", 3) != 0 ||
            !DevSim_CQuery::ParseInt(item.m_sKey.substr(3), id))
            continue;
        const int t = FindTag(id);
        if (t < 0)
        {
            Refuse(r, 404, "Unknown tag " + std::to_string(id));
            return;
        }
        const DevSim_STagDef& def = g_DevSim_Tags[t];
        // A negative level or a zero writable flag makes a tag read-only.
        if (def.m_nLevel < 0 || def.m_nWritable == 0)
        {
            Refuse(r, 403, std::string("Tag ") + def.m_pszName + " is read-only");
            return;
        }
        if (g_DevSim_Users[user].m_nLevel < def.m_nLevel)
        {
            Refuse(r, 403, "User level too low");
            return;
        }
        // A locked seal blocks only tags at or above the seal level.
        if (m_options.m_bSealLocked && def.m_nLevel >= DEVSIM_SEAL_LOCK_LEVEL)
        {
            Refuse(r, 403, "Seal is locked");
            return;
        }
        SWrite w{t, item.m_sValue, 0.0};
        switch (def.m_nKind)
        {
        case DEVSIM_TAG_NUMBER:
        {
            // A value that does not parse, or that is infinite or NaN, is refused.
            if (Core_TextToDouble(Trim(w.m_sValue).c_str(), &w.m_dNumber) != CORE_RESULT_OK || !std::isfinite(w.m_dNumber))
            {
                Refuse(r, 400, "Invalid number");
                return;
            }
            int64_t unitId = 0;
            // An optional unit<id> names the unit the value was entered in.
            DevSim_CQuery::ParseInt(q.Get(("unit" + std::to_string(id)).c_str()), unitId);
            const DevSim_SUnitDef* unit = EffectiveUnit(def, static_cast<uint32_t>(unitId));
            // Converts to the tag's own unit as v × factor + offset. With factor 0.01, 250 is
            // stored as 2.5.
            if (unit && unit->m_nId != def.m_nUnitId)
                w.m_dNumber = w.m_dNumber * unit->m_dFactor + unit->m_dOffset;
            // The whole-number and range checks use the value after conversion, in the tag's own
            // unit.
            if (def.m_nUnitId == DEVSIM_UNIT_INTEGER && w.m_dNumber != std::floor(w.m_dNumber))
            {
                Refuse(r, 400, "Whole number expected");
                return;
            }
            if (w.m_dNumber < def.m_dMin || w.m_dNumber > def.m_dMax)
            {
                Refuse(r, 400, "Value out of range");
                return;
            }
            break;
        }
        case DEVSIM_TAG_ENUM:
            if (!FindEnumValue(def.m_nUnitId, w.m_sValue))
            {
                Refuse(r, 400, "Invalid value");
                return;
            }
            break;
        case DEVSIM_TAG_COMMAND:
            if (w.m_sValue != "1")
            {
                Refuse(r, 400, "Commands are written with 1");
                return;
            }
            break;
        case DEVSIM_TAG_TEXT:
            // The length is counted in bytes of the received text.
            if (w.m_sValue.size() > 80)
            {
                Refuse(r, 400, "Text too long");
                return;
            }
            break;
        default:
            Refuse(r, 403, std::string("Tag ") + def.m_pszName + " is read-only");
            return;
        }
        writes.push_back(std::move(w));
    }
    // A request with no tag<id> key is refused rather than answered with an empty list.
    if (writes.empty())
    {
        Refuse(r, 400, "No tag to write");
        return;
    }
    // Every value was checked first, so a refused request changes nothing.
    DevSim_CXmlOut x;
    x.Open("tags").Attr("cacheid", int64_t(m_nConfigId));
    int64_t index = 0;
    for (const SWrite& w : writes)
    {
        const DevSim_STagDef& def = g_DevSim_Tags[w.m_nTag];
        // The before and after texts for the log are in the first language and the own unit,
        // whatever the request asked for.
        const std::string before = TagValueText(w.m_nTag, 1, 0, "");
        if (def.m_nKind == DEVSIM_TAG_NUMBER)
            m_tagNumber[def.m_nId] = w.m_dNumber;
        else if (def.m_nKind == DEVSIM_TAG_COMMAND)
        {
            // Command 110 adds the current reading of counter 102 to its offset, so the simulated
            // counter restarts from 0 and grows again from there.
            if (def.m_nId == 110)
                m_counterOffset[102] += TagNumber(FindTag(102));
        }
        else
            m_tagText[def.m_nId] = w.m_sValue;
        // Commands log no change text, since `after` stays empty for them.
        const std::string after = def.m_nKind == DEVSIM_TAG_COMMAND ? std::string() : TagValueText(w.m_nTag, 1, 0, "");
        AddEventLocked(2, std::string(def.m_nKind == DEVSIM_TAG_COMMAND ? "Command executed: " : "Parameter changed: ") + def.m_text.m_pszEn,
                       std::string(def.m_nKind == DEVSIM_TAG_COMMAND ? "Befehl ausgeführt: " : "Parameter geändert: ") + def.m_text.m_pszDe,
                       after.empty() ? std::string() : before + " -> " + after + " (" + g_DevSim_Users[user].m_pszName + ")");
        // The answer shows the new value in the request's language and the tag's own unit.
        x.Open("tag").Attr("index", index++).Attr("id", int64_t(def.m_nId))
            .Attr("value", TagValueText(w.m_nTag, language, 0, "")).Attr("writable", int64_t(def.m_nWritable)).Close();
    }
    r.m_sBody = x.Finish();
}
