// The alarms document through its real parser.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "gui/model/Alarms.h"

namespace
{
// Prints the cache id and then every alarm as "[id|text|desc|state|timestamp]", so one string
// comparison covers the whole parse; a missing text shows as nothing between two bars.
std::string Describe(const GUI::CAlarms& alarms)
{
    std::string s = "cache=" + std::to_string(alarms.m_nCacheId);
    for (const GUI::CAlarm* a : alarms.GetItems())
        s += " [" + std::to_string(a->m_nId) + "|" + DocTestUtf8(a->m_sText) + "|" + DocTestUtf8(a->m_sDesc) +
             "|" + std::to_string(a->m_nState) + "|" + DocTestUtf8(a->m_sTimestamp) + "]";
    return s;
}

// Missing cacheid and id attributes read -1, a missing state reads 0 and missing texts are empty.
// The element name "alarm" is matched regardless of case. An alarm under any root other than
// alarms yields no document. An alarm nested inside an alarm is not read, so only id 1 appears.
std::vector<DocTestCase> AlarmsCases()
{
    return {
        {"alarms in every state",
         "<alarms cacheid='9'><alarm id='1' text='High flow' desc='Above 100' state='1' timestamp='14/12/26 "
         "10:00:00'/>"
         "<alarm id='2' text='Low' state='3'/><alarm id='3' state='2'/><alarm id='4' state='0'/>"
         "<alarm id='5' state='4'/><alarm id='6' state='16'/></alarms>",
         "cache=9 [1|High flow|Above 100|1|14/12/26 10:00:00] [2|Low||3|] [3|||2|] [4|||0|] [5|||4|] "
         "[6|||16|]"},
        {"defaults", "<alarms><alarm/></alarms>", "cache=-1 [-1|||0|]"},
        {"an alarm in capitals is an alarm", "<alarms><ALARM id='8'/></alarms>", "cache=-1 [8|||0|]"},
        {"no alarms", "<alarms cacheid='0'/>", "cache=0"},
        {"an alarm outside alarms", "<tags><alarm id='1'/></tags>", "null"},
        {"a nested alarm is skipped", "<alarms><alarm id='1'><alarm id='2'/></alarm></alarms>",
         "cache=-1 [1|||0|]"},
    };
}

class AlarmsDocuments : public ::testing::TestWithParam<DocTestCase>
{
};

TEST_P(AlarmsDocuments, Parse)
{
    GUI::CAlarmsParser parser(nullptr);
    auto pDoc = DocTestParse(parser, GetParam().xml);
    // A failed parse gives a null pointer, which is printed as "null" so those cases compare
    // against that expected text instead of being dereferenced.
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AlarmsDocuments, ::testing::ValuesIn(AlarmsCases()), DocTestCaseName);
} // namespace
