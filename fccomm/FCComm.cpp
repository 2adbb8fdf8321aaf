/*
 * Maps the flat functions onto one registry of masters and slaves, held by a global shared
 * pointer. Each call copies that pointer under the holder mutex and then works without the mutex,
 * so a concurrent FCComm_Stop only swaps the pointer out while the copy keeps the registry alive
 * until the call ends. WithMaster and WithSlave turn a stopped layer or a wrong handle into a
 * result code and otherwise run the per-call lambda. Get and Set reach the six identity texts
 * through member-function pointers.
 */
#include "fccomm/FCComm.h"

#include <memory>
#include <mutex>

#include "core/Socket.h"
#include "fccomm/SlaveInstance.h"

namespace
{
std::mutex g_holderMutex;
std::shared_ptr<FCComm_CActiveInstances> g_pRegistry;

// Returns a copy rather than a reference, so the caller's use of the registry outlives a swap in
// FCComm_Stop; null means the layer is not started.
std::shared_ptr<FCComm_CActiveInstances> Registry()
{
    std::lock_guard<std::mutex> lock(g_holderMutex);
    return g_pRegistry;
}

// Checks in a fixed order: a stopped layer gives FCCOMM_RESULT_NOT_RUNNING before the handle is
// looked at, and a handle FindMaster does not return gives FCCOMM_RESULT_INVALID_INTERFACE.
// Otherwise the lambda's result is passed through unchanged.
template <class F> FCCOMM_RESULT WithMaster(FCCOMM_HANDLE hMaster, F fn)
{
    std::shared_ptr<FCComm_CActiveInstances> pRegistry = Registry();
    if (!pRegistry)
        return FCCOMM_RESULT_NOT_RUNNING;
    FCComm_CMasterInstance* pMaster = pRegistry->FindMaster(hMaster);
    if (!pMaster)
        return FCCOMM_RESULT_INVALID_INTERFACE;
    return fn(*pMaster);
}

template <class F> FCCOMM_RESULT WithSlave(FCCOMM_HANDLE hSlave, F fn)
{
    std::shared_ptr<FCComm_CActiveInstances> pRegistry = Registry();
    if (!pRegistry)
        return FCCOMM_RESULT_NOT_RUNNING;
    FCComm_CSlaveInstance* pSlave = pRegistry->FindSlave(hSlave);
    if (!pSlave)
        return FCCOMM_RESULT_INVALID_INTERFACE;
    return fn(*pSlave);
}

// get is one of the identity's const getters, for example &FCComm_CIdentity::GetStatus; s is
// assigned only when the slave is found.
FCCOMM_RESULT Get(FCCOMM_HANDLE hSlave, tstring& s, const tstring& (FCComm_CIdentity::*get)() const)
{
    return WithSlave(hSlave, [&](FCComm_CSlaveInstance& slave) {
        s = (slave.GetIdentity().*get)();
        return FCCOMM_RESULT_OK;
    });
}

// The setter cuts the text and reserialises the record before Publish runs, and Publish's result
// is what the caller sees, so the new text stays stored even when publishing fails.
FCCOMM_RESULT Set(FCCOMM_HANDLE hSlave, const tstring& s, void (FCComm_CIdentity::*set)(const tstring&))
{
    return WithSlave(hSlave, [&](FCComm_CSlaveInstance& slave) {
        (slave.GetIdentity().*set)(s);
        return slave.Publish();
    });
}
} // namespace

FCCOMM_RESULT FCComm_Start()
{
    // The mutex is held across socket startup so two racing calls cannot both initialise. The
    // registry is made only after startup succeeds, so a failed startup leaves the layer stopped.
    std::lock_guard<std::mutex> lock(g_holderMutex);
    if (g_pRegistry)
        return FCCOMM_RESULT_ALREADY_RUNNING;
    if (Core_SocketStartup() != CORE_RESULT_OK)
        return FCCOMM_RESULT_PHYS_ERROR;
    g_pRegistry = std::make_shared<FCComm_CActiveInstances>();
    return FCCOMM_RESULT_OK;
}

FCCOMM_RESULT FCComm_Stop()
{
    std::shared_ptr<FCComm_CActiveInstances> pRegistry;
    {
        std::lock_guard<std::mutex> lock(g_holderMutex);
        if (!g_pRegistry)
            return FCCOMM_RESULT_NOT_RUNNING;
        if (Core_SocketCleanup() != CORE_RESULT_OK)
            return FCCOMM_RESULT_PHYS_ERROR;
        pRegistry.swap(g_pRegistry);
    }
    // Destroying a master waits for its running discovery callback, and that callback may call
    // FCComm_GetDevice, which takes the holder mutex through Registry; doing this under the mutex
    // could therefore deadlock.
    pRegistry->DestroyAll(); // on this thread, outside the holder's lock
    return FCCOMM_RESULT_OK;
}

FCCOMM_RESULT FCComm_CreateMasterInterface(FCCOMM_HANDLE* phMaster)
{
    // The registry is checked before the output, so a stopped layer reports
    // FCCOMM_RESULT_NOT_RUNNING even for a null phMaster.
    std::shared_ptr<FCComm_CActiveInstances> pRegistry = Registry();
    if (!pRegistry)
        return FCCOMM_RESULT_NOT_RUNNING;
    if (!phMaster)
        return FCCOMM_RESULT_INVALID_ARGUMENT;
    // Created with the default adapters. phMaster is written only on success, with the handle
    // AddMaster returns.
    FCComm_CMasterInstance* pMaster = FCComm_CMasterInstance::Create();
    if (!pMaster)
        return FCCOMM_RESULT_CANNOT_CREATE;
    *phMaster = pRegistry->AddMaster(pMaster);
    return FCCOMM_RESULT_OK;
}

FCCOMM_RESULT FCComm_CreateSlaveInterface(FCCOMM_HANDLE* phSlave)
{
    std::shared_ptr<FCComm_CActiveInstances> pRegistry = Registry();
    if (!pRegistry)
        return FCCOMM_RESULT_NOT_RUNNING;
    if (!phSlave)
        return FCCOMM_RESULT_INVALID_ARGUMENT;
    FCComm_CSlaveInstance* pSlave = FCComm_CSlaveInstance::Create();
    if (!pSlave)
        return FCCOMM_RESULT_CANNOT_CREATE;
    *phSlave = pRegistry->AddSlave(pSlave);
    return FCCOMM_RESULT_OK;
}

FCCOMM_RESULT FCComm_DestroyMasterInterface(FCCOMM_HANDLE hMaster)
{
    std::shared_ptr<FCComm_CActiveInstances> pRegistry = Registry();
    if (!pRegistry)
        return FCCOMM_RESULT_NOT_RUNNING;
    return pRegistry->DestroyMaster(hMaster) ? FCCOMM_RESULT_OK : FCCOMM_RESULT_DOES_NOT_EXIST;
}

FCCOMM_RESULT FCComm_DestroySlaveInterface(FCCOMM_HANDLE hSlave)
{
    std::shared_ptr<FCComm_CActiveInstances> pRegistry = Registry();
    if (!pRegistry)
        return FCCOMM_RESULT_NOT_RUNNING;
    return pRegistry->DestroySlave(hSlave) ? FCCOMM_RESULT_OK : FCCOMM_RESULT_DOES_NOT_EXIST;
}

FCCOMM_RESULT FCComm_SetDiscoveryHandler(FCCOMM_HANDLE hMaster, FCComm_DiscoveryHandler pHandler,
                                         void* pContext)
{
    return WithMaster(hMaster, [&](FCComm_CMasterInstance& m) {
        m.SetDiscoveryHandler(pHandler, pContext);
        return FCCOMM_RESULT_OK;
    });
}

FCCOMM_RESULT FCComm_StartDiscovery(FCCOMM_HANDLE hMaster)
{
    return WithMaster(hMaster, [&](FCComm_CMasterInstance& m) { return m.StartDiscovery(); });
}

FCCOMM_RESULT FCComm_ClearDevices(FCCOMM_HANDLE hMaster)
{
    return WithMaster(hMaster, [&](FCComm_CMasterInstance& m) {
        // Every device is dropped, but the id counter keeps counting, so ids a caller kept give
        // FCCOMM_RESULT_INVALID_HANDLE instead of naming new devices.
        m.GetDevices().Clear();
        return FCCOMM_RESULT_OK;
    });
}

FCCOMM_RESULT FCComm_GetDeviceList(FCCOMM_HANDLE hMaster, std::vector<FCCOMM_DEVICEID>& ids)
{
    return WithMaster(hMaster, [&](FCComm_CMasterInstance& m) {
        // ids is replaced by a snapshot taken under the table lock; devices found after it are not
        // in it.
        ids = m.GetDevices().GetIds();
        return FCCOMM_RESULT_OK;
    });
}

FCCOMM_RESULT FCComm_GetDevice(FCCOMM_HANDLE hMaster, FCCOMM_DEVICEID nId, tagFCCOMM_DEVICEINFO& info)
{
    return WithMaster(hMaster, [&](FCComm_CMasterInstance& m) {
        // When the table returns false, info is left untouched.
        return m.GetDevices().Get(nId, info) ? FCCOMM_RESULT_OK : FCCOMM_RESULT_INVALID_HANDLE;
    });
}

FCCOMM_RESULT FCComm_SendAddress(FCCOMM_HANDLE hMaster, FCCOMM_DEVICEID nId, const Core_CIPAddress& address)
{
    return WithMaster(hMaster, [&](FCComm_CMasterInstance& m) { return m.SendAddress(nId, address); });
}

FCCOMM_RESULT FCComm_SlaveGetApplication(FCCOMM_HANDLE hSlave, tstring& s)
{
    return Get(hSlave, s, &FCComm_CIdentity::GetApplication);
}
FCCOMM_RESULT FCComm_SlaveGetDeviceName(FCCOMM_HANDLE hSlave, tstring& s)
{
    return Get(hSlave, s, &FCComm_CIdentity::GetDeviceName);
}
FCCOMM_RESULT FCComm_SlaveGetStatus(FCCOMM_HANDLE hSlave, tstring& s)
{
    return Get(hSlave, s, &FCComm_CIdentity::GetStatus);
}
FCCOMM_RESULT FCComm_SlaveGetRevision(FCCOMM_HANDLE hSlave, tstring& s)
{
    return Get(hSlave, s, &FCComm_CIdentity::GetRevision);
}
FCCOMM_RESULT FCComm_SlaveGetType(FCCOMM_HANDLE hSlave, tstring& s)
{
    return Get(hSlave, s, &FCComm_CIdentity::GetType);
}
FCCOMM_RESULT FCComm_SlaveGetExtra(FCCOMM_HANDLE hSlave, tstring& s)
{
    return Get(hSlave, s, &FCComm_CIdentity::GetExtra);
}
FCCOMM_RESULT FCComm_SlaveSetApplication(FCCOMM_HANDLE hSlave, const tstring& s)
{
    return Set(hSlave, s, &FCComm_CIdentity::SetApplication);
}
FCCOMM_RESULT FCComm_SlaveSetDeviceName(FCCOMM_HANDLE hSlave, const tstring& s)
{
    return Set(hSlave, s, &FCComm_CIdentity::SetDeviceName);
}
FCCOMM_RESULT FCComm_SlaveSetStatus(FCCOMM_HANDLE hSlave, const tstring& s)
{
    return Set(hSlave, s, &FCComm_CIdentity::SetStatus);
}
FCCOMM_RESULT FCComm_SlaveSetRevision(FCCOMM_HANDLE hSlave, const tstring& s)
{
    return Set(hSlave, s, &FCComm_CIdentity::SetRevision);
}
FCCOMM_RESULT FCComm_SlaveSetType(FCCOMM_HANDLE hSlave, const tstring& s)
{
    return Set(hSlave, s, &FCComm_CIdentity::SetType);
}
FCCOMM_RESULT FCComm_SlaveSetExtra(FCCOMM_HANDLE hSlave, const tstring& s)
{
    return Set(hSlave, s, &FCComm_CIdentity::SetExtra);
}
