#pragma once
// A discovery master: a transport master endpoint, the table of devices that answered, and the
// discovery callback, told the device id of every acceptable answer. The callback runs on the
// "PhysComm handler" thread with no lock of the discovery link held; setting it takes the master
// lock only to store the pair and never waits for a running callback. Destruction stops the
// endpoint first, so no callback runs after it returned.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Lock.h"
#include "fccomm/DeviceTable.h"
#include "fccomm/FCCommResult.h"
#include "fccomm/Identity.h"
#include "physcomm/PhysComm.h"

// (device id, context).
typedef void (*FCComm_DiscoveryHandler)(FCCOMM_DEVICEID nDeviceId, void* pContext);

class FCComm_CMasterInstance
{
public:
    // Needs the transport started (PhysComm_Start). Null when the endpoint cannot be made.
    static FCComm_CMasterInstance* Create(const std::vector<std::string>* pAdapters = nullptr);
    virtual ~FCComm_CMasterInstance();
    FCComm_CMasterInstance(const FCComm_CMasterInstance&) = delete;
    FCComm_CMasterInstance& operator=(const FCComm_CMasterInstance&) = delete;

    void SetDiscoveryHandler(FCComm_DiscoveryHandler pHandler, void* pContext);
    // Broadcasts one ident request: FCCOMM_RESULT_OK or FCCOMM_RESULT_PHYS_ERROR.
    FCCOMM_RESULT StartDiscovery();
    // Sends the address message to the device: FCCOMM_RESULT_INVALID_HANDLE for an unknown id,
    // FCCOMM_RESULT_PHYS_ERROR when the send fails.
    FCCOMM_RESULT SendAddress(FCCOMM_DEVICEID nId, const Core_CIPAddress& address);
    FCComm_CDeviceTable& GetDevices() { return m_devices; }

    // What the transport calls for every ident answering this master (public for tests).
    void OnIdent(const Core_CMACAddress& sender, const uint8_t* pData, uint32_t nLength,
                 const Core_CMACAddress& interfaceMac, const Core_CIPAddress& address);

private:
    FCComm_CMasterInstance() = default;
    static void IdentHandler(const Core_CMACAddress& sender, const uint8_t* pData, uint32_t nLength,
                             const Core_CMACAddress& interfaceMac, const Core_CIPAddress& address,
                             void* pContext);
    static void UserMessageHandler(const uint8_t* pData, uint32_t nLength, const Core_CMACAddress& sender,
                                   void* pContext);

    PHYSCOMM_HANDLE m_hTransport = 0;
    Core_CCriticalSection m_lock;
    FCComm_DiscoveryHandler m_pHandler = nullptr;
    void* m_pContext = nullptr;
    FCComm_CDeviceTable m_devices;
    FCComm_CIdentity m_parsed; // used on the handler thread only
};
