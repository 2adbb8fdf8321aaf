#pragma once
// One network adapter of a discovery endpoint: a broadcast socket that sends to
// 255.255.255.255 at the peer port out of this adapter only, and a receive socket on the bind
// port that takes only what arrived on this adapter. Linux does not deliver limited broadcasts
// to a socket bound to a unicast address, so the receive socket is bound to the port on any
// address and tied to the adapter (SO_BINDTODEVICE where permitted; the packet's interface,
// IP_PKTINFO, is checked in every case). Owned by its endpoint's PhysComm_CComm.

#include <cstdint>

#include "core/NetAddress.h"
#include "core/TString.h"
#include "physcomm/PhysCommResult.h"

struct PhysComm_SInterface
{
    Core_CIPAddress m_address; // the adapter's IPv4 address
    tstring m_sName;           // the adapter's kernel name
    uint16_t m_nPeerPort = 0;
    Core_CMACAddress m_identity;   // the endpoint's identity
    Core_CMACAddress m_adapterMac; // the adapter's own Ethernet address
    int m_broadcastSocket = -1;
    int m_receiveSocket = -1;
    uint32_t m_nIndex = 0; // kernel interface index

    ~PhysComm_SInterface();
    PhysComm_SInterface(const PhysComm_SInterface&) = delete;
    PhysComm_SInterface& operator=(const PhysComm_SInterface&) = delete;

    // Opens both sockets for the adapter; null on any failure (what was opened is closed).
    static PhysComm_SInterface* Create(const tstring& sAdapterName, uint32_t nIndex,
                                       const Core_CIPAddress& address, uint16_t nBindPort, uint16_t nPeerPort,
                                       const Core_CMACAddress& identity, const Core_CMACAddress& adapterMac);

    // Sends the datagram to 255.255.255.255 at the peer port out of this adapter; true only
    // when every byte went.
    bool SendDatagram(const uint8_t* pDatagram, uint32_t nLength);

    // Reads one waiting datagram and decodes it: PHYSCOMM_RESULT_OK with bAccepted telling
    // whether it was an envelope for this endpoint (then payload, its length, the sender's
    // identity and the datagram's UDP source address are set); PHYSCOMM_RESULT_OK without
    // acceptance also when nothing was waiting, when the datagram arrived on another adapter or
    // was longer than an envelope may be (it is dropped, never decoded cut); else
    // PHYSCOMM_RESULT_PHYS_ERROR.
    PHYSCOMM_RESULT ReceiveDatagram(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nPayload,
                                    Core_CMACAddress& sender, Core_CIPAddress& source, bool& bAccepted);

private:
    PhysComm_SInterface() = default;
};
