/*
 * Builds a discovery endpoint from an adapter list and moves its datagrams. CreateFrom walks the
 * list once: it fixes the identity and opens one interface per chosen adapter that is up and has
 * an address. Broadcast and SendTo encode an envelope into a stack buffer, and SendAll sends it
 * out of every interface. Receive polls the cancel event's descriptor together with every receive
 * socket until an interface accepts a datagram or the cancel is seen.
 */
#include "physcomm/Comm.h"

#include <cerrno>
#include <poll.h>

#include <algorithm>

#include "physcomm/Envelope.h"

PhysComm_CComm* PhysComm_CComm::Create(uint16_t nBindPort, uint16_t nPeerPort,
                                       const std::vector<std::string>* pAdapters)
{
    return CreateFrom(Core_CAdapterList::Create(), nBindPort, nPeerPort, pAdapters);
}

PhysComm_CComm* PhysComm_CComm::CreateFrom(Core_CAdapterList* pList, uint16_t nBindPort, uint16_t nPeerPort,
                                           const std::vector<std::string>* pAdapters)
{
    // The list is owned from here on, so every early return frees it.
    std::unique_ptr<Core_CAdapterList> list(pList);
    if (!list)
        return nullptr;
    std::unique_ptr<PhysComm_CComm> comm(new PhysComm_CComm(nBindPort, nPeerPort));
    if (!comm->m_cancel.IsValid())
        return nullptr;
    // Without pAdapters every adapter is chosen; otherwise the name is compared in UTF-8, so
    // {"eth1"} picks only the adapter named eth1.
    auto chosen = [&](const tstring& name) {
        return !pAdapters ||
               std::find(pAdapters->begin(), pAdapters->end(), name.ToUTF8()) != pAdapters->end();
    };
    bool bIdentity = false;
    do
    {
        tstring sName;
        list->GetName(sName);
        if (!chosen(sName))
            continue;
        Core_CMACAddress mac;
        list->GetMACAddress(mac);
        // The identity comes from the first chosen adapter even when it is down or has no address,
        // so an endpoint without interfaces still has one.
        if (!bIdentity)
        {
            comm->m_identity = mac;
            bIdentity = true;
        }
        Core_CIPAddress address;
        // Adapters whose status is not 1, or that have no unicast address, add no interface.
        if (list->GetOperStatus() != 1 || !list->FirstUnicastAddress(address))
            continue;
        // The cap ends the walk, so usable adapters after the 63rd are never looked at.
        if (comm->m_interfaces.size() >= PHYSCOMM_MAX_INTERFACES)
            break;
        PhysComm_SInterface* pInterface = PhysComm_SInterface::Create(
            sName, list->GetIndex(), address, nBindPort, nPeerPort, comm->m_identity, mac);
        // One interface that cannot be made fails the whole endpoint; the unique_ptrs free the
        // interfaces already made.
        if (!pInterface)
            return nullptr;
        comm->m_interfaces.emplace_back(pInterface);
    } while (list->Next());
    // No adapter passed the filter.
    if (!bIdentity)
        return nullptr;
    return comm.release();
}

PhysComm_CComm::~PhysComm_CComm() = default;

PHYSCOMM_RESULT PhysComm_CComm::Broadcast(const uint8_t* pPayload, uint32_t nLength)
{
    // With a 1400-byte buffer, a broadcast payload over 1382 bytes (1400 - 18) gives TOO_BIG.
    uint8_t datagram[PHYSCOMM_MAX_DATAGRAM];
    uint32_t nDatagram = 0;
    if (!PhysComm_EncodeBroadcast(datagram, sizeof datagram, nDatagram, pPayload, nLength, m_identity))
        return PHYSCOMM_RESULT_TOO_BIG;
    return SendAll(datagram, nDatagram);
}

PHYSCOMM_RESULT PhysComm_CComm::SendTo(const uint8_t* pPayload, uint32_t nLength,
                                       const Core_CMACAddress& destination)
{
    uint8_t datagram[PHYSCOMM_MAX_DATAGRAM];
    uint32_t nDatagram = 0;
    // Addressed envelopes carry a 24-byte header, so the limit here is 1376 payload bytes.
    if (!PhysComm_EncodeAddressed(datagram, sizeof datagram, nDatagram, pPayload, nLength, m_identity,
                                  destination))
        return PHYSCOMM_RESULT_TOO_BIG;
    return SendAll(datagram, nDatagram);
}

PHYSCOMM_RESULT PhysComm_CComm::SendAll(const uint8_t* pDatagram, uint32_t nLength)
{
    PHYSCOMM_RESULT nResult = PHYSCOMM_RESULT_OK;
    // There is no early exit, so a failing interface does not keep the others from sending.
    for (auto& pInterface : m_interfaces)
    {
        if (!pInterface->SendDatagram(pDatagram, nLength))
            nResult = PHYSCOMM_RESULT_PHYS_ERROR;
    }
    return nResult;
}

PHYSCOMM_RESULT PhysComm_CComm::Receive(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nPayload,
                                        Core_CMACAddress& sender, PhysComm_SInterface** ppInterface,
                                        Core_CIPAddress* pSource)
{
    // Slot 0 holds the cancel descriptor and slot i + 1 holds interface i; the array is built once
    // and reused by every poll.
    std::vector<pollfd> fds(m_interfaces.size() + 1);
    fds[0] = {m_cancel.GetFd(), POLLIN, 0};
    for (size_t i = 0; i < m_interfaces.size(); ++i)
        fds[i + 1] = {m_interfaces[i]->m_receiveSocket, POLLIN, 0};
    for (;;)
    {
        // Checked before waiting, so an earlier cancel returns at once even when datagrams are
        // pending.
        if (m_cancel.IsSet())
            return PHYSCOMM_RESULT_WAIT_CANCELED;
        // Timeout -1 waits without limit; a signal interruption only restarts the wait.
        int n = poll(fds.data(), fds.size(), -1);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return PHYSCOMM_RESULT_PHYS_ERROR;
        }
        // Checked again after waking, so a cancel wins over datagrams that arrive at the same
        // time.
        if (m_cancel.IsSet())
            return PHYSCOMM_RESULT_WAIT_CANCELED;
        // The lowest index wins, as with the platform's wait on several events.
        for (size_t i = 1; i < fds.size(); ++i)
        {
            if (fds[i].revents == 0)
                continue;
            PhysComm_SInterface* pInterface = m_interfaces[i - 1].get();
            Core_CIPAddress source;
            bool bAccepted = false;
            if (pInterface->ReceiveDatagram(pBuffer, nBufferSize, nPayload, sender, source, bAccepted) !=
                PHYSCOMM_RESULT_OK)
                return PHYSCOMM_RESULT_PHYS_ERROR;
            // After a datagram that was not accepted, the scan goes back to poll; sockets that are
            // still ready make poll return at once.
            if (!bAccepted)
            {
                // A socket that keeps reporting an error without data would make this a busy
                // loop: the caller learns of it and pauses.
                if (fds[i].revents & (POLLERR | POLLNVAL))
                    return PHYSCOMM_RESULT_PHYS_ERROR;
                break;
            }
            if (ppInterface)
                *ppInterface = pInterface;
            if (pSource)
                *pSource = source;
            return PHYSCOMM_RESULT_OK;
        }
    }
}

PHYSCOMM_RESULT PhysComm_CComm::Cancel()
{
    // A failed Set of the event is reported as PHYS_ERROR.
    return m_cancel.Set() ? PHYSCOMM_RESULT_OK : PHYSCOMM_RESULT_PHYS_ERROR;
}

bool PhysComm_CComm::WaitCancelled(uint32_t nMs)
{
    // A time-out and a failed wait both give false.
    return m_cancel.Wait(nMs) == PLATFORM_WAIT_SIGNALED;
}
