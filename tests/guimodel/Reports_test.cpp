// The stored-reports document through its real parser.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "gui/model/Reports.h"

namespace
{
// Flattens a parsed document into one line for the table to compare: header attributes, then each
// report as time|mod:file|text in document order.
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

// The first row expects mod='x' to read as 0, a missing text to read as empty, and &amp; to be
// decoded. A report outside a reports element gives no document at all.
std::vector<DocTestCase> ReportsCases()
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
    // A parse that yields no document is compared as the word "null".
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReportsDocuments, ::testing::ValuesIn(ReportsCases()), DocTestCaseName);

// Dropped entries: t2 has an empty file, t3 a mod too big for 32 bits, t4 trailing text after the
// mod, t6 no file, and t7 a name of 5 + 250 = 256 characters. Kept: t5 at the 32-bit minimum, t9
// without mod (read as 0), and t8 at 4 + 1 + 250 = 255.
TEST(Reports, EntriesThatNameNoReportOrTooLongANameAreDropped)
{
    // Each was offered and fetched as "2147483647:" or as a name cut at 255 characters, which
    // names another file.
    const std::string longFile(250, 'f');
    GUI::CReportsParser parser(nullptr);
    auto pDoc = DocTestParse(parser, "<reports>"
                                     "<report time='t1' file='a.xml' mod='1'/>"
                                     "<report time='t2' file='' mod='1'/>"
                                     "<report time='t3' file='b.xml' mod='99999999999'/>"
                                     "<report time='t4' file='c.xml' mod='1; DROP'/>"
                                     "<report time='t5' file='d.xml' mod='-2147483648'/>"
                                     "<report time='t6' mod='3'/>"
                                     "<report time='t7' file='" + longFile + "' mod='12345'/>"
                                     "<report time='t8' file='" + longFile + "' mod='1234'/>"
                                     "<report time='t9' file='e.xml'/>"
                                     "</reports>");
    ASSERT_TRUE(pDoc);
    DocTestLog log;
    // The return value is how many entries were removed.
    EXPECT_EQ(pDoc->RemoveUnnamedReports(255, &log, u"GUI"), 5u);
    std::string names;
    for (const GUI::CReport* p : pDoc->GetItems())
        names += DocTestUtf8(p->m_sTime) + "=" + DocTestUtf8(p->GetReportName()).substr(0, 16) + " ";
    EXPECT_EQ(names, "t1=1:a.xml t5=-2147483648:d.xm t8=1234:fffffffffff t9=0:e.xml ");
    // t8's full name, "1234:" plus 250 'f's, sits exactly at the 255 limit.
    EXPECT_EQ(pDoc->GetItems()[2]->GetReportName().size(), 255u);
    // One warning per entry dropped.
    ASSERT_EQ(log.m_lines.size(), 5u);
    for (const std::string& line : log.m_lines)
        EXPECT_EQ(line.rfind("2|GUI|Report entry of t", 0), 0u) << line;
    // The last warning belongs to t7 and states the length limit it broke.
    EXPECT_NE(log.m_lines[4].find("t7"), std::string::npos);
    EXPECT_NE(log.m_lines[4].find("longer than 255"), std::string::npos);
}

// The list is fetched at every poll: an entry skipped is warned about at its first fetch only,
// a new one still is.
TEST(Reports, ASkippedEntryIsWarnedAboutOnce)
{
    GUI::CReportsParser parser(nullptr);
    const std::string first = "<reports><report time='t1' file='' mod='1'/><report time='t2' file='a' mod='x'/>"
                              "<report time='t3' file='b.xml' mod='1'/></reports>";
    const std::string second = "<reports><report time='t0' file='' mod='1'/><report time='t1' file='' mod='1'/>"
                               "<report time='t2' file='a' mod='x'/></reports>";
    // The set lives across every fetch in the loop; it is what lets a repeated entry go unwarned.
    std::set<tstring> warned;
    DocTestLog log;
    // Fetch one warns about t1 and t2, and its repeat warns about nothing. The second text warns
    // about t0 only, since t1 and t2 are already in the set. The last fetch adds nothing, so there
    // are three lines in all.
    for (const std::string* pXml : {&first, &first, &second, &first})
    {
        auto pDoc = DocTestParse(parser, *pXml);
        ASSERT_TRUE(pDoc);
        pDoc->RemoveUnnamedReports(255, &log, u"GUI", &warned);
    }
    ASSERT_EQ(log.m_lines.size(), 3u);
    EXPECT_NE(log.m_lines[0].find("of t1 skipped"), std::string::npos);
    EXPECT_NE(log.m_lines[1].find("of t2 skipped"), std::string::npos);
    EXPECT_NE(log.m_lines[2].find("of t0 skipped"), std::string::npos);
}
} // namespace
