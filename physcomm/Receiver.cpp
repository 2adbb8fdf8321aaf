/*
 * Runs one thread per endpoint that loops on PhysComm_CComm::Receive and hands each datagram to
 * the PhysComm_CReceiveQueue; a WAIT_CANCELED from either side ends the thread, and any other
 * failure is printed and followed by a growing pause.
 */
#include "physcomm/Receiver.h"

#include <cstdio>
#include <new>

#include "core/Thread.h"
#include "ipc/Thread.h"
#include "physcomm/Comm.h"
#include "physcomm/Envelope.h"
#include "physcomm/ReceiveQueue.h"

PhysComm_CReceiver* PhysComm_CReceiver::Create(PhysComm_CReceiveQueue* pQueue, PhysComm_CComm* pComm)
{
    std::unique_ptr<PhysComm_CReceiver> p(new (std::nothrow) PhysComm_CReceiver());
    if (!p || !pQueue || !pComm)
        return nullptr;
    // Both pointers are set before the thread starts, since its routine reads them at once.
    p->m_pQueue = pQueue;
    p->m_pComm = pComm;
    p->m_pThread.reset(IPC_CThread::Create(ThreadRoutine, p.get(), u"PhysComm receiver",
                                           CORE_THREAD_PRIORITY_NORMAL, true, 5000));
    return p->m_pThread ? p.release() : nullptr;
}

PhysComm_CReceiver::~PhysComm_CReceiver() = default;

uint32_t PhysComm_CReceiver::BackoffMs(uint32_t nFailures)
{
    if (nFailures == 0)
        return 0;
    // Doubling from 10 ms: 1 failure gives 10, 2 give 20, 7 give 640, and from 8 on the shift
    // stays at 7, giving 1280, capped to 1000.
    const uint32_t nShift = nFailures > 7 ? 7 : nFailures - 1;
    const uint32_t nMs = 10u << nShift;
    return nMs > 1000 ? 1000 : nMs;
}

uint32_t PhysComm_CReceiver::ThreadRoutine(void* pParam)
{
    PhysComm_CReceiver* p = static_cast<PhysComm_CReceiver*>(pParam);
    uint8_t buffer[PHYSCOMM_MAX_DATAGRAM];
    uint32_t nFailures = 0;
    for (;;)
    {
        uint32_t nPayload = 0;
        Core_CMACAddress sender;
        PhysComm_SInterface* pInterface = nullptr;
        Core_CIPAddress source;
        PHYSCOMM_RESULT nResult =
            p->m_pComm->Receive(buffer, sizeof buffer, nPayload, sender, &pInterface, &source);
        if (nResult == PHYSCOMM_RESULT_WAIT_CANCELED)
            return 0;
        if (nResult == PHYSCOMM_RESULT_OK)
        {
            nResult = p->m_pQueue->Put(sender, pInterface, source, buffer, nPayload);
            if (nResult == PHYSCOMM_RESULT_WAIT_CANCELED)
                return 0;
            if (nResult != PHYSCOMM_RESULT_OK)
                printf("error queueing!\n");
        }
        else
            printf("error receiving!\n");
        // Receive and queue errors count alike; one success resets the count and skips the pause.
        nFailures = nResult == PHYSCOMM_RESULT_OK ? 0 : nFailures + 1;
        if (nFailures && p->m_pComm->WaitCancelled(BackoffMs(nFailures)))
            return 0;
    }
}
