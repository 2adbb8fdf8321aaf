#pragma once
// Named threads. Every thread of the system is started through Core_CreateThread: it gets a
// name in the process-wide thread registry (full UTF-16 name) and in the kernel (the first 15
// bytes of its UTF-8 form, cut at a character boundary), a best-effort priority, and runs its
// routine inside the exception guard (core/Exception.h) under its name.
//
// Threads are never killed. A thread handle is waited on with a time-out; an owner whose worker
// does not end in time closes the handle, which detaches the thread (Core_StopThread logs that).

#include <cstddef>
#include <cstdint>

#include "core/Result.h"

class Core_CLogStream;

// A thread routine: one pointer in, a 32-bit exit code out.
typedef uint32_t (*Core_ThreadRoutine)(void* pParam);

// Handle of a created thread; owned by the creator until Core_CloseThreadHandle.
struct Core_tagTHREAD;
typedef Core_tagTHREAD* Core_HTHREAD;

// Registry entry of a thread.
struct tagCORE_THREADINFO
{
    char16_t m_szName[128];        // including the terminating zero
    char16_t m_szDescription[256]; // including the terminating zero
};
typedef tagCORE_THREADINFO CORE_THREADINFO;

// Priorities in the platform-neutral scale the callers use. On this platform they map to the
// thread's nice value; raising above normal usually needs privileges and is then skipped.
enum : int32_t
{
    CORE_THREAD_PRIORITY_IDLE = -15,
    CORE_THREAD_PRIORITY_LOWEST = -2,
    CORE_THREAD_PRIORITY_BELOW_NORMAL = -1,
    CORE_THREAD_PRIORITY_NORMAL = 0,
    CORE_THREAD_PRIORITY_ABOVE_NORMAL = 1,
    CORE_THREAD_PRIORITY_HIGHEST = 2,
    CORE_THREAD_PRIORITY_TIME_CRITICAL = 15,
};

// Infinite wait for Core_WaitForThread.
inline constexpr uint32_t CORE_INFINITE = 0xFFFFFFFFu;

// Starts a named thread. pSecurity and nFlags are accepted for the callers' sake and ignored;
// nStackSize 0 is the default stack. The new thread's id goes to pThreadId (when not null) once the
// thread runs. A null name gives an empty name. Returns null when the thread cannot be created.
Core_HTHREAD Core_CreateThread(const void* pSecurity, size_t nStackSize, Core_ThreadRoutine pRoutine,
                               void* pParam, uint32_t nFlags, uint32_t* pThreadId, const char16_t* pszName,
                               int32_t nPriority);

// CORE_RESULT_OK once the thread has ended, CORE_RESULT_TIMEOUT when it still runs after nTimeoutMs
// (CORE_INFINITE waits for ever), CORE_RESULT_INVALID_ARG for a null handle.
CORE_RESULT Core_WaitForThread(Core_HTHREAD hThread, uint32_t nTimeoutMs);
// False while the thread still runs (or for null); else the routine's result.
bool Core_GetThreadExitCode(Core_HTHREAD hThread, uint32_t* pExitCode);
// The id of the thread behind the handle (0 for null).
uint32_t Core_GetThreadHandleId(Core_HTHREAD hThread);
// Best effort; false when the platform refused the change.
bool Core_SetThreadPriority(Core_HTHREAD hThread, int32_t nPriority);
// Releases the handle. A thread that still runs is detached: it ends on its own later.
void Core_CloseThreadHandle(Core_HTHREAD hThread);
// Waits up to nTimeoutMs for the thread, then closes the handle either way and sets it to null.
// When the thread did not end in time it is detached, and a line naming pszWhat goes to pLog (or,
// when pLog is null, to standard error). Returns true when the thread ended in time.
bool Core_StopThread(Core_HTHREAD& hThread, uint32_t nTimeoutMs, const char16_t* pszWhat,
                     Core_CLogStream* pLog = nullptr);

// The calling thread's id (the kernel's thread id).
uint32_t Core_GetCurrentThreadId();

// Registry. Created on first use, never destroyed.
void Core_RegisterThread(uint32_t nThreadId, const char16_t* pszName);
void Core_UnregisterThread(uint32_t nThreadId);
void Core_RegisterMainThread();
bool Core_GetThreadInfo(uint32_t nThreadId, char16_t* pszName, size_t nNameCapacity, char16_t* pszDescription,
                        size_t nDescriptionCapacity);
bool Core_SetThreadInfo(uint32_t nThreadId, const char16_t* pszName, const char16_t* pszDescription);
// pInstructionPointer can be given for the calling thread only (the caller's own return address);
// for any other thread it answers CORE_RESULT_NOT_SUPPORTED.
CORE_RESULT Core_GetThreadDetails(uint32_t nThreadId, char16_t* pszName, size_t nNameCapacity,
                                  uintptr_t* pInstructionPointer, char16_t* pszDescription,
                                  size_t nDescriptionCapacity);
CORE_RESULT Core_SetCurrentThreadDescription(const char16_t* pszText);

// Gives the kernel the thread's name: its UTF-8 form cut to 15 bytes at a character boundary.
// A name whose UTF-8 form needs more than 255 bytes is given as empty. The process's main thread
// keeps its kernel name, which is the process name.
void Core_SetDebuggerThreadName(uint32_t nThreadId, const char16_t* pszName);
