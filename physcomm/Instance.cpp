/*
 * Builds an endpoint from its parts in dependency order: the sockets, then the queue, the receiver
 * that fills it from the sockets, the ident sender, and last the handler, which is given the
 * queue, the sockets and the sender. Each call on a built endpoint forwards to the sockets, the
 * sender or the handler.
 */
#include "physcomm/Instance.h"

#include <new>

#include "physcomm/Comm.h"
#include "physcomm/Envelope.h"
#include "physcomm/IdentSender.h"
#include "physcomm/Messages.h"
#include "physcomm/ReceiveQueue.h"
#include "physcomm/Receiver.h"

PhysComm_CInstance* PhysComm_CInstance::Create(uint16_t nBindPort, uint16_t nPeerPort,
                                               const std::vector<std::string>* pAdapters)
{
    // Every early return deletes the partial endpoint through the unique_ptr, and the destructor
    // skips the parts that are still null.
    std::unique_ptr<PhysComm_CInstance> p(new (std::nothrow) PhysComm_CInstance());
    if (!p)
        return nullptr;
    p->m_pComm = PhysComm_CComm::Create(nBindPort, nPeerPort, pAdapters);
    if (!p->m_pComm)
        return nullptr;
    p->m_pQueue = PhysComm_CReceiveQueue::Create();
    if (!p->m_pQueue)
        return nullptr;
    p->m_pReceiver = PhysComm_CReceiver::Create(p->m_pQueue, p->m_pComm);
    if (!p->m_pReceiver)
        return nullptr;
    p->m_pIdentSender = PhysComm_CIdentSender::Create(p->m_pComm, 1000, 250);
    if (!p->m_pIdentSender)
        return nullptr;
    p->m_pHandler = PhysComm_CHandler::Create(p->m_pQueue, p->m_pComm, p->m_pIdentSender);
    if (!p->m_pHandler)
        return nullptr;
    return p.release();
}

PhysComm_CInstance::~PhysComm_CInstance()
{
    if (m_pQueue)
        m_pQueue->Cancel();
    if (m_pComm)
        m_pComm->Cancel();
    delete m_pHandler;
    delete m_pReceiver;
    // The sender is stopped and deleted only after the handler, which was given a pointer to it,
    // is gone. The sockets go after the three parts that were given them, and the queue goes last.
    if (m_pIdentSender)
        m_pIdentSender->Stop();
    delete m_pIdentSender;
    delete m_pComm;
    delete m_pQueue;
}

PHYSCOMM_RESULT PhysComm_CInstance::SendIdentRequest()
{
    uint8_t message[PHYSCOMM_IDENT_REQUEST_SIZE];
    uint32_t nLength = 0;
    // The buffer is exactly the request size, so the encoder cannot fail here and its result goes
    // unchecked.
    PhysComm_EncodeIdentRequest(message, sizeof message, nLength);
    return m_pComm->Broadcast(message, nLength);
}

PHYSCOMM_RESULT PhysComm_CInstance::SendUserMessage(const Core_CMACAddress& destination, const uint8_t* pData,
                                                    uint32_t nLength)
{
    uint8_t message[PHYSCOMM_MAX_DATAGRAM];
    uint32_t nMessage = 0;
    // Fails when the 8-byte header plus the data exceeds the largest datagram.
    if (!PhysComm_EncodeUserMessage(message, sizeof message, nMessage, pData, nLength))
        return PHYSCOMM_RESULT_PHYS_ERROR;
    return m_pComm->SendTo(message, nMessage, destination);
}

PHYSCOMM_RESULT PhysComm_CInstance::SetIdentData(const uint8_t* pData, uint32_t nLength)
{
    return m_pIdentSender->SetIdentData(pData, nLength);
}

void PhysComm_CInstance::SetIdentHandler(PhysComm_IdentHandler pHandler, void* pContext)
{
    m_pHandler->SetIdentHandler(pHandler, pContext);
}

void PhysComm_CInstance::SetUserMessageHandler(PhysComm_UserMessageHandler pHandler, void* pContext)
{
    m_pHandler->SetUserMessageHandler(pHandler, pContext);
}

const Core_CMACAddress& PhysComm_CInstance::GetIdentity() const
{
    return m_pComm->GetIdentity();
}
