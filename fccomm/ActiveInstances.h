#pragma once
// The registry of the discovery layer's interfaces behind the flat FCComm_ functions: masters
// and slaves by handle (numbers from a counter); it owns them. The maps are guarded by a lock
// that is never held while an interface is destroyed, so a discovery callback may look its
// master up while another thread destroys it; an interface found stays valid until it is
// destroyed through the registry, which its user does from one thread and never from a callback.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class FCComm_CMasterInstance;
class FCComm_CSlaveInstance;

typedef uintptr_t FCCOMM_HANDLE;

class FCComm_CActiveInstances
{
public:
    FCComm_CActiveInstances() = default;
    virtual ~FCComm_CActiveInstances();
    FCComm_CActiveInstances(const FCComm_CActiveInstances&) = delete;
    FCComm_CActiveInstances& operator=(const FCComm_CActiveInstances&) = delete;

    // Every master, then every slave; the registry stays usable.
    void DestroyAll();
    FCCOMM_HANDLE AddMaster(FCComm_CMasterInstance* pMaster);
    FCCOMM_HANDLE AddSlave(FCComm_CSlaveInstance* pSlave);
    FCComm_CMasterInstance* FindMaster(FCCOMM_HANDLE hHandle);
    FCComm_CSlaveInstance* FindSlave(FCCOMM_HANDLE hHandle);
    bool DestroyMaster(FCCOMM_HANDLE hHandle);
    bool DestroySlave(FCCOMM_HANDLE hHandle);

private:
    std::mutex m_mutex;
    std::map<FCCOMM_HANDLE, std::unique_ptr<FCComm_CMasterInstance>> m_masters;
    std::map<FCCOMM_HANDLE, std::unique_ptr<FCComm_CSlaveInstance>> m_slaves;
};
