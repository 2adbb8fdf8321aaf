/*
 * Keeps the registry's owning maps behind one mutex. Handles come from a process-wide atomic
 * counter, and each removal first moves endpoints out under the lock and destroys them only after
 * the lock is released.
 */
#include "physcomm/ActiveInstances.h"

#include <atomic>

#include "physcomm/Instance.h"

namespace
{
// Starts at 1, so no handle is 0 until the counter wraps.
std::atomic<uintptr_t> g_nextHandle{1};
}

PhysComm_CActiveInstances::~PhysComm_CActiveInstances()
{
    DestroyAll();
}

void PhysComm_CActiveInstances::DestroyAll()
{
    // Swapping empties the registry under the lock, so it stays usable at once.
    std::map<uintptr_t, std::unique_ptr<PhysComm_CInstance>> masters, slaves;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        masters.swap(m_masters);
        slaves.swap(m_slaves);
    }
    // Endpoints die here with the lock released, masters before slaves, so their callbacks can
    // still call Find.
    masters.clear();
    slaves.clear();
}

uintptr_t PhysComm_CActiveInstances::Add(bool bMaster, PhysComm_CInstance* pInstance)
{
    // Taken outside the lock; the atomic increment alone gives each call its own value.
    const uintptr_t hHandle = g_nextHandle++;
    std::lock_guard<std::mutex> lock(m_mutex);
    (bMaster ? m_masters : m_slaves)[hHandle].reset(pInstance);
    return hHandle;
}

PhysComm_CInstance* PhysComm_CActiveInstances::Find(bool bMaster, uintptr_t hHandle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& map = bMaster ? m_masters : m_slaves;
    auto it = map.find(hHandle);
    return it == map.end() ? nullptr : it->second.get();
}

bool PhysComm_CActiveInstances::Destroy(bool bMaster, uintptr_t hHandle)
{
    std::unique_ptr<PhysComm_CInstance> pInstance;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& map = bMaster ? m_masters : m_slaves;
        auto it = map.find(hHandle);
        if (it == map.end())
            return false;
        // Moved out so the destructor, which waits for the endpoint's threads, runs after the lock
        // is left.
        pInstance = std::move(it->second);
        map.erase(it);
    }
    pInstance.reset();
    return true;
}
