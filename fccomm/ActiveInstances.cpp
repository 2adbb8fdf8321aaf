/*
 * Keeps masters and slaves in two handle-keyed maps under one mutex and takes handles from one
 * process-wide counter shared by both kinds, so the same handle never names both a master and a
 * slave. Find returns a raw pointer while the map keeps ownership. Removal takes ownership out
 * under the lock and destroys the interface after releasing it, so lookups made by other threads
 * are never blocked while an interface waits for its threads.
 */
#include "fccomm/ActiveInstances.h"

#include <atomic>

#include "fccomm/MasterInstance.h"
#include "fccomm/SlaveInstance.h"

namespace
{
// Starts at 1, so 0 is never given out as a handle; the counter is shared by every registry in the
// process.
std::atomic<FCCOMM_HANDLE> g_nextHandle{1};

template <class T>
bool Remove(std::mutex& mutex, std::map<FCCOMM_HANDLE, std::unique_ptr<T>>& map, FCCOMM_HANDLE h)
{
    std::unique_ptr<T> p;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = map.find(h);
        if (it == map.end())
            return false;
        // Ownership is moved out so that the interface is destroyed only after the lock is
        // released.
        p = std::move(it->second);
        map.erase(it);
    }
    p.reset(); // waits for the endpoint's threads, outside the lock
    return true;
}

template <class T>
T* Find(std::mutex& mutex, std::map<FCCOMM_HANDLE, std::unique_ptr<T>>& map, FCCOMM_HANDLE h)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = map.find(h);
    return it == map.end() ? nullptr : it->second.get();
}
} // namespace

FCComm_CActiveInstances::~FCComm_CActiveInstances()
{
    DestroyAll();
}

void FCComm_CActiveInstances::DestroyAll()
{
    // Swapping empties the members under the lock; destroying the local maps afterwards keeps the
    // lock free while interfaces shut down, masters first.
    std::map<FCCOMM_HANDLE, std::unique_ptr<FCComm_CMasterInstance>> masters;
    std::map<FCCOMM_HANDLE, std::unique_ptr<FCComm_CSlaveInstance>> slaves;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        masters.swap(m_masters);
        slaves.swap(m_slaves);
    }
    masters.clear();
    slaves.clear();
}

FCCOMM_HANDLE FCComm_CActiveInstances::AddMaster(FCComm_CMasterInstance* pMaster)
{
    // The atomic increment needs no lock; the new handle has never been used, so the entry below
    // replaces nothing.
    const FCCOMM_HANDLE h = g_nextHandle++;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The map takes ownership of pMaster and deletes it when the entry is destroyed.
    m_masters[h].reset(pMaster);
    return h;
}

FCCOMM_HANDLE FCComm_CActiveInstances::AddSlave(FCComm_CSlaveInstance* pSlave)
{
    const FCCOMM_HANDLE h = g_nextHandle++;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slaves[h].reset(pSlave);
    return h;
}

FCComm_CMasterInstance* FCComm_CActiveInstances::FindMaster(FCCOMM_HANDLE hHandle)
{
    return Find(m_mutex, m_masters, hHandle);
}

FCComm_CSlaveInstance* FCComm_CActiveInstances::FindSlave(FCCOMM_HANDLE hHandle)
{
    return Find(m_mutex, m_slaves, hHandle);
}

bool FCComm_CActiveInstances::DestroyMaster(FCCOMM_HANDLE hHandle)
{
    return Remove(m_mutex, m_masters, hHandle);
}

bool FCComm_CActiveInstances::DestroySlave(FCCOMM_HANDLE hHandle)
{
    return Remove(m_mutex, m_slaves, hHandle);
}
