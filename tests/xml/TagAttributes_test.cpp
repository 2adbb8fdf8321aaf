// Attribute table of a start tag and the owning attribute map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/StrFunc.h"
#include "xml/TagAttributes.h"

namespace
{
// Fills a table from name/value pairs kept alive by the fixture.
class Attributes
{
public:
    // Copies the pairs into m_texts before any pointer is taken, and m_texts is never resized
    // afterwards, so the c_str() pointers handed to the table stay valid for the fixture's whole
    // life.
    Attributes(std::initializer_list<std::pair<std::u16string, std::u16string>> pairs) : m_texts(pairs)
    {
        for (auto& p : m_texts)
        {
            // Names sit at even slots and values at odd slots, so pair k is read from slots 2k and
            // 2k+1.
            m_ptrs.push_back(p.first.c_str());
            m_ptrs.push_back(p.second.c_str());
        }
        // The trailing null ends the table; Assign reads pairs until it.
        m_ptrs.push_back(nullptr);
        // The table is given pointers into m_texts, so it must not outlive this fixture.
        m_table.Assign(m_ptrs.data());
    }
    XML_CTagAttributes& operator*() { return m_table; }
    XML_CTagAttributes* operator->() { return &m_table; }

private:
    // Owns the texts that m_ptrs and m_table point into; it must not change after construction.
    std::vector<std::pair<std::u16string, std::u16string>> m_texts;
    std::vector<const char16_t*> m_ptrs;
    XML_CTagAttributes m_table;
};

TEST(TagAttributes, EmptyTagHasTwoBucketsAndFindsNothing)
{
    XML_CTagAttributes table;
    const char16_t* none[] = {nullptr};
    table.Assign(none);
    EXPECT_EQ(table.GetCount(), 0u);
    // Even a tag with no attributes reports two buckets, the smallest size in the progression
    // checked in the next test.
    EXPECT_EQ(table.GetBucketCount(), 2u);
    const char16_t* value;
    EXPECT_FALSE(table.Lookup(u"id", value));
    const char16_t* name;
    // Index 0 is already past the end when the count is zero, so GetAt fails.
    EXPECT_FALSE(table.GetAt(0, name, value));
}

TEST(TagAttributes, BucketsFollowTheCountAndNodesGrowOnlyPastCapacity)
{
    XML_CTagAttributes table;
    std::vector<std::u16string> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back(u"a" + std::u16string(1, char16_t(u'A' + i)));
    auto fill = [&](int n) {
        std::vector<const char16_t*> p;
        for (int i = 0; i < n; ++i)
        {
            p.push_back(texts[i].c_str());
            // Every value is the same, since the loop below only checks that each name is found.
            p.push_back(u"v");
        }
        p.push_back(nullptr);
        table.Assign(p.data());
    };
    struct Step
    {
        int count;
        uint32_t buckets;
        uint32_t nodes;
    };
    // The expected buckets are the smallest power of two at least twice the count, for example 5
    // pairs give 10, which rounds up to 16. Node capacity stays at 16 until 17 pairs force 64, and
    // it does not shrink when the last step refills with 3.
    for (const Step& s : {Step{1, 2, 16}, Step{2, 4, 16}, Step{3, 8, 16}, Step{5, 16, 16}, Step{16, 32, 16},
                          Step{17, 64, 64}, Step{3, 8, 64}})
    {
        fill(s.count);
        EXPECT_EQ(table.GetBucketCount(), s.buckets) << s.count;
        EXPECT_EQ(table.GetNodeCapacity(), s.nodes) << s.count;
        // After every refill each name must still be found, which catches chains left over from
        // the previous size.
        for (int i = 0; i < s.count; ++i)
        {
            const char16_t* value = nullptr;
            EXPECT_TRUE(table.Lookup(texts[i].c_str(), value)) << s.count << " " << i;
        }
    }
}

TEST(TagAttributes, LookupIgnoresCaseAndLaterDuplicateWins)
{
    // "id" and "ID" are the same name once case is ignored, so Lookup must return the later value,
    // "2".
    Attributes a{{u"id", u"1"}, {u"Name", u"x"}, {u"ID", u"2"}};
    const char16_t* value = nullptr;
    ASSERT_TRUE(a->Lookup(u"iD", value));
    EXPECT_EQ(std::u16string(value), u"2");
    ASSERT_TRUE(a->Lookup(u"NAME", value));
    EXPECT_EQ(std::u16string(value), u"x");
    const char16_t* name = nullptr;
    // The positional view still keeps all three pairs in their given order; duplicates are not
    // merged out of it.
    ASSERT_TRUE(a->GetAt(1, name, value));
    EXPECT_EQ(std::u16string(name), u"Name");
    // Pins the exact hash of one name so that any change to the hash function is noticed.
    EXPECT_EQ(XML_CTagAttributes::HashName(u"abc"), 0x5C7CFCB7u);
    // The hash ignores ASCII case, which lets case-insensitive lookups land in the same bucket.
    EXPECT_EQ(XML_CTagAttributes::HashName(u"aBc"), XML_CTagAttributes::HashName(u"ABC"));
}

TEST(TagAttributes, TypedGetters)
{
    Attributes a{{u"abc", u"abc"}, {u"big", u"99999999999"}, {u"neg", u"-7"},
                 {u"px", u"12px"}, {u"umax", u"4294967295"}, {u"uover", u"4294967296"},
                 {u"zero", u"0"},  {u"zeros", u"0001"},      {u"half", u"0.5"},
                 {u"one", u"1"},   {u"empty", u""},          {u"false", u"false"},
                 {u"yes", u"yes"}, {u"low", u"-2147483649"}};

    struct IntCase
    {
        const char16_t* name;
        bool ok;
        int32_t value;
    };
    // On a parse failure GetInt still writes: 0 for text, INT32_MAX when the value is too large,
    // and INT32_MIN when it is too small. "12px" succeeds with its leading digits.
    for (const IntCase& c :
         {IntCase{u"abc", false, 0}, IntCase{u"big", false, 2147483647}, IntCase{u"low", false, INT32_MIN},
          IntCase{u"neg", true, -7}, IntCase{u"px", true, 12}})
    {
        int32_t out = 55;
        EXPECT_EQ(a->GetInt(c.name, out), c.ok);
        EXPECT_EQ(out, c.value);
    }
    int32_t untouched = 55;
    // A missing attribute leaves the output untouched, unlike a present one that fails to parse.
    EXPECT_FALSE(a->GetInt(u"absent", untouched));
    EXPECT_EQ(untouched, 55);

    struct UIntCase
    {
        const char16_t* name;
        bool ok;
        uint32_t value;
    };
    // Unlike GetInt, a failed GetUInt leaves the output at 55. 4294967295 is the largest accepted
    // value, and one more fails.
    for (const UIntCase& c : {UIntCase{u"abc", false, 55}, UIntCase{u"uover", false, 55},
                              UIntCase{u"absent", false, 55}, UIntCase{u"umax", true, 4294967295u}})
    {
        uint32_t out = 55;
        EXPECT_EQ(a->GetUInt(c.name, out), c.ok);
        EXPECT_EQ(out, c.value);
    }

    struct BoolCase
    {
        const char16_t* name;
        bool value;
    };
    // In the expected results, values whose leading digits read as zero ("0", "0001", "0.5") are
    // false. Everything else present, even "" and "false", is true.
    for (const BoolCase& c :
         {BoolCase{u"zero", false}, BoolCase{u"zeros", false}, BoolCase{u"half", false},
          BoolCase{u"one", true}, BoolCase{u"empty", true}, BoolCase{u"false", true}, BoolCase{u"yes", true}})
    {
        // The output starts as the opposite of the expected value, so each case proves that a
        // write happened.
        bool out = !c.value;
        EXPECT_TRUE(a->GetBool(c.name, out));
        EXPECT_EQ(out, c.value);
    }
    bool b = true;
    EXPECT_FALSE(a->GetBool(u"absent", b));
    EXPECT_TRUE(b);

    tstring s = u"keep";
    EXPECT_FALSE(a->GetString(u"absent", s));
    EXPECT_EQ(s, u"keep");
    // The name is matched ignoring case, and an empty value is still found and copied.
    EXPECT_TRUE(a->GetString(u"EMPTY", s));
    EXPECT_EQ(s, u"");
}

TEST(TagAttributes, ColorReadsHashRrggbbIntoRedInTheLowByte)
{
    Attributes a{{u"c", u"#FF8000"},   {u"l", u"#ff8000zz"}, {u"nohash", u"FF8000"},
                 {u"short", u"#FF80"}, {u"hex", u"#GG8000"}, {u"empty", u""}};
    uint32_t color = 1;
    ASSERT_TRUE(a->GetColor(u"c", color));
    // Red FF lands in the low byte, green 80 in the next byte and blue 00 above it, giving
    // 0x000080FF.
    EXPECT_EQ(color, 0x000080FFu);
    color = 1;
    // Lowercase hex digits and text after the six digits are accepted.
    ASSERT_TRUE(a->GetColor(u"l", color));
    EXPECT_EQ(color, 0x000080FFu);
    // Cases with no '#', fewer than six digits, a non-hex digit, an empty value or a missing name
    // all fail and leave the output at 1.
    for (const char16_t* bad : {u"nohash", u"short", u"hex", u"empty", u"absent"})
    {
        uint32_t out = 1;
        EXPECT_FALSE(a->GetColor(bad, out));
        EXPECT_EQ(out, 1u);
    }
}

TEST(TagAttributes, Utf8InputIsConvertedIntoOwnedText)
{
    XML_CTagAttributes table;
    std::string name = "n\xC3\xA4me";                    // "näme"
    std::string value = "\xE6\xB0\xB4 \xF0\x9F\x98\x80"; // water, a smiley outside the BMP
    // "e" has an empty value, which must survive conversion as an empty string.
    const char* pairs[] = {name.c_str(), value.c_str(), "e", "", nullptr};
    table.AssignUTF8(pairs);
    // Overwriting the caller's buffers after AssignUTF8 proves that the table holds converted
    // copies.
    name.assign(name.size(), 'x'); // the table must not point into the caller's text
    value.assign(value.size(), 'x');
    tstring out;
    // The first form varies the ASCII case around the non-ASCII letter; the second is the exact
    // spelling.
    ASSERT_TRUE(table.GetString(u"N\u00e4ME", out) || table.GetString(u"n\u00e4me", out));
    // The four-byte UTF-8 sequence must become a UTF-16 surrogate pair.
    EXPECT_EQ(out, u"\u6c34 \U0001F600");
    ASSERT_TRUE(table.GetString(u"E", out));
    EXPECT_EQ(out, u"");
}

TEST(AttributeMap, EqualityIgnoresNameCaseNotValueCase)
{
    XML_CAttributeMap a, b, c;
    a.SetString(u"a", u"x");
    b.SetString(u"A", u"x");
    c.SetString(u"a", u"X");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != c);
    b.SetString(u"extra", u"1");
    // Both directions are checked, so an extra entry on either side breaks equality.
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == a);
}

TEST(AttributeMap, AssignmentMergesAndTypedSetters)
{
    XML_CAttributeMap target;
    target.SetString(u"keep", u"1");
    target.SetString(u"Name", u"old");
    XML_CAttributeMap source;
    source.SetString(u"NAME", u"new");
    // INT32_MIN is written as an expression because the literal 2147483648 does not fit in an int.
    source.SetInt(u"n", -2147483647 - 1);
    source.SetBool(u"on", true);
    source.SetBool(u"off", false);
    // Assignment merges rather than replaces: keep and Name plus four source entries, with NAME
    // overwriting Name ignoring case, give 2 + 4 - 1 = 5.
    target = source;
    target = target; // self-assignment changes nothing
    EXPECT_EQ(target.GetCount(), 5u);
    tstring v;
    ASSERT_TRUE(target.Lookup(u"name", v));
    EXPECT_EQ(v, u"new");
    ASSERT_TRUE(target.Lookup(u"keep", v));
    ASSERT_TRUE(target.Lookup(u"n", v));
    // SetInt stores decimal text, which GetInt reads back as the same number.
    EXPECT_EQ(v, u"-2147483648");
    int32_t n = 0;
    EXPECT_TRUE(target.GetInt(u"n", n));
    EXPECT_EQ(n, INT32_MIN);
    ASSERT_TRUE(target.Lookup(u"on", v));
    // SetBool stores "1" for true and "0" for false.
    EXPECT_EQ(v, u"1");
    ASSERT_TRUE(target.Lookup(u"off", v));
    EXPECT_EQ(v, u"0");
    EXPECT_FALSE(target.GetInt(u"absent", n));

    XML_CAttributeMap copy(target);
    EXPECT_TRUE(copy == target);
    copy.RemoveAll();
    EXPECT_EQ(copy.GetCount(), 0u);
}

TEST(AttributeMap, TakesEveryPairOfAStartTag)
{
    std::u16string n1 = u"id", v1 = u"1", n2 = u"x", v2 = u"y";
    const char16_t* pairs[] = {n1.c_str(), v1.c_str(), n2.c_str(), v2.c_str(), nullptr};
    XML_CTagAttributes table;
    table.Assign(pairs);
    XML_CAttributeMap map;
    map.SetString(u"ID", u"old");
    map.SetString(u"z", u"stays");
    // Assigning a tag table merges the same way: id replaces ID, x is added and z stays, giving 3
    // entries.
    map = table;
    v1 = u"9"; // the map holds copies
    tstring v;
    ASSERT_TRUE(map.Lookup(u"id", v));
    EXPECT_EQ(v, u"1");
    EXPECT_EQ(map.GetCount(), 3u);
}
} // namespace

namespace
{
// The same attributes filled as UTF-16 (Assign) and as expat's UTF-8 (AssignUTF8InPlace), with
// `padding` extra attributes in front so that both small and large tags are seen.
struct TwinTables
{
    // Builds both tables from the same pairs, with padding in front, so both tables can be
    // compared on small and large tags.
    explicit TwinTables(int padding)
    {
        for (int i = 0; i < padding; ++i)
            m_pairs.push_back({"pad" + std::to_string(i), std::to_string(i)});
        // The names share prefixes (id/index, timestamp/timestampformat, tot/text/time) so that
        // near misses are tested. They also include non-ASCII names and a pair that differs only
        // in case.
        const std::vector<std::pair<std::string, std::string>> tail = {
            {"id", "42px"},
            {"index", "7"},
            {"timestamp", "1"},
            {"timestampformat", "hh:mm"},
            {"tot", "3"},
            {"text", "a&b"},
            {"time", "10:00"},
            {"n\xC3\xA4me", "\xE6\xB0\xB4"},
            {"\xC3\x84"
             "BC",
             "x"},
            {"dup", "first"},
            {"DUP", "second"},
            {"c", "#FF8000"},
            {"on", "0001"},
            {"big", "99999999999"},
        };
        m_pairs.insert(m_pairs.end(), tail.begin(), tail.end());
        for (auto& p : m_pairs)
        {
            m_utf16.push_back(Core_Utf8ToUtf16(p.first));
            m_utf16.push_back(Core_Utf8ToUtf16(p.second));
        }
        // Pointers are taken only after m_utf16 is complete, because earlier push_backs could
        // reallocate and move short strings.
        for (auto& t : m_utf16)
            m_ptrs16.push_back(t.c_str());
        m_ptrs16.push_back(nullptr);
        for (auto& p : m_pairs)
        {
            m_ptrs8.push_back(p.first.c_str());
            m_ptrs8.push_back(p.second.c_str());
        }
        m_ptrs8.push_back(nullptr);
        m_wide.Assign(m_ptrs16.data());
        // AssignUTF8InPlace is given pointers into m_pairs, which is declared before m_narrow and
        // so outlives it.
        m_narrow.AssignUTF8InPlace(m_ptrs8.data());
    }
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::vector<std::u16string> m_utf16;
    std::vector<const char16_t*> m_ptrs16;
    std::vector<const char*> m_ptrs8;
    XML_CTagAttributes m_wide;
    XML_CTagAttributes m_narrow;
};
} // namespace

TEST(TagAttributes, Utf8InPlaceReadsAsTheUtf16Form)
{
    const struct
    {
        const char16_t* name;
        // A null value marks a name that must not be found.
        const char* value; // null: absent
    } cases[] = {
        {u"id", "42px"},
        {u"ID", "42px"},
        {u"i", nullptr},
        {u"", nullptr},
        {u"index", "7"},
        {u"INDEX", "7"},
        {u"ind", nullptr},
        {u"indexes", nullptr},
        {u"timestamp", "1"},
        {u"TIMESTAMPformat", "hh:mm"},
        {u"timestampf", nullptr},
        {u"tot", "3"},
        {u"text", "a&b"},
        {u"time", "10:00"},
        {u"n\u00e4me", "\xE6\xB0\xB4"},
        {u"N\u00e4ME", "\xE6\xB0\xB4"},
        {u"n\u00c3\u00a4me", nullptr}, // the UTF-8 bytes of the name, read as characters
        {u"\u00c4BC", "x"},
        {u"\u00c4bc", "x"},
        {u"abc", nullptr},
        {u"dup", "second"},
        {u"pad", nullptr},
    };
    // The tail holds 14 pairs, so the counts are 14, 17 and 34; 17 is where node capacity was seen
    // to grow past 16.
    for (int padding : {0, 3, 20})
    {
        TwinTables twins(padding);
        for (const auto& c : cases)
        {
            for (XML_CTagAttributes* table : {&twins.m_narrow, &twins.m_wide})
            {
                const std::string label = std::to_string(padding) + " " + Core_Utf16ToUtf8(c.name) +
                                          (table == &twins.m_wide ? " utf16" : " utf8");
                tstring viaString;
                const char16_t* viaLookup = nullptr;
                const bool bFound = table->GetString(c.name, viaString);
                // Lookup and GetString must agree on whether a name exists.
                EXPECT_EQ(table->Lookup(c.name, viaLookup), bFound) << label;
                EXPECT_EQ(bFound, c.value != nullptr) << label;
                if (bFound && c.value != nullptr)
                {
                    EXPECT_EQ(Core_Utf16ToUtf8(viaString), c.value) << label;
                    // The pointer from Lookup is converted with an explicit length taken from its
                    // terminator.
                    EXPECT_EQ(Core_Utf16ToUtf8(viaLookup, std::char_traits<char16_t>::length(viaLookup)),
                              c.value)
                        << label;
                }
            }
        }

        // Typed getters and the positional view agree too.
        for (XML_CTagAttributes* table : {&twins.m_narrow, &twins.m_wide})
        {
            int32_t n = -1;
            EXPECT_TRUE(table->GetInt(u"id", n));
            EXPECT_EQ(n, 42);
            // "99999999999" fails but still clamps the output to INT32_MAX, as in the UTF-16 test
            // above.
            EXPECT_FALSE(table->GetInt(u"big", n));
            EXPECT_EQ(n, 2147483647);
            uint32_t u = 0;
            EXPECT_TRUE(table->GetUInt(u"index", u));
            EXPECT_EQ(u, 7u);
            bool b = true;
            // "0001" reads as zero, so it is false.
            EXPECT_TRUE(table->GetBool(u"on", b));
            EXPECT_FALSE(b);
            uint32_t color = 0;
            EXPECT_TRUE(table->GetColor(u"c", color));
            EXPECT_EQ(color, 0x000080FFu);
            EXPECT_FALSE(table->GetColor(u"n\u00e4me", color)) << "a non-ASCII value is no colour";
            // "dup" and "DUP" are counted separately, so the count equals the number of pairs
            // given.
            ASSERT_EQ(table->GetCount(), twins.m_pairs.size());
            // GetAt returns the pairs in the order they were given, with the original UTF-8
            // spelling.
            for (uint32_t i = 0; i < table->GetCount(); ++i)
            {
                const char16_t* name = nullptr;
                const char16_t* value = nullptr;
                ASSERT_TRUE(table->GetAt(i, name, value));
                EXPECT_EQ(Core_Utf16ToUtf8(name, std::char_traits<char16_t>::length(name)),
                          twins.m_pairs[i].first);
                EXPECT_EQ(Core_Utf16ToUtf8(value, std::char_traits<char16_t>::length(value)),
                          twins.m_pairs[i].second);
            }
        }
    }
}

TEST(TagAttributes, TextsMadeOnDemandStayValidUntilTheNextRefill)
{
    // Many long values converted one after another: earlier pointers must not move.
    std::vector<std::string> names, values;
    for (int i = 0; i < 12; ++i)
    {
        names.push_back("v" + std::to_string(i));
        // Each value is over a thousand characters and different from the others, so each one
        // needs its own converted text.
        values.push_back(std::string(1000 + i, char('a' + i)));
    }
    std::vector<const char*> pairs;
    for (int i = 0; i < 12; ++i)
    {
        pairs.push_back(names[i].c_str());
        pairs.push_back(values[i].c_str());
    }
    pairs.push_back(nullptr);
    XML_CTagAttributes table;
    // The second round refills the same table, so texts converted in the first round must not get
    // in the way.
    for (int round = 0; round < 2; ++round)
    {
        table.AssignUTF8InPlace(pairs.data());
        std::vector<const char16_t*> seen;
        for (int i = 0; i < 12; ++i)
        {
            const char16_t* value = nullptr;
            ASSERT_TRUE(table.Lookup(Core_Utf8ToUtf16(names[i]).c_str(), value));
            seen.push_back(value);
        }
        // Pointers are compared only after all twelve lookups, so a later conversion that moved an
        // earlier text would show up here.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(std::u16string(seen[i]), Core_Utf8ToUtf16(values[i])) << round << " " << i;
    }
}
