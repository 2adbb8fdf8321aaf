/*
 * Turns a result code into its enumerator name by indexing two parallel tables, one narrow and one
 * UTF-16.
 */
#include "fccomm/FCCommResult.h"

namespace
{
// The index is the code's value, so entries must stay in enum order and both tables must keep the
// same length; kCount is taken from this table.
const char* const kNamesA[] = {
    "FCCOMM_RESULT_OK",
    "FCCOMM_RESULT_DOES_NOT_EXIST",
    "FCCOMM_RESULT_INVALID_ARGUMENT",
    "FCCOMM_RESULT_INVALID_HANDLE",
    "FCCOMM_RESULT_INVALID_INTERFACE",
    "FCCOMM_RESULT_CANNOT_CREATE",
    "FCCOMM_RESULT_NOT_CONFIGURED",
    "FCCOMM_RESULT_PHYS_ERROR",
    "FCCOMM_RESULT_WEB_ERROR",
    "FCCOMM_RESULT_ALREADY_RUNNING",
    "FCCOMM_RESULT_NOT_RUNNING",
};
const char16_t* const kNamesW[] = {
    u"FCCOMM_RESULT_OK",
    u"FCCOMM_RESULT_DOES_NOT_EXIST",
    u"FCCOMM_RESULT_INVALID_ARGUMENT",
    u"FCCOMM_RESULT_INVALID_HANDLE",
    u"FCCOMM_RESULT_INVALID_INTERFACE",
    u"FCCOMM_RESULT_CANNOT_CREATE",
    u"FCCOMM_RESULT_NOT_CONFIGURED",
    u"FCCOMM_RESULT_PHYS_ERROR",
    u"FCCOMM_RESULT_WEB_ERROR",
    u"FCCOMM_RESULT_ALREADY_RUNNING",
    u"FCCOMM_RESULT_NOT_RUNNING",
};
constexpr int32_t kCount = int32_t(sizeof kNamesA / sizeof kNamesA[0]);
} // namespace

const char16_t* FCComm_GetResultName(int32_t nResult)
{
    return nResult >= 0 && nResult < kCount ? kNamesW[nResult] : u"???";
}

const char* FCComm_GetResultNameA(int32_t nResult)
{
    return nResult >= 0 && nResult < kCount ? kNamesA[nResult] : "???";
}
