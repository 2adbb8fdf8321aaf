#pragma once
// Answers the peers that asked for this endpoint's ident. Its thread ("PhysComm identsender")
// sleeps until a request is registered, then sends one ident to every live peer about every
// answer period (a random 70 % to 130 % of it, so that devices answering the same request spread
// out) until no peer is live. The wait and the pause are both cancellable, so Stop returns as
// soon as an answer under way is sent.

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "core/NetAddress.h"
#include "ipc/CriticalSection.h"
#include "physcomm/IdentPeerTable.h"
#include "physcomm/PhysCommResult.h"

#include "ipc/Event.h"
#include "ipc/Thread.h"
class PhysComm_CComm;

class PhysComm_CIdentSender
{
public:
    // Null when an event, the lock or the thread cannot be made. pComm outlives the sender.
    static PhysComm_CIdentSender* Create(PhysComm_CComm* pComm, uint32_t nPeerExpiryMs = 1000,
                                         uint32_t nAnswerPeriodMs = 250);
    // Stops and waits for the thread (5000 ms, then it is detached).
    virtual ~PhysComm_CIdentSender();
    PhysComm_CIdentSender(const PhysComm_CIdentSender&) = delete;
    PhysComm_CIdentSender& operator=(const PhysComm_CIdentSender&) = delete;

    // Registers a request that arrived on the local interface (interfaceMac, address) and wakes
    // the thread; false when the table is full and the request is dropped.
    bool RegisterPeer(const Core_CMACAddress& requester, const Core_CMACAddress& interfaceMac,
                      const Core_CIPAddress& address);
    // PHYSCOMM_RESULT_TOO_BIG when an addressed envelope carrying the ident could not hold the
    // data (the previous data stays), else a copy replaces it for the next answer.
    PHYSCOMM_RESULT SetIdentData(const uint8_t* pData, uint32_t nLength);
    // Sets the stop flag and cancels the waits.
    void Stop();

    // The pause before the next round of answers for a random value u in [0, 1].
    // Counted in thousandths, so the ends of the range are exact.
    static uint32_t PauseFor(uint32_t nPeriodMs, double u)
    {
        const uint64_t nPerMille = 700 + uint64_t(u * 600.0 + 0.5);
        return uint32_t(uint64_t(nPeriodMs) * nPerMille / 1000);
    }

private:
    explicit PhysComm_CIdentSender(uint32_t nPeerExpiryMs) : m_peers(nPeerExpiryMs) {}
    static uint32_t ThreadRoutine(void* pParam);
    // One answer loop; false once the sender is stopping.
    bool AnswerLoop();
    void SendIdent(const PhysComm_SIdentPeer& peer);

    PhysComm_CComm* m_pComm = nullptr;
    PhysComm_CIdentPeerTable m_peers;
    std::unique_ptr<IPC_CEvent> m_pWake;  // auto reset
    std::unique_ptr<IPC_CEvent> m_pPause; // never set: cancelled to cut a pause short
    std::unique_ptr<IPC_CThread> m_pThread;
    uint32_t m_nAnswerPeriodMs = 250;
    IPC_CRITICAL_SECTION* m_pDataLock = nullptr;
    std::vector<uint8_t> m_data;
    std::atomic<bool> m_bStop{false};
    std::mt19937 m_random;
};
