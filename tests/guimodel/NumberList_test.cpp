// Number lists as tag pages write them: values, ranges, room, bad pieces, and ranges whose
// bounds a device could make huge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TString.h"
#include "gui/model/NumberList.h"

namespace
{
// One row of the table: the text, the room given to the parser, what the first slots must hold,
// the count the parser must report and its result.
struct ListCase
{
    const char* name;
    std::u16string text;
    uint32_t capacity;
    std::vector<int32_t> stored; // the first min(count, capacity) values
    // The number of values the whole text names, not how many fit: "1,3,5-9" with room 3 stores 1,
    // 3, 5 and still reports 7.
    uint32_t count;
    CORE_RESULT result;
};

// Lets gtest print a failing row by its name instead of dumping the row's bytes.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<ListCase> NumberListCases()
{
    // 1 plus 127 blanks plus 2 makes 129 units. The blanks are inside the piece, so trimming keeps
    // them.
    const std::u16string longPiece = u"1" + std::u16string(127, u' ') + u"2"; // 129 units
    // The rows also fix how minus marks split. "3--1" reads as 3 to -1, a falling range that
    // yields nothing. "0--2,5" yields only 5. "0-2147483647" names 2147483648 values and must be
    // counted without storing past room 4. Three such ranges pass 32 bits, so the count is
    // expected to stop at 0xFFFFFFFF.
    return {
        {"values and a range", u"1,3,5-9", 10, {1, 3, 5, 6, 7, 8, 9}, 7, CORE_RESULT_OK},
        {"more values than room", u"1,3,5-9", 3, {1, 3, 5}, 7, CORE_RESULT_BUFFER_TOO_SMALL},
        {"a falling range is empty", u"9-5", 10, {}, 0, CORE_RESULT_OK},
        {"a range of one", u"4-4", 10, {4}, 1, CORE_RESULT_OK},
        {"the empty text is not a number", u"", 10, {}, 0, CORE_RESULT_CONVERSION_ERROR},
        {"pieces are trimmed", u" 4 ,\t6\r\n", 10, {4, 6}, 2, CORE_RESULT_OK},
        {"a leading minus is a range mark", u"-3", 10, {}, 0, CORE_RESULT_CONVERSION_ERROR},
        {"a bad piece keeps the values before it", u"2,x", 10, {2}, 1, CORE_RESULT_CONVERSION_ERROR},
        {"a piece may carry trailing characters", u"7px,8", 10, {7, 8}, 2, CORE_RESULT_OK},
        {"a second range mark belongs to the bound", u"3--1", 10, {}, 0, CORE_RESULT_OK},
        {"an empty piece between separators", u"1,,2", 10, {1}, 1, CORE_RESULT_CONVERSION_ERROR},
        {"a piece longer than 127 units", longPiece, 10, {}, 0, CORE_RESULT_CONVERSION_ERROR},
        {"a number out of range", u"1,99999999999", 10, {1}, 1, CORE_RESULT_CONVERSION_ERROR},
        {"the widest range is counted, not walked",
         u"0-2147483647",
         4,
         {0, 1, 2, 3},
         2147483648u,
         CORE_RESULT_BUFFER_TOO_SMALL},
        {"counts saturate",
         u"0-2147483647,0-2147483647,0-2147483647",
         2,
         {0, 1},
         0xFFFFFFFFu,
         CORE_RESULT_BUFFER_TOO_SMALL},
        {"a range that starts in the room and runs past it",
         u"1,10-20",
         4,
         {1, 10, 11, 12},
         12,
         CORE_RESULT_BUFFER_TOO_SMALL},
        {"without room only counting", u"1,3,5-9", 0, {}, 7, CORE_RESULT_OK},
        {"negative bounds through the second piece", u"0--2,5", 10, {5}, 1, CORE_RESULT_OK},
    };
}

// Empty fixture; it only lets the rows run as one parameterised test.
class NumberListTable : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(NumberListTable, Parse)
{
    const ListCase& c = GetParam();
    // Capacity plus one slots, all -777. The last slot is a guard. With capacity 0 the vector
    // still has that one guard slot.
    std::vector<int32_t> values(c.capacity + 1, -777); // one guard value past the room
    // Preset to a value no row expects, so each row proves the parser sets count, failing rows
    // included.
    uint32_t count = 12345;
    // Room 0 passes a null buffer, which the "only counting" row expects to succeed. A null buffer
    // with room 2 is refused in ArgumentsThatCannotBeRead.
    CORE_RESULT result = ParseNumberList(c.text.c_str(), c.capacity ? values.data() : nullptr, c.capacity,
                                         count, u',', u'-', NUMBERLIST_TRIM_SET);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(count, c.count);
    // Only the slots a row names are compared. Slots between them and the guard are not checked.
    std::vector<int32_t> stored(values.begin(), values.begin() + c.stored.size());
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(values[c.capacity], -777) << "nothing is written past the room";
}

// Test names allow only letters, digits and '_', so every other character becomes '_'; "a range of
// one" becomes a_range_of_one.
INSTANTIATE_TEST_SUITE_P(Lists, NumberListTable, ::testing::ValuesIn(NumberListCases()),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(NumberList, ArgumentsThatCannotBeRead)
{
    int32_t values[2];
    uint32_t count = 9;
    // Each of the three is refused: null text, null buffer with room, and null text in the counted
    // form even at length 0. A null trim set is accepted.
    EXPECT_EQ(ParseNumberList(nullptr, values, 2, count, u',', u'-', nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(ParseNumberList(u"1", nullptr, 2, count, u',', u'-', nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(ParseNumberListN(nullptr, 0, values, 2, count, u',', u'-', nullptr), CORE_RESULT_INVALID_ARG);
}

TEST(NumberList, LengthBoundsTheText)
{
    // The text goes on past the length; only "1;2" is read, with other marks.
    const char16_t text[] = u"1;2;3:5";
    int32_t values[4] = {};
    uint32_t count = 0;
    // Length 3 stops after "1;2", so the third value and the "3:5" range are never reached. Here
    // ';' separates and ':' marks ranges.
    EXPECT_EQ(ParseNumberListN(text, 3, values, 4, count, u';', u':', nullptr), CORE_RESULT_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
}

TEST(NumberList, TokenAndTrim)
{
    int32_t value = 0;
    const std::u16string long128(128, u'1');
    // One unit too long for the token parser, which answers BUFFER_TOO_SMALL. Inside a list, a
    // long piece is turned into CONVERSION_ERROR instead.
    EXPECT_EQ(ParseNumberToken(long128.c_str(), 128, value), CORE_RESULT_BUFFER_TOO_SMALL);
    // Only the first two units are read, so the trailing letters are never seen.
    EXPECT_EQ(ParseNumberToken(u"42xyz", 2, value), CORE_RESULT_OK);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ParseNumberToken(u"x", 1, value), CORE_RESULT_CONVERSION_ERROR);

    // Each entry is text, trim set and what must remain. A null or empty set trims nothing, and
    // inner characters of the set survive: "xaxbx" keeps "axb".
    const struct
    {
        const char16_t* text;
        const char16_t* set;
        const char16_t* kept;
    } trims[] = {
        {u"  ab  ", u" ", u"ab"},  {u"\t a \n", u" \t\n", u"a"}, {u"    ", u" ", u""},
        {u" a ", nullptr, u" a "}, {u" a ", u"", u" a "},        {u"xaxbx", u"x", u"axb"},
    };
    for (const auto& t : trims)
    {
        const char16_t* p = t.text;
        uint32_t n = static_cast<uint32_t>(std::u16string(t.text).size());
        // Trims in place by advancing p and shrinking n; an all-blank text ends with n at 0.
        TrimChars(p, n, t.set);
        EXPECT_EQ(std::u16string(p, n), std::u16string(t.kept));
    }
}
} // namespace
