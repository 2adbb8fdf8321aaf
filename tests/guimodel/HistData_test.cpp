// The archive document through its real parser: records with items in order, paging values
// and their defaults.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "gui/model/HistData.h"

namespace
{
// Prints the archive's three numbers, then each record in braces as id@timestamp followed by its
// items; each item's unit is appended directly after its value with no separator, so a volume
// reads "1234.5m³".
std::string Describe(const GUI::CHistData& h)
{
    std::string s = "nr=" + std::to_string(h.m_nNr) + " cache=" + std::to_string(h.m_nCacheId) +
                    " change=" + std::to_string(h.m_nChangeStamp);
    for (const GUI::CHistDataRecord* r : h.GetItems())
    {
        s += " {" + DocTestUtf8(r->m_sId) + "@" + DocTestUtf8(r->m_sTimestamp);
        for (const GUI::CHistDataItem* i : r->GetItems())
            s += " " + DocTestUtf8(i->m_sName) + "=" + DocTestUtf8(i->m_sValue) + DocTestUtf8(i->m_sUnit);
        s += "}";
    }
    return s;
}

// Absent attributes default to nr 0 and cache and change -1, while a changestamp that is present
// but not numeric reads as 0. An item directly under the archive and a snapshot nested in a
// snapshot are both skipped without losing the items around them; a truncated document gives no
// result.
std::vector<DocTestCase> HistDataCases()
{
    return {
        {"records hold their items in order",
         "<archive nr='250' cacheid='5' changestamp='17'>"
         "<snapshot id='R-250' timestamp='14/12/26 10:00'><item name='Volume' value='1234.5' "
         "unit='m\xC2\xB3'/>"
         "<item name='Temp' value='12.1' unit='\xC2\xB0"
         "C'/></snapshot>"
         "<snapshot id='R-249' timestamp='14/12/26 09:00'><item name='Volume' "
         "value='1200.0'/></snapshot></archive>",
         "nr=250 cache=5 change=17 {R-250@14/12/26 10:00 Volume=1234.5m\xC2\xB3 Temp=12.1\xC2\xB0"
         "C}"
         " {R-249@14/12/26 09:00 Volume=1200.0}"},
        {"an item directly under archive is skipped",
         "<archive nr='1'><item name='stray'/><snapshot id='1'/></archive>", "nr=1 cache=-1 change=-1 {1@}"},
        {"without changestamp -1, non-numeric 0", "<archive changestamp='soon'/>", "nr=0 cache=-1 change=0"},
        {"no records", "<archive nr='0' cacheid='3'/>", "nr=0 cache=3 change=-1"},
        {"a snapshot inside a snapshot is skipped",
         "<archive><snapshot id='a'><snapshot id='b'/><item name='x' value='1'/></snapshot></archive>",
         "nr=0 cache=-1 change=-1 {a@ x=1}"},
        {"truncated in a record", "<archive nr='3'><snapshot id='1'><item name='v'", "null"},
    };
}

class HistDataDocuments : public ::testing::TestWithParam<DocTestCase>
{
};

TEST_P(HistDataDocuments, Parse)
{
    // Built without a log sink; only the described result is checked.
    GUI::CHistDataParser parser(nullptr);
    auto pDoc = DocTestParse(parser, GetParam().xml);
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().expected);
}

// Rows become test names through DocTestCaseName, which replaces characters that are not letters
// or digits with '_'.
INSTANTIATE_TEST_SUITE_P(Table, HistDataDocuments, ::testing::ValuesIn(HistDataCases()), DocTestCaseName);
} // namespace
