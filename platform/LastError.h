#pragma once
// Thread-local "last system error" of the platform layer. Platform code sets it at every failed
// system call (usually from errno) so that callers can capture it after the failure, the way the
// rest of the system expects a last-error value to behave.

#include <cstdint>

// The calling thread's last system error (0 when none was set).
uint32_t Platform_GetLastError();

// Sets the calling thread's last system error.
void Platform_SetLastError(uint32_t nError);

// Sets the last system error from the current errno and returns the value stored.
uint32_t Platform_SetLastErrorFromErrno();

// Sets the last system error from the given errno value and returns the value stored.
uint32_t Platform_SetLastErrorFromErrno(int nErrno);
