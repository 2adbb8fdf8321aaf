#pragma once
// The receiver of one endpoint: its thread ("PhysComm receiver") takes accepted envelopes off
// the network and queues them for the handler, until the endpoint's PhysComm_CComm is
// cancelled. A failing socket does not make it spin: after each failure it pauses (cancellably),
// longer each time up to a second, and a success resets the pause.

#include <cstdint>
#include <memory>

#include "ipc/Thread.h"
class PhysComm_CComm;
class PhysComm_CReceiveQueue;

class PhysComm_CReceiver
{
public:
    // Null when the thread cannot be made. Queue and comm outlive the receiver.
    static PhysComm_CReceiver* Create(PhysComm_CReceiveQueue* pQueue, PhysComm_CComm* pComm);
    // Waits for the thread (5000 ms, then it is detached); the owner cancels comm and queue first.
    virtual ~PhysComm_CReceiver();
    PhysComm_CReceiver(const PhysComm_CReceiver&) = delete;
    PhysComm_CReceiver& operator=(const PhysComm_CReceiver&) = delete;

    // The pause after n failures in a row.
    static uint32_t BackoffMs(uint32_t nFailures);

private:
    PhysComm_CReceiver() = default;
    static uint32_t ThreadRoutine(void* pParam);

    PhysComm_CReceiveQueue* m_pQueue = nullptr;
    PhysComm_CComm* m_pComm = nullptr;
    std::unique_ptr<IPC_CThread> m_pThread;
};
