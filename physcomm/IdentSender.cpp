/*
 * Answers ident requests on its own thread. RegisterPeer stores a requester and sets the wake
 * event. The thread then runs rounds that expire the peer table and send one encoded ident to each
 * live peer, with a random pause between rounds, until a round finds no peer left. SetIdentData
 * and SendIdent share the data lock, and Stop ends both waits by cancelling them.
 */
#include "physcomm/IdentSender.h"

#include <new>

#include "ipc/Event.h"
#include "ipc/Thread.h"
#include "physcomm/Comm.h"
#include "physcomm/Envelope.h"
#include "physcomm/Messages.h"

PhysComm_CIdentSender* PhysComm_CIdentSender::Create(PhysComm_CComm* pComm, uint32_t nPeerExpiryMs,
                                                     uint32_t nAnswerPeriodMs)
{
    // Built before pComm is checked, so a null pComm also gives null; on every early return the
    // unique_ptr deletes the partial sender.
    std::unique_ptr<PhysComm_CIdentSender> p(new (std::nothrow) PhysComm_CIdentSender(nPeerExpiryMs));
    if (!p || !pComm)
        return nullptr;
    p->m_pComm = pComm;
    p->m_nAnswerPeriodMs = nAnswerPeriodMs;
    p->m_random.seed(std::random_device{}());
    p->m_pWake.reset(IPC_CEvent::Create(false));
    p->m_pPause.reset(IPC_CEvent::Create(true));
    p->m_pDataLock = IPC_CreateCriticalSection();
    if (!p->m_pWake || !p->m_pPause || !p->m_pDataLock)
        return nullptr;
    // The thread starts last, once both events and the lock exist, so ThreadRoutine never sees
    // them null.
    p->m_pThread.reset(IPC_CThread::Create(ThreadRoutine, p.get(), u"PhysComm identsender",
                                           CORE_THREAD_PRIORITY_NORMAL, true, 5000));
    if (!p->m_pThread)
        return nullptr;
    return p.release();
}

PhysComm_CIdentSender::~PhysComm_CIdentSender()
{
    Stop();
    m_pThread.reset();
    IPC_DestroyCriticalSection(m_pDataLock);
}

void PhysComm_CIdentSender::Stop()
{
    m_bStop = true;
    if (m_pWake)
        m_pWake->Cancel();
    if (m_pPause)
        m_pPause->Cancel();
}

bool PhysComm_CIdentSender::RegisterPeer(const Core_CMACAddress& requester,
                                         const Core_CMACAddress& interfaceMac, const Core_CIPAddress& address)
{
    if (!m_peers.Register(requester, interfaceMac, address, PhysComm_GetTickCount()))
        return false;
    // Only a stored request wakes the thread; a request dropped because the table is full sends
    // nothing.
    m_pWake->Set();
    return true;
}

PHYSCOMM_RESULT PhysComm_CIdentSender::SetIdentData(const uint8_t* pData, uint32_t nLength)
{
    // Counted against what an answer really carries, so accepted data is never data that no
    // answer can hold.
    if (nLength > PHYSCOMM_MAX_DATAGRAM - PHYSCOMM_ADDRESSED_HEADER - PHYSCOMM_IDENT_HEADER ||
        (!pData && nLength))
        return PHYSCOMM_RESULT_TOO_BIG;
    // The copy is made before the lock is taken. The lock is declared after copy, so it is
    // released first, and the old data, now held by copy, is freed outside it.
    std::vector<uint8_t> copy(pData, pData + nLength);
    IPC_CScopedLock lock(m_pDataLock);
    m_data.swap(copy);
    return PHYSCOMM_RESULT_OK;
}

uint32_t PhysComm_CIdentSender::ThreadRoutine(void* pParam)
{
    PhysComm_CIdentSender* p = static_cast<PhysComm_CIdentSender*>(pParam);
    for (;;)
    {
        const IPC_RESULT nWait = p->m_pWake->Wait(0);
        if (nWait == IPC_RESULT_WAIT_CANCELED)
            return 0;
        // A cancelled wait ends the thread; after a finished answer loop the thread waits again
        // for the next request.
        if (nWait == IPC_RESULT_OK && !p->AnswerLoop())
            return 0;
    }
}

bool PhysComm_CIdentSender::AnswerLoop()
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    while (!m_bStop)
    {
        // Peers are copied out, so no lock is held while the answers go out.
        const std::vector<PhysComm_SIdentPeer> live = m_peers.Expire(PhysComm_GetTickCount());
        for (const PhysComm_SIdentPeer& peer : live)
            SendIdent(peer);
        if (live.empty())
            return true;
        // The pause event is never set, so any result but a timeout means Stop cancelled it. With
        // a 250 ms period the pause runs from 175 ms (u = 0) to 325 ms (u = 1).
        if (m_pPause->Wait(PauseFor(m_nAnswerPeriodMs, unit(m_random))) != IPC_RESULT_TIMEOUT)
            return false;
    }
    return false;
}

void PhysComm_CIdentSender::SendIdent(const PhysComm_SIdentPeer& peer)
{
    uint8_t message[PHYSCOMM_MAX_DATAGRAM];
    uint32_t nLength = 0;
    bool bBuilt;
    {
        // Encoding runs under the data lock, so SetIdentData cannot swap the buffer mid-copy; the
        // send runs after the lock is released. Data accepted by SetIdentData plus the ident
        // header always fits this buffer.
        IPC_CScopedLock lock(m_pDataLock);
        bBuilt = PhysComm_EncodeIdent(message, sizeof message, nLength, peer.m_requester, peer.m_interface,
                                      peer.m_address, m_data.data(), uint32_t(m_data.size()));
    }
    if (bBuilt)
        m_pComm->SendTo(message, nLength, peer.m_requester);
}
