#pragma once
// The sockets of one discovery endpoint: one PhysComm_SInterface per usable wired adapter (up,
// with an IPv4 address; at most 63), the endpoint's identity (the Ethernet address of the first
// adapter listed), and a cancel event. Sending wraps a payload in an envelope and sends it out of
// every adapter; Receive waits on every adapter for the next envelope meant for this endpoint.
// Receive is called by one thread; the send functions may be called from others at the same
// time; Cancel from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/NetAddress.h"
#include "physcomm/Interface.h"
#include "physcomm/PhysCommResult.h"
#include "platform/Event.h"

inline constexpr uint32_t PHYSCOMM_MAX_INTERFACES = 63;

class PhysComm_CComm
{
public:
    // The endpoint on every wired adapter, or, when pAdapters is given, only on the adapters it
    // names (kernel names; the identity is then the first of those listed). Null when no wired
    // adapter exists, or an adapter's sockets cannot be opened. Wired adapters that are all down
    // or without IPv4 still give an endpoint, with no interface.
    static PhysComm_CComm* Create(uint16_t nBindPort, uint16_t nPeerPort,
                                  const std::vector<std::string>* pAdapters = nullptr);
    // The same over a given adapter list (taken over by the endpoint's creation; tests).
    static PhysComm_CComm* CreateFrom(Core_CAdapterList* pList, uint16_t nBindPort, uint16_t nPeerPort,
                                      const std::vector<std::string>* pAdapters);
    virtual ~PhysComm_CComm();
    PhysComm_CComm(const PhysComm_CComm&) = delete;
    PhysComm_CComm& operator=(const PhysComm_CComm&) = delete;

    // PHYSCOMM_RESULT_TOO_BIG when the envelope would pass 1400 bytes, else SendAll's result.
    PHYSCOMM_RESULT Broadcast(const uint8_t* pPayload, uint32_t nLength);
    PHYSCOMM_RESULT SendTo(const uint8_t* pPayload, uint32_t nLength, const Core_CMACAddress& destination);
    // Sends on every interface: PHYSCOMM_RESULT_PHYS_ERROR when any send failed (the others
    // are still served), else PHYSCOMM_RESULT_OK (also without interfaces).
    PHYSCOMM_RESULT SendAll(const uint8_t* pDatagram, uint32_t nLength);

    // Waits for the next accepted envelope: payload into pBuffer, its length, the sender's
    // identity, and (when not null) the interface it arrived on and the datagram's UDP source
    // address. PHYSCOMM_RESULT_WAIT_CANCELED once cancelled (also with datagrams waiting),
    // PHYSCOMM_RESULT_PHYS_ERROR when waiting or reading fails.
    PHYSCOMM_RESULT Receive(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nPayload,
                            Core_CMACAddress& sender, PhysComm_SInterface** ppInterface = nullptr,
                            Core_CIPAddress* pSource = nullptr);
    // Makes Receive return PHYSCOMM_RESULT_WAIT_CANCELED now and ever after.
    PHYSCOMM_RESULT Cancel();
    // Waits up to nMs for the cancel; true when cancelled.
    bool WaitCancelled(uint32_t nMs);

    const Core_CMACAddress& GetIdentity() const { return m_identity; }
    uint16_t GetBindPort() const { return m_nBindPort; }
    uint16_t GetPeerPort() const { return m_nPeerPort; }
    size_t GetInterfaceCount() const { return m_interfaces.size(); }
    PhysComm_SInterface* GetInterface(size_t i) const { return m_interfaces[i].get(); }

private:
    PhysComm_CComm(uint16_t nBindPort, uint16_t nPeerPort) : m_nBindPort(nBindPort), m_nPeerPort(nPeerPort) {}

    Core_CMACAddress m_identity;
    uint16_t m_nBindPort;
    uint16_t m_nPeerPort;
    Platform_CEvent m_cancel{true, false};
    std::vector<std::unique_ptr<PhysComm_SInterface>> m_interfaces; // in adapter order
};
