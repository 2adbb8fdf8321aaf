#pragma once
// Time stamps, the system clock and the tick counter.
//
// Every time stamp of the system is a FILETIME in UTC: 100-nanosecond ticks since 1601-01-01.
// Every "now" comes from Core_GetSystemTime, which an installed hook may replace (for example to
// run on a device's clock); setting the clock goes through a hook too and then tells every
// registered listener. The civil-date arithmetic is our own (proleptic Gregorian calendar);
// local time follows the zone rules in force at the date itself (the TZ database).

#include "core/Result.h"
#include "core/TString.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

// A 64-bit tick count split into two 32-bit words (the layout that stored values rely on).
struct FILETIME
{
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};
typedef FILETIME* PFILETIME;
typedef FILETIME* LPFILETIME;

// A broken-down time. wDayOfWeek: 0 = Sunday .. 6 = Saturday.
struct SYSTEMTIME
{
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
typedef SYSTEMTIME* PSYSTEMTIME;
typedef SYSTEMTIME* LPSYSTEMTIME;

// A broken-down time without a weekday.
struct tagCORE_DATETIME
{
    uint16_t wYear;
    uint16_t wMonth; // 1 .. 12
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
typedef tagCORE_DATETIME CORE_DATETIME;

// Ticks per unit.
inline constexpr int64_t CORE_TICKS_PER_MILLISECOND = 10000;
inline constexpr int64_t CORE_TICKS_PER_SECOND = 10000000;
inline constexpr int64_t CORE_TICKS_PER_DAY = 864000000000;

// ---- Plain conversions (the platform's FILETIME/SYSTEMTIME/OLE date family) -------------------

// The tick count of a FILETIME and back.
inline uint64_t Core_FileTimeToTicks(const FILETIME& ft)
{
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME Core_TicksToFileTime(uint64_t nTicks)
{
    return FILETIME{static_cast<uint32_t>(nTicks), static_cast<uint32_t>(nTicks >> 32)};
}

// SYSTEMTIME -> FILETIME. False when the fields do not form a date between 1601 and 30827
// (month 1..12, a day of that month, hour < 24, minute < 60, second < 60, ms < 1000); the weekday
// is ignored. The out value is left unchanged on failure.
bool Core_SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME& ft);
// FILETIME -> SYSTEMTIME with the weekday filled in; false for values of 2^63 ticks and above.
bool Core_FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME& st);
// OLE date (days since 1899-12-30; for negative dates the fraction is the time of that day,
// so -1.25 is 1899-12-29 06:00) <-> SYSTEMTIME, to the nearest millisecond, years 100..9999.
bool Core_VariantDateToSystemTime(double dDate, SYSTEMTIME& st);
bool Core_SystemTimeToVariantDate(const SYSTEMTIME& st, double& dDate);

// The same under the platform's names, for code written against them (pointers, false for null).
inline bool SystemTimeToFileTime(const SYSTEMTIME* pst, FILETIME* pft)
{
    return pst && pft && Core_SystemTimeToFileTime(*pst, *pft);
}
inline bool FileTimeToSystemTime(const FILETIME* pft, SYSTEMTIME* pst)
{
    return pst && pft && Core_FileTimeToSystemTime(*pft, *pst);
}
inline bool VariantTimeToSystemTime(double dDate, SYSTEMTIME* pst)
{
    return pst && Core_VariantDateToSystemTime(dDate, *pst);
}
inline bool SystemTimeToVariantTime(const SYSTEMTIME* pst, double* pdDate)
{
    return pst && pdDate && Core_SystemTimeToVariantDate(*pst, *pdDate);
}

// ---- Core_CFileTime ------------------------------------------------------------------------------

// A FILETIME value in UTC; all zero means empty (no time).
class Core_CFileTime : public FILETIME
{
public:
    Core_CFileTime() : FILETIME{0, 0} {}
    Core_CFileTime(uint32_t nLow, uint32_t nHigh) : FILETIME{nLow, nHigh} {}
    Core_CFileTime(const FILETIME& ft) : FILETIME(ft) {}
    // The converted time, or empty when the SYSTEMTIME does not convert.
    explicit Core_CFileTime(const SYSTEMTIME& st);

    void Clear() { dwLowDateTime = dwHighDateTime = 0; }
    void Set(uint32_t nLow, uint32_t nHigh)
    {
        dwLowDateTime = nLow;
        dwHighDateTime = nHigh;
    }
    void Copy(const FILETIME& ft) { *static_cast<FILETIME*>(this) = ft; }
    Core_CFileTime& operator=(const FILETIME& ft)
    {
        Copy(ft);
        return *this;
    }
    bool IsEmpty() const { return dwLowDateTime == 0 && dwHighDateTime == 0; }

    uint64_t GetTicks() const { return Core_FileTimeToTicks(*this); }
    void SetTicks(uint64_t nTicks) { Copy(Core_TicksToFileTime(nTicks)); }

    // As the constructor, returning whether it converted (empty when not).
    bool FromSystemTime(const SYSTEMTIME& st);
    bool ToSystemTime(SYSTEMTIME& st) const { return Core_FileTimeToSystemTime(*this, st); }

    // A copy converted from UTC to local time; the value unchanged when that fails.
    Core_CFileTime ToLocal() const;

    // this - other in ticks (signed).
    int64_t operator-(const FILETIME& other) const;
    // (this - other) in seconds: positive when this is later.
    double SecondsSince(const FILETIME& other) const;

    bool operator==(const FILETIME& o) const { return GetTicks() == Core_FileTimeToTicks(o); }
    bool operator!=(const FILETIME& o) const { return !(*this == o); }
    bool operator<(const FILETIME& o) const { return GetTicks() < Core_FileTimeToTicks(o); }

    // The current UTC time through Core_GetSystemTime (empty when it does not convert).
    void SetNow();
    // Sets the machine clock to this time (set-time hook, else the platform clock) and tells the
    // listeners on success. False when the value is no date or setting failed.
    bool SetSystemTime() const;

    // "dd/mm/yyyy hh:mm:ss[.xxx]" without any change of zone (the empty value is 01/01/1601 00:00:00).
    // 5 when the value is no date, 2 when the text and its terminator do not fit (the buffer then
    // holds the empty text), 4 for a null buffer or size 0.
    CORE_RESULT ToText(char16_t* pBuf, size_t nSize, bool bMilliseconds) const;
    CORE_RESULT ToString(tstring& text, bool bMilliseconds) const;

    // The time through a date mask (core/NumberFormat.h), names in the given language.
    CORE_RESULT Format(const char16_t* pszMask, tstring& text, uint32_t nLanguage) const;
    CORE_RESULT Format(const char16_t* pszMask, char16_t* pBuf, size_t nSize, size_t* pnLen,
                       uint32_t nLanguage) const;
};
static_assert(sizeof(Core_CFileTime) == 8, "Core_CFileTime is stored as a FILETIME");

// ---- The clock service ------------------------------------------------------------------------

// Replaces setting the machine clock; its answer is the outcome.
typedef bool (*CORE_SETTIME_HOOK)(const SYSTEMTIME* pst, void* pContext);
// Replaces reading the clock; false falls back to the platform clock.
typedef bool (*CORE_GETTIME_HOOK)(SYSTEMTIME* pst, void* pContext);
// Told after the clock was set.
typedef void (*CORE_TIMECHANGE_CALLBACK)(void* pContext);

// The current UTC time (the get-time hook's when one is installed and answers true).
void Core_GetSystemTime(SYSTEMTIME* pst);
// The same as a file time: the "now" of the whole system.
Core_CFileTime Core_GetSystemTimeAsFileTime();
// The platform clock as a file time, never through the hook.
Core_CFileTime Core_GetUtcFileTime();

// Install, or with null remove, a hook.
void Core_SetSetTimeHook(CORE_SETTIME_HOOK pfnHook, void* pContext);
void Core_SetGetTimeHook(CORE_GETTIME_HOOK pfnHook, void* pContext);
// Registers a listener (registering again keeps one entry with the new context); null removes all.
// Listeners run in ascending order of their address, under the time lock; a listener may register
// or unregister listeners (an unregistered one that has not run yet is skipped).
bool Core_RegisterTimeChangeCallback(CORE_TIMECHANGE_CALLBACK pfnCallback, void* pContext);
// Removes one listener (false when it was not registered); null removes all and returns true.
bool Core_UnregisterTimeChangeCallback(CORE_TIMECHANGE_CALLBACK pfnCallback);

// Milliseconds since an arbitrary start (monotonic), wrapping at 2^32 like the platform's tick
// counter; differences are taken as unsigned 32-bit numbers.
uint32_t Core_GetTickCount();
uint64_t Core_GetTickCount64();
inline uint32_t GetTickCount()
{
    return Core_GetTickCount();
}
inline uint64_t GetTickCount64()
{
    return Core_GetTickCount64();
}

// ---- Free functions on FILETIME values --------------------------------------------------------

// -1, 0 or 1.
int Core_CompareFileTime(const FILETIME& a, const FILETIME& b);
// 64-bit sum and difference of two tick counts (wrapping).
FILETIME Core_AddFileTime(const FILETIME& a, const FILETIME& b);
FILETIME Core_SubtractFileTime(const FILETIME& a, const FILETIME& b);
// UTC -> local and back by the zone rules at that date; the input unchanged when that fails.
FILETIME Core_FileTimeToLocalTime(const FILETIME& ft);
FILETIME Core_LocalTimeToFileTime(const FILETIME& ft);
// The fields; false and an all-zero record when the FILETIME does not convert.
bool Core_SplitFileTime(const FILETIME& ft, tagCORE_DATETIME* pdt);
// The FILETIME of the fields; false when they do not form a date (out left unchanged).
bool Core_JoinFileTime(const tagCORE_DATETIME& dt, FILETIME* pft);
bool Core_MakeFileTime(FILETIME* pft, uint16_t nYear, uint16_t nMonth, uint16_t nDay, uint16_t nHour = 0,
                       uint16_t nMinute = 0, uint16_t nSecond = 0, uint16_t nMilliseconds = 0);
// A tick count: (seconds + 60 minutes + 3600 hours + 86400 days) x 10^7 + milliseconds x 10^4,
// formed in 64 bits; a span beyond the 64-bit range gives INT64_MAX or INT64_MIN.
int64_t Core_MakeTimeSpan(int32_t nMilliseconds, int32_t nSeconds, int32_t nMinutes = 0, int32_t nHours = 0,
                          int32_t nDays = 0);
// 0.0 <-> the empty time; else through SYSTEMTIME. False when the value does not convert.
bool Core_VariantDateToFileTime(double dDate, FILETIME* pft);
bool Core_FileTimeToVariantDate(const FILETIME& ft, double* pdDate);
// "dd/mm/yyyy hh:mm:ss[.xxx]" (UTF-8 or UTF-16); the empty time gives the empty text. 5 when no
// valid date, 2 when it does not fit (the buffer then holds the empty text), 4 for a null buffer or
// size 0.
CORE_RESULT Core_FileTimeToTextA(const FILETIME& ft, char* pBuf, size_t nSize, bool bMilliseconds);
CORE_RESULT Core_FileTimeToTextW(const FILETIME& ft, char16_t* pBuf, size_t nSize, bool bMilliseconds);
inline bool Core_IsFileTimeEmpty(const FILETIME& ft)
{
    return ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0;
}
// year - 1900, month - 1, day, weekday, hour, minute, second, year day 0, isdst -1.
// 4 for null, 5 for a year before 1900.
CORE_RESULT Core_SystemTimeToTm(const SYSTEMTIME* pst, struct tm* ptm);

// Bounded formatted print (project formatter, Windows rules): 0; 2 when the text was cut to fit
// (still terminated); 4 for a null buffer or size 0; 1 on any other failure (empty text).
CORE_RESULT Core_StrPrintfVA(char* pBuf, size_t nSize, const char* pszFormat, const Core_FormatArgs& args);
CORE_RESULT Core_StrPrintfVW(char16_t* pBuf, size_t nSize, const char16_t* pszFormat,
                             const Core_FormatArgs& args);
template <class... A>
CORE_RESULT Core_StrPrintfA(char* pBuf, size_t nSize, const char* pszFormat, const A&... args)
{
    return Core_StrPrintfVA(pBuf, nSize, pszFormat, Core_MakeFormatArgs(args...));
}
template <class... A>
CORE_RESULT Core_StrPrintfW(char16_t* pBuf, size_t nSize, const char16_t* pszFormat, const A&... args)
{
    return Core_StrPrintfVW(pBuf, nSize, pszFormat, Core_MakeFormatArgs(args...));
}
