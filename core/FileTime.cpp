/*
 * Converts between calendar fields (SYSTEMTIME), 100 ns tick counts since 1601 (FILETIME), OLE day
 * numbers and text, and runs a process-wide clock service. All date arithmetic goes through the
 * day-count helpers in the anonymous namespace, which count days from 1970-01-01; the public
 * conversions shift that count to their own zero day (1601-01-01 or 1899-12-30). Reading the clock
 * passes through an optional get hook before the platform clock, and setting it passes through an
 * optional set hook and then notifies registered listeners. The hooks and listeners share one
 * never-destroyed state guarded by a recursive lock, so hooks and listeners may call back into the
 * clock.
 */
#include "core/FileTime.h"

#include "core/Format.h"
#include "core/NumberFormat.h"
#include "core/StrFunc.h"
#include "platform/SystemClock.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace
{
// ---- Civil dates (proleptic Gregorian), days relative to 1970-01-01 ----------------------------

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Treats January and February as months 13 and 14 of the year before, so a leap day falls at
    // the end of the counted year. Trace for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe
    // 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. Trace for z = 0: z 719468, era 4, doe 135080, yoe 369, doy 306, mp
// 10, d 1, m 1, and y goes from 1969 to 1970.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// 0 = Sunday; 1970-01-01 was a Thursday.
unsigned WeekdayFromDays(int64_t z)
{
    // Two branches keep the remainder out of C++'s negative modulo: z = -5 gives 0 % 7 + 6 = 6
    // (Saturday), and z = -11 gives -6 + 6 = 0 (Sunday).
    return static_cast<unsigned>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6);
}

bool IsLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(int64_t y, unsigned m)
{
    static const unsigned s_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12; s_days is indexed without a check.
    return m == 2 && IsLeap(y) ? 29 : s_days[m - 1];
}

// Whether the fields form a valid date and time of day (weekday ignored).
bool IsValidFields(const SYSTEMTIME& st, unsigned nMinYear, unsigned nMaxYear)
{
    // wYear is passed to DaysInMonth only after the month check has passed, because && stops at
    // the first false test.
    return st.wYear >= nMinYear && st.wYear <= nMaxYear && st.wMonth >= 1 && st.wMonth <= 12 &&
           st.wDay >= 1 && st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 &&
           st.wSecond < 60 && st.wMilliseconds < 1000;
}

const int64_t DAYS_1601 = DaysFromCivil(1601, 1, 1);       // -134774
const int64_t DAYS_OLE_ZERO = DaysFromCivil(1899, 12, 30); // -25569
constexpr int64_t MS_PER_DAY = 86400000;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t EPOCH_DIFF_SECONDS = 11644473600LL;

// nMsOfDay must lie in 0..MS_PER_DAY-1, and the year must fit in 16 bits; both are cast without a
// check.
void FillSystemTime(SYSTEMTIME& st, int64_t nDays1970, int64_t nMsOfDay)
{
    int64_t y;
    unsigned m, d;
    CivilFromDays(nDays1970, y, m, d);
    st.wYear = static_cast<uint16_t>(y);
    st.wMonth = static_cast<uint16_t>(m);
    st.wDay = static_cast<uint16_t>(d);
    st.wDayOfWeek = static_cast<uint16_t>(WeekdayFromDays(nDays1970));
    st.wHour = static_cast<uint16_t>(nMsOfDay / 3600000);
    st.wMinute = static_cast<uint16_t>(nMsOfDay / 60000 % 60);
    st.wSecond = static_cast<uint16_t>(nMsOfDay / 1000 % 60);
    st.wMilliseconds = static_cast<uint16_t>(nMsOfDay % 1000);
}

int64_t MsOfDay(const SYSTEMTIME& st)
{
    return ((static_cast<int64_t>(st.wHour) * 60 + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
}

// ---- The clock service state ----------------------------------------------------------------

struct FnLess
{
    bool operator()(CORE_TIMECHANGE_CALLBACK a, CORE_TIMECHANGE_CALLBACK b) const
    {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    }
};

// The single clock state that the hooks, the listeners and every reader and setter share.
struct TimeState
{
    std::recursive_mutex lock; // the time lock: hooks may read the clock again
    CORE_SETTIME_HOOK pfnSet = nullptr;
    void* pSetContext = nullptr;
    CORE_GETTIME_HOOK pfnGet = nullptr;
    void* pGetContext = nullptr;
    // Mirrors pfnGet != nullptr so that Core_GetSystemTime can skip the lock on the common path.
    std::atomic<bool> bHasGetHook{false};
    // At most one entry per callback function; the mapped value is that callback's context.
    std::map<CORE_TIMECHANGE_CALLBACK, void*, FnLess> listeners;
};

// Never destroyed: threads that still ask for the time while statics are torn down keep working.
TimeState& TheTimeState()
{
    static TimeState* s_pState = new TimeState;
    return *s_pState;
}

void PlatformSystemTime(SYSTEMTIME& st)
{
    int64_t nSeconds = 0;
    int32_t nNanos = 0;
    if (!Platform_GetRealTime(&nSeconds, &nNanos))
    {
        // A failed clock read yields all-zero fields; month 0 fails IsValidFields, so
        // Core_CFileTime(st) turns this into the empty time.
        std::memset(&st, 0, sizeof(st));
        return;
    }
    // Floor division so that times before 1970 get a day count that is too small rather than a
    // negative time of day. For nMs = -1: nDays = -1 and the remainder is 86399999, which gives
    // 1969-12-31 23:59:59.999.
    const int64_t nMs = nSeconds * 1000 + nNanos / 1000000;
    const int64_t nDays = nMs >= 0 ? nMs / MS_PER_DAY : -((-nMs + MS_PER_DAY - 1) / MS_PER_DAY);
    FillSystemTime(st, nDays, nMs - nDays * MS_PER_DAY);
}

// FILETIME ticks <-> seconds since 1970 and the 100 ns remainder (floor division).
void TicksToUnix(uint64_t nTicks, int64_t& nSeconds, int64_t& nRemainder)
{
    // The ticks are unsigned, so plain division is already floor division, and the remainder is
    // 0..CORE_TICKS_PER_SECOND-1.
    nSeconds = static_cast<int64_t>(nTicks / CORE_TICKS_PER_SECOND) - EPOCH_DIFF_SECONDS;
    nRemainder = static_cast<int64_t>(nTicks % CORE_TICKS_PER_SECOND);
}

bool UnixToTicks(int64_t nSeconds, int64_t nRemainder, uint64_t& nTicks)
{
    const int64_t nSince1601 = nSeconds + EPOCH_DIFF_SECONDS;
    // Rejects times before 1601 and any second count whose tick product would overflow int64_t.
    if (nSince1601 < 0 || nSince1601 > INT64_MAX / CORE_TICKS_PER_SECOND - 1)
        return false;
    nTicks = static_cast<uint64_t>(nSince1601 * CORE_TICKS_PER_SECOND + nRemainder);
    // Valid only when nRemainder is below one second; a result of 2^63 or more is refused like any
    // other out-of-range time.
    return nTicks < (1ULL << 63);
}

FILETIME ShiftZone(const FILETIME& ft, bool bToLocal)
{
    // Times of 2^63 ticks or more, and times that the platform cannot convert, are returned
    // unchanged. Only whole seconds are shifted, and the 100 ns remainder is carried over as it
    // is.
    if (Core_FileTimeToTicks(ft) >= (1ULL << 63))
        return ft;
    int64_t nSeconds, nRemainder, nOut;
    TicksToUnix(Core_FileTimeToTicks(ft), nSeconds, nRemainder);
    const bool bOk =
        bToLocal ? Platform_UtcToLocalSeconds(nSeconds, &nOut) : Platform_LocalToUtcSeconds(nSeconds, &nOut);
    uint64_t nTicks;
    if (!bOk || !UnixToTicks(nOut, nRemainder, nTicks))
        return ft;
    return Core_TicksToFileTime(nTicks);
}

// With bEmptyAsBlank the empty time gives the empty text rather than its date.
template <class C>
CORE_RESULT FileTimeToTextT(const FILETIME& ft, C* pBuf, size_t nSize, bool bMilliseconds, bool bEmptyAsBlank)
{
    // The buffer is emptied before any other step, so every failure after the argument check
    // leaves an empty string.
    if (!pBuf || nSize == 0)
        return CORE_RESULT_INVALID_ARG;
    pBuf[0] = 0;
    if (bEmptyAsBlank && Core_IsFileTimeEmpty(ft))
        return CORE_RESULT_OK;
    SYSTEMTIME st;
    if (!Core_FileTimeToSystemTime(ft, st))
        return CORE_RESULT_CONVERSION_ERROR;
    int n;
    if constexpr (std::is_same_v<C, char16_t>)
        n = bMilliseconds
                ? Core_SPrintfW(pBuf, nSize, u"%02d/%02d/%04d %02d:%02d:%02d.%03d", st.wDay, st.wMonth,
                                st.wYear, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds)
                : Core_SPrintfW(pBuf, nSize, u"%02d/%02d/%04d %02d:%02d:%02d", st.wDay, st.wMonth, st.wYear,
                                st.wHour, st.wMinute, st.wSecond);
    else
        n = bMilliseconds
                ? Core_SPrintfA(pBuf, nSize, "%02d/%02d/%04d %02d:%02d:%02d.%03d", st.wDay, st.wMonth,
                                st.wYear, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds)
                : Core_SPrintfA(pBuf, nSize, "%02d/%02d/%04d %02d:%02d:%02d", st.wDay, st.wMonth, st.wYear,
                                st.wHour, st.wMinute, st.wSecond);
    if (n < 0)
    {
        // The format is fixed and valid: the only way it fails is a buffer that is too small.
        pBuf[0] = 0;
        return CORE_RESULT_BUFFER_TOO_SMALL;
    }
    return CORE_RESULT_OK;
}

// Formats into a temporary string and then copies it, so text that does not fit is cut at a
// character boundary and is never left unterminated.
template <class C, class F>
CORE_RESULT StrPrintfT(C* pBuf, size_t nSize, const C* pszFormat, const Core_FormatArgs& args, F formatString)
{
    if (!pBuf || nSize == 0)
        return CORE_RESULT_INVALID_ARG;
    pBuf[0] = 0;
    if (!pszFormat)
        return CORE_RESULT_FAILED;
    std::basic_string<C> text;
    if (!formatString(text, pszFormat, args))
    {
        pBuf[0] = 0;
        return CORE_RESULT_FAILED;
    }
    if (text.size() < nSize)
    {
        std::char_traits<C>::copy(pBuf, text.data(), text.size());
        pBuf[text.size()] = 0;
        return CORE_RESULT_OK;
    }
    size_t nCut = nSize - 1;
    // Never leave half of a character at the cut.
    if constexpr (std::is_same_v<C, char16_t>)
    {
        if (nCut > 0 && Core_IsHighSurrogate(text[nCut - 1]))
            --nCut;
    }
    else
    {
        size_t nStart = nCut;
        // text[nCut] is the first byte cut off. If it is a continuation byte (10xxxxxx), the cut
        // moves back to the lead byte of that character. Example: nSize 4 and "ab" followed by a
        // three-byte character gives nCut 3, then 2, so "ab" is copied.
        while (nStart > 0 && (static_cast<unsigned char>(text[nStart]) & 0xC0) == 0x80)
            --nStart;
        nCut = nStart;
    }
    std::char_traits<C>::copy(pBuf, text.data(), nCut);
    pBuf[nCut] = 0;
    return CORE_RESULT_BUFFER_TOO_SMALL;
}
} // namespace

// ---- Conversions -------------------------------------------------------------------------------

bool Core_SystemTimeToFileTime(const SYSTEMTIME& st, FILETIME& ft)
{
    // Years outside 1601..30827 and impossible dates are refused, and wDayOfWeek is ignored.
    // 1601-01-01 00:00:00.000 maps to 0 ticks.
    if (!IsValidFields(st, 1601, 30827))
        return false;
    const int64_t nDays = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - DAYS_1601;
    const uint64_t nTicks = static_cast<uint64_t>(nDays) * CORE_TICKS_PER_DAY +
                            static_cast<uint64_t>(MsOfDay(st)) * CORE_TICKS_PER_MILLISECOND;
    ft = Core_TicksToFileTime(nTicks);
    return true;
}

bool Core_FileTimeToSystemTime(const FILETIME& ft, SYSTEMTIME& st)
{
    const uint64_t nTicks = Core_FileTimeToTicks(ft);
    // Tick counts of 2^63 or more are refused. Sub-millisecond ticks are dropped by the integer
    // division on the next lines.
    if (nTicks >= (1ULL << 63))
        return false;
    const int64_t nDays = static_cast<int64_t>(nTicks / CORE_TICKS_PER_DAY);
    const int64_t nMs = static_cast<int64_t>(nTicks % CORE_TICKS_PER_DAY) / CORE_TICKS_PER_MILLISECOND;
    FillSystemTime(st, nDays + DAYS_1601, nMs);
    return true;
}

bool Core_VariantDateToSystemTime(double dDate, SYSTEMTIME& st)
{
    // Years 100 .. 9999, as OLE dates are defined.
    if (!std::isfinite(dDate) || dDate < -657434.0 || dDate >= 2958466.0)
        return false;
    // The whole part counts days from 1899-12-30; the fraction is the time of that day, also for
    // negative dates (-1.25 is 1899-12-29 06:00).
    double dDay = std::trunc(dDate);
    double dFraction = std::fabs(dDate - dDay);
    // Rounds to the nearest millisecond. A fraction that rounds up to a whole day carries into the
    // next day (0.9999999999 becomes the next day at 00:00), which can move the year past the
    // range, so the year is checked again below.
    int64_t nMs = std::llround(dFraction * static_cast<double>(MS_PER_DAY));
    int64_t nDays = static_cast<int64_t>(dDay) + DAYS_OLE_ZERO;
    if (nMs >= MS_PER_DAY)
    {
        nMs -= MS_PER_DAY;
        ++nDays;
    }
    SYSTEMTIME out;
    FillSystemTime(out, nDays, nMs);
    // st is written only on success.
    if (out.wYear < 100 || out.wYear > 9999)
        return false;
    st = out;
    return true;
}

bool Core_SystemTimeToVariantDate(const SYSTEMTIME& st, double& dDate)
{
    if (!IsValidFields(st, 100, 9999))
        return false;
    const int64_t nDays = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - DAYS_OLE_ZERO;
    const double dFraction = static_cast<double>(MsOfDay(st)) / static_cast<double>(MS_PER_DAY);
    // Mirrors the reading rule: for days before 1899-12-30 the fraction is subtracted, so
    // 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
    dDate = nDays >= 0 ? static_cast<double>(nDays) + dFraction : static_cast<double>(nDays) - dFraction;
    return true;
}

// ---- Core_CFileTime ----------------------------------------------------------------------------

Core_CFileTime::Core_CFileTime(const SYSTEMTIME& st) : FILETIME{0, 0}
{
    // The base starts at zero, so invalid fields leave the empty time.
    FromSystemTime(st);
}

bool Core_CFileTime::FromSystemTime(const SYSTEMTIME& st)
{
    if (Core_SystemTimeToFileTime(st, *this))
        return true;
    Clear();
    return false;
}

Core_CFileTime Core_CFileTime::ToLocal() const
{
    return Core_CFileTime(Core_FileTimeToLocalTime(*this));
}

int64_t Core_CFileTime::operator-(const FILETIME& other) const
{
    // The unsigned difference wraps, and the cast turns it into a negative span when other is
    // later than this time.
    return static_cast<int64_t>(GetTicks() - Core_FileTimeToTicks(other));
}

double Core_CFileTime::SecondsSince(const FILETIME& other) const
{
    return static_cast<double>(*this - other) / static_cast<double>(CORE_TICKS_PER_SECOND);
}

void Core_CFileTime::SetNow()
{
    Copy(Core_GetSystemTimeAsFileTime());
}

bool Core_CFileTime::SetSystemTime() const
{
    TimeState& s = TheTimeState();
    // The lock is held across the hook and the listeners; it is recursive, so they may read or set
    // the clock again on this thread.
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    SYSTEMTIME st;
    if (!Core_FileTimeToSystemTime(*this, st))
        return false;
    bool bOk;
    if (s.pfnSet)
        bOk = s.pfnSet(&st, s.pSetContext);
    else
    {
        int64_t nSeconds, nRemainder;
        TicksToUnix(GetTicks(), nSeconds, nRemainder);
        // The platform call takes nanoseconds, and the remainder counts 100 ns units, hence * 100.
        bOk = Platform_SetRealTime(nSeconds, static_cast<int32_t>(nRemainder * 100));
    }
    // Listeners run only after the clock was actually set.
    if (!bOk)
        return false;
    // A listener may register or unregister listeners: walk a snapshot and skip the ones that were
    // removed meanwhile; each runs with its current context.
    std::vector<CORE_TIMECHANGE_CALLBACK> snapshot;
    snapshot.reserve(s.listeners.size());
    // The map is ordered by function address, so listeners run in that order, not in the order
    // they were registered.
    for (const auto& entry : s.listeners)
        snapshot.push_back(entry.first);
    for (CORE_TIMECHANGE_CALLBACK pfn : snapshot)
    {
        auto it = s.listeners.find(pfn);
        if (it != s.listeners.end())
            pfn(it->second);
    }
    return true;
}

CORE_RESULT Core_CFileTime::ToText(char16_t* pBuf, size_t nSize, bool bMilliseconds) const
{
    // Unlike the free function, an empty value is written as its date (01/01/1601 00:00:00).
    return FileTimeToTextT(*this, pBuf, nSize, bMilliseconds, false);
}

CORE_RESULT Core_CFileTime::ToString(tstring& text, bool bMilliseconds) const
{
    // 32 characters are enough for the longest fixed format (23 characters plus the terminator).
    char16_t buf[32];
    const CORE_RESULT r = ToText(buf, 32, bMilliseconds);
    if (r == CORE_RESULT_OK)
        text = buf;
    else
        text.clear();
    return r;
}

CORE_RESULT Core_CFileTime::Format(const char16_t* pszMask, tstring& text, uint32_t nLanguage) const
{
    // The whole formatting work, including the language, is left to Core_CDateTimeFormat.
    Core_CDateTimeFormat format(pszMask);
    return format.Format(static_cast<const FILETIME&>(*this), text, nLanguage);
}

CORE_RESULT Core_CFileTime::Format(const char16_t* pszMask, char16_t* pBuf, size_t nSize, size_t* pnLen,
                                   uint32_t nLanguage) const
{
    Core_CDateTimeFormat format(pszMask);
    return format.Format(static_cast<const FILETIME&>(*this), pBuf, nSize, pnLen, nLanguage);
}

// ---- Clock service -----------------------------------------------------------------------------

void Core_GetSystemTime(SYSTEMTIME* pst)
{
    if (!pst)
        return;
    TimeState& s = TheTimeState();
    // The flag only spares the lock when no hook is installed; the hook itself is read under it.
    if (s.bHasGetHook.load(std::memory_order_acquire))
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        // A hook that returns false falls through to the platform clock, as it does when the hook
        // was removed after the flag was read.
        if (s.pfnGet && s.pfnGet(pst, s.pGetContext))
            return;
    }
    PlatformSystemTime(*pst);
}

Core_CFileTime Core_GetSystemTimeAsFileTime()
{
    SYSTEMTIME st;
    Core_GetSystemTime(&st);
    // Goes through the get hook, so it follows any installed clock, but it keeps only
    // milliseconds.
    return Core_CFileTime(st);
}

Core_CFileTime Core_GetUtcFileTime()
{
    int64_t nSeconds = 0;
    int32_t nNanos = 0;
    uint64_t nTicks = 0;
    // Bypasses the get hook and keeps 100 ns precision. If the platform read fails, or the time is
    // outside the tick range, the empty time is returned.
    if (!Platform_GetRealTime(&nSeconds, &nNanos) || !UnixToTicks(nSeconds, nNanos / 100, nTicks))
        return Core_CFileTime();
    Core_CFileTime ft;
    ft.SetTicks(nTicks);
    return ft;
}

void Core_SetSetTimeHook(CORE_SETTIME_HOOK pfnHook, void* pContext)
{
    TimeState& s = TheTimeState();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.pfnSet = pfnHook;
    // Removing the hook also drops its context.
    s.pSetContext = pfnHook ? pContext : nullptr;
}

void Core_SetGetTimeHook(CORE_GETTIME_HOOK pfnHook, void* pContext)
{
    TimeState& s = TheTimeState();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.pfnGet = pfnHook;
    s.pGetContext = pfnHook ? pContext : nullptr;
    // Stored last and with release order, under the lock, so a reader that sees true finds the
    // hook already in place.
    s.bHasGetHook.store(pfnHook != nullptr, std::memory_order_release);
}

bool Core_RegisterTimeChangeCallback(CORE_TIMECHANGE_CALLBACK pfnCallback, void* pContext)
{
    TimeState& s = TheTimeState();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // A null callback clears every listener.
    if (!pfnCallback)
    {
        s.listeners.clear();
        return true;
    }
    // Registering a function again only replaces its context; it never adds a second entry.
    s.listeners[pfnCallback] = pContext;
    return true;
}

bool Core_UnregisterTimeChangeCallback(CORE_TIMECHANGE_CALLBACK pfnCallback)
{
    TimeState& s = TheTimeState();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!pfnCallback)
    {
        s.listeners.clear();
        return true;
    }
    // False when the function was not registered.
    return s.listeners.erase(pfnCallback) != 0;
}

uint32_t Core_GetTickCount()
{
    // Cut to 32 bits, so the value wraps after 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(Platform_GetMonotonicMilliseconds());
}

uint64_t Core_GetTickCount64()
{
    return Platform_GetMonotonicMilliseconds();
}

// ---- Free functions ----------------------------------------------------------------------------

int Core_CompareFileTime(const FILETIME& a, const FILETIME& b)
{
    const uint64_t x = Core_FileTimeToTicks(a), y = Core_FileTimeToTicks(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

FILETIME Core_AddFileTime(const FILETIME& a, const FILETIME& b)
{
    // Both operands are raw tick counts, and the sum wraps modulo 2^64.
    return Core_TicksToFileTime(Core_FileTimeToTicks(a) + Core_FileTimeToTicks(b));
}

FILETIME Core_SubtractFileTime(const FILETIME& a, const FILETIME& b)
{
    return Core_TicksToFileTime(Core_FileTimeToTicks(a) - Core_FileTimeToTicks(b));
}

FILETIME Core_FileTimeToLocalTime(const FILETIME& ft)
{
    return ShiftZone(ft, true);
}

FILETIME Core_LocalTimeToFileTime(const FILETIME& ft)
{
    return ShiftZone(ft, false);
}

bool Core_SplitFileTime(const FILETIME& ft, tagCORE_DATETIME* pdt)
{
    if (!pdt)
        return false;
    SYSTEMTIME st;
    if (!Core_FileTimeToSystemTime(ft, st))
    {
        // On failure the output is zeroed rather than left as it was.
        std::memset(pdt, 0, sizeof(*pdt));
        return false;
    }
    *pdt = tagCORE_DATETIME{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
    return true;
}

bool Core_JoinFileTime(const tagCORE_DATETIME& dt, FILETIME* pft)
{
    if (!pft)
        return false;
    // The weekday field is set to 0 and ignored by the conversion.
    const SYSTEMTIME st{dt.wYear, dt.wMonth, 0, dt.wDay, dt.wHour, dt.wMinute, dt.wSecond, dt.wMilliseconds};
    return Core_SystemTimeToFileTime(st, *pft);
}

bool Core_MakeFileTime(FILETIME* pft, uint16_t nYear, uint16_t nMonth, uint16_t nDay, uint16_t nHour,
                       uint16_t nMinute, uint16_t nSecond, uint16_t nMilliseconds)
{
    return Core_JoinFileTime(tagCORE_DATETIME{nYear, nMonth, nDay, nHour, nMinute, nSecond, nMilliseconds},
                             pft);
}

int64_t Core_MakeTimeSpan(int32_t nMilliseconds, int32_t nSeconds, int32_t nMinutes, int32_t nHours,
                          int32_t nDays)
{
    // In 64 bits: 25 000 days already overflow a 32-bit count of seconds.
    const int64_t nTotalSeconds =
        static_cast<int64_t>(nSeconds) + 60LL * nMinutes + 3600LL * nHours + 86400LL * nDays;
    // Some 29 000 years still overflow the ticks: such a span is as long (or as short) as it gets.
    const int64_t nLimit = nTotalSeconds < 0 ? INT64_MIN : INT64_MAX;
    int64_t nTicks = 0;
    // Example: nDays 1 gives 86400 s, which is 864 000 000 000 ticks at 100 ns per tick, well
    // inside range.
    if (__builtin_mul_overflow(nTotalSeconds, CORE_TICKS_PER_SECOND, &nTicks) ||
        __builtin_add_overflow(nTicks, static_cast<int64_t>(nMilliseconds) * CORE_TICKS_PER_MILLISECOND,
                               &nTicks))
        return nLimit;
    return nTicks;
}

bool Core_VariantDateToFileTime(double dDate, FILETIME* pft)
{
    if (!pft)
        return false;
    // 0.0 maps to the empty time rather than to 1899-12-30 00:00, and Core_FileTimeToVariantDate
    // maps the empty time back to 0.0, so the two stay inverse for empty values.
    if (dDate == 0.0)
    {
        *pft = FILETIME{0, 0};
        return true;
    }
    SYSTEMTIME st;
    return Core_VariantDateToSystemTime(dDate, st) && Core_SystemTimeToFileTime(st, *pft);
}

bool Core_FileTimeToVariantDate(const FILETIME& ft, double* pdDate)
{
    if (!pdDate)
        return false;
    if (Core_IsFileTimeEmpty(ft))
    {
        *pdDate = 0.0;
        return true;
    }
    SYSTEMTIME st;
    return Core_FileTimeToSystemTime(ft, st) && Core_SystemTimeToVariantDate(st, *pdDate);
}

CORE_RESULT Core_FileTimeToTextA(const FILETIME& ft, char* pBuf, size_t nSize, bool bMilliseconds)
{
    // Unlike Core_CFileTime::ToText, the empty time gives an empty string here.
    return FileTimeToTextT(ft, pBuf, nSize, bMilliseconds, true);
}

CORE_RESULT Core_FileTimeToTextW(const FILETIME& ft, char16_t* pBuf, size_t nSize, bool bMilliseconds)
{
    return FileTimeToTextT(ft, pBuf, nSize, bMilliseconds, true);
}

CORE_RESULT Core_SystemTimeToTm(const SYSTEMTIME* pst, struct tm* ptm)
{
    if (!pst || !ptm)
        return CORE_RESULT_INVALID_ARG;
    // struct tm counts years from 1900, so earlier years are refused.
    if (pst->wYear < 1900)
        return CORE_RESULT_CONVERSION_ERROR;
    std::memset(ptm, 0, sizeof(*ptm));
    ptm->tm_year = pst->wYear - 1900;
    ptm->tm_mon = pst->wMonth - 1;
    ptm->tm_mday = pst->wDay;
    // The weekday is copied as given and not recomputed, and milliseconds are dropped.
    ptm->tm_wday = pst->wDayOfWeek;
    ptm->tm_hour = pst->wHour;
    ptm->tm_min = pst->wMinute;
    ptm->tm_sec = pst->wSecond;
    ptm->tm_yday = 0;
    // -1 leaves daylight saving time unknown, so mktime works it out; tm_yday is left at 0.
    ptm->tm_isdst = -1;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_StrPrintfVA(char* pBuf, size_t nSize, const char* pszFormat, const Core_FormatArgs& args)
{
    // The lambda only adapts Core_FormatStringA to the shared formatter; truncation and the result
    // codes come from StrPrintfT.
    return StrPrintfT(
        pBuf, nSize, pszFormat, args,
        [](std::string& s, const char* f, const Core_FormatArgs& a) { return Core_FormatStringA(s, f, a); });
}

CORE_RESULT Core_StrPrintfVW(char16_t* pBuf, size_t nSize, const char16_t* pszFormat,
                             const Core_FormatArgs& args)
{
    return StrPrintfT(pBuf, nSize, pszFormat, args,
                      [](std::u16string& s, const char16_t* f, const Core_FormatArgs& a) {
                          return Core_FormatStringW(s, f, a);
                      });
}
