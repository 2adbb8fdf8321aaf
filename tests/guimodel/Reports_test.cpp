// The stored-reports document through its real parser.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "gui/model/Reports.h"

namespace
{
std::string Describe(const GUI::CReports& r)
{
    std::string s = "oldest=" + DocTestUtf8(r.m_sOldest) + " latest=" + DocTestUtf8(r.m_sLatest) +
                    " first=" + DocTestUtf8(r.m_sFirst) + " last=" + DocTestUtf8(r.m_sLast) +
                    " skip=" + DocTestUtf8(r.m_sSkip) + " before=" + std::to_string(r.m_bBefore);
    for (const GUI::CReport* p : r.GetItems())
        s += " [" + DocTestUtf8(p->m_sTime) + "|" + std::to_string(p->m_nMod) + ":" +
             DocTestUtf8(p->m_sFile) + "|" + DocTestUtf8(p->m_sText) + "]";
    return s;
}

std::vector<DocTestCase> Cases()
{
    return {
        {"a page of reports",
         "<reports oldest='100' latest='140' first='131' last='140' skip='now' before='1'>"
         "<report time='14/12/26 06:00' file='daily 2026-12-14.xml' mod='2' text='Daily &amp; totals'/>"
         "<report time='13/12/26 06:00' file='d13.xml' mod='x'/></reports>",
         "oldest=100 latest=140 first=131 last=140 skip=now before=1 [14/12/26 06:00|2:daily "
         "2026-12-14.xml|Daily & "
         "totals] [13/12/26 06:00|0:d13.xml|]"},
        {"no reports", "<reports/>", "oldest= latest= first= last= skip= before=0"},
        {"a report outside reports", "<report file='x'/>", "null"},
    };
}

class ReportsDocuments : public ::testing::TestWithParam<DocTestCase>
{
};

TEST_P(ReportsDocuments, Parse)
{
    GUI::CReportsParser parser(nullptr);
    auto pDoc = DocTestParse(parser, GetParam().xml);
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReportsDocuments, ::testing::ValuesIn(Cases()), DocTestCaseName);
} // namespace
