/*
 * Wraps one transport master handle. Create registers the two static handlers with the instance as
 * their context. Ident answers flow through IdentHandler into OnIdent, which parses them, updates
 * the device table and calls the discovery callback with the device id. SendAddress goes the other
 * way, from an id to the stored identity and then to a user message sent to it.
 */
#include "fccomm/MasterInstance.h"

#include <cstdio>
#include <new>

#include "fccomm/AddressMessage.h"

FCComm_CMasterInstance* FCComm_CMasterInstance::Create(const std::vector<std::string>* pAdapters)
{
    std::unique_ptr<FCComm_CMasterInstance> p(new (std::nothrow) FCComm_CMasterInstance());
    if (!p)
        return nullptr;
    if (PhysComm_CreateMaster(&p->m_hTransport, pAdapters) != PHYSCOMM_RESULT_OK)
    {
        // Zeroed on failure so the destructor never destroys a handle that was not made.
        p->m_hTransport = 0;
        return nullptr;
    }
    // If either registration fails, the unique_ptr deletes the instance and its destructor
    // destroys the endpoint already created.
    if (PhysComm_MasterSetUserMessageHandler(p->m_hTransport, UserMessageHandler, p.get()) !=
            PHYSCOMM_RESULT_OK ||
        PhysComm_MasterSetIdentHandler(p->m_hTransport, IdentHandler, p.get()) != PHYSCOMM_RESULT_OK)
        return nullptr;
    return p.release();
}

FCComm_CMasterInstance::~FCComm_CMasterInstance()
{
    if (m_hTransport)
        PhysComm_DestroyMaster(m_hTransport);
}

void FCComm_CMasterInstance::SetDiscoveryHandler(FCComm_DiscoveryHandler pHandler, void* pContext)
{
    Core_CScopedLock lock(m_lock);
    m_pHandler = pHandler;
    m_pContext = pContext;
}

FCCOMM_RESULT FCComm_CMasterInstance::StartDiscovery()
{
    return PhysComm_MasterSendIdentRequest(m_hTransport) == PHYSCOMM_RESULT_OK ? FCCOMM_RESULT_OK
                                                                               : FCCOMM_RESULT_PHYS_ERROR;
}

FCCOMM_RESULT FCComm_CMasterInstance::SendAddress(FCCOMM_DEVICEID nId, const Core_CIPAddress& address)
{
    Core_CMACAddress identity;
    if (!m_devices.GetIdentity(nId, identity))
        return FCCOMM_RESULT_INVALID_HANDLE;
    uint8_t message[FCCOMM_ADDRESS_MESSAGE_SIZE];
    FCComm_EncodeAddressMessage(message, address);
    return PhysComm_MasterSendUserMessage(m_hTransport, identity, message, sizeof message) ==
                   PHYSCOMM_RESULT_OK
               ? FCCOMM_RESULT_OK
               : FCCOMM_RESULT_PHYS_ERROR;
}

void FCComm_CMasterInstance::OnIdent(const Core_CMACAddress& sender, const uint8_t* pData, uint32_t nLength,
                                     const Core_CMACAddress& interfaceMac, const Core_CIPAddress& address)
{
    // m_parsed is reused for every answer; a record Parse rejects, such as one under 380 bytes, is
    // dropped without touching the table.
    if (!m_parsed.Parse(pData, nLength))
        return;
    const FCCOMM_DEVICEID nId = m_devices.Update(sender, m_parsed, interfaceMac, address);
    // 0 means the table was full and the sender new; no callback is made.
    if (nId == 0)
        return;
    FCComm_DiscoveryHandler pHandler;
    // The pair is copied under the lock and called after release, so SetDiscoveryHandler never
    // waits on a running callback.
    void* pContext;
    {
        Core_CScopedLock lock(m_lock);
        pHandler = m_pHandler;
        pContext = m_pContext;
    }
    if (pHandler)
        pHandler(nId, pContext);
}

void FCComm_CMasterInstance::IdentHandler(const Core_CMACAddress& sender, const uint8_t* pData,
                                          uint32_t nLength, const Core_CMACAddress& interfaceMac,
                                          const Core_CIPAddress& address, void* pContext)
{
    static_cast<FCComm_CMasterInstance*>(pContext)->OnIdent(sender, pData, nLength, interfaceMac, address);
}

void FCComm_CMasterInstance::UserMessageHandler(const uint8_t*, uint32_t nLength,
                                                const Core_CMACAddress& sender, void*)
{
    // Only logs the sender and the length; the payload is not read.
    tstring sSender;
    sender.ToString(sSender, nullptr);
    printf("FCComm_CMasterInstance's usermsg handler: got msg from %s (length %d)\n",
           sSender.ToUTF8().c_str(), int(nLength));
}
