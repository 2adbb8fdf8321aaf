/*
 * Builds a discovery slave in three steps: create the transport slave endpoint, register the
 * static user-message handler with this object as context, then publish the identity record. If
 * any step fails, Create returns null and the unique_ptr deletes the half-built object. The
 * destructor releases the endpoint only when the handle is non-zero.
 */
#include "fccomm/SlaveInstance.h"

#include <cstdio>
#include <memory>
#include <new>

#include "fccomm/AddressMessage.h"

FCComm_CSlaveInstance* FCComm_CSlaveInstance::Create(const std::vector<std::string>* pAdapters)
{
    std::unique_ptr<FCComm_CSlaveInstance> p(new (std::nothrow) FCComm_CSlaveInstance());
    if (!p)
        return nullptr;
    if (PhysComm_CreateSlave(&p->m_hTransport, pAdapters) != PHYSCOMM_RESULT_OK)
    {
        // The handle is reset after a failed create so that the destructor, run by the unique_ptr
        // on return, skips PhysComm_DestroySlave.
        p->m_hTransport = 0;
        return nullptr;
    }
    if (PhysComm_SlaveSetUserMessageHandler(p->m_hTransport, UserMessageHandler, p.get()) !=
            PHYSCOMM_RESULT_OK ||
        p->Publish() != FCCOMM_RESULT_OK)
        return nullptr;
    return p.release();
}

FCComm_CSlaveInstance::~FCComm_CSlaveInstance()
{
    if (m_hTransport)
        PhysComm_DestroySlave(m_hTransport);
}

FCCOMM_RESULT FCComm_CSlaveInstance::Publish()
{
    return PhysComm_SlaveSetIdentData(m_hTransport, m_identity.GetData(), m_identity.GetSize()) ==
                   PHYSCOMM_RESULT_OK
               ? FCCOMM_RESULT_OK
               : FCCOMM_RESULT_PHYS_ERROR;
}

bool FCComm_CSlaveInstance::HandleUserMessage(const uint8_t* pData, uint32_t nLength)
{
    Core_CIPAddress address;
    // The decoded address is not kept; the result depends only on whether the bytes decode as an
    // address message.
    if (FCComm_DecodeAddressMessage(pData, nLength, address))
        return true;
    printf("FCComm_CSlaveInstance's usermsg-handler: unknown message!\n");
    return false;
}

void FCComm_CSlaveInstance::UserMessageHandler(const uint8_t* pData, uint32_t nLength,
                                               const Core_CMACAddress&, void*)
{
    // The sender and context are ignored, and so is the handler's result.
    HandleUserMessage(pData, nLength);
}
