#pragma once
// Answering discovery like a device, for the device simulator and tests: one slave endpoint on
// the chosen adapters (or every wired adapter) that answers ident requests with an identity
// record. It stands on its own: neither PhysComm_Start nor FCComm_Start is needed, and it is not
// in their registries. Address messages a master sends are handed to an optional callback.
// Start and stop from one thread; SetIdentity from any.

#include <memory>
#include <string>
#include <vector>

#include "core/NetAddress.h"
#include "fccomm/FCCommResult.h"
#include "fccomm/Identity.h"

class PhysComm_CInstance;

// (address the master sent, context); on the endpoint's handler thread.
typedef void (*FCComm_AddressHandler)(const Core_CIPAddress& address, void* pContext);

class FCComm_CDeviceResponder
{
public:
    // Answers on the adapters named (kernel names; empty: every wired adapter) with identity.
    // Null when the endpoint cannot be made (port taken without sharing, no such adapter).
    static FCComm_CDeviceResponder* Start(const std::vector<std::string>& adapters,
                                          const FCComm_CIdentity& identity,
                                          FCComm_AddressHandler pOnAddress = nullptr,
                                          void* pContext = nullptr);
    // Stops answering; waits for the endpoint's threads.
    virtual ~FCComm_CDeviceResponder();
    FCComm_CDeviceResponder(const FCComm_CDeviceResponder&) = delete;
    FCComm_CDeviceResponder& operator=(const FCComm_CDeviceResponder&) = delete;

    // Used from the next answer on: FCCOMM_RESULT_OK or FCCOMM_RESULT_PHYS_ERROR.
    FCCOMM_RESULT SetIdentity(const FCComm_CIdentity& identity);
    // The Ethernet address masters know this device by.
    Core_CMACAddress GetIdentity() const;

private:
    FCComm_CDeviceResponder() = default;
    static void UserMessageHandler(const uint8_t* pData, uint32_t nLength, const Core_CMACAddress& sender,
                                   void* pContext);

    std::unique_ptr<PhysComm_CInstance> m_pEndpoint;
    FCComm_AddressHandler m_pOnAddress = nullptr;
    void* m_pContext = nullptr;
};
