/*
 * Keeps each received datagram in a fixed-size IPC message queue as one flat record: 6 sender
 * bytes, the raw interface pointer, the 4-byte IPv4 source, then the payload. Put packs that
 * record on the stack, Get unpacks it into a PhysComm_SReceived and the caller's buffer, and one
 * helper maps IPC results to PHYSCOMM codes.
 */
#include "physcomm/ReceiveQueue.h"

#include <cstring>
#include <new>
#include <vector>

#include "ipc/MessageQueue.h"
#include "physcomm/Envelope.h"

namespace
{
PHYSCOMM_RESULT MapQueueResult(IPC_RESULT nResult)
{
    switch (nResult)
    {
    case IPC_RESULT_OK:
        return PHYSCOMM_RESULT_OK;
    case IPC_RESULT_WAIT_CANCELED:
        return PHYSCOMM_RESULT_WAIT_CANCELED;
    case IPC_RESULT_TOO_BIG:
        return PHYSCOMM_RESULT_TOO_BIG;
    default:
        return PHYSCOMM_RESULT_PHYS_ERROR;
    }
}
} // namespace

PhysComm_CReceiveQueue* PhysComm_CReceiveQueue::Create()
{
    std::unique_ptr<PhysComm_CReceiveQueue> p(new (std::nothrow) PhysComm_CReceiveQueue());
    if (!p)
        return nullptr;
    // Each slot holds a head plus the largest datagram, e.g. 6 + 8 + 4 + 1400 = 1418 bytes with
    // 8-byte pointers; a failed queue lets the unique_ptr free the object.
    p->m_pQueue = IPC_CMessageQueueMT::Create(PHYSCOMM_QUEUE_MESSAGES, GetHeadSize() + PHYSCOMM_MAX_DATAGRAM);
    return p->m_pQueue ? p.release() : nullptr;
}

PhysComm_CReceiveQueue::~PhysComm_CReceiveQueue()
{
    delete m_pQueue;
}

PHYSCOMM_RESULT PhysComm_CReceiveQueue::Put(const Core_CMACAddress& sender, PhysComm_SInterface* pInterface,
                                            const Core_CIPAddress& source, const uint8_t* pPayload,
                                            uint32_t nPayload)
{
    // Checked before copying, so the payload always fits the stack buffer sized for the largest
    // datagram.
    if (nPayload > PHYSCOMM_MAX_DATAGRAM)
        return PHYSCOMM_RESULT_TOO_BIG;
    uint8_t message[GetHeadSize() + PHYSCOMM_MAX_DATAGRAM];
    std::memcpy(message, sender.GetBytes(), 6);
    std::memcpy(message + 6, &pInterface, sizeof pInterface);
    const uint32_t nSource = source.GetAddress();
    std::memcpy(message + 6 + sizeof pInterface, &nSource, 4);
    // Skipping the copy for an empty payload lets a zero length come with a null pointer.
    if (nPayload)
        std::memcpy(message + GetHeadSize(), pPayload, nPayload);
    return MapQueueResult(m_pQueue->Put(message, GetHeadSize() + nPayload));
}

PHYSCOMM_RESULT PhysComm_CReceiveQueue::Get(PhysComm_SReceived& info, uint8_t* pBuffer, uint32_t nBufferSize)
{
    // Refused before the queue is touched, so no message is taken out.
    if (nBufferSize == 0 || !pBuffer)
        return PHYSCOMM_RESULT_TOO_BIG;
    uint8_t message[GetHeadSize() + PHYSCOMM_MAX_DATAGRAM];
    uint32_t nLength = 0;
    // The queue is offered a head plus at most 1400 payload bytes, e.g. a 100-byte buffer gives
    // 118 bytes with 8-byte pointers.
    const uint32_t nRoom = nBufferSize < PHYSCOMM_MAX_DATAGRAM ? nBufferSize : PHYSCOMM_MAX_DATAGRAM;
    PHYSCOMM_RESULT nResult = MapQueueResult(m_pQueue->Get(message, GetHeadSize() + nRoom, nLength));
    if (nResult != PHYSCOMM_RESULT_OK)
        return nResult;
    if (nLength < GetHeadSize())
        return PHYSCOMM_RESULT_PHYS_ERROR;
    info.m_sender.CopyFrom(message);
    std::memcpy(&info.m_pInterface, message + 6, sizeof info.m_pInterface);
    uint32_t nSource;
    std::memcpy(&nSource, message + 6 + sizeof info.m_pInterface, 4);
    info.m_source.SetAddress(nSource);
    info.m_nPayload = nLength - GetHeadSize();
    std::memcpy(pBuffer, message + GetHeadSize(), info.m_nPayload);
    return PHYSCOMM_RESULT_OK;
}

PHYSCOMM_RESULT PhysComm_CReceiveQueue::Cancel()
{
    return MapQueueResult(m_pQueue->Cancel());
}
