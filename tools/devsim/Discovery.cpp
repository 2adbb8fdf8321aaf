/*
 * Starts and stops a discovery responder that announces an identity built from the device options,
 * holding it in a mutex-guarded pointer. Start builds the identity and passes OnAddress with the
 * log as its context, storing the responder only when one was created. Stop moves the pointer out
 * under the lock and destroys it outside, so the getters never wait on the responder's shutdown.
 */
#include "tools/devsim/Discovery.h"

#include "core/LogStream.h"
#include "core/NetAddress.h"
#include "core/TString.h"
#include "fccomm/DeviceResponder.h"
#include "tools/devsim/Device.h"

namespace
{
const char16_t* const DISCOVERY_LOG_SOURCE = u"DevSim";

void OnAddress(const Core_CIPAddress& address, void* pContext)
{
    // The context is the log pointer given to Start; it may be null, so logging is skipped then.
    Core_CLogStream* log = static_cast<Core_CLogStream*>(pContext);
    tstring text;
    address.ToString(text);
    tstring message(u"A discovery master sent the address ");
    message += text;
    if (log)
        log->Log(CORE_LOGLEVEL_INFO, DISCOVERY_LOG_SOURCE, message.c_str());
}
} // namespace

DevSim_CDiscovery::DevSim_CDiscovery() = default;

DevSim_CDiscovery::~DevSim_CDiscovery()
{
    // Ends the responder's threads before the members go away.
    Stop();
}

FCComm_CIdentity DevSim_CDiscovery::MakeIdentity(const DevSim_SDeviceOptions& device)
{
    FCComm_CIdentity identity;
    identity.SetApplication(tstring(DEVSIM_DISCOVERY_APPLICATION));
    identity.SetDeviceName(tstring(device.m_sName.c_str()));
    identity.SetType(tstring(device.m_sType.c_str()));
    identity.SetRevision(tstring(DEVSIM_FIRMWARE_REVISION));
    identity.SetStatus(u"running");
    identity.SetExtra(tstring());
    return identity;
}

bool DevSim_CDiscovery::Start(const DevSim_SDeviceOptions& device, const std::vector<std::string>& adapters,
                              Core_CLogStream* log, std::string& error)
{
    // A second Start keeps the running responder; the new options, adapters and log are ignored.
    if (IsRunning())
        return true;
    m_pLog = log;
    std::unique_ptr<FCComm_CDeviceResponder> responder(
        FCComm_CDeviceResponder::Start(adapters, MakeIdentity(device), OnAddress, m_pLog));
    // A null responder means nothing could answer; e.g. empty adapters give "discovery cannot
    // answer on every wired adapter (...)".
    if (!responder)
    {
        error = "discovery cannot answer on " + DescribeAdapters(adapters) +
                " (no such adapter, or UDP port taken)";
        return false;
    }
    // Only the store is locked; the responder was created outside the lock.
    std::lock_guard<std::mutex> guard(m_lock);
    m_pResponder = std::move(responder);
    return true;
}

void DevSim_CDiscovery::Stop()
{
    std::unique_ptr<FCComm_CDeviceResponder> responder;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The pointer is null from here on, so IsRunning reports false before the threads have
        // ended.
        responder = std::move(m_pResponder);
    }
    // Waits for the link's threads, outside the lock.
    responder.reset();
}

bool DevSim_CDiscovery::IsRunning() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pResponder != nullptr;
}

std::string DevSim_CDiscovery::GetIdentity() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pResponder)
        return std::string();
    tstring text;
    m_pResponder->GetIdentity().ToString(text, nullptr);
    return text.ToUTF8();
}

std::string DevSim_CDiscovery::DescribeAdapters(const std::vector<std::string>& adapters)
{
    std::string names;
    for (const std::string& adapter : adapters)
        names += (names.empty() ? "" : ", ") + adapter;
    return names.empty() ? std::string("every wired adapter") : names;
}
