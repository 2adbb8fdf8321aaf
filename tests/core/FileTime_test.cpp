/*
 * Checks the FILETIME helpers of core/FileTime.h: conversion between 100 ns ticks since 1601 and
 * calendar fields, OLE dates, text, arithmetic, local time under a written-out TZ rule, and a
 * clock service whose hooks can replace reading and setting the time. Make and FromFields build
 * values from fields, and Fields prints any value in one comparable form that includes the
 * weekday. ScopedTimeZone sets TZ for one test, and the ClockService fixture clears both hooks and
 * every listener after each test because they are process-wide state.
 */
#include "core/FileTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Builds a SYSTEMTIME with the weekday left 0; conversions to FILETIME accept it as it is, and
// conversions back fill in the real weekday.
SYSTEMTIME Make(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0,
                uint16_t ms = 0)
{
    return SYSTEMTIME{y, mo, 0, d, h, mi, s, ms};
}

Core_CFileTime FromFields(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0,
                          uint16_t s = 0, uint16_t ms = 0)
{
    Core_CFileTime ft;
    // EXPECT rather than ASSERT because ASSERT cannot return from a function with a value; bad
    // fields leave ft as default-constructed and record a failure.
    EXPECT_TRUE(ft.FromSystemTime(Make(y, mo, d, h, mi, s, ms)));
    return ft;
}

std::string Fields(const SYSTEMTIME& st)
{
    char buf[64];
    // Prints every field including the weekday as wN, so one string comparison checks them all.
    std::snprintf(buf, sizeof(buf), "%04u-%02u-%02u %02u:%02u:%02u.%03u w%u", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
    return buf;
}

std::string Fields(const FILETIME& ft)
{
    SYSTEMTIME st;
    // Values that convert to no calendar date print as "invalid".
    if (!Core_FileTimeToSystemTime(ft, st))
        return "invalid";
    return Fields(st);
}

// Sets TZ for one test and restores the previous value afterwards.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* pszZone)
    {
        const char* pOld = std::getenv("TZ");
        m_bHadOld = pOld != nullptr;
        if (pOld)
            m_old = pOld;
        setenv("TZ", pszZone, 1);
        // tzset makes the C library reread TZ; without it, local-time conversions could keep the
        // previous zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_bHadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        // Called again after restoring so later tests see the original zone.
        tzset();
    }

private:
    bool m_bHadOld = false;
    std::string m_old;
};
} // namespace

// ---- Civil dates ---------------------------------------------------------------------------------

TEST(FileTimeConversion, KnownInstants)
{
    struct Case
    {
        SYSTEMTIME st;
        uint64_t nTicks;
        uint16_t nWeekday;
    };
    // Weekday 0 is Sunday, so 1601-01-01 gives 1 and 1970-01-01 gives 4; the second row is
    // 11644473600 seconds times 10^7 ticks.
    const Case cases[] = {
        {Make(1601, 1, 1), 0, 1},                          // a Monday
        {Make(1970, 1, 1), 116444736000000000ULL, 4},      // a Thursday
        {Make(2000, 2, 29, 12), 125962992000000000ULL, 2}, // leap day of a 400-year
        {Make(2013, 9, 9, 14, 5, 6, 7), 130232091060070000ULL, 1},
    };
    for (const Case& c : cases)
    {
        FILETIME ft;
        ASSERT_TRUE(Core_SystemTimeToFileTime(c.st, ft)) << Fields(c.st);
        EXPECT_EQ(Core_FileTimeToTicks(ft), c.nTicks) << Fields(c.st);
        SYSTEMTIME back;
        ASSERT_TRUE(Core_FileTimeToSystemTime(ft, back));
        EXPECT_EQ(back.wDayOfWeek, c.nWeekday) << Fields(back);
        SYSTEMTIME expected = c.st;
        expected.wDayOfWeek = c.nWeekday;
        // The whole printed form is compared so each field, milliseconds included, must survive
        // the round trip.
        EXPECT_EQ(Fields(back), Fields(expected));
    }
}

TEST(FileTimeConversion, AgreesWithTheCLibraryAcrossCenturies)
{
    // Every 97 hours from 1970 to 2200 against gmtime_r: leap years, century rules, weekdays.
    for (int64_t t = 0; t < 7258118400LL; t += 97 * 3600 + 13)
    {
        // The extra 13 seconds per step shift the time of day, so seconds and minutes vary across
        // the run, not just hours.
        const time_t tt = static_cast<time_t>(t);
        tm g{};
        ASSERT_TRUE(gmtime_r(&tt, &g));
        // The Unix second is shifted by 11644473600 s, the span from 1601 to 1970, and scaled by
        // 10^7 ticks per second.
        FILETIME ft = Core_TicksToFileTime(static_cast<uint64_t>(t + 11644473600LL) * 10000000ULL);
        SYSTEMTIME st;
        ASSERT_TRUE(Core_FileTimeToSystemTime(ft, st));
        ASSERT_EQ(st.wYear, g.tm_year + 1900) << t;
        ASSERT_EQ(st.wMonth, g.tm_mon + 1) << t;
        ASSERT_EQ(st.wDay, g.tm_mday) << t;
        ASSERT_EQ(st.wDayOfWeek, g.tm_wday) << t;
        ASSERT_EQ(st.wHour, g.tm_hour) << t;
        ASSERT_EQ(st.wMinute, g.tm_min) << t;
        ASSERT_EQ(st.wSecond, g.tm_sec) << t;
        FILETIME back;
        ASSERT_TRUE(Core_SystemTimeToFileTime(st, back));
        // Converting the fields back must give the very same tick count.
        ASSERT_EQ(Core_FileTimeToTicks(back), Core_FileTimeToTicks(ft));
    }
}

TEST(FileTimeConversion, RefusesFieldsThatFormNoDate)
{
    // Each entry breaks one rule: year before 1601, month 0 or 13, 29 February in 2013 and in 1900
    // (a century year not divisible by 400), 31 April, day 0, hour 24, minute 60, second 60, 1000
    // ms, and a date in year 30828, which is refused even though the last valid tick falls in that
    // year.
    const SYSTEMTIME bad[] = {
        Make(1600, 12, 31),
        Make(2013, 0, 1),
        Make(2013, 13, 1),
        Make(2013, 2, 29),
        Make(1900, 2, 29),
        Make(2013, 4, 31),
        Make(2013, 1, 0),
        Make(2013, 1, 1, 24),
        Make(2013, 1, 1, 0, 60),
        Make(2013, 1, 1, 0, 0, 60),
        Make(2013, 1, 1, 0, 0, 0, 1000),
        Make(30828, 1, 1),
    };
    for (const SYSTEMTIME& st : bad)
    {
        // Prefilled so the test can see a failed conversion leaves the output untouched.
        FILETIME ft{123, 456};
        EXPECT_FALSE(Core_SystemTimeToFileTime(st, ft)) << Fields(st);
        EXPECT_EQ(ft.dwLowDateTime, 123u);
        Core_CFileTime cft(st);
        // Constructing from bad fields gives an empty time rather than a partial one.
        EXPECT_TRUE(cft.IsEmpty());
    }
    SYSTEMTIME st;
    // Tick counts from 2^63 up have no date; 2^63 - 1 is the last one that converts.
    EXPECT_FALSE(Core_FileTimeToSystemTime(Core_TicksToFileTime(1ULL << 63), st));
    ASSERT_TRUE(Core_FileTimeToSystemTime(Core_TicksToFileTime((1ULL << 63) - 1), st));
    EXPECT_EQ(st.wYear, 30828);
}

TEST(FileTimeConversion, SplitJoinAndMake)
{
    FILETIME ft{};
    // Fields are given in order from year down to milliseconds.
    ASSERT_TRUE(Core_MakeFileTime(&ft, 2013, 9, 9, 14, 5, 6, 7));
    tagCORE_DATETIME dt{};
    ASSERT_TRUE(Core_SplitFileTime(ft, &dt));
    EXPECT_EQ(dt.wYear, 2013);
    EXPECT_EQ(dt.wMonth, 9);
    EXPECT_EQ(dt.wDay, 9);
    EXPECT_EQ(dt.wHour, 14);
    EXPECT_EQ(dt.wMinute, 5);
    EXPECT_EQ(dt.wSecond, 6);
    EXPECT_EQ(dt.wMilliseconds, 7);
    FILETIME joined{};
    ASSERT_TRUE(Core_JoinFileTime(dt, &joined));
    // Splitting and joining again gives back the same instant.
    EXPECT_EQ(Core_CompareFileTime(ft, joined), 0);

    dt.wDay = 31; // 31 September
    // 31 September forms no date, so the join fails.
    EXPECT_FALSE(Core_JoinFileTime(dt, &joined));
    EXPECT_FALSE(Core_MakeFileTime(&joined, 2013, 2, 29));

    // Prefilled fields show that a failed split zeroes the whole output.
    tagCORE_DATETIME zeroed{1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(Core_SplitFileTime(Core_TicksToFileTime(~0ULL), &zeroed));
    EXPECT_EQ(zeroed.wYear, 0);
    EXPECT_EQ(zeroed.wMilliseconds, 0);
}

// ---- OLE dates -----------------------------------------------------------------------------------

TEST(FileTimeOleDate, DaysSince1899WithTheTimeOfDayAsFraction)
{
    struct Case
    {
        double dDate;
        const char* pszExpected;
    };
    // OLE dates count days from 1899-12-30. For a negative value the integer part picks the day
    // while the fraction still counts forward from midnight: -1.25 is day -1 at 06:00, which is
    // 1899-12-29, and -0.5 is 12:00 on day 0 itself.
    const Case cases[] = {
        {0.0, "1899-12-30 00:00:00.000 w6"},
        {1.0, "1899-12-31 00:00:00.000 w0"},
        {-1.25, "1899-12-29 06:00:00.000 w5"}, // the fraction counts forward within the day
        {2.5, "1900-01-01 12:00:00.000 w1"},
        {-0.5, "1899-12-30 12:00:00.000 w6"},
        {41526.25, "2013-09-09 06:00:00.000 w1"},
        {41526.0 + 1.6 / 86400000.0, "2013-09-09 00:00:00.002 w1"}, // nearest millisecond
        {2958465.99999, "9999-12-31 23:59:59.136 w5"},
    };
    for (const Case& c : cases)
    {
        SYSTEMTIME st{};
        ASSERT_TRUE(Core_VariantDateToSystemTime(c.dDate, st)) << c.dDate;
        EXPECT_EQ(Fields(st), c.pszExpected) << c.dDate;
        double dBack = 1e9;
        ASSERT_TRUE(Core_SystemTimeToVariantDate(st, dBack));
        // -0.5 and 0.5 name the same instant and the way back yields the positive form; the
        // tolerance is one millisecond expressed in days.
        EXPECT_NEAR(dBack, c.dDate == -0.5 ? 0.5 : c.dDate, 1.0 / 86400000.0) << c.dDate;
    }
    SYSTEMTIME st{};
    EXPECT_FALSE(Core_VariantDateToSystemTime(std::nan(""), st));
    // NaN and day counts beyond the supported range, 3e6 and -7e5, are refused.
    EXPECT_FALSE(Core_VariantDateToSystemTime(3e6, st));
    EXPECT_FALSE(Core_VariantDateToSystemTime(-7e5, st));
    double d = 0;
    // 30 February forms no date.
    EXPECT_FALSE(Core_SystemTimeToVariantDate(Make(2013, 2, 30), d));
}

TEST(FileTimeOleDate, ZeroIsTheEmptyTime)
{
    FILETIME ft{1, 1};
    // OLE date 0 maps to the empty FILETIME rather than to midnight of 1899-12-30, and the empty
    // FILETIME maps back to 0.
    ASSERT_TRUE(Core_VariantDateToFileTime(0.0, &ft));
    EXPECT_TRUE(Core_IsFileTimeEmpty(ft));
    double d = 99.0;
    ASSERT_TRUE(Core_FileTimeToVariantDate(ft, &d));
    EXPECT_EQ(d, 0.0);

    ASSERT_TRUE(Core_VariantDateToFileTime(41526.5, &ft));
    EXPECT_EQ(Fields(ft), "2013-09-09 12:00:00.000 w1");
    ASSERT_TRUE(Core_FileTimeToVariantDate(ft, &d));
    EXPECT_DOUBLE_EQ(d, 41526.5);
    ASSERT_TRUE(Core_VariantDateToFileTime(-1.25, &ft));
    EXPECT_EQ(Fields(ft), "1899-12-29 06:00:00.000 w5");
    // Before 1601 an OLE date has no FILETIME.
    EXPECT_FALSE(Core_VariantDateToFileTime(-110000.0, &ft));
}

// ---- Text --------------------------------------------------------------------------------------

TEST(FileTimeText, DayFirstWithOptionalMilliseconds)
{
    const Core_CFileTime ft = FromFields(2013, 9, 9, 14, 5, 6, 7);
    char16_t buf[32];
    // Text is dd/mm/yyyy hh:mm:ss, with .mmm appended when milliseconds are asked for.
    ASSERT_EQ(ft.ToText(buf, 32, false), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"09/09/2013 14:05:06");
    ASSERT_EQ(ft.ToText(buf, 32, true), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"09/09/2013 14:05:06.007");
    // The 19 characters need a 20-unit buffer for the terminator.
    EXPECT_EQ(ft.ToText(buf, 19, false), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(ft.ToText(buf, 20, false), CORE_RESULT_OK);
    // All bits set is past the last date, so formatting reports a conversion error.
    EXPECT_EQ(Core_CFileTime(0xFFFFFFFF, 0xFFFFFFFF).ToText(buf, 32, false), CORE_RESULT_CONVERSION_ERROR);

    tstring text;
    EXPECT_EQ(ft.ToString(text, true), CORE_RESULT_OK);
    EXPECT_EQ(text, u"09/09/2013 14:05:06.007");

    char narrow[32];
    EXPECT_EQ(Core_FileTimeToTextA(ft, narrow, sizeof(narrow), true), CORE_RESULT_OK);
    EXPECT_STREQ(narrow, "09/09/2013 14:05:06.007");
    // The 23 characters with milliseconds need 24 bytes.
    EXPECT_EQ(Core_FileTimeToTextA(ft, narrow, 23, true), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(Core_FileTimeToTextA(ft, nullptr, 23, true), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_FileTimeToTextW(Core_TicksToFileTime(1ULL << 63), buf, 32, false),
              CORE_RESULT_CONVERSION_ERROR);

    buf[0] = u'x';
    // A zero FILETIME formats as empty text with OK rather than as 1601-01-01.
    EXPECT_EQ(Core_FileTimeToTextW(FILETIME{0, 0}, buf, 32, true), CORE_RESULT_OK);
    EXPECT_EQ(buf[0], 0);
}

TEST(FileTimeText, FormatThroughADateMask)
{
    const Core_CFileTime ft = FromFields(2013, 8, 5, 14, 5);
    tstring text;
    // In the mask, mm after hh is minutes and elsewhere the month; the lower-case t comes out as
    // 'T'.
    EXPECT_EQ(ft.Format(u"yyyy-mm-ddthh:mm", text, 1), CORE_RESULT_OK);
    EXPECT_EQ(text, u"2013-08-05T14:05");
    char16_t buf[64];
    size_t nLen = 0;
    EXPECT_EQ(ft.Format(u"dd.mm.yy", buf, 64, &nLen, 1), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"05.08.13");
    // nLen receives the length written, without the terminator.
    EXPECT_EQ(nLen, 8u);
}

TEST(FileTimeText, SystemTimeToTm)
{
    tm t{};
    SYSTEMTIME st = Make(2013, 9, 9, 14, 5, 6);
    st.wDayOfWeek = 1;
    // tm_year counts from 1900 and tm_mon from 0; the weekday is copied from wDayOfWeek, tm_yday
    // is left 0 and tm_isdst is set to -1.
    ASSERT_EQ(Core_SystemTimeToTm(&st, &t), CORE_RESULT_OK);
    EXPECT_EQ(t.tm_year, 113);
    EXPECT_EQ(t.tm_mon, 8);
    EXPECT_EQ(t.tm_mday, 9);
    EXPECT_EQ(t.tm_wday, 1);
    EXPECT_EQ(t.tm_hour, 14);
    EXPECT_EQ(t.tm_min, 5);
    EXPECT_EQ(t.tm_sec, 6);
    EXPECT_EQ(t.tm_yday, 0);
    EXPECT_EQ(t.tm_isdst, -1);
    st.wYear = 1899;
    // A year before 1900 is refused with a conversion error.
    EXPECT_EQ(Core_SystemTimeToTm(&st, &t), CORE_RESULT_CONVERSION_ERROR);
    EXPECT_EQ(Core_SystemTimeToTm(nullptr, &t), CORE_RESULT_INVALID_ARG);
}

TEST(FileTimeText, BoundedPrint)
{
    char16_t w[8];
    EXPECT_EQ(Core_StrPrintfW(w, 8, u"%s-%d", u"ab", 42), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(w), u"ab-42");
    // The overflowing result is cut to 7 units plus a terminator and reported as BUFFER_TOO_SMALL.
    EXPECT_EQ(Core_StrPrintfW(w, 8, u"%s-%d", u"abcdef", 42), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::u16string(w), u"abcdef-");                    // cut, still terminated
    EXPECT_EQ(Core_StrPrintfW(w, 8, u"%d"), CORE_RESULT_FAILED); // missing argument
    // A formatting failure leaves the buffer empty.
    EXPECT_EQ(w[0], 0);

    char a[6];
    // The text is "ab" plus two two-byte UTF-8 sequences, 6 bytes; only 5 fit beside the
    // terminator, and the cut backs off to 4 so no sequence is split.
    EXPECT_EQ(Core_StrPrintfA(a, 6, "%s", "ab\xC3\xA9\xC3\xA9"), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_STREQ(a, "ab\xC3\xA9"); // never half a character
    // A null buffer is rejected.
    EXPECT_EQ(Core_StrPrintfA(nullptr, 6, "x"), CORE_RESULT_INVALID_ARG);
}

// ---- Arithmetic ----------------------------------------------------------------------------------

TEST(FileTimeArithmetic, DifferencesSumsAndSpans)
{
    const Core_CFileTime a = FromFields(2013, 9, 9, 14, 5, 6);
    const Core_CFileTime b = FromFields(2013, 9, 9, 14, 6, 36);
    // The two instants are 90 seconds apart, and SecondsSince is signed.
    EXPECT_DOUBLE_EQ(b.SecondsSince(a), 90.0);
    EXPECT_DOUBLE_EQ(a.SecondsSince(b), -90.0);
    // Subtraction gives ticks: 90 s times 10^7 is 900000000.
    EXPECT_EQ(b - a, 900000000);
    EXPECT_EQ(Core_CompareFileTime(a, b), -1);
    EXPECT_EQ(Core_CompareFileTime(b, a), 1);
    EXPECT_EQ(Core_CompareFileTime(a, a), 0);

    // The low words add with a carry into the high word, exactly like a 64-bit sum.
    FILETIME carry = Core_AddFileTime(FILETIME{0xFFFFFFFF, 0}, FILETIME{1, 0});
    EXPECT_EQ(carry.dwLowDateTime, 0u);
    EXPECT_EQ(carry.dwHighDateTime, 1u);
    FILETIME noCarry = Core_AddFileTime(FILETIME{0xFFFFFFFE, 0}, FILETIME{1, 0});
    EXPECT_EQ(noCarry.dwLowDateTime, 0xFFFFFFFFu);
    EXPECT_EQ(noCarry.dwHighDateTime, 0u);
    // {0, 1} is 2^32 ticks; subtracting one borrows from the high word.
    FILETIME borrow = Core_SubtractFileTime(FILETIME{0, 1}, FILETIME{1, 0});
    EXPECT_EQ(borrow.dwLowDateTime, 0xFFFFFFFFu);
    EXPECT_EQ(borrow.dwHighDateTime, 0u);

    // Arguments run from milliseconds up to days: 500 ms plus 1 s plus 1 day is 86401.5 s, which
    // is 864015000000 ticks; the next line is one hour.
    EXPECT_EQ(Core_MakeTimeSpan(500, 1, 0, 0, 1), 864015000000LL);
    EXPECT_EQ(Core_MakeTimeSpan(0, 0, 0, 1), 36000000000LL);
    // 30 000 days are more seconds than a signed 32-bit count holds.
    EXPECT_EQ(Core_MakeTimeSpan(0, 0, 0, 0, 30000), 30000LL * 86400 * 10000000);
    // A negative part gives a negative span.
    EXPECT_EQ(Core_MakeTimeSpan(0, -1), -10000000LL);
    // Beyond 64 bits of ticks (about 29 000 years) the span stops at the end of the range.
    EXPECT_EQ(Core_MakeTimeSpan(0, 0, 0, 0, INT32_MAX), INT64_MAX);
    EXPECT_EQ(Core_MakeTimeSpan(0, 0, 0, 0, INT32_MIN), INT64_MIN);
    // Milliseconds and days that overflow only together still clamp to the maximum.
    EXPECT_EQ(Core_MakeTimeSpan(INT32_MAX, 0, 0, 0, 10675199), INT64_MAX);
    // 10675199 days alone still fits in 64 bits.
    EXPECT_EQ(Core_MakeTimeSpan(0, 0, 0, 0, 10675199), 10675199LL * 86400 * 10000000);
}

// ---- Local time --------------------------------------------------------------------------------

TEST(FileTimeLocal, FollowsTheZoneRulesOfTheDateItself)
{
    // Central European rules written out, so no zone database is needed.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case
    {
        SYSTEMTIME utc;
        const char* pszLocal;
    };
    // Under this rule the offset is +1 h in winter and +2 h in summer; summer starts at 01:00 UTC
    // on the last Sunday of March and ends at 01:00 UTC on the last Sunday of October, so the two
    // 02:30 rows come from UTC instants an hour apart.
    const Case cases[] = {
        {Make(2013, 1, 15, 12), "2013-01-15 13:00:00.000 w2"},
        {Make(2013, 7, 15, 12), "2013-07-15 14:00:00.000 w1"},
        {Make(2013, 3, 31, 0, 59, 59, 999), "2013-03-31 01:59:59.999 w0"}, // last instant of winter time
        {Make(2013, 3, 31, 1), "2013-03-31 03:00:00.000 w0"},              // the hour 02:00-03:00 is skipped
        {Make(2013, 10, 27, 0, 30), "2013-10-27 02:30:00.000 w0"},         // 02:30 summer time
        {Make(2013, 10, 27, 1, 30), "2013-10-27 02:30:00.000 w0"},         // 02:30 again, winter time
    };
    for (const Case& c : cases)
    {
        const Core_CFileTime utc(c.utc);
        EXPECT_EQ(Fields(Core_FileTimeToLocalTime(utc)), c.pszLocal) << Fields(c.utc);
        // The member ToLocal and the free function must agree.
        EXPECT_EQ(Fields(utc.ToLocal()), c.pszLocal);
    }
    // Unambiguous local times go back to the same instant.
    for (const Case& c : {cases[0], cases[1], cases[2], cases[3]})
    {
        const Core_CFileTime utc(c.utc);
        // The two October rows are left out because local 02:30 names two instants there.
        EXPECT_EQ(Fields(Core_LocalTimeToFileTime(utc.ToLocal())), Fields(utc));
    }
}

TEST(FileTimeLocal, UtcZoneIsTheIdentityAndBadValuesStay)
{
    ScopedTimeZone zone("UTC0");
    const Core_CFileTime ft = FromFields(2013, 9, 9, 14, 5, 6, 7);
    // Under UTC both directions are the identity.
    EXPECT_EQ(Core_CompareFileTime(Core_FileTimeToLocalTime(ft), ft), 0);
    EXPECT_EQ(Core_CompareFileTime(Core_LocalTimeToFileTime(ft), ft), 0);
    // A value that is no date comes back unchanged.
    const FILETIME bad = Core_TicksToFileTime(~0ULL);
    EXPECT_EQ(Core_FileTimeToTicks(Core_FileTimeToLocalTime(bad)), ~0ULL);
}

// ---- The clock service ---------------------------------------------------------------------------

namespace
{
// Collects hook and listener calls in order, reached through their context pointers.
struct HookLog
{
    std::vector<std::string> calls;
};

// Answers every read with the SYSTEMTIME its context points to.
bool FixedTimeHook(SYSTEMTIME* pst, void* pContext)
{
    *pst = *static_cast<const SYSTEMTIME*>(pContext);
    return true;
}

// Declines, so the clock falls back to the platform time.
bool DecliningGetHook(SYSTEMTIME*, void*)
{
    return false;
}

bool AcceptSetHook(const SYSTEMTIME* pst, void* pContext)
{
    static_cast<HookLog*>(pContext)->calls.push_back("set " + Fields(*pst));
    return true;
}

bool RefuseSetHook(const SYSTEMTIME*, void* pContext)
{
    static_cast<HookLog*>(pContext)->calls.push_back("refused");
    return false;
}

void ListenerA(void* pContext)
{
    static_cast<HookLog*>(pContext)->calls.push_back("A");
}

void ListenerB(void* pContext)
{
    static_cast<HookLog*>(pContext)->calls.push_back("B");
}

void SelfRemovingListener(void* pContext)
{
    static_cast<HookLog*>(pContext)->calls.push_back("self");
    // Removes itself while the listeners are being called.
    Core_UnregisterTimeChangeCallback(&SelfRemovingListener);
}

void RemoveAllListener(void* pContext)
{
    static_cast<HookLog*>(pContext)->calls.push_back("all");
    // A null function removes every listener, including those still waiting to run.
    Core_UnregisterTimeChangeCallback(nullptr);
}

class ClockService : public ::testing::Test
{
protected:
    // TearDown runs even when a test fails midway, so no hook or listener leaks into the next
    // test.
    void TearDown() override
    {
        Core_SetGetTimeHook(nullptr, nullptr);
        Core_SetSetTimeHook(nullptr, nullptr);
        Core_UnregisterTimeChangeCallback(nullptr);
    }
};
} // namespace

TEST_F(ClockService, GetTimeHookReplacesTheClockOnlyWhenItAnswers)
{
    // Core_GetUtcFileTime reads the platform clock directly and serves as the reference for the
    // checks below.
    const Core_CFileTime platform = Core_GetUtcFileTime();
    ASSERT_FALSE(platform.IsEmpty());

    Core_SetGetTimeHook(&DecliningGetHook, nullptr);
    // A declining hook leaves the real time; the hour of slack avoids depending on the exact
    // moment.
    EXPECT_LT(std::abs(Core_GetSystemTimeAsFileTime().SecondsSince(platform)), 3600.0);

    SYSTEMTIME fixed = Make(2030, 1, 1);
    Core_SetGetTimeHook(&FixedTimeHook, &fixed);
    EXPECT_EQ(Fields(Core_GetSystemTimeAsFileTime()), "2030-01-01 00:00:00.000 w2");
    Core_CFileTime now;
    // SetNow reads through the hook as well.
    now.SetNow();
    EXPECT_EQ(Fields(now), "2030-01-01 00:00:00.000 w2");
    // The platform clock is never hooked.
    EXPECT_LT(std::abs(Core_GetUtcFileTime().SecondsSince(platform)), 3600.0);

    Core_SetGetTimeHook(nullptr, nullptr);
    EXPECT_LT(std::abs(Core_GetSystemTimeAsFileTime().SecondsSince(platform)), 3600.0);
}

TEST_F(ClockService, SettingTellsListenersInAddressOrderOnlyOnSuccess)
{
    HookLog log;
    Core_SetSetTimeHook(&RefuseSetHook, &log);
    ASSERT_TRUE(Core_RegisterTimeChangeCallback(&ListenerA, &log));
    ASSERT_TRUE(Core_RegisterTimeChangeCallback(&ListenerB, &log));
    EXPECT_FALSE(FromFields(2020, 5, 6).SetSystemTime());
    // A refusing set hook stops the change, and neither listener hears of it.
    EXPECT_EQ(log.calls, std::vector<std::string>{"refused"});

    log.calls.clear();
    Core_SetSetTimeHook(&AcceptSetHook, &log);
    EXPECT_TRUE(FromFields(2020, 5, 6, 7, 8, 9).SetSystemTime());
    // Listeners run in order of function address, so the expected order is computed from the two
    // addresses.
    const bool bAFirst = reinterpret_cast<uintptr_t>(&ListenerA) < reinterpret_cast<uintptr_t>(&ListenerB);
    const std::vector<std::string> expected = {"set 2020-05-06 07:08:09.000 w3", bAFirst ? "A" : "B",
                                               bAFirst ? "B" : "A"};
    EXPECT_EQ(log.calls, expected);

    // A value that is no date reaches neither hook nor listener.
    log.calls.clear();
    EXPECT_FALSE(Core_CFileTime(0xFFFFFFFF, 0xFFFFFFFF).SetSystemTime());
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(ClockService, RegistrationKeepsOneEntryPerFunction)
{
    HookLog first, second;
    Core_SetSetTimeHook(&AcceptSetHook, &first);
    Core_RegisterTimeChangeCallback(&ListenerA, &first);
    Core_RegisterTimeChangeCallback(&ListenerA, &second); // same function: the new context wins
    EXPECT_TRUE(FromFields(2020, 1, 1).SetSystemTime());
    EXPECT_EQ(second.calls, std::vector<std::string>{"A"});
    // first saw only the set hook's entry, which shows ListenerA ran with the second context.
    EXPECT_EQ(first.calls.size(), 1u); // only the set hook

    EXPECT_TRUE(Core_UnregisterTimeChangeCallback(&ListenerA));
    // Unregistering a function that is no longer registered returns false.
    EXPECT_FALSE(Core_UnregisterTimeChangeCallback(&ListenerA));
    Core_RegisterTimeChangeCallback(&ListenerA, &first);
    Core_RegisterTimeChangeCallback(&ListenerB, &first);
    EXPECT_TRUE(Core_RegisterTimeChangeCallback(nullptr, nullptr)); // null removes all
    first.calls.clear();
    EXPECT_TRUE(FromFields(2020, 1, 1).SetSystemTime());
    // Only the set hook logged, so no listener remained.
    EXPECT_EQ(first.calls.size(), 1u);
}

TEST_F(ClockService, ListenersMayUnregisterWhileTheyRun)
{
    HookLog log;
    Core_SetSetTimeHook(&AcceptSetHook, &log);
    Core_RegisterTimeChangeCallback(&SelfRemovingListener, &log);
    Core_RegisterTimeChangeCallback(&ListenerA, &log);
    Core_RegisterTimeChangeCallback(&ListenerB, &log);
    ASSERT_TRUE(FromFields(2020, 1, 1).SetSystemTime());
    // Each ran once; the self-removing one is gone the next time.
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "self"), 1);
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "A"), 1);
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "B"), 1);
    log.calls.clear();
    ASSERT_TRUE(FromFields(2020, 1, 1).SetSystemTime());
    // Unregistering during the run took effect for later changes.
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "self"), 0);

    // One that removes every listener: those that have not run yet are skipped.
    Core_UnregisterTimeChangeCallback(nullptr);
    Core_RegisterTimeChangeCallback(&RemoveAllListener, &log);
    Core_RegisterTimeChangeCallback(&ListenerA, &log);
    Core_RegisterTimeChangeCallback(&ListenerB, &log);
    log.calls.clear();
    ASSERT_TRUE(FromFields(2020, 1, 1).SetSystemTime());
    const auto itAll = std::find(log.calls.begin(), log.calls.end(), "all");
    ASSERT_NE(itAll, log.calls.end());
    // With "all" last, the listeners after it in address order were skipped; those before it may
    // have run.
    EXPECT_EQ(log.calls.end() - itAll, 1); // nothing after it
}

TEST_F(ClockService, HookRemovedWhileOtherThreadsReadTheClock)
{
    // The hook and its context are read together under the time lock: a reader never calls a
    // hook that was removed, nor one with another hook's context.
    static SYSTEMTIME s_fixed = Make(2030, 1, 1);
    std::atomic<bool> bStop{false};
    std::atomic<int> nBad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!bStop.load())
            {
                SYSTEMTIME st{};
                Core_GetSystemTime(&st);
                // A reader accepts the hooked year 2030 or a plausible real year; anything else
                // means a hook ran with a wrong context.
                if (st.wYear != 2030 && (st.wYear < 2020 || st.wYear > 2200))
                    ++nBad;
            }
        });
    // Installing and removing the hook in a tight loop races the readers as often as possible.
    for (int i = 0; i < 20000; ++i)
    {
        Core_SetGetTimeHook(&FixedTimeHook, &s_fixed);
        Core_SetGetTimeHook(nullptr, nullptr);
    }
    bStop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(nBad.load(), 0);
}

TEST(TickCount, MonotonicMilliseconds)
{
    const uint64_t n64 = Core_GetTickCount64();
    const uint32_t n32 = Core_GetTickCount();
    // The 32-bit count must match the low 32 bits of the 64-bit one within 10 s; unsigned
    // subtraction keeps this right across a wrap.
    EXPECT_LT(static_cast<uint32_t>(n32 - static_cast<uint32_t>(n64)), 10000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t nLater = GetTickCount64();
    // After a 20 ms sleep at least 15 ms must have passed, leaving room for coarse timer steps.
    EXPECT_GE(nLater, n64 + 15);
    EXPECT_EQ(static_cast<uint32_t>(GetTickCount() - n32) >= 15u, true);
}
