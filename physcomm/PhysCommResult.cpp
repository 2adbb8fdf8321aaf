/*
 * Maps a result code to its enumerator name through parallel narrow and UTF-16 tables indexed by
 * the code, so both must list the names in enum order from 0.
 */
#include "physcomm/PhysCommResult.h"

namespace
{
const char* const kNamesA[] = {
    "PHYSCOMM_RESULT_OK",
    "PHYSCOMM_RESULT_DOES_NOT_EXIST",
    "PHYSCOMM_RESULT_TOO_BIG",
    "PHYSCOMM_RESULT_NOT_RUNNING",
    "PHYSCOMM_RESULT_ALREADY_RUNNING",
    "PHYSCOMM_RESULT_INVALID_ARGUMENT",
    "PHYSCOMM_RESULT_INVALID_INTERFACE",
    "PHYSCOMM_RESULT_PHYS_ERROR",
    "PHYSCOMM_RESULT_WAIT_CANCELED",
    "PHYSCOMM_RESULT_CANNOT_CREATE",
};
const char16_t* const kNamesW[] = {
    u"PHYSCOMM_RESULT_OK",
    u"PHYSCOMM_RESULT_DOES_NOT_EXIST",
    u"PHYSCOMM_RESULT_TOO_BIG",
    u"PHYSCOMM_RESULT_NOT_RUNNING",
    u"PHYSCOMM_RESULT_ALREADY_RUNNING",
    u"PHYSCOMM_RESULT_INVALID_ARGUMENT",
    u"PHYSCOMM_RESULT_INVALID_INTERFACE",
    u"PHYSCOMM_RESULT_PHYS_ERROR",
    u"PHYSCOMM_RESULT_WAIT_CANCELED",
    u"PHYSCOMM_RESULT_CANNOT_CREATE",
};
constexpr int32_t kCount = int32_t(sizeof kNamesA / sizeof kNamesA[0]);
} // namespace

const char16_t* PhysComm_GetResultName(int32_t nResult)
{
    return nResult >= 0 && nResult < kCount ? kNamesW[nResult] : u"???";
}

const char* PhysComm_GetResultNameA(int32_t nResult)
{
    return nResult >= 0 && nResult < kCount ? kNamesA[nResult] : "???";
}
