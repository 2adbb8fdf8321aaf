#pragma once
// Result codes of the web client (its own numbering, not CORE_RESULT), with their names.

#include <cstdint>

enum WEB_RESULT : int32_t
{
    WEB_RESULT_OK = 0,
    WEB_RESULT_FAILED = 1,
    WEB_RESULT_INVALID_ARG = 2,
    WEB_RESULT_ALREADY_OPEN = 3,
    WEB_RESULT_NOT_OPEN = 4,
    WEB_RESULT_BUFFER_FULL = 11,
    WEB_RESULT_TIMEOUT = 12,
    WEB_RESULT_CANCELLED = 13,
    WEB_RESULT_BUSY = 14,
    WEB_RESULT_NOT_PENDING = 15,
    WEB_RESULT_TOO_LARGE = 16, // the reply body passed the client's size cap
    // The request was sent, and the connection ended before any answer came: the peer may have
    // acted on it. Not "could not connect", which is WEB_RESULT_FAILED.
    WEB_RESULT_NO_ANSWER = 17,
    // Nothing of the request was written: the time left to send it in ended it, before or while
    // its connection was made, or just before the write (Web_CClient::Get's sendTimeLeft).
    WEB_RESULT_NOT_SENT = 18,
    // Nothing of the request was written: no connection to the peer was made within the request's
    // time-out, while time was left to send it in (Web_CClient::Get's sendTimeLeft). The peer could
    // not be reached; the time to send in did not end it.
    WEB_RESULT_NOT_CONNECTED = 19,
};

// Enumerator name of a code as static text; "???" for any other value.
const char* Web_GetResultNameA(int32_t nResult);
const char16_t* Web_GetResultNameW(int32_t nResult);
