/*
 * Exercises Core_CVarValue, a value tagged by a type code that holds a number, bool, error code,
 * FILETIME or text. The text is either owned in a buffer of its own or borrowed from the caller
 * (TEXTREF), and keys and composed texts resolve through the language-text store. The tests run
 * from construction and buffer ownership through range-checked getters, ChangeType and wrapping
 * arithmetic to equality, Compare and Hash, the narrow and wide text forms, XML and mask
 * formatting, and the byte form. Text, MakeVarTime and Bytes are the helpers that the tests share.
 */
#include "core/VarValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/Crc32.h"
#include "core/FileTime.h"
#include "core/LanguageTexts.h"
#include "core/TString.h"

namespace
{
// Copies the value's text form into a std::u16string, so expectations compare contents and not the
// pointer that ToString returns.
std::u16string Text(const Core_CVarValue& v)
{
    return std::u16string(v.ToString());
}

FILETIME MakeVarTime(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0,
                     uint16_t ms = 0)
{
    FILETIME ft{0, 0};
    // A date that Core_MakeFileTime refuses fails this expectation inside the caller's test.
    EXPECT_TRUE(Core_MakeFileTime(&ft, y, mo, d, h, mi, s, ms));
    return ft;
}

std::vector<uint8_t> Bytes(const Core_CVarValue& v)
{
    // Sizes the buffer by GetSerializedSize and then checks that Serialize reports the same count
    // as needed, so the size prediction and the writer must agree.
    std::vector<uint8_t> out(v.GetSerializedSize());
    size_t nNeeded = 0;
    EXPECT_TRUE(v.Serialize(out.data(), out.size(), &nNeeded));
    EXPECT_EQ(nNeeded, out.size());
    return out;
}
} // namespace

// ---- construction, ownership and assignment ---------------------------------------------------------

TEST(VarValue, ConstructorsPickTheType)
{
    // Each row pairs a constructor overload with the type code it must pick: a null char16_t
    // pointer gives EMPTY rather than TEXT, the flag false gives a borrowed TEXTREF, and a
    // std::string is read as UTF-8.
    const struct
    {
        Core_CVarValue value;
        int32_t type;
    } cases[] = {
        {Core_CVarValue(), CORE_VARTYPE_EMPTY},
        {Core_CVarValue(true), CORE_VARTYPE_BOOL},
        {Core_CVarValue(int8_t(1)), CORE_VARTYPE_INT8},
        {Core_CVarValue(uint8_t(1)), CORE_VARTYPE_UINT8},
        {Core_CVarValue(int16_t(1)), CORE_VARTYPE_INT16},
        {Core_CVarValue(uint16_t(1)), CORE_VARTYPE_UINT16},
        {Core_CVarValue(1), CORE_VARTYPE_INT32},
        {Core_CVarValue(1u), CORE_VARTYPE_UINT32},
        {Core_CVarValue(int64_t(1)), CORE_VARTYPE_INT64},
        {Core_CVarValue(1ull), CORE_VARTYPE_UINT64},
        {Core_CVarValue(1.0f), CORE_VARTYPE_FLOAT},
        {Core_CVarValue(1.0), CORE_VARTYPE_DOUBLE},
        {Core_CVarValue(u"x"), CORE_VARTYPE_TEXT},
        {Core_CVarValue(u"x", false), CORE_VARTYPE_TEXTREF},
        {Core_CVarValue(static_cast<const char16_t*>(nullptr)), CORE_VARTYPE_EMPTY},
        {Core_CVarValue(std::string("\xC3\xA4")), CORE_VARTYPE_TEXT},
        {Core_CVarValue(FILETIME{1, 2}), CORE_VARTYPE_FILETIME},
    };
    // The row index is streamed with any failure, so a wrong row can be found.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].value.GetType(), cases[i].type) << i;
    // The two UTF-8 bytes of the std::string become the single unit U+00E4, so the narrow
    // constructor decodes rather than widening byte by byte.
    EXPECT_EQ(Text(Core_CVarValue(std::string("\xC3\xA4"))), u"\u00E4");
    // The length form takes only the first 3 units and, with true, copies them into an owned
    // buffer.
    EXPECT_EQ(Core_CVarValue(u"abcdef", 3, true).GetTextLength(), 3);
    EXPECT_EQ(Text(Core_CVarValue(u"abcdef", 3, true)), u"abc");
}

TEST(VarValue, OwnedTextCapacityAndBufferReuse)
{
    const struct
    {
        const char16_t* text;
        uint32_t capacity;
    } cases[] = {{u"", 2}, {u"a", 4}, {u"ab", 4}, {u"abc", 8}, {u"abcdef", 8}, {u"abcdefg", 16}};
    for (const auto& c : cases)
        EXPECT_EQ(Core_CVarValue(c.text).GetTextCapacity(), c.capacity)
            << std::string(tstring(c.text).ToUTF8());

    Core_CVarValue v(u"abc");
    const char16_t* pBuffer = v.GetText();
    v.SetText(u"xy");
    // "xy" needs 3 units and fits in the 8 already held, so the same buffer is kept and no new one
    // is made.
    EXPECT_EQ(v.GetText(), pBuffer); // reused
    EXPECT_EQ(v.GetTextCapacity(), 8u);
    EXPECT_EQ(Text(v), u"xy");
    // A text taken from the value's own buffer survives the reuse.
    v.SetText(v.GetText() + 1, 1, true);
    EXPECT_EQ(Text(v), u"y");
}

TEST(VarValue, OwnedTextIsCutAtItsLimit)
{
    std::u16string longText(40000, u'x');
    Core_CVarValue v(longText.c_str());
    // 40000 units are cut to CORE_VARVALUE_MAX_TEXT, and the unit just past the cut is the
    // terminator.
    EXPECT_EQ(v.GetTextLength(), CORE_VARVALUE_MAX_TEXT);
    EXPECT_EQ(v.GetText()[CORE_VARVALUE_MAX_TEXT], 0);
    // No half surrogate pair at the cut.
    longText[CORE_VARVALUE_MAX_TEXT - 1] = 0xD83D;
    longText[CORE_VARVALUE_MAX_TEXT] = 0xDE00;
    // A high surrogate at the last kept position and its low surrogate just beyond form a pair
    // across the cut, so the whole pair is dropped and one unit fewer is kept.
    Core_CVarValue w(longText.c_str());
    EXPECT_EQ(w.GetTextLength(), CORE_VARVALUE_MAX_TEXT - 1);
}

TEST(VarValue, CopiesOwnTheirTextBorrowingIsExplicit)
{
    Core_CVarValue source(u"owned");

    Core_CVarValue copied(source);
    Core_CVarValue assigned;
    assigned = source;
    Core_CVarValue owned;
    owned.Assign(source, true);
    // Copy construction, copy assignment and Assign with true each make an owned TEXT in a buffer
    // of its own that still compares equal to the source.
    for (const Core_CVarValue* p : {&copied, &assigned, &owned})
    {
        EXPECT_EQ(p->GetType(), CORE_VARTYPE_TEXT);
        EXPECT_NE(p->GetText(), source.GetText());
        EXPECT_TRUE(p->IsEqual(source));
    }

    Core_CVarValue borrowed;
    // Assign with false borrows: the type becomes TEXTREF and the pointer is the source's own
    // buffer, so the source must outlive the borrower.
    borrowed.Assign(source, false);
    EXPECT_EQ(borrowed.GetType(), CORE_VARTYPE_TEXTREF);
    EXPECT_EQ(borrowed.GetText(), source.GetText());
    Core_CVarValue borrowed2(source, false);
    EXPECT_EQ(borrowed2.GetText(), source.GetText());

    // Copies of a borrowed text own theirs, so they outlive the source.
    Core_CVarValue survivor;
    {
        tstring temp(u"temporary text");
        Core_CVarValue view(temp, false);
        EXPECT_EQ(view.GetType(), CORE_VARTYPE_TEXTREF);
        // Assigning from a TEXTREF copies the text into an owned buffer, which is why survivor
        // still reads correctly after temp is destroyed.
        survivor = view;
    }
    EXPECT_EQ(survivor.GetType(), CORE_VARTYPE_TEXT);
    EXPECT_EQ(Text(survivor), u"temporary text");

    // Self-assignment keeps the value.
    survivor = *&survivor;
    EXPECT_EQ(Text(survivor), u"temporary text");
}

TEST(VarValue, MovesHandTheBufferOver)
{
    Core_CVarValue a(u"moved text");
    const char16_t* p = a.GetText();
    // Moving hands the same buffer pointer to the target and leaves the source EMPTY, so no two
    // values own that buffer.
    Core_CVarValue b(std::move(a));
    EXPECT_EQ(b.GetText(), p);
    EXPECT_TRUE(a.IsEmpty()); // NOLINT(bugprone-use-after-move)
    Core_CVarValue c;
    // Move assignment likewise keeps the pointer and the owned TEXT type.
    c = std::move(b);
    EXPECT_EQ(c.GetText(), p);
    EXPECT_EQ(c.GetType(), CORE_VARTYPE_TEXT);
}

TEST(VarValue, VectorOfOwnedValuesGrows)
{
    // Growth copies or moves every element; none may point into a freed buffer.
    std::vector<Core_CVarValue> values;
    // 500 rounds of three elements force several reallocations, each of which moves or copies
    // every element already stored.
    for (int i = 0; i < 500; ++i)
    {
        tstring text;
        text.Format(u"value number %d", i);
        values.push_back(Core_CVarValue(text));
        values.emplace_back(i);
        // A TEXTREF into text, which dies at the end of the round; push_back has to store an owned
        // copy of it.
        Core_CVarValue view(text, false);
        values.push_back(view); // copying a borrowed text makes it owned
    }
    // Copying the whole vector runs every element's copy constructor once more.
    std::vector<Core_CVarValue> copy = values;
    for (int i = 0; i < 500; ++i)
    {
        tstring text;
        text.Format(u"value number %d", i);
        // Each round i stored three elements: the owned text at 3i, the int at 3i+1 and the former
        // view at 3i+2.
        EXPECT_EQ(Text(copy[3 * i]), std::u16string(text));
        EXPECT_EQ(copy[3 * i + 2].GetType(), CORE_VARTYPE_TEXT);
        EXPECT_EQ(Text(copy[3 * i + 2]), std::u16string(text));
        int32_t n = -1;
        EXPECT_TRUE(copy[3 * i + 1].GetInt32(n));
        EXPECT_EQ(n, i);
    }
}

TEST(VarValue, SettersReleaseThePreviousPayload)
{
    Core_CVarValue v(u"some owned text");
    v.SetInt32(5);
    EXPECT_EQ(v.GetType(), CORE_VARTYPE_INT32);
    // Switching to a number frees the text, so GetText gives null and not the old pointer.
    EXPECT_EQ(v.GetText(), nullptr);
    v.SetText(u"again");
    // A null text leaves the value EMPTY, as the null-pointer constructor does.
    v.SetText(nullptr);
    EXPECT_TRUE(v.IsEmpty());
    // Length -1 reads the UTF-8 up to its terminator; length 2 takes only the first two bytes.
    v.SetTextUTF8("caf\xC3\xA9", -1);
    EXPECT_EQ(Text(v), u"caf\u00E9");
    v.SetTextUTF8("abcdef", 2);
    EXPECT_EQ(Text(v), u"ab");
    v.SetError(-7);
    EXPECT_TRUE(v.IsError());
    // SYSTEMTIME fields run year, month, day of week, day, hour, minute, second and milliseconds;
    // month 13 is no date, so the value becomes EMPTY rather than keeping the error.
    SYSTEMTIME bad{2013, 13, 0, 1, 0, 0, 0, 0};
    v.SetSystemTime(bad);
    EXPECT_TRUE(v.IsEmpty());
    SYSTEMTIME good{2013, 9, 0, 9, 14, 5, 6, 7};
    v.SetSystemTime(good);
    EXPECT_EQ(v.GetType(), CORE_VARTYPE_FILETIME);
}

// SetType straight to a text code must leave a usable (empty) text, never a text without a buffer
// that the text forms would hand out as a null pointer.
TEST(VarValue, SetTypeToATextCodeGivesTheEmptyText)
{
    for (const int32_t nType : {CORE_VARTYPE_TEXT, CORE_VARTYPE_TEXTREF})
    {
        Core_CVarValue v(u"previous");
        v.SetType(nType);
        EXPECT_EQ(v.GetType(), nType);
        ASSERT_NE(v.GetText(), nullptr);
        EXPECT_EQ(v.GetTextLength(), 0);
        char16_t wbuf[8];
        CORE_RESULT r = CORE_RESULT_FAILED;
        // Even for a text code set directly, the wide form must hand out a non-null empty text
        // with an OK result.
        const char16_t* pw = v.GetTextW(wbuf, 8, &r);
        ASSERT_NE(pw, nullptr);
        EXPECT_EQ(pw[0], u'\0');
        EXPECT_EQ(r, CORE_RESULT_OK);
        tstring buffer;
        const char16_t* ps = v.ToString(buffer);
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(ps[0], u'\0');
        EXPECT_TRUE(v.IsEqual(Core_CVarValue(u"")));
        // Equality and hash match an ordinary empty text, so such a value finds the same map
        // entry.
        EXPECT_EQ(v.Hash(), Core_CVarValue(u"").Hash());
        // It behaves as any text afterwards.
        v.SetText(u"abc");
        EXPECT_EQ(Text(v), u"abc");
    }
}
// ---- conversions out --------------------------------------------------------------------------------

TEST(VarValue, IntegerConversionsAreRangeChecked)
{
    uint8_t u8 = 0;
    // -1 lies below the unsigned range and 255 is its top; 255.0 converts because it has no
    // fraction, while 2.5 does not.
    EXPECT_FALSE(Core_CVarValue(-1).GetUInt8(u8));
    EXPECT_TRUE(Core_CVarValue(255).GetUInt8(u8));
    EXPECT_EQ(u8, 255);
    EXPECT_TRUE(Core_CVarValue(255.0).GetUInt8(u8));
    EXPECT_FALSE(Core_CVarValue(2.5).GetUInt8(u8));
    // A text is parsed and then range-checked: "300" is above 255, while "12abc" reads its leading
    // digits and stops at the letters.
    EXPECT_FALSE(Core_CVarValue(u"300").GetUInt8(u8));
    EXPECT_TRUE(Core_CVarValue(u"12abc").GetUInt8(u8));
    EXPECT_EQ(u8, 12);

    int32_t i32 = 0;
    // 2147483648 is INT32_MAX + 1, so this unsigned value fails the signed 32-bit range by one.
    EXPECT_FALSE(Core_CVarValue(2147483648u).GetInt32(i32));
    EXPECT_TRUE(Core_CVarValue(2147483647u).GetInt32(i32));
    EXPECT_FALSE(Core_CVarValue(u"2147483648").GetInt32(i32));
    // EMPTY reads as 0, true as 1 and an error as its own code, while a FILETIME gives no integer
    // at all.
    EXPECT_TRUE(Core_CVarValue().GetInt32(i32));
    EXPECT_EQ(i32, 0);
    EXPECT_TRUE(Core_CVarValue(true).GetInt32(i32));
    EXPECT_EQ(i32, 1);
    Core_CVarValue err;
    err.SetError(-5);
    EXPECT_TRUE(err.GetInt32(i32));
    EXPECT_EQ(i32, -5);
    EXPECT_FALSE(Core_CVarValue(FILETIME{1, 0}).GetInt32(i32));

    int8_t i8 = 0;
    // int8 holds -128..127: 128 fails from both a signed and an unsigned source, and -128 passes.
    EXPECT_FALSE(Core_CVarValue(int16_t(128)).GetInt8(i8));
    EXPECT_TRUE(Core_CVarValue(int16_t(-128)).GetInt8(i8));
    EXPECT_FALSE(Core_CVarValue(uint8_t(128)).GetInt8(i8));
    uint16_t u16 = 0;
    // 65536 is one past the uint16 range; 65535 fits even when it comes from a 64-bit unsigned
    // value.
    EXPECT_FALSE(Core_CVarValue(int64_t(65536)).GetUInt16(u16));
    EXPECT_TRUE(Core_CVarValue(uint64_t(65535)).GetUInt16(u16));
}

TEST(VarValue, FloatingToIntegerNeverLeavesTheTargetRange)
{
    const double big = std::numeric_limits<double>::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row says whether the double fits int32, int64 and uint64 exactly. A fraction, NaN or
    // infinity fails all three, and -0.0 counts as 0. 2^63 fits uint64 but is one past INT64_MAX,
    // -2^63 is exactly INT64_MIN, 1e19 lies between 2^63 and 2^64, and 2^64 is one past
    // UINT64_MAX.
    const struct
    {
        double d;
        bool int32Ok, int64Ok, uint64Ok;
    } cases[] = {
        {0.0, true, true, true},
        {-0.0, true, true, true},
        {-1.0, true, true, false},
        {2147483647.0, true, true, true},
        {2147483648.0, false, true, true},
        {-2147483648.0, true, true, false},
        {-2147483649.0, false, true, false},
        {9223372036854775808.0, false, false, true},  // 2^63
        {-9223372036854775808.0, false, true, false}, // -2^63
        {1e19, false, false, true},
        {18446744073709551616.0, false, false, false}, // 2^64
        {-1e19, false, false, false},
        {big, false, false, false},
        {-big, false, false, false},
        {inf, false, false, false},
        {-inf, false, false, false},
        {nan, false, false, false},
        {0.5, false, false, false},
    };
    for (const auto& c : cases)
    {
        int32_t i32;
        int64_t i64;
        uint64_t u64;
        EXPECT_EQ(Core_CVarValue(c.d).GetInt32(i32), c.int32Ok) << c.d;
        EXPECT_EQ(Core_CVarValue(c.d).GetInt64(i64), c.int64Ok) << c.d;
        EXPECT_EQ(Core_CVarValue(c.d).GetUInt64(u64), c.uint64Ok) << c.d;
    }
    uint64_t u64 = 0;
    ASSERT_TRUE(Core_CVarValue(1e19).GetUInt64(u64));
    // The double 1e19 is exact and comes back as the integer 10^19.
    EXPECT_EQ(u64, 10000000000000000000ull);
    int64_t i64 = 0;
    ASSERT_TRUE(Core_CVarValue(-9223372036854775808.0).GetInt64(i64));
    // -2^63 is exactly representable and equals the int64 minimum.
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
}

TEST(VarValue, TextToSixtyFourBitIntegers)
{
    int64_t i64 = 0;
    // The text of the int64 minimum parses to that minimum.
    EXPECT_TRUE(Core_CVarValue(u"-9223372036854775808").GetInt64(i64));
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
    uint64_t u64 = 0;
    EXPECT_TRUE(Core_CVarValue(u"-1").GetUInt64(u64)); // the bits taken as unsigned
    EXPECT_EQ(u64, std::numeric_limits<uint64_t>::max());
    // A text with no digits fails.
    EXPECT_FALSE(Core_CVarValue(u"none").GetInt64(i64));
}

TEST(VarValue, BoolFloatAndDoubleConversions)
{
    bool b = false;
    // Bool from text goes through a number: "yes" is no number and fails, while "2" is non-zero
    // and reads as true.
    EXPECT_FALSE(Core_CVarValue(u"yes").GetBool(b));
    EXPECT_TRUE(Core_CVarValue(u"2").GetBool(b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(Core_CVarValue().GetBool(b));
    EXPECT_FALSE(b);
    // 2^40 reads as true, so the non-zero test covers the high 32 bits as well.
    EXPECT_TRUE(Core_CVarValue(uint64_t(1) << 40).GetBool(b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(Core_CVarValue(FILETIME{1, 0}).GetBool(b));

    double d = 0;
    // As a double, the uint64 2^63 is refused and 2^63 - 1 is accepted.
    EXPECT_FALSE(Core_CVarValue(uint64_t(1) << 63).GetDouble(d));
    EXPECT_TRUE(Core_CVarValue((uint64_t(1) << 63) - 1).GetDouble(d));
    // A FILETIME becomes an OLE date counted in days from 30 Dec 1899, so 31 Dec 1899 is 1.0.
    EXPECT_TRUE(Core_CVarValue(MakeVarTime(1899, 12, 31)).GetDouble(d));
    EXPECT_DOUBLE_EQ(d, 1.0);
    // Blanks around the number are allowed; trailing letters are not.
    EXPECT_TRUE(Core_CVarValue(u" 1.5 ").GetDouble(d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_FALSE(Core_CVarValue(u"1.5x").GetDouble(d));

    float f = 0;
    // A time has a double form but no float form.
    EXPECT_FALSE(Core_CVarValue(MakeVarTime(1899, 12, 31)).GetFloat(f));
    // 1e300 is beyond the float range and gives infinity, not a failure.
    EXPECT_TRUE(Core_CVarValue(1e300).GetFloat(f));
    EXPECT_TRUE(std::isinf(f));
    EXPECT_TRUE(Core_CVarValue(0.1).GetFloat(f));
    EXPECT_EQ(f, 0.1f);
}

TEST(VarValue, TimeConversions)
{
    const FILETIME ft = MakeVarTime(2013, 9, 9, 14, 5, 6, 7);
    FILETIME out{0, 0};
    // Text dates read day/month/year with milliseconds after the seconds, and this one parses to
    // the same ticks as the FILETIME built above.
    EXPECT_TRUE(Core_CVarValue(u"09/09/2013 14:05:06.007").GetFileTime(out));
    EXPECT_EQ(Core_FileTimeToTicks(out), Core_FileTimeToTicks(ft));
    // 31 February does not exist, so parsing fails instead of rolling over into March.
    EXPECT_FALSE(Core_CVarValue(u"31/02/2013 00:00:00.000").GetFileTime(out));
    SYSTEMTIME st{};
    // 1.5 is day 1 plus half a day: 31 Dec 1899 at 12:00.
    EXPECT_TRUE(Core_CVarValue(1.5).GetSystemTime(st)); // an OLE date
    EXPECT_EQ(st.wYear, 1899);
    EXPECT_EQ(st.wDay, 31);
    EXPECT_EQ(st.wHour, 12);
    // An int32 is not taken as a date, unlike a double.
    EXPECT_FALSE(Core_CVarValue(1).GetSystemTime(st));
}

TEST(VarValue, ChangeType)
{
    Core_CVarValue out(7);
    // A change to EMPTY reports false yet still empties the target, which held 7.
    EXPECT_FALSE(Core_CVarValue(5).ChangeType(out, CORE_VARTYPE_EMPTY));
    EXPECT_TRUE(out.IsEmpty());

    EXPECT_TRUE(Core_CVarValue(-12).ChangeType(out, CORE_VARTYPE_TEXT));
    EXPECT_EQ(out.GetType(), CORE_VARTYPE_TEXT);
    EXPECT_EQ(Text(out), u"-12");

    Core_CVarValue text(u"42");
    // With false, a text target borrows the source's buffer as a TEXTREF; asking for TEXTREF with
    // true gives an owned TEXT.
    EXPECT_TRUE(text.ChangeType(out, CORE_VARTYPE_TEXT, false));
    EXPECT_EQ(out.GetType(), CORE_VARTYPE_TEXTREF);
    EXPECT_EQ(out.GetText(), text.GetText());
    EXPECT_TRUE(text.ChangeType(out, CORE_VARTYPE_TEXTREF, true));
    EXPECT_EQ(out.GetType(), CORE_VARTYPE_TEXT);

    // "42" parses into a uint16, and an ERROR target accepts it too.
    EXPECT_TRUE(text.ChangeType(out, CORE_VARTYPE_UINT16));
    EXPECT_EQ(out.GetType(), CORE_VARTYPE_UINT16);
    EXPECT_TRUE(text.ChangeType(out, CORE_VARTYPE_ERROR));
    EXPECT_TRUE(out.IsError());
    // 300 does not fit a uint8: the call fails and leaves the target EMPTY, not holding its old
    // value.
    EXPECT_FALSE(Core_CVarValue(300).ChangeType(out, CORE_VARTYPE_UINT8));
    EXPECT_TRUE(out.IsEmpty());
    // A key cannot be made from a plain text, and 99 is no type code.
    EXPECT_FALSE(text.ChangeType(out, CORE_VARTYPE_TEXTKEY));
    EXPECT_FALSE(text.ChangeType(out, 99));

    // Into itself.
    Core_CVarValue self(u"17");
    // Source and target may be the same object; the text "17" becomes the int64 17.
    EXPECT_TRUE(self.ChangeType(self, CORE_VARTYPE_INT64));
    int64_t n = 0;
    EXPECT_TRUE(self.GetInt64(n));
    EXPECT_EQ(n, 17);
}

TEST(VarValue, ArithmeticWrapsInTheValuesWidth)
{
    Core_CVarValue u8(uint8_t(200));
    // 200 + 100 = 300 wraps modulo 256 to 44, and the value stays a uint8.
    u8 += Core_CVarValue(100);
    uint8_t r8 = 0;
    EXPECT_TRUE(u8.GetUInt8(r8));
    EXPECT_EQ(r8, 44);

    Core_CVarValue i8(int8_t(-128));
    // -128 - 1 wraps to 127 in int8; the int32 and int64 cases below wrap at their own limits in
    // the same way.
    i8 -= Core_CVarValue(1);
    int8_t s8 = 0;
    EXPECT_TRUE(i8.GetInt8(s8));
    EXPECT_EQ(s8, 127);

    Core_CVarValue i32(std::numeric_limits<int32_t>::max());
    i32 += Core_CVarValue(1);
    int32_t s32 = 0;
    EXPECT_TRUE(i32.GetInt32(s32));
    EXPECT_EQ(s32, std::numeric_limits<int32_t>::min());

    Core_CVarValue i64(std::numeric_limits<int64_t>::min());
    i64 -= Core_CVarValue(int64_t(1));
    int64_t s64 = 0;
    EXPECT_TRUE(i64.GetInt64(s64));
    EXPECT_EQ(s64, std::numeric_limits<int64_t>::max());

    // A conversion that fails changes nothing.
    Core_CVarValue small(int8_t(5));
    // The right side is converted to the left side's type first: 1000 does not fit int8 and "abc"
    // is no number, so both additions are skipped and 5 remains.
    small += Core_CVarValue(1000);
    small += Core_CVarValue(u"abc");
    EXPECT_TRUE(small.GetInt8(s8));
    EXPECT_EQ(s8, 5);

    Core_CVarValue d(1.5);
    // A text on the right is parsed as a number: 1.5 - 0.25 = 1.25.
    d -= Core_CVarValue(u"0.25");
    double dv = 0;
    EXPECT_TRUE(d.GetDouble(dv));
    EXPECT_DOUBLE_EQ(dv, 1.25);

    Core_CVarValue b(false);
    // On a bool the right side is converted to bool, so 2 gives true and false + true is true.
    b += Core_CVarValue(2);
    bool bv = false;
    EXPECT_TRUE(b.GetBool(bv));
    EXPECT_TRUE(bv);
    b -= Core_CVarValue(0); // false converts: nothing happens
    EXPECT_TRUE(b.GetBool(bv) && bv);
    // true - true gives false.
    b -= Core_CVarValue(1);
    EXPECT_TRUE(b.GetBool(bv));
    EXPECT_FALSE(bv);

    Core_CVarValue t(FILETIME{0xFFFFFFFF, 0});
    // The two words are added as one 64-bit count: low 0xFFFFFFFF + 1 carries, leaving low 0 and
    // high 1.
    t += Core_CVarValue(FILETIME{1, 0});
    FILETIME ft{};
    EXPECT_TRUE(t.GetFileTime(ft));
    EXPECT_EQ(ft.dwLowDateTime, 0u);
    EXPECT_EQ(ft.dwHighDateTime, 1u);

    Core_CVarValue text(u"x");
    // Adding to a text leaves the text as it was.
    text += Core_CVarValue(1);
    EXPECT_EQ(Text(text), u"x");
}

// ---- equality, ordering and hashing ---------------------------------------------------------------

TEST(VarValue, EqualityIsExactAndTyped)
{
    const char16_t ab[] = u"ab";
    // An owned TEXT and a borrowed TEXTREF with the same units are equal; case is significant.
    EXPECT_TRUE(Core_CVarValue(u"ab").IsEqual(Core_CVarValue(ab, false)));
    EXPECT_FALSE(Core_CVarValue(u"ab").IsEqual(Core_CVarValue(u"AB")));
    // Types count: an int32 1 and a uint32 1 are not equal.
    EXPECT_FALSE(Core_CVarValue(1).IsEqual(Core_CVarValue(1u)));
    EXPECT_TRUE(Core_CVarValue().IsEqual(Core_CVarValue()));
    EXPECT_TRUE(Core_CVarValue(int8_t(-1)).IsEqual(Core_CVarValue(int8_t(-1))));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Doubles follow IEEE rules: NaN is unequal to itself and 0.0 equals -0.0.
    EXPECT_FALSE(Core_CVarValue(nan).IsEqual(Core_CVarValue(nan)));
    EXPECT_TRUE(Core_CVarValue(0.0).IsEqual(Core_CVarValue(-0.0)));
    EXPECT_TRUE(Core_CVarValue(FILETIME{5, 6}).IsEqual(Core_CVarValue(FILETIME{5, 6})));
    EXPECT_FALSE(Core_CVarValue(FILETIME{5, 6}).IsEqual(Core_CVarValue(FILETIME{5, 7})));
}

TEST(VarValue, NumbersCompareByValueAcrossWidthsAndSigns)
{
    const int64_t twoPow53 = int64_t(1) << 53;
    // Compare gives 1 when a is greater, 2 when a is less, 0 when they are equal and -1 when they
    // cannot be ordered, as with NaN. For numbers the strict and loose forms agree.
    const struct
    {
        Core_CVarValue a, b;
        int expected;
    } cases[] = {
        {Core_CVarValue(uint8_t(50)), Core_CVarValue(int16_t(300)), 2},
        {Core_CVarValue(int16_t(300)), Core_CVarValue(uint8_t(50)), 1},
        {Core_CVarValue(5u), Core_CVarValue(5.5), 2},
        {Core_CVarValue(5.5), Core_CVarValue(5u), 1},
        {Core_CVarValue(int64_t(4294967297)), Core_CVarValue(5u), 1},
        {Core_CVarValue(-1), Core_CVarValue(0u), 2},
        {Core_CVarValue(0u), Core_CVarValue(-1), 1},
        {Core_CVarValue(int64_t(-1)), Core_CVarValue(std::numeric_limits<uint64_t>::max()), 2},
        {Core_CVarValue(std::numeric_limits<uint64_t>::max()), Core_CVarValue(int64_t(-1)), 1},
        // 2^53 + 1 is no double: the integer must stay greater than the double 2^53.
        {Core_CVarValue(twoPow53 + 1), Core_CVarValue(static_cast<double>(twoPow53)), 1},
        {Core_CVarValue(static_cast<double>(twoPow53)), Core_CVarValue(twoPow53 + 1), 2},
        {Core_CVarValue(uint64_t(twoPow53 + 1)), Core_CVarValue(9007199254740992.0), 1},
        {Core_CVarValue(twoPow53), Core_CVarValue(static_cast<double>(twoPow53)), 0},
        {Core_CVarValue(std::numeric_limits<uint64_t>::max()), Core_CVarValue(18446744073709551616.0), 2},
        {Core_CVarValue(std::numeric_limits<int64_t>::min()), Core_CVarValue(-9223372036854775808.0), 0},
        {Core_CVarValue(-3), Core_CVarValue(-2.5), 2},
        {Core_CVarValue(-2), Core_CVarValue(-2.5), 1},
        {Core_CVarValue(2.5f), Core_CVarValue(2.5), 0},
        {Core_CVarValue(1.0), Core_CVarValue(std::numeric_limits<double>::quiet_NaN()), -1},
        {Core_CVarValue(7), Core_CVarValue(), 1},
    };
    // Notable rows: -3 < -2.5 < -2; UINT64_MAX is 2^64 - 1, one below the double 2^64; INT64_MIN
    // equals the double -2^63; and any number is above EMPTY.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(cases[i].a.Compare(cases[i].b, true), cases[i].expected) << "case " << i;
        EXPECT_EQ(cases[i].a.Compare(cases[i].b, false), cases[i].expected) << "case " << i;
    }
    Core_CVarValue err;
    err.SetError(-5);
    // An error compares by its code: -5 is above -6.
    EXPECT_EQ(err.Compare(Core_CVarValue(-6), true), 1);
    EXPECT_EQ(Core_CVarValue(-6).Compare(err, true), 2);
}

TEST(VarValue, OrderingAcrossKinds)
{
    const FILETIME ft = MakeVarTime(2013, 9, 9, 14, 5, 6, 7);
    // Columns are loose, then strict. Loose compares texts without case and converts between
    // kinds. Strict orders texts by code unit, so "ABC" is below "abc" ('A' < 'a') and "abc" above
    // "ABD", and it gives -1 for a text against a number.
    const struct
    {
        Core_CVarValue a, b;
        int loose, strict;
    } cases[] = {
        {Core_CVarValue(u"ABC"), Core_CVarValue(u"abc"), 0, 2},
        {Core_CVarValue(u"abc"), Core_CVarValue(u"ABD"), 2, 1},
        {Core_CVarValue(u"ab"), Core_CVarValue(u"abc"), 2, 2},
        {Core_CVarValue(u"12"), Core_CVarValue(9), 1, -1},
        {Core_CVarValue(9), Core_CVarValue(u"12"), -1, -1},
        {Core_CVarValue(u"x"), Core_CVarValue(9), -1, -1},
        {Core_CVarValue(u"1"), Core_CVarValue(true), -1, -1},
        {Core_CVarValue(), Core_CVarValue(), 0, 0},
        {Core_CVarValue(), Core_CVarValue(0), 2, 2},
        {Core_CVarValue(true), Core_CVarValue(), 1, 1},
        {Core_CVarValue(false), Core_CVarValue(), 0, 0},
        {Core_CVarValue(true), Core_CVarValue(u"0"), 1, 1},
        {Core_CVarValue(true), Core_CVarValue(u"yes"), -1, -1},
        {Core_CVarValue(u"3"), Core_CVarValue(), 1, -1},
        {Core_CVarValue(u"x"), Core_CVarValue(), -1, -1},
        {Core_CVarValue(ft), Core_CVarValue(), 1, -1},
        {Core_CVarValue(ft), Core_CVarValue(ft), 0, 0},
        {Core_CVarValue(ft), Core_CVarValue(u"10/09/2013 00:00:00.000"), 2, -1},
        {Core_CVarValue(u"10/09/2013 00:00:00.000"), Core_CVarValue(ft), 1, -1},
        {Core_CVarValue(ft), Core_CVarValue(u"no date"), -1, -1},
        {Core_CVarValue(ft), Core_CVarValue(100000.0), 2, -1}, // 2013 is ~41526 as an OLE date
        {Core_CVarValue(ft), Core_CVarValue(1), 1, -1},
    };
    // Loose text against number depends on order: "12" against 9 gives 1, but 9 against "12" gives
    // -1. EMPTY is below 0 and below true, yet equal to false in both modes. Loosely, a date
    // against a date text compares as dates, so 09/09 is below 10/09.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(cases[i].a.Compare(cases[i].b, false), cases[i].loose) << "case " << i;
        EXPECT_EQ(cases[i].a.Compare(cases[i].b, true), cases[i].strict) << "case " << i;
    }
}

TEST(VarValue, SortComparators)
{
    // Core_CompareVarValues gives -1, 0 or 1, and it treats a number and its text as equal.
    EXPECT_EQ(Core_CompareVarValues(Core_CVarValue(2), Core_CVarValue(1)), 1);
    EXPECT_EQ(Core_CompareVarValues(Core_CVarValue(1), Core_CVarValue(2)), -1);
    EXPECT_EQ(Core_CompareVarValues(Core_CVarValue(1), Core_CVarValue(u"1")), 0);
    // The descending comparator puts the larger first (5 before 3) and puts an EMPTY before any
    // value.
    EXPECT_EQ(Core_CompareVarValueRecordsDescending(Core_CVarValue(), Core_CVarValue(5)), -1);
    EXPECT_EQ(Core_CompareVarValueRecordsDescending(Core_CVarValue(5), Core_CVarValue()), 1);
    EXPECT_EQ(Core_CompareVarValueRecordsDescending(Core_CVarValue(5), Core_CVarValue(3)), -1);
    EXPECT_EQ(Core_CompareVarValueRecordsDescending(Core_CVarValue(3), Core_CVarValue(5)), 1);
}

TEST(VarValue, Hashes)
{
    // Integers hash to their value sign-extended to 32 bits (int16 -1 to 0xFFFFFFFF, int8 -2 to
    // 0xFFFFFFFE), or zero-extended when unsigned (0xFFFF).
    EXPECT_EQ(Core_CVarValue().Hash(), 0u);
    EXPECT_EQ(Core_CVarValue(true).Hash(), 1u);
    EXPECT_EQ(Core_CVarValue(int16_t(-1)).Hash(), 0xFFFFFFFFu);
    EXPECT_EQ(Core_CVarValue(uint16_t(0xFFFF)).Hash(), 0xFFFFu);
    EXPECT_EQ(Core_CVarValue(int8_t(-2)).Hash(), 0xFFFFFFFEu);
    // Both 32-bit halves of 0x0000000100000001 are 1 and the hash is 0, so the high half is folded
    // in, not dropped.
    EXPECT_EQ(Core_CVarValue(int64_t(0x0000000100000001)).Hash(), 0u);
    EXPECT_EQ(Core_CVarValue(-7).Hash(), static_cast<uint32_t>(-7));
    // A text hashes as the CRC-32 of its UTF-16 units, low byte first, and owned and borrowed
    // texts give the same hash.
    uint32_t reg = CORE_CRC32_START;
    Core_Crc32Update(&reg, "a\0b\0", 4);
    EXPECT_EQ(Core_CVarValue(u"ab").Hash(), reg);
    const char16_t ab[] = u"ab";
    EXPECT_EQ(Core_CVarValue(ab, false).Hash(), reg);
    reg = CORE_CRC32_START;
    // A double hashes as the CRC taken through the double overload of Core_Crc32Update.
    Core_Crc32Update(&reg, 1.5);
    EXPECT_EQ(Core_CVarValue(1.5).Hash(), reg);
    // Values that are equal hash alike, so map lookups find them.
    EXPECT_EQ(Core_CVarValue(0.0).Hash(), Core_CVarValue(-0.0).Hash());
    EXPECT_EQ(Core_CVarValue(0.0f).Hash(), Core_CVarValue(-0.0f).Hash());
}

// ---- text forms ---------------------------------------------------------------------------------------

TEST(VarValue, NarrowAndWideTextForms)
{
    CORE_RESULT r = CORE_RESULT_OK;
    char a[64];
    // GetTextA needs a buffer of at least 33 chars and writes its message there instead: 32 gives
    // "BUFFER TOO SMALL" even for the single digit "5".
    EXPECT_STREQ(Core_CVarValue(5).GetTextA(a, 32, &r), "BUFFER TOO SMALL");
    EXPECT_EQ(r, CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_STREQ(Core_CVarValue(5).GetTextA(a, 33, &r), "5");
    EXPECT_EQ(r, CORE_RESULT_OK);
    // A null buffer or a size of 1 gives "INVALID ARG" with INVALID_ARG.
    EXPECT_STREQ(Core_CVarValue(5).GetTextA(nullptr, 33, &r), "INVALID ARG");
    EXPECT_EQ(r, CORE_RESULT_INVALID_ARG);
    EXPECT_STREQ(Core_CVarValue(5).GetTextA(a, 1, &r), "INVALID ARG");

    // Expected forms: bools as 1 and 0, doubles with at most 14 decimals ("0.33333333333333"),
    // floats with 6, dates as dd/mm/yyyy hh:mm:ss.mmm, the zero FILETIME as 1 Jan 1601, and text
    // as UTF-8.
    const struct
    {
        Core_CVarValue value;
        const char* text;
    } cases[] = {
        {Core_CVarValue(), ""},
        {Core_CVarValue(true), "1"},
        {Core_CVarValue(false), "0"},
        {Core_CVarValue(int8_t(-128)), "-128"},
        {Core_CVarValue(uint16_t(65535)), "65535"},
        {Core_CVarValue(std::numeric_limits<int32_t>::min()), "-2147483648"},
        {Core_CVarValue(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Core_CVarValue(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {Core_CVarValue(100.0), "100"},
        {Core_CVarValue(0.25), "0.25"},
        {Core_CVarValue(-3.25), "-3.25"},
        {Core_CVarValue(1.0 / 3.0), "0.33333333333333"},
        {Core_CVarValue(1.5f), "1.5"},
        {Core_CVarValue(1.0f / 3.0f), "0.333333"},
        {Core_CVarValue(MakeVarTime(2013, 9, 9, 14, 5, 6, 7)), "09/09/2013 14:05:06.007"},
        {Core_CVarValue(FILETIME{0, 0}), "01/01/1601 00:00:00.000"},
        {Core_CVarValue(u"caf\u00E9"), "caf\xC3\xA9"},
    };
    for (const auto& c : cases)
    {
        // The narrow, wide, ToString and ToTextA forms must all give the same text; ToTextA also
        // reports the length without the terminator.
        EXPECT_STREQ(c.value.GetTextA(a, sizeof a, &r), c.text);
        EXPECT_EQ(r, CORE_RESULT_OK) << c.text;
        char16_t w[64];
        EXPECT_EQ(std::u16string(c.value.GetTextW(w, 64, &r)), std::u16string(tstring(c.text))) << c.text;
        EXPECT_EQ(Text(c.value), std::u16string(tstring(c.text))) << c.text;
        size_t n = 99;
        EXPECT_TRUE(c.value.ToTextA(a, sizeof a, &n));
        EXPECT_EQ(n, std::strlen(c.text));
        EXPECT_STREQ(a, c.text);
    }
    Core_CVarValue err;
    err.SetError(-5);
    // An error value prints as its bare code.
    EXPECT_STREQ(err.GetTextA(a, sizeof a, &r), "-5");
}

TEST(VarValue, TextFormFailures)
{
    CORE_RESULT r = CORE_RESULT_OK;
    char16_t w[40];
    const Core_CVarValue text(u"a text of some length");
    // The wide form of a text value is the value's own text; copying it needs room.
    EXPECT_EQ(text.GetTextW(w, 4, &r), text.GetText());
    size_t n = 0;
    EXPECT_FALSE(text.ToTextW(w, 4, &n, 1, &r));
    EXPECT_EQ(r, CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_TRUE(text.ToTextW(w, 40, &n, 1, &r));
    EXPECT_EQ(n, 21u);

    char a[8];
    // A date needs 23 chars plus the terminator, far more than 8.
    EXPECT_STREQ(Core_CVarValue(MakeVarTime(2013, 9, 9)).GetTextA(a, sizeof a, &r), "BUFFER TOO SMALL");
    EXPECT_EQ(r, CORE_RESULT_BUFFER_TOO_SMALL);
    // This FILETIME cannot be shown as a date, so the form is "INVALID FILETIME" with
    // CONVERSION_ERROR.
    EXPECT_STREQ(Core_CVarValue(FILETIME{0, 0x80000000u}).GetTextA(a, sizeof a, &r), "INVALID FILETIME");
    EXPECT_EQ(r, CORE_RESULT_CONVERSION_ERROR);
    // Four é take 8 UTF-8 bytes and the terminator a ninth, one more than the 8-byte buffer holds.
    EXPECT_STREQ(Core_CVarValue(u"\u00E9\u00E9\u00E9\u00E9").GetTextA(a, sizeof a, &r), "BUFFER TOO SMALL");

    Core_CVarValue unknown;
    // 42 is no type code: the text forms give "UNKNOWN TYPE" with NOT_SUPPORTED, and GetString
    // returns false yet still fills in the message.
    unknown.SetType(42);
    EXPECT_STREQ(unknown.GetTextA(a, sizeof a, &r), "UNKNOWN TYPE");
    EXPECT_EQ(r, CORE_RESULT_NOT_SUPPORTED);
    tstring s;
    EXPECT_FALSE(unknown.GetString(s, &r));
    EXPECT_EQ(s, u"UNKNOWN TYPE");
    unknown.Clear();
}

TEST(VarValue, XmlText)
{
    char buf[64];
    size_t n = 0;
    // Quotes, apostrophes and angle brackets must not appear raw; the checks below look for the
    // entities of the ones that were escaped.
    ASSERT_TRUE(Core_CVarValue(u"a<b & \"c\" 'd'>").ToXmlText(buf, sizeof buf, &n));
    const std::string s(buf, n);
    EXPECT_EQ(s.find_first_of("<>\"'"), std::string::npos) << s;
    EXPECT_NE(s.find("&lt;"), std::string::npos);
    EXPECT_NE(s.find("&amp;"), std::string::npos);
    EXPECT_NE(s.find("&quot;"), std::string::npos);
    EXPECT_NE(s.find("&gt;"), std::string::npos);
    ASSERT_TRUE(Core_CVarValue(-12).ToXmlText(buf, sizeof buf, &n));
    EXPECT_STREQ(buf, "-12");
    // Each '<' grows into the 4-byte "&lt;", so 8 of them need 32 bytes and an 8-byte buffer
    // fails.
    EXPECT_FALSE(Core_CVarValue(u"<<<<<<<<").ToXmlText(buf, 8, &n));
}

TEST(VarValue, FormatThroughMasks)
{
    tstring out;
    // An empty mask gives the plain text form.
    Core_CVarValue(16).Format(u"", out);
    EXPECT_EQ(out, u"16");
    Core_CVarValue err;
    err.SetError(-5);
    // An error ignores the mask and shows as "ERROR: " followed by its code.
    err.Format(u"0.00", out);
    EXPECT_EQ(out, u"ERROR: -5");
    // The mask text after the number pattern is copied as it stands, and an integer gains the two
    // decimals.
    Core_CVarValue(12).Format(u"0.00 MWh", out);
    EXPECT_EQ(out, u"12.00 MWh");
    // The unit holds date letters (M, H), yet a number is never formatted as a date.
    Core_CVarValue(12.5).Format(u"0.00 MWh", out);
    EXPECT_EQ(out, u"12.50 MWh");
    Core_CVarValue(12.5f).Format(u"0.0 m3/h", out);
    EXPECT_EQ(out, u"12.5 m3/h");
    // A FILETIME reads the mask as a date pattern.
    Core_CVarValue(MakeVarTime(2013, 9, 9, 14, 5, 6, 7)).Format(u"dd/mm/yyyy", out);
    EXPECT_EQ(out, u"09/09/2013");
    // A text ignores a number mask.
    Core_CVarValue(u"plain").Format(u"0.0", out);
    EXPECT_EQ(out, u"plain");
}

// ---- language-text keys and composed texts ------------------------------------------------------------

TEST(VarValue, KeysAndComposedTexts)
{
    // Stores the text for this name in language 1 of the process-wide store that keys read from.
    ASSERT_EQ(Core_SetTextByName(u"test.varvalue.unit", u"m3/h", 1), CORE_RESULT_OK);

    Core_CVarValue key;
    // A bare name makes a TEXTKEY, which resolves to the stored text when read.
    key.SetTextExpression(u"test.varvalue.unit");
    EXPECT_EQ(key.GetType(), CORE_VARTYPE_TEXTKEY);
    EXPECT_EQ(Text(key), u"m3/h");

    Core_CVarValue composed;
    // Each name between % signs is replaced by its text, and %% stands for a single %.
    composed.SetTextExpression(u"Flow: %test.varvalue.unit% (100%%)");
    EXPECT_EQ(composed.GetType(), CORE_VARTYPE_COMPOSEDTEXT);
    EXPECT_EQ(Text(composed), u"Flow: m3/h (100%)");
    char a[64];
    CORE_RESULT r;
    EXPECT_STREQ(composed.GetTextA(a, sizeof a, &r), "Flow: m3/h (100%)");
    char16_t w[8];
    // The composed text is 17 units, too long for an 8-unit buffer.
    EXPECT_EQ(std::u16string(composed.GetTextW(w, 8, &r)), u"BUFFER TOO SMALL");
    EXPECT_EQ(r, CORE_RESULT_BUFFER_TOO_SMALL);

    // Copies take a reference of their own.
    Core_CVarValue copy(key);
    key.Clear();
    EXPECT_EQ(Text(copy), u"m3/h");

    // A key without text shows as the empty text; composed texts likewise.
    Core_CVarValue missing;
    // A name with no stored text still makes a TEXTKEY, which reads as the empty text.
    missing.SetTextKeyByName(u"test.varvalue.none");
    EXPECT_EQ(missing.GetType(), CORE_VARTYPE_TEXTKEY);
    EXPECT_EQ(Text(missing), u"");
    Core_CVarValue missingComposed;
    missingComposed.SetComposedTextBySource(u"x %test.varvalue.none%");
    // One missing name makes the whole composed text empty, not just its own part.
    EXPECT_EQ(Text(missingComposed), u"");

    Core_CVarValue unclosed;
    unclosed.SetTextExpression(u"Total %unit");
    // A % with no closing % makes the expression invalid and leaves the value EMPTY.
    EXPECT_TRUE(unclosed.IsEmpty());

    // Keys compare and hash by name; loosely they meet texts without case.
    Core_CVarValue other;
    other.SetTextKeyByName(u"TEST.VARVALUE.UNIT");
    // Keys are equal only by exact name; loose Compare ignores case and strict Compare does not.
    EXPECT_FALSE(copy.IsEqual(other));
    EXPECT_EQ(copy.Compare(other, false), 0);
    EXPECT_NE(copy.Compare(other, true), 0);
    EXPECT_EQ(copy.Compare(Core_CVarValue(u"Test.VarValue.Unit"), false), 0);
    // Strictly, a key against a text gives -1, unorderable, even when the letters match.
    EXPECT_EQ(copy.Compare(Core_CVarValue(u"Test.VarValue.Unit"), true), -1);
    uint32_t reg = CORE_CRC32_START;
    // A key hashes as the CRC of its name, not of its resolved text, and UpdateCrc feeds in the
    // same bytes.
    Core_Crc32UpdateText(&reg, u"test.varvalue.unit", -1);
    EXPECT_EQ(copy.Hash(), reg);
    uint32_t crc = CORE_CRC32_START;
    copy.UpdateCrc(&crc);
    EXPECT_EQ(crc, reg);
}

// ---- byte form ----------------------------------------------------------------------------------------

TEST(VarValue, ByteFormLayout)
{
    // One type byte, then the payload low byte first: for a text a 16-bit unit count and then its
    // units, int16 0x1234 as 34 12, and a FILETIME low word then high word.
    EXPECT_EQ(Bytes(Core_CVarValue()), (std::vector<uint8_t>{0x00}));
    const char16_t ab[] = u"ab";
    EXPECT_EQ(Bytes(Core_CVarValue(ab, false)),
              (std::vector<uint8_t>{0x0D, 0x02, 0x00, 'a', 0x00, 'b', 0x00}));
    EXPECT_EQ(Bytes(Core_CVarValue(int16_t(0x1234))), (std::vector<uint8_t>{0x04, 0x34, 0x12}));
    EXPECT_EQ(Bytes(Core_CVarValue(FILETIME{0x04030201, 0x08070605})),
              (std::vector<uint8_t>{0x0E, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Payloads of 0, 1, 2, 4 and 8 bytes plus the type byte give sizes 1, 2, 3, 5 and 9.
    const size_t sizes[] = {Core_CVarValue().GetSerializedSize(), Core_CVarValue(true).GetSerializedSize(),
                            Core_CVarValue(uint16_t(1)).GetSerializedSize(),
                            Core_CVarValue(1.0f).GetSerializedSize(),
                            Core_CVarValue(1.0).GetSerializedSize()};
    EXPECT_EQ(std::vector<size_t>(std::begin(sizes), std::end(sizes)), (std::vector<size_t>{1, 2, 3, 5, 9}));

    uint8_t small[4];
    size_t nNeeded = 0;
    // A 4-byte buffer is refused, and nNeeded still reports the 9 bytes required.
    EXPECT_FALSE(Core_CVarValue(1.0).Serialize(small, sizeof small, &nNeeded));
    EXPECT_EQ(nNeeded, 9u);
    Core_CVarValue unknown;
    unknown.SetType(18);
    // An unknown type has no byte form: its size is 0 and Serialize fails.
    EXPECT_EQ(unknown.GetSerializedSize(), 0u);
    EXPECT_FALSE(unknown.Serialize(small, sizeof small, &nNeeded));
    unknown.Clear();
}

TEST(VarValue, ByteFormRoundTrips)
{
    Core_CVarValue err;
    err.SetError(-9);
    const Core_CVarValue values[] = {
        Core_CVarValue(),
        Core_CVarValue(true),
        Core_CVarValue(int8_t(-3)),
        Core_CVarValue(uint8_t(250)),
        Core_CVarValue(int16_t(-300)),
        Core_CVarValue(uint16_t(60000)),
        Core_CVarValue(-70000),
        Core_CVarValue(4000000000u),
        Core_CVarValue(std::numeric_limits<int64_t>::min()),
        Core_CVarValue(std::numeric_limits<uint64_t>::max()),
        Core_CVarValue(-1.5f),
        Core_CVarValue(1e300),
        Core_CVarValue(u"text \u20AC"),
        Core_CVarValue(u""),
        Core_CVarValue(MakeVarTime(2020, 2, 29, 23, 59, 58, 999)),
        err,
    };
    for (const Core_CVarValue& v : values)
    {
        const std::vector<uint8_t> bytes = Bytes(v);
        // Behind one byte, so the text units lie at an odd address.
        std::vector<uint8_t> shifted;
        shifted.reserve(bytes.size() + 2);
        shifted.push_back(0xEE);
        for (uint8_t b : bytes)
            shifted.push_back(b);
        shifted.push_back(0xAA); // trailing data is not read
        // Starts as an int32, so a round trip must overwrite both the type and the value.
        Core_CVarValue back(123);
        const uint8_t* pEnd = nullptr;
        ASSERT_TRUE(back.Deserialize(shifted.data() + 1, shifted.size() - 1, &pEnd)) << int(v.GetType());
        // pEnd stops right after the value's own bytes, before the trailing 0xAA.
        EXPECT_EQ(pEnd, shifted.data() + 1 + bytes.size());
        EXPECT_TRUE(back.IsEqual(v)) << int(v.GetType());
        // A TEXTREF comes back as an owned TEXT; every other type comes back as it was.
        EXPECT_EQ(back.GetType(), v.GetType() == CORE_VARTYPE_TEXTREF ? CORE_VARTYPE_TEXT : v.GetType());
    }
}

TEST(VarValue, ByteFormRefusesTruncatedAndInvalidInput)
{
    // Every proper prefix of a valid byte form is refused and leaves the value as it was.
    const Core_CVarValue values[] = {Core_CVarValue(true), Core_CVarValue(-70000), Core_CVarValue(1e300),
                                     Core_CVarValue(u"abc")};
    for (const Core_CVarValue& v : values)
    {
        const std::vector<uint8_t> bytes = Bytes(v);
        for (size_t n = 0; n < bytes.size(); ++n)
        {
            Core_CVarValue target(77);
            // A non-null sentinel, so the check below proves that a failed Deserialize writes pEnd
            // back to the start.
            const uint8_t* pEnd = reinterpret_cast<const uint8_t*>(1);
            // n runs over every shorter length, 0 included, so no cut point may be read as a valid
            // value.
            EXPECT_FALSE(target.Deserialize(bytes.data(), n, &pEnd)) << int(v.GetType()) << " " << n;
            EXPECT_EQ(pEnd, bytes.data());
            int32_t i = 0;
            EXPECT_TRUE(target.GetInt32(i));
            EXPECT_EQ(i, 77);
        }
    }
    // A count that promises more units than there are bytes.
    const uint8_t lying[] = {0x0C, 0xFF, 0xFF, 'a', 0};
    Core_CVarValue target(5);
    // A count of 0xFFFF units promises 131070 bytes while only two follow, so the value keeps its
    // int32.
    EXPECT_FALSE(target.Deserialize(lying, sizeof lying));
    EXPECT_EQ(target.GetType(), CORE_VARTYPE_INT32);

    // An invalid type byte leaves the value and moves past that byte alone.
    const uint8_t invalid[] = {18, 1, 2, 3};
    const uint8_t* pEnd = nullptr;
    EXPECT_FALSE(target.Deserialize(invalid, sizeof invalid, &pEnd));
    EXPECT_EQ(pEnd, invalid + 1);
    EXPECT_EQ(target.GetType(), CORE_VARTYPE_INT32);
    // A null input is refused.
    EXPECT_FALSE(target.Deserialize(nullptr, 4));

    // Empty wipes a number.
    const uint8_t empty[] = {0};
    // Unlike the failures above, a valid EMPTY byte form does overwrite the number.
    EXPECT_TRUE(target.Deserialize(empty, 1));
    EXPECT_TRUE(target.IsEmpty());

    // A stored bool byte other than 0 or 1 still reads as a proper bool.
    const uint8_t oddBool[] = {1, 0x80};
    EXPECT_TRUE(target.Deserialize(oddBool, sizeof oddBool));
    bool b = false;
    EXPECT_TRUE(target.GetBool(b));
    EXPECT_TRUE(b);
    // The byte 0x80 reads as true, and the value equals an ordinary true.
    EXPECT_TRUE(target.IsEqual(Core_CVarValue(true)));
}

TEST(VarValue, ByteFormOfKeys)
{
    Core_CVarValue key;
    key.SetTextKeyByName(u"k.name");
    const std::vector<uint8_t> bytes = Bytes(key);
    // "k.name" is 6 units: the type byte, the 2-byte count and 12 text bytes make 15.
    EXPECT_EQ(bytes.size(), 2 * 6 + 3u);
    EXPECT_EQ(bytes[0], CORE_VARTYPE_TEXTKEY);
    Core_CVarValue back;
    ASSERT_TRUE(back.Deserialize(bytes.data(), bytes.size()));
    EXPECT_EQ(back.GetType(), CORE_VARTYPE_TEXTKEY);
    EXPECT_TRUE(back.IsEqual(key));

    // A stored key with an empty name cannot be built: the value becomes empty.
    const uint8_t emptyKey[] = {CORE_VARTYPE_TEXTKEY, 0, 0};
    Core_CVarValue v(3);
    // Unlike the failures above, this one leaves the value EMPTY instead of keeping 3.
    EXPECT_FALSE(v.Deserialize(emptyKey, sizeof emptyKey));
    EXPECT_TRUE(v.IsEmpty());
}

TEST(VarValue, KeyTextsFollowTheLanguageWithFallback)
{
    uint32_t nGerman = 0;
    // Adds the language only when it is missing, so a second run in the same process finds it
    // instead.
    if (Core_FindLanguage(u"Deutsch", &nGerman) != CORE_RESULT_OK)
    {
        ASSERT_EQ(Core_AddLanguage(u"Deutsch", &nGerman), CORE_RESULT_OK);
    }
    ASSERT_EQ(Core_SetTextByName(u"test.lang.flow", u"Flow", 1), CORE_RESULT_OK);
    ASSERT_EQ(Core_SetTextByName(u"test.lang.flow", u"Durchfluss", nGerman), CORE_RESULT_OK);
    // This name has a text in language 1 only, for the fallback checks below.
    ASSERT_EQ(Core_SetTextByName(u"test.lang.only", u"English only", 1), CORE_RESULT_OK);

    Core_CVarValue flow;
    flow.SetTextKeyByName(u"test.lang.flow");
    Core_CVarValue only;
    only.SetTextKeyByName(u"test.lang.only");
    Core_CVarValue composed;
    composed.SetComposedTextBySource(u"%test.lang.flow%: %test.lang.only%");

    EXPECT_EQ(std::u16string(flow.ToString(nGerman)), u"Durchfluss");
    // With no German text the key falls back to the language-1 text, and a composed text resolves
    // each of its names this way.
    EXPECT_EQ(std::u16string(only.ToString(nGerman)), u"English only");
    EXPECT_EQ(std::u16string(composed.ToString(nGerman)), u"Durchfluss: English only");
    char a[64];
    CORE_RESULT r = CORE_RESULT_OK;
    EXPECT_STREQ(flow.GetTextA(a, sizeof a, &r, nGerman), "Durchfluss");
    EXPECT_STREQ(composed.GetTextA(a, sizeof a, &r, 1), "Flow: English only");

    // A language that does not exist is a failure of its own, not a missing text.
    EXPECT_STREQ(flow.GetTextA(a, sizeof a, &r, 0), "INVALID KEY");
    EXPECT_EQ(r, CORE_RESULT_INVALID_ARG);
    char16_t w[64];
    EXPECT_EQ(std::u16string(composed.GetTextW(w, 64, &r, 999)), u"INVALID EXPRESSION");
    EXPECT_EQ(r, CORE_RESULT_INVALID_ARG);
    tstring s;
    EXPECT_FALSE(flow.GetString(s, &r, 0));
    EXPECT_EQ(s, u"INVALID KEY");

    // Changing to a text resolves the key.
    Core_CVarValue out;
    // ChangeType to TEXT stores the resolved text, here the language-1 "Flow".
    EXPECT_TRUE(flow.ChangeType(out, CORE_VARTYPE_TEXT));
    EXPECT_EQ(std::u16string(out.GetText()), u"Flow");
}
