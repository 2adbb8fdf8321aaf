#pragma once
// Result codes of the discovery layer (its own numbering) and their names.

#include <cstdint>

enum FCCOMM_RESULT : int32_t
{
    FCCOMM_RESULT_OK = 0,
    FCCOMM_RESULT_DOES_NOT_EXIST = 1,    // an interface to destroy is not registered
    FCCOMM_RESULT_INVALID_ARGUMENT = 2,  // a null output
    FCCOMM_RESULT_INVALID_HANDLE = 3,    // a device id is not in the master's table
    FCCOMM_RESULT_INVALID_INTERFACE = 4, // a master or slave handle is not registered as that kind
    FCCOMM_RESULT_CANNOT_CREATE = 5,     // an interface cannot be created
    FCCOMM_RESULT_NOT_CONFIGURED = 6,    // (no operation returns it)
    FCCOMM_RESULT_PHYS_ERROR = 7,        // the socket layer or the discovery transport failed
    FCCOMM_RESULT_WEB_ERROR = 8,         // (no operation returns it)
    FCCOMM_RESULT_ALREADY_RUNNING = 9,   // the layer is started twice
    FCCOMM_RESULT_NOT_RUNNING = 10,      // the layer is not started
};

// "FCCOMM_RESULT_OK" ... "FCCOMM_RESULT_NOT_RUNNING"; "???" for any other code.
const char16_t* FCComm_GetResultName(int32_t nResult);
const char* FCComm_GetResultNameA(int32_t nResult);
