// The event log document through its real parser.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "gui/model/Logs.h"

namespace
{
// Flattens a parsed page into one comparable string: the iterator, the end flag as 0 or 1, then
// one [time|text|tot] block per log in document order, with absent attributes showing as empty
// fields (the bare <log/> row gives "[||]").
std::string Describe(const GUI::CLogs& logs)
{
    std::string s = "it=" + DocTestUtf8(logs.m_sIterator) + " end=" + std::to_string(logs.m_bEndReached);
    for (const GUI::CLog* l : logs.GetItems())
        s += " [" + DocTestUtf8(l->m_sTime) + "|" + DocTestUtf8(l->m_sText) + "|" + DocTestUtf8(l->m_sTot) +
             "]";
    return s;
}

std::vector<DocTestCase> LogsCases()
{
    // The rows expect endreached='0' and a missing endreached both to read as 0, while the word
    // 'false' reads as 1, so the flag is not read as a boolean word.
    return {
        {"a page of events",
         "<logs iterator='E+120+118' endreached='0'><log time='14/12/26 10:00:02' text='Power on' tot='3'/>"
         "<log time='14/12/26 09:59:00' text='Door &quot;A&quot; open'/><log/></logs>",
         "it=E+120+118 end=0 [14/12/26 10:00:02|Power on|3] [14/12/26 09:59:00|Door \"A\" open|] [||]"},
        {"end reached", "<logs iterator='E+2+1' endreached='1'><log text='first'/></logs>",
         "it=E+2+1 end=1 [|first|]"},
        {"without logs a valid empty page; without endreached not at the end", "<logs/>", "it= end=0"},
        {"endreached 'false' is set", "<logs endreached='false'/>", "it= end=1"},
        {"a log outside logs", "<log text='x'/>", "null"},
    };
}

class LogsDocuments : public ::testing::TestWithParam<DocTestCase>
{
};

TEST_P(LogsDocuments, Parse)
{
    GUI::CLogsParser parser(nullptr);
    auto pDoc = DocTestParse(parser, GetParam().xml);
    // A failed parse yields a null document, which is compared as the literal "null", so a row can
    // expect rejection, as for a log with no enclosing logs element.
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LogsDocuments, ::testing::ValuesIn(LogsCases()), DocTestCaseName);
} // namespace
