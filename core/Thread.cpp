/*
 * Starts threads over pthreads, keeps a process-wide registry of thread names and descriptions
 * keyed by kernel thread id, and names threads in the kernel. Core_CreateThread builds a
 * Core_tagTHREAD handle and a wrapper argument, starts ThreadStart, and blocks until the new
 * thread has published its id. ThreadStart registers the thread, runs the routine through
 * Core_CallProtected, unregisters it, records the exit code and drops its reference to the handle.
 * Waiting, closing and stopping all go through the handle's mutex and condition variable; Reap
 * joins or detaches the pthread once, and Core_CloseThreadHandle drops the creator's reference.
 * The registry is built lazily under a creation mutex, and every entry access holds its critical
 * section.
 */
#include "core/Thread.h"

#include "core/Exception.h"
#include "core/Lock.h"
#include "core/LogStream.h"
#include "core/Map.h"
#include "core/StrFunc.h"
#include "core/SysFunc.h"
#include "core/TString.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Shared by the creator's handle and the thread itself; the last of the two frees it.
struct Core_tagTHREAD
{
    // Guards every field below except m_nRefs; m_Cond is notified after m_bStarted or m_bDone is
    // set.
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_bStarted = false; // the id is known
    bool m_bDone = false;
    // Kernel thread id from gettid, written by the new thread itself; 0 until m_bStarted.
    uint32_t m_nThreadId = 0;
    uint32_t m_nExitCode = 0;
    // Joined once it has ended, so its thread-local destructors (the TLS library's error state,
    // for one) have run before the owner goes on; detached when the owner lets go of a running one.
    pthread_t m_Thread{};
    // Makes Reap act once, so the same pthread_t is never joined or detached twice.
    bool m_bReaped = false;
    // One reference for the creator's handle and one for ThreadStart; Core_CloseThreadHandle and
    // the end of ThreadStart each release one.
    std::atomic<int> m_nRefs{2};

    void Release()
    {
        // fetch_sub returns the earlier count, so 1 means this call dropped the last reference;
        // acq_rel makes the other side's writes visible before the delete.
        if (m_nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

namespace
{
// Handed from the creating thread to the new one.
struct Core_CThreadWrapperArg
{
    Core_ThreadRoutine m_pRoutine;
    void* m_pParam;
    tstring m_sName;
    uintptr_t m_nHookContext;
    int32_t m_nPriority;
    // ThreadStart deletes this argument after copying what it needs; Core_CreateThread deletes it
    // only when pthread_create fails.
    Core_tagTHREAD* m_pHandle;
};

// The registry: created once, never destroyed (threads may still run while statics go away).
struct Registry
{
    Core_CCriticalSection m_Lock;
    Core_CMap<uint32_t, tagCORE_THREADINFO> m_Map{4};
};
// Stored with release only after the Registry is fully built, so an acquire load never sees a
// half-made one.
std::atomic<Registry*> g_pRegistry{nullptr};

// Stands for the named mutex that serialised the registry's creation: one process-wide mutex,
// itself created once.
std::mutex& CreationMutex()
{
    // Allocated and never freed, so it stays usable while static objects are being destroyed.
    static std::mutex* s_p = new std::mutex();
    return *s_p;
}

// With bCreate false this returns null until some thread has registered. The second load under the
// mutex stops two racing creators from each building a registry.
Registry* GetRegistry(bool bCreate)
{
    Registry* p = g_pRegistry.load(std::memory_order_acquire);
    if (p || !bCreate)
        return p;
    std::lock_guard<std::mutex> guard(CreationMutex());
    p = g_pRegistry.load(std::memory_order_acquire);
    if (!p)
    {
        p = new Registry();
        g_pRegistry.store(p, std::memory_order_release);
    }
    return p;
}

// Runs f on the registry entry of the thread, under the registry's lock; false when the thread
// is not registered.
template <class F> bool WithEntry(uint32_t nThreadId, F f)
{
    Registry* pReg = GetRegistry(false);
    if (!pReg)
        return false;
    Core_CScopedLock lock(pReg->m_Lock);
    tagCORE_THREADINFO* pInfo = nullptr;
    // pInfo points into the map and is valid only while the lock is held, so f must not keep it.
    if (!pReg->m_Map.FindValue(nThreadId, pInfo))
        return false;
    f(*pInfo);
    return true;
}

// Maps the caller's scale onto nice 19 (lowest) to -20 (highest). For example BELOW_NORMAL -1
// gives 5, LOWEST -2 gives 10 and HIGHEST 2 gives -10, while -5 gives 25, which is clamped to 19.
int NiceOfPriority(int32_t nPriority)
{
    if (nPriority <= CORE_THREAD_PRIORITY_IDLE)
        return 19;
    if (nPriority >= CORE_THREAD_PRIORITY_TIME_CRITICAL)
        return -20;
    return std::clamp(-nPriority * 5, -20, 19);
}

bool ApplyPriority(uint32_t nThreadId, int32_t nPriority)
{
    // Given a kernel thread id, Linux changes the nice value of that one thread; a refused change
    // (such as lowering nice without privilege) returns false.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(nThreadId), NiceOfPriority(nPriority)) == 0;
}

void* ThreadStart(void* pv)
{
    Core_CThreadWrapperArg* pArg = static_cast<Core_CThreadWrapperArg*>(pv);
    Core_tagTHREAD* pHandle = pArg->m_pHandle;
    // Read inside the new thread, because the creator has only the pthread_t and not the kernel
    // id.
    const uint32_t nId = Core_GetCurrentThreadId();
    Core_InstallExceptionHandlers();
    Core_SetThreadHookContext(pArg->m_nHookContext);
    // NORMAL makes no setpriority call, so the thread keeps the nice value it started with.
    if (pArg->m_nPriority != CORE_THREAD_PRIORITY_NORMAL)
        ApplyPriority(nId, pArg->m_nPriority);
    Core_RegisterThread(nId, pArg->m_sName.c_str());
    {
        // Setting the id and the flag under the mutex lets the predicate wait in Core_CreateThread
        // see both together.
        std::lock_guard<std::mutex> guard(pHandle->m_Mutex);
        pHandle->m_nThreadId = nId;
        pHandle->m_bStarted = true;
    }
    pHandle->m_Cond.notify_all();

    // Copied out so the argument can be freed before the routine runs, however long that takes.
    const tstring sName = pArg->m_sName;
    Core_ThreadRoutine pRoutine = pArg->m_pRoutine;
    void* pParam = pArg->m_pParam;
    delete pArg;

    const uint32_t nExit = Core_CallProtected(pRoutine, pParam, sName.c_str());
    // Unregistered before m_bDone is set, so a waiter that sees the thread done finds no registry
    // entry left.
    Core_UnregisterThread(nId);
    {
        std::lock_guard<std::mutex> guard(pHandle->m_Mutex);
        pHandle->m_nExitCode = nExit;
        pHandle->m_bDone = true;
    }
    pHandle->m_Cond.notify_all();
    // The creator may already have closed the handle, so this release can free it and pHandle must
    // not be touched afterwards.
    pHandle->Release();
    return nullptr;
}
} // namespace

uint32_t Core_GetCurrentThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

Core_HTHREAD Core_CreateThread(const void* /*pSecurity*/, size_t nStackSize, Core_ThreadRoutine pRoutine,
                               void* pParam, uint32_t /*nFlags*/, uint32_t* pThreadId,
                               const char16_t* pszName, int32_t nPriority)
{
    if (!pRoutine)
        return nullptr;
    Core_tagTHREAD* pHandle = new Core_tagTHREAD();
    uintptr_t nHook = Core_GetThreadHookContext();
    // A creator hook context of 1 reaches the new thread as 0; any other value is passed on
    // unchanged.
    Core_CThreadWrapperArg* pArg = new Core_CThreadWrapperArg{
        pRoutine, pParam, tstring(pszName ? pszName : u""), nHook == 1 ? 0 : nHook, nPriority, pHandle};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Joinable, so that Reap can join a thread that has finished.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    if (nStackSize)
        pthread_attr_setstacksize(&attr, std::max<size_t>(nStackSize, PTHREAD_STACK_MIN));
    pthread_t pt;
    const int rc = pthread_create(&pt, &attr, ThreadStart, pArg);
    pthread_attr_destroy(&attr);
    // ThreadStart never runs in this case, so the argument and both references of the handle are
    // freed here.
    if (rc != 0)
    {
        delete pArg;
        delete pHandle;
        return nullptr;
    }
    // The id is the kernel's, known once the thread runs; callers use it at once.
    std::unique_lock<std::mutex> lock(pHandle->m_Mutex);
    // The thread may already be running or even finished here; its reference keeps the handle
    // alive, and Reap reads m_Thread under this same lock.
    pHandle->m_Thread = pt;
    pHandle->m_Cond.wait(lock, [&] { return pHandle->m_bStarted; });
    if (pThreadId)
        *pThreadId = pHandle->m_nThreadId;
    return pHandle;
}

namespace
{
// The routine has returned; what is left is the thread's own exit, which is short. A thread that
// waits for itself cannot join itself and is detached instead.
void Reap(Core_tagTHREAD* pHandle, std::unique_lock<std::mutex>& lock)
{
    if (pHandle->m_bReaped)
        return;
    pHandle->m_bReaped = true;
    const pthread_t pt = pHandle->m_Thread;
    const bool bDone = pHandle->m_bDone;
    lock.unlock();
    // Only a finished thread is joined, and never by itself; a running one, such as a handle
    // closed early or after a timed-out stop, is detached. The lock is dropped around this so
    // other calls on the handle are not held up.
    if (bDone && !pthread_equal(pt, pthread_self()))
        pthread_join(pt, nullptr);
    else
        pthread_detach(pt);
    lock.lock();
}
} // namespace

CORE_RESULT Core_WaitForThread(Core_HTHREAD hThread, uint32_t nTimeoutMs)
{
    if (!hThread)
        return CORE_RESULT_INVALID_ARG;
    std::unique_lock<std::mutex> lock(hThread->m_Mutex);
    bool bDone;
    if (nTimeoutMs == CORE_INFINITE)
    {
        hThread->m_Cond.wait(lock, [&] { return hThread->m_bDone; });
        bDone = true;
    }
    else
        bDone = hThread->m_Cond.wait_for(lock, std::chrono::milliseconds(nTimeoutMs),
                                         [&] { return hThread->m_bDone; });
    if (!bDone)
        return CORE_RESULT_TIMEOUT;
    // A successful wait also joins, so the thread has fully exited, thread-local destructors
    // included, when OK is returned.
    Reap(hThread, lock);
    return CORE_RESULT_OK;
}

bool Core_GetThreadExitCode(Core_HTHREAD hThread, uint32_t* pExitCode)
{
    if (!hThread)
        return false;
    std::lock_guard<std::mutex> guard(hThread->m_Mutex);
    if (!hThread->m_bDone)
        return false;
    if (pExitCode)
        *pExitCode = hThread->m_nExitCode;
    return true;
}

uint32_t Core_GetThreadHandleId(Core_HTHREAD hThread)
{
    if (!hThread)
        return 0;
    std::lock_guard<std::mutex> guard(hThread->m_Mutex);
    return hThread->m_nThreadId;
}

bool Core_SetThreadPriority(Core_HTHREAD hThread, int32_t nPriority)
{
    if (!hThread)
        return false;
    uint32_t nId;
    {
        std::lock_guard<std::mutex> guard(hThread->m_Mutex);
        if (hThread->m_bDone)
            return false;
        // Copied under the lock and applied without it; a thread that ends in between makes
        // setpriority fail, which gives false.
        nId = hThread->m_nThreadId;
    }
    return ApplyPriority(nId, nPriority);
}

void Core_CloseThreadHandle(Core_HTHREAD hThread)
{
    if (!hThread)
        return;
    {
        std::unique_lock<std::mutex> lock(hThread->m_Mutex);
        // Detaches a thread that still runs, or joins one that has finished; after the release
        // below the handle must not be used.
        Reap(hThread, lock);
    }
    hThread->Release();
}

bool Core_StopThread(Core_HTHREAD& hThread, uint32_t nTimeoutMs, const char16_t* pszWhat,
                     Core_CLogStream* pLog)
{
    if (!hThread)
        return true;
    const bool bEnded = Core_WaitForThread(hThread, nTimeoutMs) == CORE_RESULT_OK;
    if (!bEnded)
    {
        const uint32_t nId = Core_GetThreadHandleId(hThread);
        if (pLog)
            pLog->LogError(u"Thread", u"Thread %s (id %lu) did not end within %lu ms; detached",
                           pszWhat ? pszWhat : u"", nId, nTimeoutMs);
        else
        {
            // The log call follows the wide format rules, while this path converts the name to
            // UTF-8 for printf's %s.
            std::string sWhat =
                Core_Utf16ToUtf8(pszWhat ? std::u16string_view(pszWhat) : std::u16string_view());
            fprintf(stderr, "Thread %s (id %u) did not end within %u ms; detached\n", sWhat.c_str(), nId,
                    nTimeoutMs);
        }
    }
    // Closed on success too, which joins the finished thread.
    Core_CloseThreadHandle(hThread);
    // The handle is taken by reference so the caller's variable cannot be left dangling.
    hThread = nullptr;
    return bEnded;
}

void Core_SetDebuggerThreadName(uint32_t nThreadId, const char16_t* pszName)
{
    // The main thread's kernel name is the process name that ps, top and pgrep show: it stays the
    // program's own; the registry still holds the name.
    if (nThreadId == static_cast<uint32_t>(getpid()))
        return;
    std::string sUtf8 = Core_Utf16ToUtf8(pszName ? std::u16string_view(pszName) : std::u16string_view());
    if (sUtf8.size() > 255)
        sUtf8.clear();
    // The kernel keeps 15 bytes; never cut inside a character.
    size_t n = std::min<size_t>(sUtf8.size(), 15);
    // Backs off while the byte at the cut is a UTF-8 continuation byte. For example, 14 ASCII
    // letters followed by é (bytes C3 A9) make 16 bytes; the cut at 15 falls on A9, so n becomes
    // 14 and é is dropped whole.
    while (n > 0 && n < sUtf8.size() && (static_cast<unsigned char>(sUtf8[n]) & 0xC0) == 0x80)
        --n;
    sUtf8.resize(n);
    // The calling thread has its pthread_t; any other thread is known only by kernel id and is
    // renamed through its /proc comm file.
    if (nThreadId == Core_GetCurrentThreadId())
    {
        pthread_setname_np(pthread_self(), sUtf8.c_str());
        return;
    }
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "/proc/self/task/%u/comm", nThreadId);
    // The "e" mode opens with close-on-exec; a failure to open is ignored.
    if (FILE* f = fopen(szPath, "we"))
    {
        fputs(sUtf8.c_str(), f);
        fclose(f);
    }
}

void Core_RegisterThread(uint32_t nThreadId, const char16_t* pszName)
{
    Core_SetDebuggerThreadName(nThreadId, pszName);
    Registry* pReg = GetRegistry(true);
    tagCORE_THREADINFO info;
    Core_StrCopy(info.m_szName, 128, pszName ? pszName : u"");
    info.m_szDescription[0] = 0;
    Core_CScopedLock lock(pReg->m_Lock);
    // Set replaces any entry under the same id, so a reused kernel id gets a fresh name and an
    // empty description.
    pReg->m_Map.Set(nThreadId, info);
}

void Core_UnregisterThread(uint32_t nThreadId)
{
    Registry* pReg = GetRegistry(false);
    if (!pReg)
        return;
    Core_CScopedLock lock(pReg->m_Lock);
    pReg->m_Map.Remove(nThreadId);
}

void Core_RegisterMainThread()
{
    Core_RegisterThread(Core_GetCurrentThreadId(), u"main");
}

bool Core_GetThreadInfo(uint32_t nThreadId, char16_t* pszName, size_t nNameCapacity, char16_t* pszDescription,
                        size_t nDescriptionCapacity)
{
    return WithEntry(nThreadId, [&](const tagCORE_THREADINFO& info) {
        if (pszName && nNameCapacity)
            Core_StrCopy(pszName, nNameCapacity, info.m_szName);
        if (pszDescription && nDescriptionCapacity)
            Core_StrCopy(pszDescription, nDescriptionCapacity, info.m_szDescription);
    });
}

bool Core_SetThreadInfo(uint32_t nThreadId, const char16_t* pszName, const char16_t* pszDescription)
{
    return WithEntry(nThreadId, [&](tagCORE_THREADINFO& info) {
        // A null argument leaves that field as it is.
        if (pszName)
            Core_StrCopy(info.m_szName, 128, pszName);
        if (pszDescription)
            Core_StrCopy(info.m_szDescription, 256, pszDescription);
    });
}

CORE_RESULT Core_GetThreadDetails(uint32_t nThreadId, char16_t* pszName, size_t nNameCapacity,
                                  uintptr_t* pInstructionPointer, char16_t* pszDescription,
                                  size_t nDescriptionCapacity)
{
    const bool bText = (pszName && nNameCapacity) || (pszDescription && nDescriptionCapacity);
    if (!bText && !pInstructionPointer)
        return CORE_RESULT_INVALID_ARG;
    // An unregistered thread gives CORE_RESULT_FAILED before any instruction pointer is looked at.
    if (bText && !Core_GetThreadInfo(nThreadId, pszName, nNameCapacity, pszDescription, nDescriptionCapacity))
        return CORE_RESULT_FAILED;
    if (pInstructionPointer)
    {
        // Another thread's registers cannot be read without stopping it; only the caller's own.
        if (nThreadId != Core_GetCurrentThreadId())
            return CORE_RESULT_NOT_SUPPORTED;
        *pInstructionPointer = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_SetCurrentThreadDescription(const char16_t* pszText)
{
    if (!pszText)
        return CORE_RESULT_INVALID_ARG;
    return Core_SetThreadInfo(Core_GetCurrentThreadId(), nullptr, pszText) ? CORE_RESULT_OK
                                                                           : CORE_RESULT_FAILED;
}
