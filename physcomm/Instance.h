#pragma once
// One discovery endpoint: its sockets (PhysComm_CComm), the received-datagram queue and three
// threads: receiver, handler and ident sender. A master broadcasts ident requests and gets the
// idents that answer them; a slave answers ident requests with its ident data. Both exchange
// user messages. Destruction stops the threads in an order that lets the handler dispatch what
// is still queued; callbacks may run during destruction, never after it returned, so a callback
// must not destroy its own endpoint.

#include <cstdint>
#include <string>
#include <vector>

#include "core/NetAddress.h"
#include "physcomm/Handler.h"
#include "physcomm/PhysCommResult.h"

class PhysComm_CComm;
class PhysComm_CIdentSender;
class PhysComm_CReceiveQueue;
class PhysComm_CReceiver;

class PhysComm_CInstance
{
public:
    // An endpoint binding nBindPort and sending to nPeerPort, on every wired adapter or only on
    // the adapters pAdapters names. Null when any part cannot be made (what was made is undone).
    static PhysComm_CInstance* Create(uint16_t nBindPort, uint16_t nPeerPort,
                                      const std::vector<std::string>* pAdapters = nullptr);
    virtual ~PhysComm_CInstance();
    PhysComm_CInstance(const PhysComm_CInstance&) = delete;
    PhysComm_CInstance& operator=(const PhysComm_CInstance&) = delete;

    // Broadcasts one ident request; PHYSCOMM_RESULT_OK or the send's failure.
    PHYSCOMM_RESULT SendIdentRequest();
    // One user message to the identity: PHYSCOMM_RESULT_PHYS_ERROR when the message cannot be
    // built (8 + length above 1400) or a send fails, PHYSCOMM_RESULT_TOO_BIG when it does not fit
    // an addressed envelope.
    PHYSCOMM_RESULT SendUserMessage(const Core_CMACAddress& destination, const uint8_t* pData,
                                    uint32_t nLength);
    // PHYSCOMM_RESULT_TOO_BIG when an answer could not carry the data (the old data stays).
    PHYSCOMM_RESULT SetIdentData(const uint8_t* pData, uint32_t nLength);
    void SetIdentHandler(PhysComm_IdentHandler pHandler, void* pContext);
    void SetUserMessageHandler(PhysComm_UserMessageHandler pHandler, void* pContext);

    const Core_CMACAddress& GetIdentity() const;
    PhysComm_CComm* GetComm() const { return m_pComm; }

private:
    PhysComm_CInstance() = default;

    PhysComm_CReceiveQueue* m_pQueue = nullptr;
    PhysComm_CReceiver* m_pReceiver = nullptr;
    PhysComm_CHandler* m_pHandler = nullptr;
    PhysComm_CIdentSender* m_pIdentSender = nullptr;
    PhysComm_CComm* m_pComm = nullptr;
};
