#pragma once
// Result codes shared by every operation of the core library, and the record that captures the
// system's error state at the moment of a failure.

#include <cstdint>

enum CORE_RESULT : int32_t
{
    CORE_RESULT_OK = 0,
    CORE_RESULT_FAILED = 1,
    CORE_RESULT_BUFFER_TOO_SMALL = 2,
    CORE_RESULT_UNKNOWN_ERROR = 3,
    CORE_RESULT_INVALID_ARG = 4,
    CORE_RESULT_CONVERSION_ERROR = 5,
    CORE_RESULT_DOES_NOT_EXIST = 6,
    CORE_RESULT_CANNOT_OPEN = 7,
    CORE_RESULT_READ_ERROR = 8,
    CORE_RESULT_WRITE_ERROR = 9,
    CORE_RESULT_NOT_OPEN = 10,
    CORE_RESULT_MISMATCH = 11,
    CORE_RESULT_ALREADY_EXIST = 12,
    CORE_RESULT_ALREADY_INITIALIZED = 13,
    CORE_RESULT_NOT_INITIALIZED = 14,
    CORE_RESULT_OUF_OF_BOUNDS = 15, // spelled this way on purpose: callers and logs use this name
    CORE_RESULT_NOT_SUPPORTED = 16,
    CORE_RESULT_END_REACHED = 17,
    CORE_RESULT_NOT_IMPLEMENTED = 18,
    CORE_RESULT_NO_MEMORY = 19,
    CORE_RESULT_CORRUPT_MEMORY = 20,
    CORE_RESULT_SOCKET_ERROR = 21,
    CORE_RESULT_TIMEOUT = 22,
    CORE_RESULT_SSL_ERROR = 23,
    CORE_RESULT_WAIT_CANCELLED = 24,
    CORE_RESULT_SYSTEM_ERROR = 25,
    CORE_RESULT_ALREADY_RUNNING = 26,
};

// Number of defined codes (0 .. CORE_RESULT_COUNT - 1).
inline constexpr int32_t CORE_RESULT_COUNT = 27;

// Enumerator name of a code as static text; "???" for anything outside 0..26 (negative included).
const char* Core_GetResultNameA(int32_t nResult);
const char16_t* Core_GetResultNameW(int32_t nResult);

// Error state of the calling thread at the moment of a failure.
struct tagCORE_ERRORINFO
{
    int32_t m_nErrno;      // errno of the calling thread
    uint32_t m_nDosErrno;  // mirrors errno on this platform (there is no separate DOS error)
    uint32_t m_nLastError; // the thread's last system error (platform/LastError.h)
};
typedef tagCORE_ERRORINFO CORE_ERRORINFO;

// Stores errno, the DOS error and the last system error of the calling thread; null is accepted
// and captures nothing. Call it right after the failing call.
void Core_CaptureErrorInfo(tagCORE_ERRORINFO* pInfo);
