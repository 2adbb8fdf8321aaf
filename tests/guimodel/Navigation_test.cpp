// The navigation document through its real parser: the page tree, what a chosen page opens,
// paths, the page map (also after several root folders), and the settings of every leaf.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "gui/model/Navigation.h"

namespace
{
// type#id(children...) in document order.
std::string Describe(const GUI::CXmlPage* pPage)
{
    // Writes the page type number, then '#', then the id; folders recurse into their children in
    // order, so a root folder 1 holding tag page 5 reads "4#1(5#5)".
    std::string s = std::to_string(pPage->GetPageType()) + "#" + std::to_string(pPage->m_nId);
    if (const GUI::CFolderPage* pFolder = dynamic_cast<const GUI::CFolderPage*>(pPage))
    {
        s += "(";
        for (size_t i = 0; i < pFolder->GetChildren().size(); ++i)
            s += (i ? "," : "") + Describe(pFolder->GetChildren()[i]);
        s += ")";
    }
    return s;
}

std::string Describe(const GUI::CNavigation& n)
{
    // The rows expect a missing cacheid to read as -1 and the non-numeric 'x' to read as 0.
    std::string s = "cache=" + std::to_string(n.GetCacheId()) + " ";
    s += n.GetRootFolder() ? Describe(n.GetRootFolder()) : "noroot";
    return s;
}

std::vector<DocTestCase> NavigationCases()
{
    // In the first row's expected string, the type numbers are 4 for folder, 5 for tag, 6 for
    // alarm, 8 for report, 9 for log and 11 for histdata pages.
    return {
        {"every page type under nested folders",
         "<navigation cacheid='77'><folderpage id='1'><folderpage id='2'><tagpage id='3'/><alarmpage id='4'/>"
         "</folderpage><reportpage id='5'/><logpage id='6'/><histdatapage id='7'/></folderpage></navigation>",
         "cache=77 4#1(4#2(5#3,6#4),8#5,9#6,11#7)"},
        {"empty folders below the root vanish",
         "<navigation><folderpage id='1'><folderpage id='2'/><folderpage id='3'><folderpage "
         "id='4'/></folderpage>"
         "<tagpage id='5'/></folderpage></navigation>",
         "cache=-1 4#1(5#5)"},
        {"an empty root folder stays", "<navigation><folderpage id='1'/></navigation>", "cache=-1 4#1()"},
        {"the last of several root folders wins",
         "<navigation><folderpage id='1'><tagpage id='2'/></folderpage><folderpage id='9'><logpage id='3'/>"
         "</folderpage></navigation>",
         "cache=-1 4#9(9#3)"},
        {"leaf pages directly under navigation are skipped",
         "<navigation><tagpage id='2'/><folderpage id='1'><alarmpage id='3'/></folderpage></navigation>",
         "cache=-1 4#1(6#3)"},
        {"leaves do not hold pages",
         "<navigation><folderpage id='1'><tagpage id='2'><alarmpage "
         "id='3'/></tagpage></folderpage></navigation>",
         "cache=-1 4#1(5#2)"},
        {"no folder at all", "<navigation cacheid='x'/>", "cache=0 noroot"},
        {"unclosed", "<navigation><folderpage id='1'><tagpage id='2'/>", "null"},
    };
}

class NavigationDocuments : public ::testing::TestWithParam<DocTestCase>
{
};

TEST_P(NavigationDocuments, Parse)
{
    GUI::CNavigationParser parser(nullptr);
    auto pDoc = DocTestParse(parser, GetParam().xml);
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NavigationDocuments, ::testing::ValuesIn(NavigationCases()), DocTestCaseName);

// Root 1 with a chain 5 -> 6 -> tag page 7 (single children), a folder 8 with two leaves, and
// a leaf 12 directly under the root.
const char* const TREE =
    "<navigation cacheid='3'>"
    "<folderpage id='1' text='Home' location='root'>"
    "<folderpage id='5' text='Flow' location='flow'><folderpage id='6' text='Inner' location='inner'>"
    "<tagpage id='7' text='Flow values' location='values'/></folderpage></folderpage>"
    "<folderpage id='8' text='Status'><alarmpage id='9'/><logpage id='10'/></folderpage>"
    "<reportpage id='12' text='Reports'/>"
    "</folderpage></navigation>";

// Each test gets a freshly parsed TREE; the ASSERT in SetUp ends the test there if parsing fails,
// so later steps can dereference m_pNav.
class NavigationTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pNav = DocTestParse(m_parser, TREE);
        ASSERT_NE(m_pNav, nullptr);
    }
    // Records a failure carrying the id when the lookup misses, but still returns null, so callers
    // must not rely on the pointer being set.
    GUI::CXmlPage* Page(int32_t id)
    {
        GUI::CXmlPage* p = m_pNav->FindPage(id);
        EXPECT_NE(p, nullptr) << id;
        return p;
    }
    // The declaration order constructs the parser before the document and destroys the document
    // first.
    GUI::CNavigationParser m_parser{nullptr};
    std::unique_ptr<GUI::CNavigation> m_pNav;
};

TEST_F(NavigationTree, DisplayedPageSkipsSingleChildChains)
{
    // Folder 5 holds only folder 6, which holds only tag 7, so both open 7; folder 8 has two
    // leaves and shows itself.
    EXPECT_EQ(Page(1)->GetDisplayedPage(), Page(1)) << "the root shows itself";
    EXPECT_EQ(Page(5)->GetDisplayedPage(), Page(7));
    EXPECT_EQ(Page(6)->GetDisplayedPage(), Page(7));
    EXPECT_EQ(Page(8)->GetDisplayedPage(), Page(8));
    EXPECT_EQ(Page(9)->GetDisplayedPage(), Page(9));
}

TEST_F(NavigationTree, EffectiveLocationAndTextComeFromTheTopMostOpeningFolder)
{
    // Page 7 takes location and text from folder 5, the top-most folder in the single-child chain
    // that opens it, not from its own attributes.
    EXPECT_EQ(DocTestUtf8(Page(7)->GetEffectiveLocation()), "flow");
    EXPECT_EQ(DocTestUtf8(Page(7)->GetEffectiveText()), "Flow");
    EXPECT_EQ(DocTestUtf8(Page(6)->GetEffectiveText()), "Inner") << "folder 6 does not open itself";
    // Leaf 12 sits directly under the root, so no folder opens it and its own text is used.
    EXPECT_EQ(DocTestUtf8(Page(12)->GetEffectiveText()), "Reports");
    EXPECT_EQ(DocTestUtf8(Page(1)->GetEffectiveLocation()), "root");
}

TEST_F(NavigationTree, VisibleParentSkipsFoldersWithOneChild)
{
    // Parents 6 and 5 of page 7 each have one child and are skipped up to root 1; folder 8 has two
    // children and stays visible.
    EXPECT_EQ(Page(7)->GetVisibleParent(), Page(1));
    EXPECT_EQ(Page(9)->GetVisibleParent(), Page(8));
    EXPECT_EQ(Page(1)->GetVisibleParent(), nullptr);
}

TEST_F(NavigationTree, PathsAndLookupByPath)
{
    // A path lists the ids below the root, each followed by a slash, so the root alone is "/".
    EXPECT_EQ(DocTestUtf8(Page(1)->GetPath()), "/");
    EXPECT_EQ(DocTestUtf8(Page(7)->GetPath()), "/5/6/7/");
    EXPECT_EQ(DocTestUtf8(Page(9)->GetPath()), "/8/9/");

    const struct
    {
        const char16_t* path;
        int32_t id; // 0: none
    } cases[] = {
        {u"/", 1},          {u"/5/6/7/", 7}, {u"/8/10/", 10}, {u"/12/", 12}, {u"/8/11/", 0},
        {u"/5/6/7/99/", 0}, {u"/5/6", 0},    {u"", 0},        {u"/55/", 0},
    };
    for (const auto& c : cases)
    {
        GUI::CXmlPage* p = m_pNav->FindPageByPath(c.path);
        // Page is only called for a non-zero id, since it would record a failure for an id that is
        // not in the tree.
        EXPECT_EQ(p, c.id ? Page(c.id) : nullptr) << DocTestUtf8(c.path);
    }
}

TEST_F(NavigationTree, PagesKnowTheirNavigationAndTheMapHoldsEveryPage)
{
    // These are the eight ids in TREE; id 11 appears nowhere, which is why the map count is 8 and
    // the lookup of 11 misses.
    for (int32_t id : {1, 5, 6, 7, 8, 9, 10, 12})
        EXPECT_EQ(Page(id)->GetNavigation(), m_pNav.get());
    EXPECT_EQ(m_pNav->GetPages().GetCount(), 8);
    EXPECT_EQ(m_pNav->FindPage(11), nullptr);
    EXPECT_EQ(m_pNav->GetCacheId(), 3);
}

TEST(Navigation, ReplacedRootLeavesNoPageOfItsTreeInTheMap)
{
    GUI::CNavigationParser parser(nullptr);
    // Root folder 1 and its pages 2, 3 and 4 are replaced by root folder 20, whose alarm page
    // reuses id 4.
    auto pNav = DocTestParse(parser, "<navigation><folderpage id='1'><folderpage id='2'><tagpage id='3'/>"
                                     "<tagpage id='4'/></folderpage></folderpage>"
                                     "<folderpage id='20'><alarmpage id='4'/><logpage id='21'/></folderpage>"
                                     "</navigation>");
    ASSERT_NE(pNav, nullptr);
    EXPECT_EQ(pNav->FindPage(1), nullptr);
    EXPECT_EQ(pNav->FindPage(2), nullptr);
    EXPECT_EQ(pNav->FindPage(3), nullptr);
    ASSERT_NE(pNav->FindPage(4), nullptr) << "the later page of a shared id stays";
    EXPECT_EQ(pNav->FindPage(4)->GetPageType(), GUI::XMLPAGE_TYPE_ALARMS);
    EXPECT_EQ(pNav->FindPage(20), pNav->GetRootFolder());
    // The three entries left are folder 20, alarm page 4 and log page 21.
    EXPECT_EQ(pNav->GetPages().GetCount(), 3);
    // Every page left in the map is reachable from the root.
    for (Core_POSITION pos = pNav->GetPages().GetStartPosition(); pos != nullptr;)
    {
        GUI::CXmlPage* pPage = nullptr;
        pNav->GetPages().GetNext(pos, pPage);
        EXPECT_EQ(pNav->FindPageByPath(pPage->GetPath()), pPage);
    }
}

TEST(Navigation, LeafSettingsAndTheirDefaults)
{
    GUI::CNavigationParser parser(nullptr);
    // Alarm page 3 and histdata page 7 carry no attributes, so they show the defaults.
    auto pNav = DocTestParse(
        parser, "<navigation><folderpage id='1'>"
                "<alarmpage id='2' filter='STATE=1' sortorder='time' timestamp='0' timestampformat='hh:mm'/>"
                "<alarmpage id='3'/>"
                "<reportpage id='4' type='daily'/><logpage id='5' filter='K=V' timestamp='no'/>"
                "<histdatapage id='6' archive='hourly' shorttexts='1'/><histdatapage id='7'/>"
                "<tagpage id='8' name='n' image='pic' tags='1-3' units='0,1' formats=';%.2f' shorttexts='1'/>"
                "</folderpage></navigation>");
    ASSERT_NE(pNav, nullptr);
    auto* pAlarms = dynamic_cast<GUI::CAlarmsPage*>(pNav->FindPage(2));
    auto* pAlarmsDefault = dynamic_cast<GUI::CAlarmsPage*>(pNav->FindPage(3));
    auto* pReports = dynamic_cast<GUI::CReportsPage*>(pNav->FindPage(4));
    auto* pLogs = dynamic_cast<GUI::CLogsPage*>(pNav->FindPage(5));
    auto* pHist = dynamic_cast<GUI::CHistDataPage*>(pNav->FindPage(6));
    auto* pHistDefault = dynamic_cast<GUI::CHistDataPage*>(pNav->FindPage(7));
    auto* pTags = dynamic_cast<GUI::CTagsPage*>(pNav->FindPage(8));
    ASSERT_TRUE(pAlarms && pAlarmsDefault && pReports && pLogs && pHist && pHistDefault && pTags);

    EXPECT_EQ(DocTestUtf8(pAlarms->m_sFilter), "STATE=1");
    EXPECT_EQ(DocTestUtf8(pAlarms->m_sSortOrder), "time");
    EXPECT_FALSE(pAlarms->m_bTimestamp);
    EXPECT_EQ(DocTestUtf8(pAlarms->m_sTimestampFormat), "hh:mm");
    // Without a timestamp attribute, alarm, report and log pages expect timestamps on, while
    // histdata pages expect short texts off.
    EXPECT_TRUE(pAlarmsDefault->m_bTimestamp);
    EXPECT_EQ(DocTestUtf8(pAlarmsDefault->m_sTimestampFormat), "dd/mm/yy hh:mm:ss");
    EXPECT_EQ(DocTestUtf8(pReports->m_sType), "daily");
    EXPECT_TRUE(pReports->m_bTimestamp);
    EXPECT_EQ(DocTestUtf8(pLogs->m_sFilter), "K=V");
    EXPECT_TRUE(pLogs->m_bTimestamp) << "'no' does not begin with '0'";
    EXPECT_EQ(DocTestUtf8(pHist->m_sArchive), "hourly");
    EXPECT_TRUE(pHist->m_bShortTexts);
    EXPECT_FALSE(pHistDefault->m_bShortTexts);
    EXPECT_EQ(DocTestUtf8(pHistDefault->m_sTimestampFormat), "dd/mm/yy hh:mm:ss");
    EXPECT_EQ(DocTestUtf8(pTags->m_sTags), "1-3");
    EXPECT_EQ(DocTestUtf8(pTags->m_sUnits), "0,1");
    EXPECT_EQ(DocTestUtf8(pTags->m_sFormats), ";%.2f");
    EXPECT_EQ(DocTestUtf8(pTags->m_sName), "n");
    EXPECT_EQ(DocTestUtf8(pTags->m_sImage), "pic");
    EXPECT_TRUE(pTags->m_bShortTexts);
}

// uimodes and group texts of a tag page: the room follows "count" within bounds, positions
// beyond the stored values read as normal.
TEST(Navigation, TagPageModesAndGroups)
{
    // Each row checks room, the number of stored modes, against count, the number of values listed
    // in uimodes.
    struct
    {
        const char* attributes;
        uint32_t room;
        uint32_t count;
        std::vector<int32_t> modes; // GetUiMode of positions 0..4
    } cases[] = {
        {"count='5' uimodes='0,1,2'", 5, 3, {0, 1, 2, 0, 0}},
        {"count='2' uimodes='1,2,2,1'", 2, 4, {1, 2, 0, 0, 0}},
        {"uimodes='2,1-1,2'", 3, 3, {2, 1, 2, 0, 0}},
        {"count='-4' uimodes='1'", 0, 1, {0, 0, 0, 0, 0}},
        {"count='2147483647' uimodes='1'", GUI::CTagsPage::MAX_UIMODES, 1, {1, 0, 0, 0, 0}},
        {"uimodes='0-2147483647'", GUI::CTagsPage::MAX_UIMODES, 2147483648u, {0, 1, 2, 3, 4}},
        {"count='3' uimodes='1,x'", 3, 1, {1, 0, 0, 0, 0}},
        {"count='3'", 3, 0, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        GUI::CNavigationParser parser(nullptr);
        auto pNav = DocTestParse(parser, std::string("<navigation><folderpage id='1'><tagpage id='2' ") +
                                             c.attributes + "/></folderpage></navigation>");
        ASSERT_NE(pNav, nullptr) << c.attributes;
        auto* pTags = dynamic_cast<GUI::CTagsPage*>(pNav->FindPage(2));
        ASSERT_NE(pTags, nullptr);
        EXPECT_EQ(pTags->m_nUiModeRoom, c.room) << c.attributes;
        EXPECT_EQ(pTags->m_nUiModeCount, c.count) << c.attributes;
        std::vector<int32_t> modes;
        for (uint32_t i = 0; i < 5; ++i)
            modes.push_back(pTags->GetUiMode(i));
        EXPECT_EQ(modes, c.modes) << c.attributes;
        // An index far beyond the room reads as 0, like any position past the stored values.
        EXPECT_EQ(pTags->GetUiMode(0xFFFFFFFFu), 0);
    }

    GUI::CNavigationParser parser(nullptr);
    // The expectations show group names matched without regard to case, a leading zero allowed in
    // the number (Group03 gives group 3), 'groupx' and a bare 'group' ignored, and the &amp;
    // entity decoded.
    auto pNav = DocTestParse(parser, "<navigation><folderpage id='1'><tagpage id='2' group1='Inlet' "
                                     "GROUP2='Outlet &amp; more' groupx='no' group='bare' Group03='Third'/>"
                                     "</folderpage></navigation>");
    ASSERT_NE(pNav, nullptr);
    auto* pTags = dynamic_cast<GUI::CTagsPage*>(pNav->FindPage(2));
    ASSERT_NE(pTags, nullptr);
    tstring text;
    EXPECT_TRUE(pTags->GetGroupText(1, text));
    EXPECT_EQ(DocTestUtf8(text), "Inlet");
    EXPECT_TRUE(pTags->GetGroupText(2, text));
    EXPECT_EQ(DocTestUtf8(text), "Outlet & more");
    EXPECT_TRUE(pTags->GetGroupText(3, text));
    EXPECT_EQ(DocTestUtf8(text), "Third");
    // Only the three numbered groups are stored.
    EXPECT_EQ(pTags->m_groupTexts.GetCount(), 3);
}
} // namespace
