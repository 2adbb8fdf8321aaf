/*
 * Wraps the C library's clocks and time-zone rules: reading and setting the real-time clock, a
 * monotonic millisecond count, and conversions between UTC seconds and local wall-clock seconds.
 * The functions that answer bool record errno as the thread's last error through
 * Platform_SetLastErrorFromErrno before answering false.
 */
#include "platform/SystemClock.h"

#include "platform/LastError.h"

#include <cerrno>
#include <ctime>

bool Platform_GetRealTime(int64_t* pnSeconds, int32_t* pnNanoseconds)
{
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
    {
        Platform_SetLastErrorFromErrno();
        return false;
    }
    if (pnSeconds)
        *pnSeconds = static_cast<int64_t>(ts.tv_sec);
    if (pnNanoseconds)
        *pnNanoseconds = static_cast<int32_t>(ts.tv_nsec);
    return true;
}

bool Platform_SetRealTime(int64_t nSeconds, int32_t nNanoseconds)
{
    // Checked before the system call: tv_nsec must lie in 0..999999999, so 1000000000 fails with
    // EINVAL instead of rolling into the next second.
    if (nNanoseconds < 0 || nNanoseconds >= 1000000000)
    {
        Platform_SetLastErrorFromErrno(EINVAL);
        return false;
    }
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(nSeconds);
    ts.tv_nsec = nNanoseconds;
    if (clock_settime(CLOCK_REALTIME, &ts) != 0)
    {
        Platform_SetLastErrorFromErrno();
        return false;
    }
    return true;
}

uint64_t Platform_GetMonotonicMilliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Example: 5 s and 250000000 ns give 5000 + 250 = 5250 ms; the nanoseconds are cut, not
    // rounded.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool Platform_UtcToLocalSeconds(int64_t nUtc, int64_t* pnLocal)
{
    // Follow a TZ that changed since the last conversion (tests and operators may change it).
    tzset();
    const time_t t = static_cast<time_t>(nUtc);
    tm local{};
    if (!localtime_r(&t, &local))
    {
        Platform_SetLastErrorFromErrno();
        return false;
    }
    // Reading the local broken-down fields back as UTC turns the wall-clock time into seconds;
    // e.g. 0 UTC in a zone at UTC+2 gives 7200.
    const time_t asUtc = timegm(&local);
    *pnLocal = static_cast<int64_t>(asUtc);
    return true;
}

bool Platform_LocalToUtcSeconds(int64_t nLocal, int64_t* pnUtc)
{
    tzset();
    const time_t t = static_cast<time_t>(nLocal);
    tm fields{};
    // gmtime_r splits the local seconds into fields with no zone shift, so mktime can then read
    // them as local time.
    if (!gmtime_r(&t, &fields))
    {
        Platform_SetLastErrorFromErrno();
        return false;
    }
    // -1 lets mktime decide from the zone rules whether summer time applies to these fields.
    fields.tm_isdst = -1;
    fields.tm_wday = -1; // mktime sets it on success: tells a real -1 apart from an error
    errno = 0;
    const time_t utc = mktime(&fields);
    // A result of -1 with tm_wday filled in is the real instant one second before 1970, not a
    // failure.
    if (utc == static_cast<time_t>(-1) && fields.tm_wday == -1)
    {
        Platform_SetLastErrorFromErrno(errno ? errno : EOVERFLOW);
        return false;
    }
    *pnUtc = static_cast<int64_t>(utc);
    return true;
}
