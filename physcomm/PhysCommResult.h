#pragma once
// Result codes of the discovery transport (its own numbering, not CORE_RESULT values) and
// their names.

#include <cstdint>

enum PHYSCOMM_RESULT : int32_t
{
    PHYSCOMM_RESULT_OK = 0,
    PHYSCOMM_RESULT_DOES_NOT_EXIST = 1,    // a handle to destroy is not registered
    PHYSCOMM_RESULT_TOO_BIG = 2,           // does not fit a datagram, or a caller's buffer
    PHYSCOMM_RESULT_NOT_RUNNING = 3,       // the layer is not started
    PHYSCOMM_RESULT_ALREADY_RUNNING = 4,   // the layer is started twice
    PHYSCOMM_RESULT_INVALID_ARGUMENT = 5,  // a null pointer where data or an output is needed
    PHYSCOMM_RESULT_INVALID_INTERFACE = 6, // a master or slave handle is not registered
    PHYSCOMM_RESULT_PHYS_ERROR = 7,        // a socket, platform or queue failure
    PHYSCOMM_RESULT_WAIT_CANCELED = 8,     // the endpoint is being destroyed
    PHYSCOMM_RESULT_CANNOT_CREATE = 9,     // an endpoint cannot be created
};

// "PHYSCOMM_RESULT_OK" ... "PHYSCOMM_RESULT_CANNOT_CREATE"; "???" for any other code.
const char16_t* PhysComm_GetResultName(int32_t nResult);
const char* PhysComm_GetResultNameA(int32_t nResult);
