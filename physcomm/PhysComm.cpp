/*
 * Holds the library's state in one registry of endpoints that exists from PhysComm_Start to
 * PhysComm_Stop. The mutex guards the registry pointer only while it is read or swapped. Each call
 * takes its own shared reference, so a call still running keeps the registry alive after Stop has
 * taken it out. Create and Destroy go through the registry; every other call looks the endpoint up
 * by kind and handle and forwards to it.
 */
#include "physcomm/PhysComm.h"

#include <memory>
#include <mutex>

#include "core/Socket.h"
#include "physcomm/ActiveInstances.h"
#include "physcomm/Envelope.h"
#include "physcomm/Instance.h"

namespace
{
// Guards only g_pRegistry itself, not the registry's contents.
std::mutex g_holderMutex;
std::shared_ptr<PhysComm_CActiveInstances> g_pRegistry;

// Returns a copy of the pointer, which is null while the library is not running.
std::shared_ptr<PhysComm_CActiveInstances> Registry()
{
    std::lock_guard<std::mutex> lock(g_holderMutex);
    return g_pRegistry;
}

PHYSCOMM_RESULT Create(bool bMaster, PHYSCOMM_HANDLE* pHandle, const std::vector<std::string>* pAdapters)
{
    // The running check comes before the argument check, so a stopped library reports not running
    // even for a null handle pointer.
    std::shared_ptr<PhysComm_CActiveInstances> pRegistry = Registry();
    if (!pRegistry)
        return PHYSCOMM_RESULT_NOT_RUNNING;
    if (!pHandle)
        return PHYSCOMM_RESULT_INVALID_ARGUMENT;
    // A master binds the master port and sends to the slave port, and a slave does the reverse, so
    // each kind hears what the other sends.
    PhysComm_CInstance* pInstance =
        bMaster ? PhysComm_CInstance::Create(PHYSCOMM_MASTER_PORT, PHYSCOMM_SLAVE_PORT, pAdapters)
                : PhysComm_CInstance::Create(PHYSCOMM_SLAVE_PORT, PHYSCOMM_MASTER_PORT, pAdapters);
    if (!pInstance)
        return PHYSCOMM_RESULT_CANNOT_CREATE;
    *pHandle = pRegistry->Add(bMaster, pInstance);
    return PHYSCOMM_RESULT_OK;
}

PHYSCOMM_RESULT Destroy(bool bMaster, PHYSCOMM_HANDLE hHandle)
{
    std::shared_ptr<PhysComm_CActiveInstances> pRegistry = Registry();
    if (!pRegistry)
        return PHYSCOMM_RESULT_NOT_RUNNING;
    return pRegistry->Destroy(bMaster, hHandle) ? PHYSCOMM_RESULT_OK : PHYSCOMM_RESULT_DOES_NOT_EXIST;
}

// Runs fn on the endpoint of that kind.
template <class F> PHYSCOMM_RESULT WithInstance(bool bMaster, PHYSCOMM_HANDLE hHandle, F fn)
{
    std::shared_ptr<PhysComm_CActiveInstances> pRegistry = Registry();
    if (!pRegistry)
        return PHYSCOMM_RESULT_NOT_RUNNING;
    // Looked up by kind and handle; when nothing matches the result is INVALID_INTERFACE, and fn
    // never runs.
    PhysComm_CInstance* pInstance = pRegistry->Find(bMaster, hHandle);
    if (!pInstance)
        return PHYSCOMM_RESULT_INVALID_INTERFACE;
    return fn(*pInstance);
}
} // namespace

PHYSCOMM_RESULT PhysComm_Start()
{
    std::lock_guard<std::mutex> lock(g_holderMutex);
    if (g_pRegistry)
        return PHYSCOMM_RESULT_ALREADY_RUNNING;
    // Startup runs under the lock, so two concurrent starts cannot both initialise sockets; a
    // failed startup leaves the library stopped.
    if (Core_SocketStartup() != CORE_RESULT_OK)
        return PHYSCOMM_RESULT_PHYS_ERROR;
    g_pRegistry = std::make_shared<PhysComm_CActiveInstances>();
    return PHYSCOMM_RESULT_OK;
}

PHYSCOMM_RESULT PhysComm_Stop()
{
    std::shared_ptr<PhysComm_CActiveInstances> pRegistry;
    {
        std::lock_guard<std::mutex> lock(g_holderMutex);
        if (!g_pRegistry)
            return PHYSCOMM_RESULT_NOT_RUNNING;
        // Swapping the registry out under the lock makes every later call see not running, while
        // calls that already hold a reference finish against it.
        pRegistry.swap(g_pRegistry);
    }
    // The endpoints go here, on this thread and outside the holder's lock, even while a callback
    // still holds the registry.
    pRegistry->DestroyAll();
    pRegistry.reset();
    // Socket cleanup runs only after DestroyAll has destroyed the endpoints.
    return Core_SocketCleanup() == CORE_RESULT_OK ? PHYSCOMM_RESULT_OK : PHYSCOMM_RESULT_PHYS_ERROR;
}

PHYSCOMM_RESULT PhysComm_CreateMaster(PHYSCOMM_HANDLE* pHandle, const std::vector<std::string>* pAdapters)
{
    return Create(true, pHandle, pAdapters);
}

PHYSCOMM_RESULT PhysComm_CreateSlave(PHYSCOMM_HANDLE* pHandle, const std::vector<std::string>* pAdapters)
{
    return Create(false, pHandle, pAdapters);
}

PHYSCOMM_RESULT PhysComm_DestroyMaster(PHYSCOMM_HANDLE hMaster)
{
    return Destroy(true, hMaster);
}

PHYSCOMM_RESULT PhysComm_DestroySlave(PHYSCOMM_HANDLE hSlave)
{
    return Destroy(false, hSlave);
}

PHYSCOMM_RESULT PhysComm_MasterSendIdentRequest(PHYSCOMM_HANDLE hMaster)
{
    return WithInstance(true, hMaster, [](PhysComm_CInstance& i) { return i.SendIdentRequest(); });
}

PHYSCOMM_RESULT PhysComm_MasterSendUserMessage(PHYSCOMM_HANDLE hMaster, const Core_CMACAddress& destination,
                                               const uint8_t* pData, uint32_t nLength)
{
    return WithInstance(
        true, hMaster, [&](PhysComm_CInstance& i) { return i.SendUserMessage(destination, pData, nLength); });
}

PHYSCOMM_RESULT PhysComm_SlaveSendUserMessage(PHYSCOMM_HANDLE hSlave, const Core_CMACAddress& destination,
                                              const uint8_t* pData, uint32_t nLength)
{
    return WithInstance(
        false, hSlave, [&](PhysComm_CInstance& i) { return i.SendUserMessage(destination, pData, nLength); });
}

PHYSCOMM_RESULT PhysComm_SlaveSetIdentData(PHYSCOMM_HANDLE hSlave, const uint8_t* pData, uint32_t nLength)
{
    return WithInstance(false, hSlave, [&](PhysComm_CInstance& i) { return i.SetIdentData(pData, nLength); });
}

PHYSCOMM_RESULT PhysComm_MasterSetIdentHandler(PHYSCOMM_HANDLE hMaster, PhysComm_IdentHandler pHandler,
                                               void* pContext)
{
    // The setters return nothing, so the lambda reports success once the endpoint is found.
    return WithInstance(true, hMaster, [&](PhysComm_CInstance& i) {
        i.SetIdentHandler(pHandler, pContext);
        return PHYSCOMM_RESULT_OK;
    });
}

PHYSCOMM_RESULT PhysComm_MasterSetUserMessageHandler(PHYSCOMM_HANDLE hMaster,
                                                     PhysComm_UserMessageHandler pHandler, void* pContext)
{
    return WithInstance(true, hMaster, [&](PhysComm_CInstance& i) {
        i.SetUserMessageHandler(pHandler, pContext);
        return PHYSCOMM_RESULT_OK;
    });
}

PHYSCOMM_RESULT PhysComm_SlaveSetUserMessageHandler(PHYSCOMM_HANDLE hSlave,
                                                    PhysComm_UserMessageHandler pHandler, void* pContext)
{
    return WithInstance(false, hSlave, [&](PhysComm_CInstance& i) {
        i.SetUserMessageHandler(pHandler, pContext);
        return PHYSCOMM_RESULT_OK;
    });
}

PHYSCOMM_RESULT PhysComm_GetIdentity(PHYSCOMM_HANDLE hEndpoint, Core_CMACAddress& identity)
{
    std::shared_ptr<PhysComm_CActiveInstances> pRegistry = Registry();
    if (!pRegistry)
        return PHYSCOMM_RESULT_NOT_RUNNING;
    // Tried as a master first, then as a slave, so a handle of either kind is accepted.
    PhysComm_CInstance* pInstance = pRegistry->Find(true, hEndpoint);
    if (!pInstance)
        pInstance = pRegistry->Find(false, hEndpoint);
    if (!pInstance)
        return PHYSCOMM_RESULT_INVALID_INTERFACE;
    // Copied into the caller's object, so the result stays valid after the endpoint is destroyed.
    identity = pInstance->GetIdentity();
    return PHYSCOMM_RESULT_OK;
}
