#pragma once
// The machine clock and the time-zone rules, for the core library's time services.
// Failures set the thread's last system error (platform/LastError.h).

#include <cstdint>

// The real-time clock: seconds since 1970-01-01 UTC and the nanoseconds within that second.
bool Platform_GetRealTime(int64_t* pnSeconds, int32_t* pnNanoseconds);
// Sets the real-time clock (needs the right to do so; false otherwise).
bool Platform_SetRealTime(int64_t nSeconds, int32_t nNanoseconds);
// Milliseconds of a monotonic clock since an arbitrary start.
uint64_t Platform_GetMonotonicMilliseconds();
// UTC seconds -> the local wall-clock time of that instant, expressed as seconds since 1970 as if
// it were UTC; by the zone rules (TZ) in force at that instant.
bool Platform_UtcToLocalSeconds(int64_t nUtc, int64_t* pnLocal);
// The reverse: a local wall-clock time -> UTC seconds. A time that a change to summer time skips,
// or one that occurs twice, is resolved the way the C library's mktime resolves it.
bool Platform_LocalToUtcSeconds(int64_t nLocal, int64_t* pnUtc);
