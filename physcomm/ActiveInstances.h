#pragma once
// The registry of live discovery endpoints behind the flat interface: masters and slaves by
// handle; it owns them. Handles come from a counter. The maps are guarded by a lock, and an
// endpoint is destroyed outside it, so its callbacks may look endpoints up while it goes. An
// endpoint found stays valid until it is destroyed through the registry: its user destroys
// endpoints from one thread, never from a callback of the same endpoint.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class PhysComm_CInstance;

class PhysComm_CActiveInstances
{
public:
    PhysComm_CActiveInstances() = default;
    // Destroys every master, then every slave.
    virtual ~PhysComm_CActiveInstances();
    // The same, leaving the registry empty and usable.
    void DestroyAll();
    PhysComm_CActiveInstances(const PhysComm_CActiveInstances&) = delete;
    PhysComm_CActiveInstances& operator=(const PhysComm_CActiveInstances&) = delete;

    // Takes the endpoint over and returns its new handle.
    uintptr_t Add(bool bMaster, PhysComm_CInstance* pInstance);
    // The endpoint, or null when the handle is not one of that kind.
    PhysComm_CInstance* Find(bool bMaster, uintptr_t hHandle);
    // Removes and destroys (false when unknown); the destruction waits for the threads.
    bool Destroy(bool bMaster, uintptr_t hHandle);

private:
    std::mutex m_mutex;
    std::map<uintptr_t, std::unique_ptr<PhysComm_CInstance>> m_masters;
    std::map<uintptr_t, std::unique_ptr<PhysComm_CInstance>> m_slaves;
};
