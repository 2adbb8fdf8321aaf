// The tags document through its real parser: every attribute, short texts, defaults, and
// elements out of place.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "gui/model/Tags.h"

namespace
{
// Flattens a collection into one comparable line: the cache id, then one bracket per tag in the
// order GetItems gives them, holding
// index|id|name|text|value|unit|unitid|level|writable|format|desc|min|max with the texts as UTF-8.
// The expected lines below show what an absent attribute leaves: index 0, id -1, unitid -1, level
// -1, writable 0, empty texts and cache -1.
std::string Describe(const GUI::CTags& tags)
{
    std::string s = "cache=" + std::to_string(tags.m_nCacheId);
    for (const GUI::CTag* t : tags.GetItems())
        s += " [" + std::to_string(t->m_nIndex) + "|" + std::to_string(t->m_nId) + "|" +
             DocTestUtf8(t->m_sName) + "|" + DocTestUtf8(t->m_sText) + "|" + DocTestUtf8(t->m_sValue) + "|" +
             DocTestUtf8(t->m_sUnit) + "|" + std::to_string(t->m_nUnitId) + "|" +
             std::to_string(t->m_nLevel) + "|" + std::to_string(t->m_nWritable) + "|" +
             DocTestUtf8(t->m_sFormat) + "|" + DocTestUtf8(t->m_sDesc) + "|" + DocTestUtf8(t->m_sMin) + "|" +
             DocTestUtf8(t->m_sMax) + "]";
    return s;
}

// One table row: the document case with its expected Describe line, and whether the parser is
// built to put a tag's short text in place of its text.
struct TagsCase
{
    DocTestCase doc;
    bool shortTexts;
};

// Lets gtest name a failing parameter by its case name instead of printing the struct's bytes.
void PrintTo(const TagsCase& c, std::ostream* os)
{
    *os << c.doc.name;
}

std::vector<TagsCase> TagsCases()
{
    // Shared by the three short-text cases: the short text 'Flow' sits beside the text 'Flow
    // rate', so whichever one lands in m_sText shows what the parser chose.
    const std::string flowRate = "<tags><tag id='1' text='Flow rate' shorttext='Flow'/></tags>";
    // An id of 'abc' and an index of 'x' read as 0, unlike an absent id, which stays -1. A
    // truncated document yields no collection, so its expectation is the literal 'null'.
    return {
        {{"every attribute",
          "<tags cacheid='12'><tag index='0' id='1001' name='qv' unit='m\xC2\xB3/h' unitid='16777217' "
          "level='2' "
          "value='12.5' format='%.1f' desc='Volume &lt;flow&gt;' writable='2' text='Flow rate' min='0' "
          "max='1E+03'/>"
          "</tags>",
          "cache=12 [0|1001|qv|Flow rate|12.5|m\xC2\xB3/h|16777217|2|2|%.1f|Volume <flow>|0|1E+03]"},
         false},
        {{"short text replaces text when asked", flowRate, "cache=-1 [0|1||Flow|||-1|-1|0||||]"}, true},
        {{"short text ignored when not asked", flowRate, "cache=-1 [0|1||Flow rate|||-1|-1|0||||]"}, false},
        {{"short text asked but absent", "<tags><tag text='Flow rate'/></tags>",
          "cache=-1 [0|-1||Flow rate|||-1|-1|0||||]"},
         true},
        {{"defaults and a non-numeric id", "<tags><tag/><tag id='abc' index='x'/></tags>",
          "cache=-1 [0|-1|||||-1|-1|0||||] [0|0|||||-1|-1|0||||]"},
         false},
        {{"texts with markup, non-ASCII and a non-BMP character",
          "<tags><tag id='1' value='a&amp;b &lt;c&gt; \xC3\xBC \xF0\x9F\x92\xA7 &#x1F525;'/></tags>",
          "cache=-1 [0|1|||a&b <c> \xC3\xBC \xF0\x9F\x92\xA7 \xF0\x9F\x94\xA5||-1|-1|0||||]"},
         false},
        {{"document order is kept", "<tags><tag index='2' id='7'/><tag index='0' id='5'/></tags>",
          "cache=-1 [2|7|||||-1|-1|0||||] [0|5|||||-1|-1|0||||]"},
         false},
        {{"a tag in capitals is a tag", "<tags><TAG id='4'/></tags>", "cache=-1 [0|4|||||-1|-1|0||||]"},
         false},
        {{"an alarm inside a tag is skipped with it", "<tags><tag id='1'><alarm id='2'/></tag></tags>",
          "cache=-1 [0|1|||||-1|-1|0||||]"},
         false},
        {{"a UTF-16 document", std::string("\xFF\xFE<\0t\0a\0g\0s\0/\0>\0", 16), "cache=-1"}, false},
        {{"truncated", "<tags cacheid='1'><tag id='1' value='3", "null"}, false},
    };
}

class TagsDocuments : public ::testing::TestWithParam<TagsCase>
{
};

TEST_P(TagsDocuments, Parse)
{
    GUI::CTagsParser parser(nullptr, GetParam().shortTexts);
    // DocTestParse returns the parsed collection, or null when the parse failed, and the check
    // below turns that null into the text 'null'.
    auto pDoc = DocTestParse(parser, GetParam().doc.xml);
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().doc.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TagsDocuments, ::testing::ValuesIn(TagsCases()),
                         [](const ::testing::TestParamInfo<TagsCase>& info) {
                             return DocTestCaseName({info.param.doc, info.index});
                         });

// The one tag asked for, from whatever list a device answers: found among others, absent, or
// given twice, the same or contradicting itself.
TEST(TagsKeepOnly, KeepsTheAskedTagOrNothing)
{
    struct SCase
    {
        const char* m_pszName;
        const char* m_pszXml;
        const char* m_pszKept; // Describe of the collection afterwards
        bool m_bKept;
    };
    // KeepOnly(41) returns true when tag 41 occurs once, or several times with equal contents. The
    // 'twice alike at two places' rows differ only in index, and the first occurrence (index 0) is
    // the one kept. An absent tag, or copies whose value or text disagree, give false and leave no
    // tags at all, with the cache id untouched.
    const SCase cases[] = {
        {"the tag alone", "<tags><tag id='41' value='45'/></tags>", "cache=-1 [0|41|||45||-1|-1|0||||]", true},
        {"among others", "<tags><tag id='40' value='35'/><tag index='1' id='41' value='45'/><tag id='42'/></tags>",
         "cache=-1 [1|41|||45||-1|-1|0||||]", true},
        {"its neighbour", "<tags><tag id='40' value='35'/></tags>", "cache=-1", false},
        {"none", "<tags/>", "cache=-1", false},
        {"twice alike at two places", "<tags><tag id='41' value='45'/><tag index='5' id='41' value='45'/></tags>",
         "cache=-1 [0|41|||45||-1|-1|0||||]", true},
        {"twice with other values", "<tags><tag id='41' value='45'/><tag id='41' value='30'/></tags>", "cache=-1",
         false},
        {"twice with other texts", "<tags><tag id='41' text='a'/><tag id='41' text='b'/></tags>", "cache=-1", false},
    };
    for (const SCase& c : cases)
    {
        // Labels any failure with the row's name, since all the rows share one test.
        SCOPED_TRACE(c.m_pszName);
        GUI::CTagsParser parser(nullptr, false);
        auto pDoc = DocTestParse(parser, c.m_pszXml);
        // An ASSERT returns from the whole test, so after a parse failure the later rows are not
        // run.
        ASSERT_NE(pDoc, nullptr);
        EXPECT_EQ(pDoc->KeepOnly(41), c.m_bKept);
        EXPECT_EQ(Describe(*pDoc), c.m_pszKept);
    }
}
} // namespace
