#pragma once
// Running-application windows: a running program announces itself under an application name so
// that other programs of the same user can find it, read its process id, data word and status
// text (title), and send it commands that its callback answers.
//
// Each window is a listening Unix-domain socket in the user's private runtime folder
// (platform/LocalSocket.h), with a small record beside it that holds the name, process id,
// data word and title. Commands are accepted only from the same user or the superuser.
//
// Callbacks run only inside Core_ServiceRunningAppWindows, on the thread that calls it: the
// owner's user-interface loop polls Core_GetRunningAppPollFd() and services when it is readable.
// A command to a window of this same process is handed to its callback at once, on the sending
// thread, so that a program can never wait for itself.

#include "core/Result.h"
#include "core/TString.h"

#include <cstdint>
#include <memory>
#include <vector>

class Core_CRunningAppWindow;
// A window of this process or one found in another; empty means none.
typedef std::shared_ptr<Core_CRunningAppWindow> Core_HRUNNINGAPP;

// Answers a command: window, command id, data (valid only during the call) and its byte count.
// An answer of 0 makes the sender's Core_SendRunningAppMessage fail.
typedef int32_t (*Core_RunningAppCallback)(const Core_HRUNNINGAPP& window, uint32_t command, const void* data,
                                           uint32_t size);

// Largest command data accepted.
inline constexpr uint32_t CORE_RUNNINGAPP_MAX_DATA = 4u << 20;
// Time-out of a command when the caller gives none.
inline constexpr uint32_t CORE_RUNNINGAPP_SEND_TIMEOUT = 5000;

// Registers a window under the name (title initially the name, data word 0). Several windows
// may share a name, in one process or in several.
CORE_RESULT Core_CreateRunningAppWindow(const char16_t* appName, const void* moduleInstance,
                                        Core_HRUNNINGAPP& window, Core_RunningAppCallback callback);
// Removes a window of this process; it is no longer found and takes no more commands.
CORE_RESULT Core_DestroyRunningAppWindow(const Core_HRUNNINGAPP& window);
// Every live window registered under the name (compared without case), this process's own
// included, ordered by process id and creation. Sockets left by programs that died are removed.
CORE_RESULT Core_FindRunningAppWindows(const char16_t* appName, std::vector<Core_HRUNNINGAPP>& windows);
// Sets the data word and title of a window of this process.
CORE_RESULT Core_SetRunningAppWindowData(const Core_HRUNNINGAPP& window, uint32_t data,
                                         const char16_t* title);
// Any output may be null; CORE_RESULT_FAILED when the window's program is gone. The title is
// read up to 255 characters.
CORE_RESULT Core_GetRunningAppWindowInfo(const Core_HRUNNINGAPP& window, uint32_t* processId, uint32_t* data,
                                         tstring* title);
// Sends a command and waits for the answer: CORE_RESULT_OK when it is not 0, CORE_RESULT_FAILED
// when it is 0 or the receiver refused or vanished, CORE_RESULT_TIMEOUT when no answer came in
// time.
CORE_RESULT Core_SendRunningAppMessage(const Core_HRUNNINGAPP& window, uint32_t command, uint32_t size,
                                       const void* data, uint32_t timeoutMs = CORE_RUNNINGAPP_SEND_TIMEOUT);

// One descriptor for all windows of this process: readable when commands may be pending
// (-1 when it cannot be created). It stays valid for the life of the process.
int Core_GetRunningAppPollFd();
// Accepts and answers pending commands on the calling thread, waiting up to waitMs for the
// first one (0: only what is pending). Call it from the thread that should run the callbacks.
CORE_RESULT Core_ServiceRunningAppWindows(int waitMs = 0);
