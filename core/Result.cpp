/*
 * Maps result codes to their enumerator names, as narrow and as UTF-16 text, and snapshots the
 * calling thread's errno and last system error into an error-info record. Both name tables are
 * built from one macro list, so the narrow and wide names cannot drift apart, and the code value
 * itself is the index into them.
 */
#include "core/Result.h"

#include "platform/LastError.h"

#include <cerrno>

namespace
{
// The order of this list must match the enum values in core/Result.h, because a code is used
// directly as an index. The static_asserts below catch a missing or extra entry, but not two
// entries swapped.
#define CORE_RESULT_NAME_LIST(X)                                                                             \
    X(CORE_RESULT_OK)                                                                                        \
    X(CORE_RESULT_FAILED)                                                                                    \
    X(CORE_RESULT_BUFFER_TOO_SMALL)                                                                          \
    X(CORE_RESULT_UNKNOWN_ERROR)                                                                             \
    X(CORE_RESULT_INVALID_ARG)                                                                               \
    X(CORE_RESULT_CONVERSION_ERROR)                                                                          \
    X(CORE_RESULT_DOES_NOT_EXIST)                                                                            \
    X(CORE_RESULT_CANNOT_OPEN)                                                                               \
    X(CORE_RESULT_READ_ERROR)                                                                                \
    X(CORE_RESULT_WRITE_ERROR)                                                                               \
    X(CORE_RESULT_NOT_OPEN)                                                                                  \
    X(CORE_RESULT_MISMATCH)                                                                                  \
    X(CORE_RESULT_ALREADY_EXIST)                                                                             \
    X(CORE_RESULT_ALREADY_INITIALIZED)                                                                       \
    X(CORE_RESULT_NOT_INITIALIZED)                                                                           \
    X(CORE_RESULT_OUF_OF_BOUNDS)                                                                             \
    X(CORE_RESULT_NOT_SUPPORTED)                                                                             \
    X(CORE_RESULT_END_REACHED)                                                                               \
    X(CORE_RESULT_NOT_IMPLEMENTED)                                                                           \
    X(CORE_RESULT_NO_MEMORY)                                                                                 \
    X(CORE_RESULT_CORRUPT_MEMORY)                                                                            \
    X(CORE_RESULT_SOCKET_ERROR)                                                                              \
    X(CORE_RESULT_TIMEOUT)                                                                                   \
    X(CORE_RESULT_SSL_ERROR)                                                                                 \
    X(CORE_RESULT_WAIT_CANCELLED)                                                                            \
    X(CORE_RESULT_SYSTEM_ERROR)                                                                              \
    X(CORE_RESULT_ALREADY_RUNNING)

#define CORE_NAME_A(n) #n,
// Pastes the u prefix onto the stringized name, giving a char16_t literal such as
// u"CORE_RESULT_OK".
#define CORE_NAME_W(n) u## #n,

// Arrays of string literals: the returned pointers stay valid for the life of the program and must
// not be freed.
const char* const s_namesA[] = {CORE_RESULT_NAME_LIST(CORE_NAME_A)};
const char16_t* const s_namesW[] = {CORE_RESULT_NAME_LIST(CORE_NAME_W)};

static_assert(sizeof(s_namesA) / sizeof(s_namesA[0]) == CORE_RESULT_COUNT);
static_assert(sizeof(s_namesW) / sizeof(s_namesW[0]) == CORE_RESULT_COUNT);
} // namespace

const char* Core_GetResultNameA(int32_t nResult)
{
    const uint32_t n = static_cast<uint32_t>(nResult);
    return n < static_cast<uint32_t>(CORE_RESULT_COUNT) ? s_namesA[n] : "???";
}

const char16_t* Core_GetResultNameW(int32_t nResult)
{
    const uint32_t n = static_cast<uint32_t>(nResult);
    return n < static_cast<uint32_t>(CORE_RESULT_COUNT) ? s_namesW[n] : u"???";
}

void Core_CaptureErrorInfo(tagCORE_ERRORINFO* pInfo)
{
    if (pInfo == nullptr)
        return;
    // errno is read once, before any later call can overwrite it, and the same value fills both
    // fields.
    const int nErrno = errno;
    pInfo->m_nErrno = nErrno;
    pInfo->m_nDosErrno = static_cast<uint32_t>(nErrno);
    pInfo->m_nLastError = Platform_GetLastError();
}
