/*
 * Runs the handler's dispatch thread and routes each payload to the first decoder that accepts it:
 * ident, then ident request, then user message. Payloads that no decoder accepts are dropped. The
 * thread exists only when a queue is given; without one, Dispatch runs only when callers invoke
 * it.
 */
#include "physcomm/Handler.h"

#include <chrono>
#include <new>
#include <thread>

#include "core/Thread.h"
#include "ipc/Thread.h"
#include "physcomm/Comm.h"
#include "physcomm/Envelope.h"
#include "physcomm/IdentSender.h"
#include "physcomm/Messages.h"
#include "physcomm/ReceiveQueue.h"

PhysComm_CHandler* PhysComm_CHandler::Create(PhysComm_CReceiveQueue* pQueue, PhysComm_CComm* pComm,
                                             PhysComm_CIdentSender* pIdentSender)
{
    // nothrow new makes an allocation failure return null instead of throwing.
    std::unique_ptr<PhysComm_CHandler> p(new (std::nothrow) PhysComm_CHandler());
    if (!p || !pComm)
        return nullptr;
    p->m_pQueue = pQueue;
    p->m_pComm = pComm;
    p->m_pIdentSender = pIdentSender;
    p->m_pLock = IPC_CreateCriticalSection();
    if (!p->m_pLock)
        return nullptr;
    // Without a queue there is no thread, and Dispatch is driven only by direct calls.
    if (pQueue)
    {
        // Every field is set before this point, because the thread starts at once (bStart true)
        // and reads the handler through p.get() before Create returns.
        p->m_pThread.reset(IPC_CThread::Create(ThreadRoutine, p.get(), u"PhysComm handler",
                                               CORE_THREAD_PRIORITY_NORMAL, true, 5000));
        if (!p->m_pThread)
            return nullptr;
    }
    return p.release();
}

PhysComm_CHandler::~PhysComm_CHandler()
{
    // The thread is stopped before the lock is destroyed, because its Dispatch takes m_pLock.
    m_pThread.reset();
    IPC_DestroyCriticalSection(m_pLock);
}

void PhysComm_CHandler::SetIdentHandler(PhysComm_IdentHandler pHandler, void* pContext)
{
    IPC_CScopedLock lock(m_pLock);
    m_pIdentHandler = pHandler;
    m_pIdentContext = pContext;
}

void PhysComm_CHandler::SetUserMessageHandler(PhysComm_UserMessageHandler pHandler, void* pContext)
{
    IPC_CScopedLock lock(m_pLock);
    m_pUserHandler = pHandler;
    m_pUserContext = pContext;
}

uint32_t PhysComm_CHandler::ThreadRoutine(void* pParam)
{
    PhysComm_CHandler* p = static_cast<PhysComm_CHandler*>(pParam);
    // Sized to the largest datagram and reused for every envelope.
    uint8_t buffer[PHYSCOMM_MAX_DATAGRAM];
    for (;;)
    {
        PhysComm_SReceived info;
        const PHYSCOMM_RESULT nResult = p->m_pQueue->Get(info, buffer, sizeof buffer);
        if (nResult == PHYSCOMM_RESULT_WAIT_CANCELED)
            return 0;
        // Any result other than OK or WAIT_CANCELED skips the entry after a 10 ms pause.
        if (nResult != PHYSCOMM_RESULT_OK)
        {
            // Not expected from a queue that only this endpoint fills; never retried hot.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // The interface's Ethernet and IPv4 addresses are needed below, so an entry without an
        // interface is skipped.
        if (!info.m_pInterface)
            continue;
        p->Dispatch(info.m_sender, info.m_pInterface->m_adapterMac, info.m_pInterface->m_address,
                    info.m_source, buffer, info.m_nPayload);
    }
}

void PhysComm_CHandler::Dispatch(const Core_CMACAddress& sender, const Core_CMACAddress& interfaceMac,
                                 const Core_CIPAddress& interfaceAddress, const Core_CIPAddress& source,
                                 const uint8_t* pPayload, uint32_t nPayload)
{
    PhysComm_SIdent ident;
    const uint8_t* pData = nullptr;
    uint32_t nData = 0;
    if (PhysComm_DecodeIdent(pPayload, nPayload, ident))
    {
        // An ident counts only when it answers a request from this endpoint's own identity.
        if (ident.m_requester != m_pComm->GetIdentity() || ident.m_address != source)
            return;
        PhysComm_IdentHandler pHandler;
        void* pContext;
        {
            // Only the pair is copied under the lock; the call happens after the lock is left.
            IPC_CScopedLock lock(m_pLock);
            pHandler = m_pIdentHandler;
            pContext = m_pIdentContext;
        }
        if (pHandler)
            pHandler(sender, ident.m_pData, ident.m_nLength, ident.m_interface, ident.m_address, pContext);
    }
    else if (PhysComm_IsIdentRequest(pPayload, nPayload))
    {
        // Without an ident sender, ident requests are ignored.
        if (m_pIdentSender)
            m_pIdentSender->RegisterPeer(sender, interfaceMac, interfaceAddress);
    }
    else if (PhysComm_DecodeUserMessage(pPayload, nPayload, pData, nData))
    {
        PhysComm_UserMessageHandler pHandler;
        void* pContext;
        {
            IPC_CScopedLock lock(m_pLock);
            pHandler = m_pUserHandler;
            pContext = m_pUserContext;
        }
        if (pHandler)
            pHandler(pData, nData, sender, pContext);
    }
}
