#pragma once
// The device simulator as a whole: the HTTP listener, the simulated device, the fault modes and
// the control path. Every request is recorded (the last 200), every query value that did not
// arrive percent-encoded is logged as a warning and counted (so is a raw '+' in a log iterator,
// which the device wrote without blanks), and a fault that applies turns the
// device's answer into the faulty one. A request that cannot be read at all (a raw blank in its
// target, say) is answered 400, logged and counted as a warning too. The control path
// "/_sim/..." answers loopback peers only and is never faulted:
//   /_sim/state                  listener, fault, counters, signature, discovery identity
//   /_sim/requests               the recorded requests with their decoded query values
//   /_sim/fault?set=<fault>      a fault in its written form (tools/devsim/Faults.h); set=off clears
//   /_sim/seal?locked=0|1, /_sim/reconfigure, /_sim/expirekeys, /_sim/record, /_sim/report,
//   /_sim/event?text=<text>[&tot=<tags>][&count=<n>]   changes of the device's live state (count:
//                                that many identical events, one time stamp)
//   /_sim/clock?hold=1|0         the device's clock stands still at the current time, or runs again
//   /_sim/clock?advance=<s>      the device's clock stands still, that many seconds on from now
//   /_sim/logs?newer=newest|oldest|newest-only   the events newer than an iterator (chrondir 1):
//                                newest or oldest first, or only the newest of them
//   /_sim/logs?handles=<n>&life=<s>   the log's iterators are cursor handles from a ring of n
//                                (0: none) that the device forgets s seconds after giving them
//                                (0: never); forget=1 forgets every handle given, as a restart
// The log sink is not owned and must be thread-safe (requests arrive on several threads).
// With m_bDiscovery, Start also answers the devices display's discovery (tools/devsim/Discovery.h)
// with the device's name and type, and Stop ends it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/devsim/Device.h"
#include "tools/devsim/Discovery.h"
#include "tools/devsim/Faults.h"
#include "tools/devsim/HttpServer.h"
#include "tools/devsim/Query.h"

class Core_CLogStream;

struct DevSim_SOptions
{
    std::string m_sAddress = "127.0.0.1";
    uint16_t m_nPort = 8080; // 0: any free port
    DevSim_SDeviceOptions m_device;
    DevSim_SFault m_fault;
    bool m_bControl = true; // serve /_sim/...
    bool m_bDiscovery = false; // answer discovery
    bool m_bNagle = false; // Nagle's rule left on: a body waits for the acknowledgement of its head
    std::vector<std::string> m_discoveryAdapters; // empty: every wired adapter
};

// Reads the arguments after the program name. False with a message in error; help is set by
// --help (the result is then true).
bool DevSim_ParseCommandLine(int argc, const char* const* argv, DevSim_SOptions& options, bool& help,
                             std::string& error);
const char* DevSim_GetUsage();

struct DevSim_SRecord
{
    std::string m_sPath;
    std::vector<DevSim_SQueryItem> m_items;
    int m_nStatus;
    std::string m_sFault; // the written form of the fault applied, empty without
};

class DevSim_CSimulator
{
public:
    DevSim_CSimulator(const DevSim_SOptions& options, Core_CLogStream* log);
    ~DevSim_CSimulator(); // Stop

    // Listens, and answers discovery when the options ask; false with a reason in error (then
    // neither runs).
    bool Start(std::string& error);
    void Stop();
    bool IsDiscoveryRunning() const { return m_discovery.IsRunning(); }
    uint16_t GetPort() const { return m_server.GetPort(); }
    bool IsAway() const { return m_server.IsAway(); }

    DevSim_CDevice& GetDevice() { return m_device; }
    DevSim_CFaults& GetFaults() { return m_faults; }
    // Oldest first.
    std::vector<DevSim_SRecord> GetRecords() const;
    uint32_t GetWarningCount() const { return m_nWarnings; }

    // Answers one request as the listener would (also for tests without a connection).
    void Handle(const DevSim_SRequest& request, DevSim_SResponse& response);

private:
    void Control(const std::string& path, const DevSim_CQuery& query, DevSim_SResponse& response);
    void CheckEncoding(const std::string& path, const DevSim_CQuery& query);

    DevSim_SOptions m_options;
    Core_CLogStream* m_pLog;
    DevSim_CDevice m_device;
    DevSim_CFaults m_faults;
    DevSim_CHttpServer m_server;
    DevSim_CDiscovery m_discovery;
    mutable std::mutex m_recordLock;
    std::deque<DevSim_SRecord> m_records;
    std::atomic<uint32_t> m_nWarnings{0};
};
