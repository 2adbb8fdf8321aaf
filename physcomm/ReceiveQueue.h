#pragma once
// The received-datagram queue of one endpoint: ten accepted envelopes waiting for the handler,
// each kept as sender identity, the interface it arrived on, its UDP source address and its
// payload (at most 1400 bytes). The message head is sized from the real pointer size. Put blocks
// while ten messages wait; Cancel releases every wait for good, after the queued messages came out.

#include <cstdint>
#include <memory>

#include "core/NetAddress.h"
#include "physcomm/PhysCommResult.h"

class IPC_CMessageQueueMT;
struct PhysComm_SInterface;

inline constexpr uint32_t PHYSCOMM_QUEUE_MESSAGES = 10;

// One message as taken from the queue.
struct PhysComm_SReceived
{
    Core_CMACAddress m_sender;
    PhysComm_SInterface* m_pInterface = nullptr;
    Core_CIPAddress m_source;
    uint32_t m_nPayload = 0;
};

class PhysComm_CReceiveQueue
{
public:
    // Null when the queue cannot be made.
    static PhysComm_CReceiveQueue* Create();
    virtual ~PhysComm_CReceiveQueue();
    PhysComm_CReceiveQueue(const PhysComm_CReceiveQueue&) = delete;
    PhysComm_CReceiveQueue& operator=(const PhysComm_CReceiveQueue&) = delete;

    // Bytes of the head stored before each payload.
    static constexpr uint32_t GetHeadSize() { return 6 + sizeof(void*) + 4; }

    // PHYSCOMM_RESULT_OK, _WAIT_CANCELED once cancelled and full, _TOO_BIG above 1400 bytes,
    // _PHYS_ERROR otherwise.
    PHYSCOMM_RESULT Put(const Core_CMACAddress& sender, PhysComm_SInterface* pInterface,
                        const Core_CIPAddress& source, const uint8_t* pPayload, uint32_t nPayload);
    // The next message: head into info, payload into pBuffer. _WAIT_CANCELED once cancelled and
    // empty, _TOO_BIG for a buffer of size 0 or one too small (the message stays first),
    // _PHYS_ERROR for anything else, a message shorter than its head among them.
    PHYSCOMM_RESULT Get(PhysComm_SReceived& info, uint8_t* pBuffer, uint32_t nBufferSize);
    PHYSCOMM_RESULT Cancel();

private:
    PhysComm_CReceiveQueue() = default;
    IPC_CMessageQueueMT* m_pQueue = nullptr;
};
