#pragma once
// The handler of one endpoint: its thread ("PhysComm handler") takes queued envelopes and
// dispatches their inner messages: idents answering this endpoint go to the ident handler, ident
// requests to the ident sender, user messages to the user-message handler. A callback and its
// context are read together under the handler lock and called after it is left: no lock of
// this layer is held while a callback runs. An ident whose claimed IPv4 address is not the
// address the datagram came from is dropped, so no answer can point the operator elsewhere.

#include <cstdint>
#include <memory>

#include "core/NetAddress.h"
#include "ipc/CriticalSection.h"

#include "ipc/Thread.h"
class PhysComm_CComm;
class PhysComm_CIdentSender;
class PhysComm_CReceiveQueue;

// (sender identity, ident data, its length, answering interface's Ethernet address, answering
// IPv4 address, context). Pointers are valid only during the call.
typedef void (*PhysComm_IdentHandler)(const Core_CMACAddress& sender, const uint8_t* pData, uint32_t nLength,
                                      const Core_CMACAddress& interfaceMac, const Core_CIPAddress& address,
                                      void* pContext);
// (data, length, sender identity, context).
typedef void (*PhysComm_UserMessageHandler)(const uint8_t* pData, uint32_t nLength,
                                            const Core_CMACAddress& sender, void* pContext);

class PhysComm_CHandler
{
public:
    // Null when the lock or the thread cannot be made. Queue, comm and sender outlive the handler.
    static PhysComm_CHandler* Create(PhysComm_CReceiveQueue* pQueue, PhysComm_CComm* pComm,
                                     PhysComm_CIdentSender* pIdentSender);
    // Waits for the thread (5000 ms, then it is detached); the owner cancels the queue first, and
    // the thread dispatches what is still queued before it ends.
    virtual ~PhysComm_CHandler();
    PhysComm_CHandler(const PhysComm_CHandler&) = delete;
    PhysComm_CHandler& operator=(const PhysComm_CHandler&) = delete;

    // Store a pair (null callback: none). Never waits for a running callback.
    void SetIdentHandler(PhysComm_IdentHandler pHandler, void* pContext);
    void SetUserMessageHandler(PhysComm_UserMessageHandler pHandler, void* pContext);

    // Dispatches one payload as the thread does (tests drive it directly).
    void Dispatch(const Core_CMACAddress& sender, const Core_CMACAddress& interfaceMac,
                  const Core_CIPAddress& interfaceAddress, const Core_CIPAddress& source,
                  const uint8_t* pPayload, uint32_t nPayload);

private:
    PhysComm_CHandler() = default;
    static uint32_t ThreadRoutine(void* pParam);

    PhysComm_CReceiveQueue* m_pQueue = nullptr;
    PhysComm_CComm* m_pComm = nullptr;
    PhysComm_CIdentSender* m_pIdentSender = nullptr;
    PhysComm_UserMessageHandler m_pUserHandler = nullptr;
    void* m_pUserContext = nullptr;
    PhysComm_IdentHandler m_pIdentHandler = nullptr;
    void* m_pIdentContext = nullptr;
    IPC_CRITICAL_SECTION* m_pLock = nullptr;
    std::unique_ptr<IPC_CThread> m_pThread;
};
