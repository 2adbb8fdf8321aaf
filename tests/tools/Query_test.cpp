// The device's reading of a query: decoding, the check that a value arrived percent-encoded,
// and the encoding the client applies, on the characters that break a raw query.
#include <gtest/gtest.h>

#include "tools/devsim/Query.h"

namespace
{
// One row: the raw text put after "v=", the value Get should return, and whether the item is
// marked as having arrived percent-encoded.
struct SEncodingCase
{
    const char* m_pszName;
    const char* m_pszRaw;
    const char* m_pszDecoded;
    bool m_bEncoded;
};
// The case as gtest and ctest name it.
void PrintTo(const SEncodingCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

// Characters other than unreserved ones and escapes mark a value as not encoded, though they
// decode unchanged. A lone or half escape is dropped ("50%" gives "50", "%4" gives ""). "%zz" is
// kept as it stands. An empty value counts as encoded.
const SEncodingCase g_encodingCases[] = {
    {"plain", "abc-1.2_3~", "abc-1.2_3~", true},
    {"plus is a blank", "dd%2Fmm%2Fyy+hh", "dd/mm/yy hh", true},
    {"escaped plus stays", "E%2B12%2B3", "E+12+3", true},
    {"utf8 escapes", "%C3%BC%F0%9D%84%9E", "\xC3\xBC\xF0\x9D\x84\x9E", true},
    {"raw comma", "1,3,5-9", "1,3,5-9", false},
    {"raw equals", "ID=5", "ID=5", false},
    {"raw slash", "dd/mm", "dd/mm", false},
    {"raw non-ascii", "\xC3\xBC", "\xC3\xBC", false},
    {"percent before non-digits", "%zz", "%zz", false},
    {"trailing percent", "50%", "50", false},
    {"trailing half escape", "%4", "", false},
    {"empty", "", "", true},
};

class QueryEncodingTable : public ::testing::TestWithParam<SEncodingCase>
{
};
} // namespace

TEST_P(QueryEncodingTable, DecodesAndJudgesTheRawValue)
{
    const SEncodingCase& c = GetParam();
    DevSim_CQuery query;
    // The "v=" prefix makes each raw text the value of one key. The single-item check shows that
    // an '=' inside it, as in "ID=5", stays in the value.
    query.Parse(std::string("v=") + c.m_pszRaw);
    ASSERT_EQ(query.GetItems().size(), 1u);
    EXPECT_EQ(query.Get("v"), c.m_pszDecoded);
    EXPECT_EQ(query.GetItems()[0].m_bEncoded, c.m_bEncoded);
}

INSTANTIATE_TEST_SUITE_P(Values, QueryEncodingTable, ::testing::ValuesIn(g_encodingCases),
                         [](const ::testing::TestParamInfo<SEncodingCase>& info) {
                             std::string name = info.param.m_pszName;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(Query, EncodedValueWithEveryAwkwardCharacterComesBackWhole)
{
    const std::string value = "a b&c+d#e%f\xC3\xBC\xF0\x9D\x84\x9E=g/h";
    const std::string encoded = DevSim_CQuery::Encode(value);
    // The device's own check accepts the client's encoding. Parsing the value between two other
    // keys then gives back every byte of it.
    EXPECT_TRUE(DevSim_CQuery::IsEncoded(encoded)) << encoded;
    DevSim_CQuery query;
    query.Parse("userkey=&formats=" + encoded + "&x=1");
    EXPECT_EQ(query.Get("formats"), value);
    EXPECT_EQ(query.Get("x"), "1");
    EXPECT_TRUE(query.Has("userkey"));
    // A key given with an empty value is present: Get returns "" rather than the default "absent".
    EXPECT_EQ(query.Get("userkey", "absent"), "");
}

TEST(Query, KeysIgnoreCaseAndTheFirstOfARepeatedKeyCounts)
{
    DevSim_CQuery query;
    // Four items come from this: Language, language, filter and novalue. The empty piece between
    // "&&" adds none, and the key written without an '=' is the fourth.
    query.Parse("Language=2&language=1&filter=ID=5&&novalue");
    EXPECT_EQ(query.GetInt("LANGUAGE", 0), 2);
    EXPECT_EQ(query.Get("filter"), "ID=5"); // split at the first '=' only
    EXPECT_TRUE(query.Has("novalue"));
    ASSERT_EQ(query.GetItems().size(), 4u);
    EXPECT_FALSE(query.GetItems()[3].m_bEncoded); // what a raw '&' inside a value leaves
}

// GetInt returns the default for trailing text ("12x"), for a value beyond the integer range, for
// an empty value and for a missing key. A leading '-' is read.
TEST(Query, NumbersAreWholeOrTheDefault)
{
    DevSim_CQuery query;
    query.Parse("a=12&b=12x&c=-3&d=99999999999999999999&e=");
    EXPECT_EQ(query.GetInt("a", -1), 12);
    EXPECT_EQ(query.GetInt("b", -1), -1);
    EXPECT_EQ(query.GetInt("c", 0), -3);
    EXPECT_EQ(query.GetInt("d", -1), -1);
    EXPECT_EQ(query.GetInt("e", -1), -1);
    EXPECT_EQ(query.GetInt("missing", 7), 7);
}
