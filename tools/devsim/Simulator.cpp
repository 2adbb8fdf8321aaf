/*
 * Reads the command line into options, then runs a simulator that wires an HTTP listener and an
 * optional discovery responder to one simulated device. The listener calls Handle for each
 * request, possibly on several threads. Handle sends "/_sim/" paths to Control. Any other path has
 * its query checked for encoding, is answered by the device, may be replaced by a fault, is
 * recorded in a bounded deque under m_recordLock, and is logged. Warnings are counted in an
 * atomic, so listener threads and control readers share it without a lock. Start must come before
 * requests arrive, and the destructor calls Stop.
 */
#include "tools/devsim/Simulator.h"

#include <chrono>
#include <strings.h>

#include "core/LogStream.h"
#include "core/TString.h"
#include "tools/devsim/XmlOut.h"

namespace
{
// Once the deque holds more than this many records, the oldest is dropped, so the 201st request
// pushes out the first.
constexpr size_t MAX_RECORDS = 200;
const char16_t* const LOG_SOURCE = u"DevSim";

// Values that never reach a log, not even in a warning.
bool IsSecret(const std::string& key)
{
    return strcasecmp(key.c_str(), "password") == 0 || strcasecmp(key.c_str(), "userkey") == 0 ||
           strcasecmp(key.c_str(), "pin") == 0;
}

// With no log sink nothing is written. The text is converted to the sink's wide string type first.
void Log(Core_CLogStream* log, uint32_t level, const std::string& text)
{
    if (log)
        log->Log(level, LOG_SOURCE, tstring(text.c_str()).c_str());
}

// Loopback peers, and requests handed in without a connection.
bool IsLocalPeer(const std::string& remote)
{
    return remote.empty() || remote.compare(0, 4, "127.") == 0 || remote == "::1" ||
           remote.compare(0, 11, "::ffff:127.") == 0;
}

// Values the device itself made and that never hold a blank: a '+' in their raw form was sent
// unencoded and has been read as a blank (a log iterator "E+12+3" sent raw arrives "E 12 3").
bool IsDeviceMadeValue(const std::string& key)
{
    // Only "iterator" qualifies, and case is ignored.
    return strcasecmp(key.c_str(), "iterator") == 0;
}

bool ReadNumber(const char* text, int64_t min, int64_t max, int64_t& value)
{
    // Both bounds are inclusive. The text is parsed as a whole, so "--port 70000" or "--port 80x"
    // fails.
    return DevSim_CQuery::ParseInt(text, value) && value >= min && value <= max;
}
} // namespace

const char* DevSim_GetUsage()
{
    return "Usage: tarvo-devsim [options]\n"
           "  --address ADDR        listen address (127.0.0.1; 0.0.0.0 for every interface)\n"
           "  --port N              listen port (8080; 0 picks a free one; /deviceinfo is asked on 80)\n"
           "  --name TEXT           device name (\"Nordfeld station\")\n"
           "  --type TEXT           device type; \"Tarvo-Q...\" makes it a panel (Tarvo-F500)\n"
           "  --seal-locked         start with the seal locked\n"
           "  --report-bounds inclusive|exclusive\n"
           "                        whether a report page includes the report at its position\n"
           "  --key-idle S          seconds after which an unused user key is invalid (1800)\n"
           "  --event-period S      seconds between routine events (30; 0 none)\n"
           "  --steady-alarms       alarms do not follow the live values (no alarm comes or goes\n"
           "                        by itself)\n"
           "  --newer-oldest-first  list the events newer than an iterator (chrondir 1) oldest first\n"
           "                        (newest first without it, as every other answer)\n"
           "  --newer-newest-only   answer a chrondir 1 request with only the newest max events\n"
           "                        newer than the iterator (in the order above, the end reached)\n"
           "  --log-handles N       the event log's iterators are cursor handles from a ring of N,\n"
           "                        given again with later chunks (0: the chunk's bounds, as without)\n"
           "  --log-handle-life S   the device forgets a cursor handle S seconds after giving it and\n"
           "                        refuses it then (0: never)\n"
           "  --event-burst N       the history ends with N identical events (one second, one text)\n"
           "  --one-tag-answer MODE how a request for one tag is answered: asked (the tag, as\n"
           "                        without it), neighbour (the next tag of the device instead), all\n"
           "                        (every tag, the filter ignored), none (no tag), twice (the tag\n"
           "                        twice, the second time with another value)\n"
           "  --fault SPEC          fault mode mode[:param][@/path][*count], modes:\n"
           "                        slow[:ms] noanswer[:ms] garbage truncated error500[:reason]\n"
           "                        error500doc[:reason] large[:bytes] reset chunked away[:ms]\n"
           "                        actreset (carry the request out, then reset without an answer)\n"
           "  --no-control          do not serve the control path /_sim/...\n"
           "  --nagle               send as many small device servers do: head and body of an answer\n"
           "                        in separate writes with Nagle's rule on (no TCP_NODELAY)\n"
           "  --discovery           answer the devices display's discovery on every wired adapter\n"
           "                        (with --address 0.0.0.0 --port 80, as root, for /deviceinfo)\n"
           "  --discovery-adapter IF\n"
           "                        answer discovery on this adapter only (repeatable)\n"
           "  --module N            the module that answers: 1 the main module (1), 2 a side module\n"
           "                        (the devices display's browsing lists main modules only)\n"
           "  --home PATH           the framework's home location, the page the program opens on (/10/)\n"
           "  --help                this text\n";
}

// argv holds only the arguments, so parsing starts at index 0. "--help" returns at once and leaves
// later arguments unread. Flags set their field directly. Options that take a value consume the
// next argument. A later repeat overwrites an earlier one, except --discovery-adapter, which
// appends.
bool DevSim_ParseCommandLine(int argc, const char* const* argv, DevSim_SOptions& options, bool& help,
                             std::string& error)
{
    help = false;
    for (int i = 0; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // The next argument is taken as the value whatever it looks like, so "--name --port" names
        // the device "--port".
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Returns false and fills error only when the option is last and has no value to take.
        auto need = [&]() {
            if (!value)
                error = arg + " needs a value";
            return value != nullptr;
        };
        int64_t number = 0;
        if (arg == "--help" || arg == "-h")
        {
            help = true;
            return true;
        }
        else if (arg == "--seal-locked")
            options.m_device.m_bSealLocked = true;
        else if (arg == "--no-control")
            options.m_bControl = false;
        else if (arg == "--discovery")
            options.m_bDiscovery = true;
        else if (arg == "--nagle")
            options.m_bNagle = true;
        else if (arg == "--steady-alarms")
            options.m_device.m_bAlarmFollowsFlow = false;
        else if (arg == "--newer-oldest-first")
            options.m_device.m_bNewerOldestFirst = true;
        else if (arg == "--newer-newest-only")
            options.m_device.m_bNewerNewestOnly = true;
        else if (arg == "--address" || arg == "--name" || arg == "--type" || arg == "--port" || arg == "--fault" ||
                 arg == "--report-bounds" || arg == "--key-idle" || arg == "--event-period" ||
                 arg == "--discovery-adapter" || arg == "--module" || arg == "--home" || arg == "--one-tag-answer" ||
                 arg == "--log-handles" || arg == "--log-handle-life" || arg == "--event-burst")
        {
            if (!need())
                return false;
            // Skips the consumed value so the loop does not read it as an option.
            ++i;
            if (arg == "--address")
                options.m_sAddress = value;
            else if (arg == "--discovery-adapter")
            {
                // A kernel adapter name: at most 15 characters, no blank or '/'.
                const std::string adapter = value;
                // Rejects empty names, names over 15 characters, and names containing a blank or
                // '/'.
                if (adapter.empty() || adapter.size() > 15 || adapter.find_first_of(" /") != std::string::npos)
                {
                    error = "--discovery-adapter needs an adapter name";
                    return false;
                }
                // Naming an adapter also turns discovery on, so --discovery is not needed as well.
                options.m_bDiscovery = true;
                options.m_discoveryAdapters.push_back(adapter);
            }
            else if (arg == "--module")
            {
                if (!ReadNumber(value, 1, 2, number))
                {
                    error = "--module needs 1 or 2";
                    return false;
                }
                options.m_device.m_nModule = static_cast<int32_t>(number);
            }
            else if (arg == "--log-handles" || arg == "--log-handle-life" || arg == "--event-burst")
            {
                if (!ReadNumber(value, 0, 5000, number))
                {
                    error = arg + " needs a number from 0 to 5000";
                    return false;
                }
                (arg == "--log-handles"       ? options.m_device.m_nLogHandles
                 : arg == "--log-handle-life" ? options.m_device.m_nLogHandleLifeS
                                              : options.m_device.m_nBurstEvents) = static_cast<uint32_t>(number);
            }
            else if (arg == "--name")
                options.m_device.m_sName = value;
            else if (arg == "--home")
                options.m_device.m_sHomeLocation = value;
            else if (arg == "--one-tag-answer")
            {
                if (!DevSim_CDevice::ParseOneTagAnswer(value, options.m_device.m_nOneTagAnswer))
                {
                    error = "--one-tag-answer is asked, neighbour, all, none or twice";
                    return false;
                }
            }
            else if (arg == "--type")
                options.m_device.m_sType = value;
            else if (arg == "--port")
            {
                if (!ReadNumber(value, 0, 65535, number))
                {
                    error = "--port needs a number from 0 to 65535";
                    return false;
                }
                options.m_nPort = static_cast<uint16_t>(number);
            }
            else if (arg == "--fault")
            {
                if (!DevSim_CFaults::Parse(value, options.m_fault, error))
                    return false;
            }
            else if (arg == "--report-bounds")
            {
                const std::string bounds = value;
                if (bounds != "inclusive" && bounds != "exclusive")
                {
                    error = "--report-bounds is inclusive or exclusive";
                    return false;
                }
                options.m_device.m_bReportBoundsInclusive = bounds == "inclusive";
            }
            else
            {
                // Only --key-idle and --event-period reach this branch. Their limit, 86400 * 365,
                // is 31,536,000 seconds.
                if (!ReadNumber(value, 0, 86400 * 365, number))
                {
                    error = arg + " needs a number of seconds";
                    return false;
                }
                (arg == "--key-idle" ? options.m_device.m_nKeyIdleS : options.m_device.m_nEventPeriodS) =
                    static_cast<uint32_t>(number);
            }
        }
        else
        {
            error = "unknown argument " + arg;
            return false;
        }
    }
    return true;
}

// m_device gets its own options copy. Members are built in declaration order, so m_options exists
// before m_device.
DevSim_CSimulator::DevSim_CSimulator(const DevSim_SOptions& options, Core_CLogStream* log)
    : m_options(options), m_pLog(log), m_device(options.m_device)
{
    // The fault from the command line becomes the current fault before any request can arrive.
    m_faults.Set(options.m_fault);
}

DevSim_CSimulator::~DevSim_CSimulator()
{
    // Stopping in the body runs before any member is destroyed, while the object the callbacks
    // call into is still whole.
    Stop();
}

bool DevSim_CSimulator::Start(std::string& error)
{
    // Nagle's setting is handed over before Start, before the listener begins serving.
    m_server.SetNagle(m_options.m_bNagle);
    // Two callbacks go to the server. Each request goes to Handle. Each unreadable request is
    // counted and logged, with only the peer and a short reason.
    if (!m_server.Start(m_options.m_sAddress, m_options.m_nPort,
                        [this](const DevSim_SRequest& request, DevSim_SResponse& response) { Handle(request, response); },
                        error,
                        [this](const std::string& remote, const std::string& what) {
                            ++m_nWarnings;
                            Log(m_pLog, CORE_LOGLEVEL_WARNING, "Unreadable request from " + remote + ": " + what);
                        }))
        return false;
    // The logged port comes from GetPort, not from m_nPort, which may be 0.
    Log(m_pLog, CORE_LOGLEVEL_INFO,
        "Listening on " + m_options.m_sAddress + ":" + std::to_string(GetPort()) + ", fault " +
            DevSim_CFaults::Describe(m_faults.Get()) + (m_options.m_bNagle ? ", Nagle's rule on" : ""));
    if (!m_options.m_bDiscovery)
        return true;
    // If discovery fails to start, the listener is stopped again, so a false result leaves neither
    // running.
    if (!m_discovery.Start(m_options.m_device, m_options.m_discoveryAdapters, m_pLog, error))
    {
        m_server.Stop();
        return false;
    }
    Log(m_pLog, CORE_LOGLEVEL_INFO,
        "Answering discovery on " + DevSim_CDiscovery::DescribeAdapters(m_options.m_discoveryAdapters) + " as " +
            m_discovery.GetIdentity() + " (" + m_options.m_device.m_sName + ", " + m_options.m_device.m_sType + ")");
    // A master learns the adapter's address and asks it for /deviceinfo on port 80.
    if (IsLocalPeer(m_options.m_sAddress) || GetPort() != 80)
        Log(m_pLog, CORE_LOGLEVEL_WARNING,
            "The devices display asks /deviceinfo on port 80 of the address discovery gives: listen with "
            "--address 0.0.0.0 --port 80");
    return true;
}

void DevSim_CSimulator::Stop()
{
    m_discovery.Stop();
    m_server.Stop();
}

std::vector<DevSim_SRecord> DevSim_CSimulator::GetRecords() const
{
    // The copy is made under the lock, so the caller can read it while requests keep arriving.
    std::lock_guard<std::mutex> guard(m_recordLock);
    return std::vector<DevSim_SRecord>(m_records.begin(), m_records.end());
}

void DevSim_CSimulator::CheckEncoding(const std::string& path, const DevSim_CQuery& query)
{
    for (const DevSim_SQueryItem& item : query.GetItems())
    {
        // A value counts as encoded even with a '+' in it. For device-made values, though, a raw
        // '+' still warns: "iterator=E+12+3" is encoded yet gets the '+' warning.
        const bool rawPlus = IsDeviceMadeValue(item.m_sKey) && item.m_sRaw.find('+') != std::string::npos;
        if (item.m_bEncoded && !rawPlus)
            continue;
        ++m_nWarnings;
        // For secret keys the warning names the key and path but leaves out the raw value.
        Log(m_pLog, CORE_LOGLEVEL_WARNING,
            "Query value of '" + item.m_sKey + "' on " + path +
                (item.m_bEncoded ? " holds a raw '+', read as a blank" : " is not percent-encoded") +
                (IsSecret(item.m_sKey) ? std::string() : ": " + item.m_sRaw));
    }
}

// The query is parsed once and used by both the control path and the device. Control requests skip
// the encoding check, the fault, the record and the access log.
void DevSim_CSimulator::Handle(const DevSim_SRequest& request, DevSim_SResponse& response)
{
    DevSim_CQuery query;
    query.Parse(request.m_sQuery);
    if (request.m_sPath.compare(0, 6, "/_sim/") == 0)
    {
        if (!m_options.m_bControl)
            response.m_nStatus = 404;
        else if (!IsLocalPeer(request.m_sRemote))
        {
            // Listening on every interface must not let the network switch the device's faults.
            response.m_nStatus = 403;
            response.m_sReason = "Control from this machine only";
        }
        else
            Control(request.m_sPath, query, response);
        return;
    }
    // The timing covers the encoding check, the device's work and applying the fault.
    const auto started = std::chrono::steady_clock::now();
    CheckEncoding(request.m_sPath, query);
    // The device answers before any fault is taken, so its state changes even when a fault then
    // replaces the answer.
    m_device.Handle(request.m_sPath, query, response);
    DevSim_SFault fault;
    const bool faulty = m_faults.Take(request.m_sPath, fault);
    if (faulty)
        DevSim_CFaults::Apply(fault, response);

    // The record keeps the decoded items and the final status, which is the faulted one when a
    // fault applied.
    DevSim_SRecord record{request.m_sPath, query.GetItems(), response.m_nStatus,
                          faulty ? DevSim_CFaults::Describe(fault) : std::string()};
    {
        // The lock guards only the deque. Counting and logging happen outside it.
        std::lock_guard<std::mutex> guard(m_recordLock);
        m_records.push_back(std::move(record));
        if (m_records.size() > MAX_RECORDS)
            m_records.pop_front();
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // The path only: query values may hold keys and passwords.
    Log(m_pLog, CORE_LOGLEVEL_INFO,
        request.m_sRemote + " GET " + request.m_sPath + " " + std::to_string(response.m_nStatus) + " " +
            std::to_string(response.m_sBody.size()) + " B " + std::to_string(ms) + " ms" +
            (faulty ? std::string(" fault ") + DevSim_CFaults::GetModeName(fault.m_nMode) : std::string()));
}

// Each branch opens one XML element, and the shared Finish at the end makes the body. Error
// branches that set their own body return early. A fault parse error answers 400 in plain text.
void DevSim_CSimulator::Control(const std::string& path, const DevSim_CQuery& query, DevSim_SResponse& response)
{
    DevSim_CXmlOut x;
    if (path == "/_sim/fault")
    {
        if (query.Has("set"))
        {
            DevSim_SFault fault;
            std::string error;
            // Get gives the decoded value, so a fault written with %XX escapes or '+' arrives
            // decoded.
            if (!DevSim_CFaults::Parse(query.Get("set"), fault, error))
            {
                response.m_nStatus = 400;
                response.m_sReason = error;
                response.m_sContentType = "text/plain";
                response.m_sBody = error + "\n";
                return;
            }
            m_faults.Set(fault);
            Log(m_pLog, CORE_LOGLEVEL_INFO, "Fault " + DevSim_CFaults::Describe(fault));
        }
        // The current fault is reported whether or not this request changed it, so a bare
        // /_sim/fault reads the fault.
        x.Open("fault").Attr("value", DevSim_CFaults::Describe(m_faults.Get()));
    }
    else if (path == "/_sim/state")
    {
        // Only the count is read under the lock, and the XML is built after it is released.
        uint32_t count = 0;
        {
            std::lock_guard<std::mutex> guard(m_recordLock);
            count = static_cast<uint32_t>(m_records.size());
        }
        x.Open("simulator")
            .Attr("port", int64_t(GetPort()))
            .Attr("fault", DevSim_CFaults::Describe(m_faults.Get()))
            .Attr("recorded", int64_t(count))
            .Attr("warnings", int64_t(m_nWarnings.load()))
            .Attr("signature", m_device.GetSignature())
            .Attr("configid", int64_t(m_device.GetConfigId()))
            .Attr("discovery", m_discovery.GetIdentity());
    }
    else if (path == "/_sim/requests")
    {
        x.Open("requests");
        // Records are walked from a copy, so the lock is not held while the XML is written.
        for (const DevSim_SRecord& record : GetRecords())
        {
            x.Open("request").Attr("path", record.m_sPath).Attr("status", int64_t(record.m_nStatus)).Attr("fault", record.m_sFault);
            for (const DevSim_SQueryItem& item : record.m_items)
                x.Open("param")
                    .Attr("key", item.m_sKey)
                    .Attr("value", IsSecret(item.m_sKey) ? std::string("***") : item.m_sValue)
                    .Attr("encoded", item.m_bEncoded ? "1" : "0")
                    .Close();
            x.Close();
        }
    }
    else if (path == "/_sim/seal")
    {
        // A missing or unparsable "locked" gives 1, so "/_sim/seal" and "locked=abc" both lock.
        // Only a number that is 0 unlocks.
        m_device.SetSealLocked(query.GetInt("locked", 1) != 0);
        x.Open("seal").Attr("locked", query.GetInt("locked", 1) != 0 ? "1" : "0");
    }
    else if (path == "/_sim/reconfigure")
    {
        m_device.Reconfigure();
        x.Open("reconfigure").Attr("signature", m_device.GetSignature());
    }
    else if (path == "/_sim/expirekeys")
    {
        m_device.ExpireKeys();
        x.Open("expirekeys");
    }
    else if (path == "/_sim/record")
    {
        m_device.AddRecord();
        x.Open("record");
    }
    else if (path == "/_sim/report")
    {
        m_device.AddReport();
        x.Open("report");
    }
    else if (path == "/_sim/clock")
    {
        // A held clock stops the live values and the alarms that follow them, so the event log
        // gets only the events it is given (end-to-end steps that compare the log with a twin).
        const int64_t nAdvance = query.GetInt("advance", 0);
        // Any positive advance holds the clock. Otherwise "hold" decides, and defaults to 1.
        // "advance=0&hold=0" therefore runs the clock again, and "advance=30" holds it 30 seconds
        // on.
        const bool bHold = nAdvance > 0 || query.GetInt("hold", 1) != 0;
        if (nAdvance > 0)
            m_device.AdvanceClock(nAdvance);
        else
            m_device.HoldClock(bHold);
        x.Open("clock").Attr("held", bHold ? "1" : "0");
    }
    else if (path == "/_sim/logs")
    {
        // Each key changes what it names only; the others stay as they are.
        const std::string newer = query.Get("newer", "newest");
        int64_t nRing = 0, nLife = 0;
        const char* pszError = nullptr;
        // All three keys are checked before anything changes, so a 400 leaves the device's log
        // settings as they were.
        if (newer != "newest" && newer != "oldest" && newer != "newest-only")
            pszError = "newer is newest, oldest or newest-only";
        else if (query.Has("handles") && !ReadNumber(query.Get("handles").c_str(), 0, 5000, nRing))
            pszError = "handles is a number from 0 to 5000";
        else if (query.Has("life") && !ReadNumber(query.Get("life").c_str(), 0, 5000, nLife))
            pszError = "life is a number from 0 to 5000";
        if (pszError)
        {
            response.m_nStatus = 400;
            response.m_sReason = pszError;
            x.Open("error").Attr("message", response.m_sReason);
            response.m_sBody = x.Finish();
            return;
        }
        x.Open("logs");
        // The ordering changes only when "newer" is sent. Otherwise the default "newest" assigned
        // above is not applied.
        if (query.Has("newer"))
        {
            m_device.SetNewerOldestFirst(newer == "oldest");
            m_device.SetNewerNewestOnly(newer == "newest-only");
            x.Attr("newer", newer);
        }
        if (query.Has("handles") || query.Has("life"))
        {
            // Ring and life are set together, so "handles=8" alone passes life 0, and "life=60"
            // alone passes a ring of 0.
            m_device.SetLogHandles(static_cast<uint32_t>(nRing), static_cast<uint32_t>(nLife));
            x.Attr("handles", nRing).Attr("life", nLife);
        }
        // "forget" is read as a number, so only a nonzero value forgets the handles.
        if (query.GetInt("forget", 0) != 0)
        {
            m_device.ForgetLogHandles();
            x.Attr("forgotten", "1");
        }
    }
    else if (path == "/_sim/event")
    {
        int64_t nCount = 1;
        // Without "count" one event is added. A present count must be 1 to 5000.
        if (query.Has("count") && !ReadNumber(query.Get("count").c_str(), 1, 5000, nCount))
        {
            response.m_nStatus = 400;
            response.m_sReason = "count is a number from 1 to 5000";
            x.Open("error").Attr("message", response.m_sReason);
            response.m_sBody = x.Finish();
            return;
        }
        // Defaults are "Test event" for the text and an empty tag list.
        m_device.AddEvents(query.Get("text", "Test event"), query.Get("tot", ""), static_cast<uint32_t>(nCount));
        x.Open("event").Attr("count", nCount);
    }
    else
    {
        // Unknown control paths get 404 with an XML error body.
        response.m_nStatus = 404;
        response.m_sReason = "Unknown control path";
        x.Open("error").Attr("message", "Unknown control path");
    }
    response.m_sBody = x.Finish();
}
