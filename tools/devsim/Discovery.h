#pragma once
// The simulator's answers to the discovery of the devices display: the discovery link's own
// device responder (fccomm/DeviceResponder.h) on the chosen adapters, announcing the device's
// name and type in its identity record. The address a master learns is the one of the adapter
// the answer leaves by, so the HTTP listener must be reachable there (every interface, port 80
// for "/deviceinfo"). Address messages a master sends are logged. Start and Stop from one
// thread, the getters from any; the log sink is not owned and must be thread-safe (messages
// arrive on the link's handler thread).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fccomm/Identity.h"

class Core_CLogStream;
class FCComm_CDeviceResponder;
struct DevSim_SDeviceOptions;

// The program that answers, in the identity's application text.
inline constexpr const char* DEVSIM_DISCOVERY_APPLICATION = "Tarvo device simulator";

class DevSim_CDiscovery
{
public:
    DevSim_CDiscovery();
    ~DevSim_CDiscovery(); // Stop
    DevSim_CDiscovery(const DevSim_CDiscovery&) = delete;
    DevSim_CDiscovery& operator=(const DevSim_CDiscovery&) = delete;

    // The identity the device announces: application, name (first 22 characters), type (first
    // 10), the firmware revision and "running" as status.
    static FCComm_CIdentity MakeIdentity(const DevSim_SDeviceOptions& device);

    // Answers on the adapters named (kernel names; empty: every wired adapter). False with a
    // reason in error when the endpoint cannot be made; true at once when it already answers.
    bool Start(const DevSim_SDeviceOptions& device, const std::vector<std::string>& adapters,
               Core_CLogStream* log, std::string& error);
    // Stops answering and waits for the link's threads. Idempotent.
    void Stop();
    bool IsRunning() const;
    // The Ethernet identity masters know the device by, as twelve hexadecimal digits; empty
    // when not answering.
    std::string GetIdentity() const;
    // "every wired adapter" for none, else the names joined by ", ".
    static std::string DescribeAdapters(const std::vector<std::string>& adapters);

private:
    mutable std::mutex m_lock; // guards the pointer, not the responder's own work
    std::unique_ptr<FCComm_CDeviceResponder> m_pResponder;
    Core_CLogStream* m_pLog = nullptr;
};
