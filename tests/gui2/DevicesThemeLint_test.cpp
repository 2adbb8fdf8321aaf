// The theme lint's checks of the devices display, on copies of the default theme with one fault
// each: a state word the tiles need, a kind without its colour, a remove button over the picture,
// too small, or over the edge of the tile.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DefaultTheme.h"
#include "ThemeLint.h"
#include "core/TestTempDir.h"

namespace
{

struct SDevicesLintCase
{
    const char* m_pszName;
    const char* m_pszFind;    // text of the default theme replaced...
    const char* m_pszReplace; // ...by this
    const char* m_pszProblem; // a problem line must contain this
};

const SDevicesLintCase g_cases[] = {
    {"a status word",
     "<area state=\"bad\"     width=\"100%\" height=\"100%\" image=\"pics\\list\\status_bad.png\"/>\n   "
     "</area>\n   <area name=\"view.item.delete\"",
     "</area>\n   <area name=\"view.item.delete\"", "view.item.status"},
    {"the colour of a kind", "<area name=\"pageimage.module\" text=\"grey\"",
     "<area name=\"pageimage.module\" text=\"violet\"", "no state 'violet' for the kind module"},
    {"the remove button over the picture",
     "<area width=\"44\" height=\"44\" offsetx=\"4\" offsety=\"4\" backcolor=\"#ffffff\">",
     "<area width=\"44\" height=\"44\" offsetx=\"30\" offsety=\"4\" backcolor=\"#ffffff\">",
     "covers the tile's picture"},
    {"a remove button too small to hit",
     "<area width=\"44\" height=\"44\" offsetx=\"4\" offsety=\"4\" backcolor=\"#ffffff\">",
     "<area width=\"36\" height=\"36\" offsetx=\"4\" offsety=\"4\" backcolor=\"#ffffff\">",
     "view.item.delete shows a face of"},
    {"a remove button over the tile's edge",
     "<area width=\"44\" height=\"44\" offsetx=\"4\" offsety=\"4\" backcolor=\"#ffffff\">",
     "<area width=\"44\" height=\"44\" offsetx=\"0\" offsety=\"0\" backcolor=\"#ffffff\">",
     "lies over the edge of the tile's colour"},
    {"the add all button", "<area name=\"button.addall\"", "<area name=\"button.addsome\"",
     "no element named button.addall"},
};

} // namespace

TEST(DevicesThemeLint, NamesEachFault)
{
    const std::string sTheme = Test_ReadFile(Test_DefaultThemeFolder() + "/theme.xml");
    ASSERT_FALSE(sTheme.empty());
    for (const SDevicesLintCase& c : g_cases)
    {
        SCOPED_TRACE(c.m_pszName);
        const std::string sDir = Test_MakeTempDir("tarvo-devlint-XXXXXX");
        ASSERT_FALSE(sDir.empty());
        std::filesystem::copy(Test_DefaultThemeFolder(), sDir, std::filesystem::copy_options::recursive);
        std::string xml = sTheme;
        const size_t n = xml.find(c.m_pszFind);
        ASSERT_NE(n, std::string::npos) << "the case no longer applies to the default theme";
        xml.replace(n, std::string(c.m_pszFind).size(), c.m_pszReplace);
        std::ofstream(sDir + "/theme.xml", std::ios::binary | std::ios::trunc) << xml;
        const std::vector<std::string> problems = Test_LintTheme(sDir);
        EXPECT_TRUE(Test_ProblemsMention(problems, c.m_pszProblem)) << "expected: " << c.m_pszProblem << "\n"
                                                                    << Test_JoinProblems(problems);
        std::filesystem::remove_all(sDir);
    }
}
