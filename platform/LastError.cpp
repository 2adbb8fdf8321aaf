/*
 * Keeps one last system error value for each thread, so that a failure on one thread never
 * overwrites another thread's error; errno values are stored as unsigned numbers.
 */
#include "platform/LastError.h"

#include <cerrno>

namespace
{
thread_local uint32_t t_nLastError = 0;
}

uint32_t Platform_GetLastError()
{
    return t_nLastError;
}

void Platform_SetLastError(uint32_t nError)
{
    t_nLastError = nError;
}

uint32_t Platform_SetLastErrorFromErrno()
{
    return Platform_SetLastErrorFromErrno(errno);
}

uint32_t Platform_SetLastErrorFromErrno(int nErrno)
{
    t_nLastError = static_cast<uint32_t>(nErrno);
    return t_nLastError;
}
