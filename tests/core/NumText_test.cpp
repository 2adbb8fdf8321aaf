/*
 * Checks the number-text conversions against fixed tables. Doubles are written in a short form
 * with a three-digit exponent, and the Gcvt form keeps a final point. Integers of each width,
 * bools, and readers for double, 32-bit and 64-bit integers are checked in both narrow and UTF-16
 * forms. Each case runs through both widths and must give the same result code and value.
 * Out-parameters start at marker values so the tests see what a failing call still writes.
 */
#include "core/NumText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

TEST(NumText, DoubleToText)
{
    struct Case
    {
        double value;
        const char* expected;
    };
    // Whole values lose the point; 99999999999999 (14 digits) stays fixed while 1e14 switches to
    // "1.e+014", and 1e-5 is written with an exponent. 0.1 + 0.2 prints as "0.3" because its tiny
    // binary error is rounded away.
    const Case cases[] = {
        {12.0, "12"},         {-0.5, "-0.5"},
        {100.0, "100"},       {0.25, "0.25"},
        {0.0, "0"},           {1e-5, "1.e-005"},
        {123.456, "123.456"}, {-1234567.125, "-1234567.125"},
        {1e14, "1.e+014"},    {99999999999999.0, "99999999999999"},
        {0.1 + 0.2, "0.3"},
    };
    for (const Case& c : cases)
    {
        char buf[64];
        size_t n = 0;
        ASSERT_EQ(Core_DoubleToText(c.value, buf, sizeof(buf), &n), CORE_RESULT_OK);
        EXPECT_STREQ(buf, c.expected);
        // n counts the characters without the terminator.
        EXPECT_EQ(n, std::strlen(c.expected));
        char16_t wbuf[64];
        ASSERT_EQ(Core_DoubleToText(c.value, wbuf, 64, &n), CORE_RESULT_OK);
        EXPECT_EQ(std::u16string(wbuf), std::u16string(c.expected, c.expected + n));
    }
}

TEST(NumText, DoubleToTextLeavesSmallBuffersUntouched)
{
    char buf[3] = {'x', 'y', 'z'};
    size_t n = 7;
    // "12" needs 3 units with its terminator; with 2 the call fails and the buffer keeps its old
    // contents.
    EXPECT_EQ(Core_DoubleToText(12.0, buf, 2, &n), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(buf[1], 'y');
    EXPECT_EQ(Core_DoubleToText(12.0, buf, 3, &n), CORE_RESULT_OK);
    EXPECT_STREQ(buf, "12");
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(Core_DoubleToText(1.0, static_cast<char*>(nullptr), 3), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_DoubleToText(1.0, buf, 0), CORE_RESULT_INVALID_ARG);
}

TEST(NumText, DoubleTextIgnoresTheProcessLocale)
{
    // A locale with a decimal comma must change neither writing nor reading.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The current name is copied because the text setlocale returns may be overwritten by the next
    // call.
    const std::string saved = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    char buf[32];
    EXPECT_EQ(Core_DoubleToText(2.5, buf, sizeof(buf)), CORE_RESULT_OK);
    double d = 0;
    const CORE_RESULT r = Core_TextToDouble("2.5", &d);
    // Restored before any check, so later tests run in the saved locale even when one fails.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_STREQ(buf, "2.5");
    EXPECT_EQ(r, CORE_RESULT_OK);
    EXPECT_EQ(d, 2.5);
}

TEST(NumText, GcvtKeepsTheFinalPointThatTextFormsDrop)
{
    char buf[352];
    // Gcvt returns the length written: 100 becomes "100.", 4 characters, where DoubleToText gives
    // "100".
    EXPECT_EQ(Core_Gcvt(100.0, 14, buf, sizeof(buf)), 4);
    EXPECT_STREQ(buf, "100.");
    EXPECT_EQ(Core_Gcvt(1e20, 14, buf, sizeof(buf)), 7);
    EXPECT_STREQ(buf, "1.e+020");
    // Fourteen significant digits: 0.123456789012345 is cut to "0.12345678901234", 16 characters.
    EXPECT_EQ(Core_Gcvt(0.123456789012345, 14, buf, sizeof(buf)), 16);
    EXPECT_STREQ(buf, "0.12345678901234");
    EXPECT_EQ(Core_Gcvt(-1.7976931348623157e308, 14, buf, sizeof(buf)), 21);
    EXPECT_STREQ(buf, "-1.7976931348623e+308");
    EXPECT_EQ(Core_Gcvt(5e-324, 14, buf, sizeof(buf)), 20);
    EXPECT_EQ(Core_Gcvt(100.0, 14, buf, 4), -1); // does not fit with its terminator
    // GcvtText drops the final point: at 6 digits 9.9999999999999999 gives "10", 123456.7 rounds
    // to "123457", and 1234567, needing 7 digits, goes to exponent form.
    EXPECT_EQ(Core_GcvtText(9.9999999999999999, 6), "10");
    EXPECT_EQ(Core_GcvtText(123456.7, 6), "123457");
    EXPECT_EQ(Core_GcvtText(1234567.0, 6), "1.23457e+006");
}

TEST(NumText, IntegerTexts)
{
    char16_t w[40];
    char n[40];
    size_t len = 0;
    EXPECT_EQ(Core_LongToText(INT32_MIN, n, sizeof(n), &len), CORE_RESULT_OK);
    EXPECT_STREQ(n, "-2147483648");
    EXPECT_EQ(len, 11u);
    EXPECT_EQ(Core_ULongToText(UINT32_MAX, w, 40, &len), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(w), u"4294967295");
    EXPECT_EQ(Core_ShortToText(INT16_MIN, w, 40, &len), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(w), u"-32768");
    EXPECT_EQ(Core_UShortToText(UINT16_MAX, w, 40, &len), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(w), u"65535");
    EXPECT_EQ(Core_Int64ToText(INT64_MIN, w, 40, &len), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(w), u"-9223372036854775808");
    EXPECT_EQ(Core_UInt64ToText(UINT64_MAX, w, 40, &len), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(w), u"18446744073709551615");
    EXPECT_EQ(len, 20u);

    // Too small: the cut text stays terminated.
    EXPECT_EQ(Core_LongToText(INT32_MIN, w, 11, &len), CORE_RESULT_BUFFER_TOO_SMALL);
    // With 11 units the first 10 characters of "-2147483648" and a terminator are written and len
    // is 10, unlike DoubleToText, which leaves a short buffer untouched.
    EXPECT_EQ(std::u16string(w), u"-214748364");
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(Core_LongToText(INT32_MIN, w, 12, &len), CORE_RESULT_OK);
    EXPECT_EQ(Core_LongToText(1, static_cast<char16_t*>(nullptr), 12, &len), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_LongToText(1, w, 0, &len), CORE_RESULT_INVALID_ARG);
}

TEST(NumText, BoolToText)
{
    char16_t w[2] = {u'x', u'x'};
    size_t len = 9;
    // "1" with its terminator needs 2 units.
    EXPECT_EQ(Core_BoolToText(true, w, 1, &len), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(Core_BoolToText(true, w, 2, &len), CORE_RESULT_OK);
    EXPECT_EQ(std::u16string(w), u"1");
    EXPECT_EQ(len, 1u);
    char n[2];
    EXPECT_EQ(Core_BoolToText(false, n, 2, &len), CORE_RESULT_OK);
    EXPECT_STREQ(n, "0");
    EXPECT_EQ(Core_BoolToText(false, static_cast<char*>(nullptr), 2, &len), CORE_RESULT_INVALID_ARG);
}

TEST(NumText, TextToDouble)
{
    struct Case
    {
        const char* text;
        CORE_RESULT result;
        double value;
    };
    // Spaces and tabs may surround the number, but a trailing newline or other text is a
    // conversion error that still stores the value read so far; "1,5" stops at the comma and
    // stores 1. Empty or blank text is an invalid argument and leaves d alone. Overflow is not an
    // error and gives plus or minus HUGE_VAL.
    const Case cases[] = {
        {"1.5", CORE_RESULT_OK, 1.5},
        {" \t-2.5e3 \t", CORE_RESULT_OK, -2500.0},
        {"+.5", CORE_RESULT_OK, 0.5},
        {"7.", CORE_RESULT_OK, 7.0},
        {"1.5\n", CORE_RESULT_CONVERSION_ERROR, 1.5},
        {"1.5x", CORE_RESULT_CONVERSION_ERROR, 1.5},
        {"1,5", CORE_RESULT_CONVERSION_ERROR, 1.0},
        {"abc", CORE_RESULT_CONVERSION_ERROR, 0.0},
        {"", CORE_RESULT_INVALID_ARG, -99.0},
        {" \t ", CORE_RESULT_INVALID_ARG, -99.0},
        {"1e999", CORE_RESULT_OK, HUGE_VAL},
        {"-1e999", CORE_RESULT_OK, -HUGE_VAL},
    };
    for (const Case& c : cases)
    {
        double d = -99.0;
        EXPECT_EQ(Core_TextToDouble(c.text, &d), c.result) << c.text;
        EXPECT_EQ(d, c.value) << c.text;
        const std::u16string w(c.text, c.text + std::strlen(c.text));
        d = -99.0;
        EXPECT_EQ(Core_TextToDouble(w.c_str(), &d), c.result) << c.text;
        EXPECT_EQ(d, c.value) << c.text;
    }
    double d = 0;
    EXPECT_EQ(Core_TextToDouble(static_cast<const char*>(nullptr), &d), CORE_RESULT_INVALID_ARG);
    // A non-ASCII character ends the number in the wide form.
    EXPECT_EQ(Core_TextToDouble(u"2\u0665", &d), CORE_RESULT_CONVERSION_ERROR);
    // The digit before it is still stored.
    EXPECT_EQ(d, 2.0);
}

TEST(NumText, TextToULongEmulates32BitReader)
{
    struct Case
    {
        const char* text;
        bool strict;
        CORE_RESULT result;
        uint32_t value;
    };
    // Past 4294967295 the value saturates there with out of bounds, however long the text, without
    // wrapping. A minus sign negates modulo 2^32: "-2" gives 4294967294, while "-1" reports out of
    // bounds. Non-strict reading ignores what follows the digits; strict rejects any of it, spaces
    // included, yet still stores the value. Leading whitespace and a plus sign are allowed in
    // both; a space after the sign stores 0.
    const Case cases[] = {
        {"4294967295", false, CORE_RESULT_OK, 4294967295u},
        {"4294967296", false, CORE_RESULT_OUF_OF_BOUNDS, 4294967295u},
        {"8589934590", false, CORE_RESULT_OUF_OF_BOUNDS, 4294967295u}, // 2 x (2^32 - 1): no wrap
        {"99999999999999999999999", false, CORE_RESULT_OUF_OF_BOUNDS, 4294967295u},
        {"-1", false, CORE_RESULT_OUF_OF_BOUNDS, 4294967295u},
        {"-2", false, CORE_RESULT_OK, 4294967294u},
        {"", false, CORE_RESULT_CONVERSION_ERROR, 0u},
        {"abc", false, CORE_RESULT_CONVERSION_ERROR, 0u},
        {"0", false, CORE_RESULT_OK, 0u},
        {"12  ", false, CORE_RESULT_OK, 12u},
        {"12  ", true, CORE_RESULT_CONVERSION_ERROR, 12u},
        {"12abc", false, CORE_RESULT_OK, 12u},
        {"12abc", true, CORE_RESULT_CONVERSION_ERROR, 12u},
        {" \n\t+12", true, CORE_RESULT_OK, 12u},
        {"4294967296abc", true, CORE_RESULT_OUF_OF_BOUNDS, 4294967295u},
        {"- 1", false, CORE_RESULT_CONVERSION_ERROR, 0u},
    };
    for (const Case& c : cases)
    {
        uint32_t v = 7;
        EXPECT_EQ(Core_TextToULong(c.text, &v, c.strict), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        const std::u16string w(c.text, c.text + std::strlen(c.text));
        v = 7;
        EXPECT_EQ(Core_TextToULong(w.c_str(), &v, c.strict), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    uint32_t v = 0;
    EXPECT_EQ(Core_TextToULong(static_cast<const char*>(nullptr), &v), CORE_RESULT_INVALID_ARG);
}

TEST(NumText, TextToLongEmulates32BitReader)
{
    struct Case
    {
        const char* text;
        bool strict;
        CORE_RESULT result;
        int32_t value;
    };
    // Values past either end clamp to INT32_MAX or INT32_MIN with out of bounds; 4294967296 clamps
    // rather than wrapping. Strict mode accepts a leading newline but not a trailing space.
    const Case cases[] = {
        {"2147483647", false, CORE_RESULT_OK, INT32_MAX},
        {"-2147483648", false, CORE_RESULT_OK, INT32_MIN},
        {"2147483648", false, CORE_RESULT_OUF_OF_BOUNDS, INT32_MAX},
        {"-2147483649", false, CORE_RESULT_OUF_OF_BOUNDS, INT32_MIN},
        {"4294967296", false, CORE_RESULT_OUF_OF_BOUNDS, INT32_MAX},
        {"-99999999999999999999", false, CORE_RESULT_OUF_OF_BOUNDS, INT32_MIN},
        {"+7", false, CORE_RESULT_OK, 7},
        {"-7 ", true, CORE_RESULT_CONVERSION_ERROR, -7},
        {"\n-7", true, CORE_RESULT_OK, -7},
        {"x", false, CORE_RESULT_CONVERSION_ERROR, 0},
        {"-0", true, CORE_RESULT_OK, 0},
    };
    for (const Case& c : cases)
    {
        int32_t v = 7;
        EXPECT_EQ(Core_TextToLong(c.text, &v, c.strict), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        const std::u16string w(c.text, c.text + std::strlen(c.text));
        v = 7;
        EXPECT_EQ(Core_TextToLong(w.c_str(), &v, c.strict), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(NumText, TextToInt64)
{
    int64_t v = 0;
    // Leading space is skipped and trailing text ignored; unlike the 32-bit readers, the overflow
    // below saturates yet reports OK.
    EXPECT_EQ(Core_TextToInt64(" -9223372036854775808xyz", &v), CORE_RESULT_OK);
    EXPECT_EQ(v, INT64_MIN);
    EXPECT_EQ(Core_TextToInt64(u"9223372036854775807", &v), CORE_RESULT_OK);
    EXPECT_EQ(v, INT64_MAX);
    EXPECT_EQ(Core_TextToInt64("99999999999999999999", &v), CORE_RESULT_OK); // saturates
    EXPECT_EQ(v, INT64_MAX);
    // A sign with no digits and empty text are conversion errors; only a null pointer is an
    // invalid argument.
    EXPECT_EQ(Core_TextToInt64("+", &v), CORE_RESULT_CONVERSION_ERROR);
    EXPECT_EQ(Core_TextToInt64("", &v), CORE_RESULT_CONVERSION_ERROR);
    EXPECT_EQ(Core_TextToInt64(static_cast<const char16_t*>(nullptr), &v), CORE_RESULT_INVALID_ARG);
}
