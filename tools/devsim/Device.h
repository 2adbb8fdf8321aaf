#pragma once
// The simulated flow computer: answers every device path from the example data
// (tools/devsim/DeviceData.h) and its live state: tag values that move with time, writes and
// acknowledgements that take effect, logins with user keys, an event log read by iterators,
// growing archives paged by skip with cache ids and change stamps, stored reports with their
// report instances, and the device information. One lock guards the state, so requests from
// several connections may arrive at once. Times are the machine's clock shown in local time.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "tools/devsim/HttpServer.h"
#include "tools/devsim/Query.h"

// The firmware revision the device reports (signature, device information, discovery).
inline constexpr const char* DEVSIM_FIRMWARE_REVISION = "5.2.1";

// How the device answers a request for one tag (an idfilter naming one id), as devices with a
// fault in their tag lookup do.
enum : int32_t
{
    DEVSIM_ONETAG_ASKED = 0,     // the tag asked for
    DEVSIM_ONETAG_NEIGHBOUR = 1, // the tag after it in the device's list instead
    DEVSIM_ONETAG_ALL = 2,       // every tag of the device, the filter ignored
    DEVSIM_ONETAG_NONE = 3,      // no tag at all
    DEVSIM_ONETAG_TWICE = 4,     // the tag twice, the second time with another value
};

// How the device's event log answers requests, as faulty devices do.
enum : int32_t
{
    DEVSIM_LOGS_SOUND = 0,   // the events the request names
    DEVSIM_LOGS_STUCK = 1,   // an answer to an iterator names that same iterator again
    DEVSIM_LOGS_ENDLESS = 2, // every answer a full chunk of events never sent before, a new
                             // iterator with it, and never the end
    DEVSIM_LOGS_NEWEST = 3,  // an answer to an iterator ignores it: the newest events
};

struct DevSim_SDeviceOptions
{
    std::string m_sName = "Nordfeld station";
    std::string m_sType = "Tarvo-F500"; // a value starting with "Tarvo-Q" makes the device a panel
    bool m_bSealLocked = false;
    // Stored report pages: a position bound includes the report at that position, or not.
    bool m_bReportBoundsInclusive = true;
    uint32_t m_nKeyIdleS = 1800;   // a user key unused this long becomes invalid
    uint32_t m_nEventPeriodS = 30; // a routine event this often
    // The alarm "High flow run 1" comes and goes with the live flow of run 1 (and logs each
    // change); false keeps it as it starts, so the alarm list and the event log change only
    // through requests and the control path (end-to-end steps compared with a held-clock twin).
    bool m_bAlarmFollowsFlow = true;
    // Non-zero: the device's clock stands at this Unix time (seconds) until SetFixedTime moves
    // it, so values and times are the same on every run (screenshot tests).
    int64_t m_nFixedTime = 0;
    // Non-zero: every archive starts with this many records instead of its own count (short
    // archives for paging tests).
    uint32_t m_nArchiveRecords = 0;
    // 0 or more: only the newest this many of the history's events are kept (an event log that
    // ends within one chunk); below 0: the whole history.
    int32_t m_nHistoryEvents = -1;
    // The events newer than an iterator (chrondir 1) oldest first, as some devices list them;
    // every other answer stays newest first.
    bool m_bNewerOldestFirst = false;
    // The answer to a chrondir 1 request holds only the newest max events newer than the
    // iterator (in the order m_bNewerOldestFirst says), as some devices answer: between the
    // iterator and the oldest of them a gap may remain, which the same iterator fills with
    // chrondir 0.
    bool m_bNewerNewestOnly = false;
    // Such an answer says the end is reached only when it holds every newer event (with
    // events left out between, it does not); false: it always says so.
    bool m_bNewerEndWhenAll = false;
    // The event log's answers (DEVSIM_LOGS_*).
    int32_t m_nLogsAnswer = DEVSIM_LOGS_SOUND;
    // Above 0: the log's iterators are cursor handles ("C+<n>") from a ring of this many, as
    // devices with a small cursor table give them: a handle names the chunk it came with until
    // the device gives it again with a later chunk. 0: the chunk's bounds ("E+<newest>+<oldest>"),
    // good for ever (unless m_nLogHandleLifeS asks for handles).
    uint32_t m_nLogHandles = 0;
    // Above 0: the iterators are cursor handles (from the ring above, or never given twice without
    // one) that the device forgets this many seconds of its clock after giving them; asked with a
    // forgotten one it refuses (400 "Invalid iterator"), as after a restart.
    uint32_t m_nLogHandleLifeS = 0;
    // Above 0: the history ends with this many identical events (one time stamp, one text).
    uint32_t m_nBurstEvents = 0;
    // Above 0: the log keeps at most this many events, the oldest trimmed as new ones come.
    uint32_t m_nLogCapacity = 0;
    // The answer to a request for one tag (DEVSIM_ONETAG_*).
    int32_t m_nOneTagAnswer = DEVSIM_ONETAG_ASKED;
    // The module of the device that answers (1 or 2; "/deviceinfo" names it as current): 1 is the
    // main module, 2 a side module of the same device.
    int32_t m_nModule = 1;
    // The framework's home location: the page the program opens on (measurements start on a
    // tags page with it).
    std::string m_sHomeLocation = "/10/";
};

class DevSim_CDevice
{
public:
    explicit DevSim_CDevice(const DevSim_SDeviceOptions& options);

    // Answers a request on a device path (path not decoded); an unknown path gives 404.
    void Handle(const std::string& path, const DevSim_CQuery& query, DevSim_SResponse& response);

    // Run-time changes for the control path and the tests.
    void SetSealLocked(bool locked);
    // Moves a fixed clock (0: the machine's clock from now on). Any thread.
    void SetFixedTime(int64_t nUnixTime);
    // Holds the device's clock at the current time (true), or lets it run on (false).
    void HoldClock(bool bHold);
    // Holds the clock nSeconds on from its current time (a test's events a second apart).
    void AdvanceClock(int64_t nSeconds);
    // A new configuration: new signature, navigation cache id and tag cache id.
    void Reconfigure();
    // Every user key becomes invalid.
    void ExpireKeys();
    // The order of the events newer than an iterator (see m_bNewerOldestFirst).
    void SetNewerOldestFirst(bool bOldestFirst);
    // Only the newest events newer than an iterator (see m_bNewerNewestOnly).
    void SetNewerNewestOnly(bool bNewestOnly);
    // The event log's answers (DEVSIM_LOGS_*).
    void SetLogsAnswer(int32_t nAnswer);
    // The log's iterators (see m_nLogHandles, m_nLogHandleLifeS); handles given before are
    // forgotten.
    void SetLogHandles(uint32_t nRing, uint32_t nLifeS);
    // Forgets every handle given (a restart): asked with one, the device refuses.
    void ForgetLogHandles();
    // The answer to a request for one tag (DEVSIM_ONETAG_*).
    void SetOneTagAnswer(int32_t nAnswer);
    // "asked", "neighbour", "all", "none", "twice" to DEVSIM_ONETAG_*; false for another word.
    static bool ParseOneTagAnswer(const std::string& word, int32_t& nAnswer);
    // An event with that text in both languages and the tags attached to it (tot; may be empty).
    void AddEvent(const std::string& text, const std::string& tot = std::string());
    // nCount identical events at once: one time stamp (the clock's now), one text, the same tags.
    void AddEvents(const std::string& text, const std::string& tot, uint32_t nCount);
    // A new record in every archive and a new stored report, as time would bring them.
    void AddRecord();
    void AddReport();
    // Every archive's cache gets a new id while its records stay as they are (the device
    // rebuilt its archive cache): a refresh by change stamp finds nothing changed, one by cache
    // id brings the page anew.
    void RenewArchiveCaches();
    std::string GetSignature() const;
    int32_t GetConfigId() const;

    // The key a login with these credentials gets; empty when refused (for tests and tools).
    std::string Login(const std::string& user, const std::string& password);

private:
    struct SSession
    {
        int32_t m_nUser;
        int64_t m_nLastUse;
    };
    struct SEvent
    {
        int64_t m_nSeq;
        int64_t m_nTime;
        int32_t m_nType; // 0 system, 1 alarm, 2 parameter, 3 security
        std::string m_sText[2]; // per language
        std::string m_sTot;
    };
    struct SAlarm
    {
        uint32_t m_nState;
        int64_t m_nTime;
    };
    struct SReport
    {
        int64_t m_nPos;
        int64_t m_nTime;
        int32_t m_nMod;
        std::string m_sFile;
        std::string m_sType;
        int32_t m_nLanguage;
        int32_t m_nRows;
    };
    struct SArchive
    {
        std::vector<int64_t> m_times; // oldest first
        int32_t m_nGeneration;        // the change stamp: moves with every record
        int32_t m_nCacheBase = 0;     // the cache id is the generation plus this
    };

    // Every handler runs under m_lock.
    void Security(const DevSim_CQuery& q, DevSim_SResponse& r);
    void Framework(int32_t language, DevSim_SResponse& r);
    void Units(const DevSim_CQuery& q, DevSim_SResponse& r);
    void Navigation(const DevSim_CQuery& q, DevSim_SResponse& r);
    void Dashboard(const DevSim_CQuery& q, DevSim_SResponse& r);
    void Tags(const DevSim_CQuery& q, DevSim_SResponse& r);
    void WriteTags(const DevSim_CQuery& q, DevSim_SResponse& r);
    void Alarms(const DevSim_CQuery& q, DevSim_SResponse& r);
    void AckAlarms(const DevSim_CQuery& q, DevSim_SResponse& r);
    void Logs(const DevSim_CQuery& q, DevSim_SResponse& r);
    void Archive(const DevSim_CQuery& q, DevSim_SResponse& r);
    void Reports(const DevSim_CQuery& q, DevSim_SResponse& r);
    void GetReport(const DevSim_CQuery& q, DevSim_SResponse& r);
    void Print(const DevSim_CQuery& q, DevSim_SResponse& r);
    void DeviceInfo(DevSim_SResponse& r);

    // Moves the live state up to now: alarm 1, routine events, archive records.
    void Advance();
    // The user of a key: -1 none (empty key), -2 invalid key.
    int32_t UserOf(const std::string& key);
    // Refuses (403 with reason) unless the key is valid and its level at least level; fills user.
    bool Authorise(const DevSim_CQuery& q, int32_t level, DevSim_SResponse& r, int32_t& user);
    void AddEventLocked(int32_t type, const std::string& en, const std::string& de, const std::string& tot);
    // Drops the oldest events beyond the log's capacity.
    void TrimEvents();
    // The log's iterators are cursor handles.
    bool UsesLogHandles() const { return m_options.m_nLogHandles > 0 || m_options.m_nLogHandleLifeS > 0; }
    // A handle for the chunk with those bounds (a ring's next one, reused).
    std::string GiveLogHandle(int64_t nNewest, int64_t nOldest);
    // The bounds a handle names; false when it was never given, or forgotten.
    bool FindLogHandle(const std::string& text, int64_t& nNewest, int64_t& nOldest);
    void SetAlarmState(int index, uint32_t state);
    double TagNumber(int index) const;
    std::string TagValueText(int index, int32_t language, uint32_t unitId, const std::string& format) const;
    std::string FormatTime(int64_t t, const std::string& mask, int32_t language) const;
    int64_t Now() const;
    static int32_t Language(const DevSim_CQuery& q);
    static void Refuse(DevSim_SResponse& r, int status, const std::string& reason);

    DevSim_SDeviceOptions m_options;
    mutable std::mutex m_lock;
    int64_t m_nStart;
    std::atomic<int64_t> m_nFixedTime{0};
    int32_t m_nConfigId = 4711;
    uint32_t m_nKeyCounter = 0;
    std::mt19937_64 m_random; // user keys must not be guessable from the counter alone
    std::map<std::string, SSession> m_sessions;
    std::map<int32_t, std::string> m_tagText;    // current text of enumerations and texts by tag id
    std::map<int32_t, double> m_tagNumber;       // set numbers by tag id
    std::map<int32_t, double> m_counterOffset;   // counters reset by a command
    std::vector<SAlarm> m_alarms;                // by table index
    int32_t m_nAlarmGeneration = 1;
    std::vector<SEvent> m_events;                // oldest first
    int64_t m_nNextEventSeq = 1;
    int64_t m_nEndlessSeq = 0;                   // the last event an endless log made up
    struct SLogHandle
    {
        int64_t m_nNewest;
        int64_t m_nOldest;
        int64_t m_nGiven; // the device clock when it was given
    };
    std::map<uint64_t, SLogHandle> m_logHandles; // by handle number
    uint64_t m_nLogHandleSerial = 0;             // handles given so far
    int64_t m_nNextRoutineEvent;
    std::vector<SArchive> m_archives;            // by table index
    std::vector<SReport> m_reports;              // oldest first
    int64_t m_nNextReportPos = 1001;
};
