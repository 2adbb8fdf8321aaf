#pragma once
// Result codes of the queue, event and worker-thread library. They are the library's own
// numbering, not CORE_RESULT values; 0 is success.

#include <cstdint>

enum IPC_RESULT : int32_t
{
    IPC_RESULT_OK = 0,
    IPC_RESULT_TIMEOUT = 1,          // a wait with a time-out expired
    IPC_RESULT_WAIT_CANCELED = 2,    // the object was cancelled while or before waiting
    IPC_RESULT_ERROR = 3,            // a system call failed
    IPC_RESULT_TOO_BIG = 4,          // longer than the queue's maximum or the caller's buffer
    IPC_RESULT_FULL = 5,             // no free node for another message
    IPC_RESULT_EMPTY = 6,            // no message to take
    IPC_RESULT_ALREADY_RUNNING = 7,  // a worker started at creation cannot be resumed
    IPC_RESULT_INVALID_ARGUMENT = 8, // a null data or buffer pointer
};
