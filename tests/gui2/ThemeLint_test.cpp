// The lint over themes/default, and the lint itself against small themes that each carry one
// fault it must name.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "DefaultTheme.h"
#include "ThemeLint.h"
#include "core/FileFunc.h"
#include "core/TString.h"
#include "core/TestTempDir.h"

// The real default theme must lint without a single problem. On failure the message gives the
// count and then every problem line, so one run shows all the faults at once instead of stopping
// at the first.
TEST(ThemeLint, DefaultThemePasses)
{
    const std::vector<std::string> problems = Test_LintTheme(Test_DefaultThemeFolder());
    // Each problem is joined with a trailing newline, so the failure text lists the problems one
    // per line beneath the count.
    std::string text;
    for (const std::string& s : problems)
        text += s + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << text;
}

namespace
{

// A small theme the cases below break one way each.
const char g_szBase[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<theme name="mini">
<layout name="Default">
 <area name="screen" dock="fill" fontface="DejaVu Sans" fontsize="12" textcolor="#1b2430" fontweight="400">
  <area name="styles" visible="0" image="pics\pageimages\folder.png"/>
  <area name="toolbar" dock="top" height="64">
   <area name="home" template="tpl.button" dock="left" width="64"/>
  </area>
  <area name="display.current" dock="fill"/>
 </area>
</layout>
<layout name="GlobalTemplate">
 <area>
  <area name="tpl.button" class="button">
   <area state="pressed" width="100%" height="100%"/>
   <area state="disabled" width="100%" height="100%"/>
  </area>
 </area>
</layout>
</theme>
)";

// This is exactly the display.current line of g_szBase. Cases that use it as their find text swap
// the empty current display for a fuller subtree. If that line in g_szBase changes, every such
// case stops at the ASSERT_NE in NamesTheFault.
const char g_szCurrent[] = "<area name=\"display.current\" dock=\"fill\"/>";

// A tag edit display whose value list sits in a container of the name given ("enums" is the
// right one) and whose item template has the five looks given: PICK has the text and the
// selection mark, BARE only the text.
#define PICKLIST(ENUMS, L1, L2, L3, L4, L5)                                                                    \
    "<area name=\"display.current\" dock=\"fill\"><area state=\"tagedit\" class=\"tageditdisplay\" dock=\"fill\">" \
    "<area name=\"" ENUMS "\" dock=\"fill\"><area name=\"keyboard.list\" class=\"itemview\" dock=\"fill\">"  \
    "<area name=\"view.item\" width=\"50%\">" L1 L2 L3 L4 L5                                                   \
    "</area></area></area></area></area>"
// One look of a list item is a child in the state LOOK, built from tpl.button, H pixels high and
// full width, and holding view.item.text. The look's area is left open so that PICKH can add the
// mark before closing it. A BARE look therefore needs an explicit "</area>" after it, as the
// 'small' case writes. PICKLIST's five closing tags end view.item, keyboard.list, the container,
// the tag edit state and display.current, in that order.
#define BAREH(LOOK, H)                                                                                        \
    "<area state=\"" LOOK "\" template=\"tpl.button\" height=\"" H "\" width=\"100%\"><area name=\"view.item.text\"/>"
#define PICKH(LOOK, H) BAREH(LOOK, H) "<area name=\"view.item.state\"><area state=\"selected\"/></area></area>"
// The default height of 56 px is above the 48 px a touch target needs. So only the case that asks
// for PICKH("micro", "40") fails on size, and the other pick list cases fail only on what they
// leave out.
#define BARE(LOOK) BAREH(LOOK, "56")
#define PICK(LOOK) PICKH(LOOK, "56")

// Each case describes one fault: a text edit applied to g_szBase, and a fragment that some problem
// line must contain once the edited theme is linted.
struct LintCase
{
    // The name is shown for the case, and it also becomes the gtest parameter name once each
    // non-alphanumeric character is turned into '_'. Names must therefore stay distinct after that
    // mapping, since gtest rejects two parameters with the same name.
    const char* m_pszName;
    // Only the first occurrence of this text is replaced, so it must be specific enough to hit the
    // intended spot in g_szBase.
    const char* m_pszFind;    // text of the base theme replaced...
    const char* m_pszReplace; // ...by this
    // The fragment is matched as a substring of any problem line, so a piece such as "'${'" is
    // enough. Fragments with numbers come from the theme's own sizes. For example, the gap case
    // leaves a 64 px cell with two 12 px bars in the toolbar's colour, so the face is 64 - 12 - 12
    // = 40 px high and the problem reads "64 x 40". An empty replacement deletes the found text,
    // which is how the 'disabled' look is removed.
    const char* m_pszProblem; // a problem line must contain this
};
// The case as gtest and ctest name it.
void PrintTo(const LintCase& c, std::ostream* pOut)
{
    *pOut << c.m_pszName;
}

// Every entry must find its text in g_szBase, and the unedited base must not already yield the
// expected problem; NamesTheFault checks both. In the 800 x 480 case, a toolbar of 9% is 43.2 px
// high on the 480 px panel, which shows as "64 x 43", under 48. On the taller panels that same 9%
// reaches 48 px or more, which is why this case names the 480 px panel.
const LintCase g_lintCases[] = {
    {"root element is matched with case", "<theme name=\"mini\">\n", "<Theme name=\"mini\">\n", "gives no theme"},
    {"a second top-level area", "\n</layout>\n<layout name=\"GlobalTemplate\">",
     "\n <area name=\"second\"/>\n</layout>\n<layout name=\"GlobalTemplate\">", "2 top-level areas"},
    {"GlobalTemplate must come last", "</layout>\n</theme>", "</layout>\n<layout name=\"Horizontal\"><area/></layout>\n</theme>",
     "GlobalTemplate is not the last layout"},
    {"the root area sets the text defaults", " fontsize=\"12\" textcolor", " textcolor", "root area sets no fontsize"},
    {"a template loop", "<area name=\"tpl.button\" class=\"button\">",
     "<area name=\"tpl.a\" template=\"tpl.b\"/><area name=\"tpl.b\" template=\"tpl.a\"/>"
     "<area name=\"tpl.button\" template=\"tpl.a\" class=\"button\">",
     "template cycle tpl.a -> tpl.b -> tpl.a"},
    {"a template nobody defines", "template=\"tpl.button\"", "template=\"tpl.missing\"", "'tpl.missing' does not resolve"},
    {"sizes are digits or percent", "width=\"64\"", "width=\"64px\"", "width=\"64px\" has not the form"},
    {"colours are #rrggbb", "textcolor=\"#1b2430\"", "textcolor=\"#1b2\"", "textcolor=\"#1b2\" has not the form"},
    {"visible is an integer", "visible=\"0\"", "visible=\"false\"", "visible=\"false\" has not the form"},
    {"class words keep their case", "class=\"button\"", "class=\"Button\"", "class=\"Button\" has not the form"},
    {"attributes the builder ignores", "fontweight=\"400\"", "textbold=\"1\"", "unknown attribute textbold"},
    {"placeholders are never substituted", "name=\"mini\"", "name=\"${THEME}\"", "'${'"},
    {"picture names use backslashes", "pics\\pageimages\\folder.png", "pics/pageimages/folder.png", "uses '/'"},
    {"picture names match the file's case", "pics\\pageimages\\folder.png", "pics\\PageImages\\folder.png",
     "missing picture 'pics\\PageImages\\folder.png'"},
    {"pictures are PNG files", "image=\"pics\\pageimages\\folder.png\"",
     "image=\"pics\\pageimages\\folder.png\"/><area image=\"theme.xml.png\"", "theme.xml.png is no readable PNG"},
    {"a docked sibling after the fill", "<area name=\"display.current\" dock=\"fill\"/>",
     "<area name=\"display.current\" dock=\"fill\"/><area name=\"status\" dock=\"bottom\" height=\"20\"/>",
     "status is docked after a fill sibling"},
    {"touch targets", "dock=\"left\" width=\"64\"", "dock=\"left\" width=\"40\"", "home is 40 x 64"},
    // What the finger aims at is the face drawn: gaps in the bar's colour inside the cell are no
    // part of it, nor is the room around a picture on a square.
    {"the face of a touch target between gaps", "<area name=\"toolbar\" dock=\"top\" height=\"64\">\n"
     "   <area name=\"home\" template=\"tpl.button\" dock=\"left\" width=\"64\"/>",
     "<area name=\"toolbar\" dock=\"top\" height=\"64\" backcolor=\"#262c33\">\n"
     "   <area name=\"home\" template=\"tpl.button\" dock=\"left\" width=\"64\" backcolor=\"#3b434c\">"
     "<area dock=\"top\" height=\"12\" backcolor=\"#262c33\"/><area dock=\"bottom\" height=\"12\" "
     "backcolor=\"#262c33\"/></area>",
     "home shows a face of 64 x 40"},
    {"the face of a touch target painted inside it", "<area name=\"home\" template=\"tpl.button\" dock=\"left\" width=\"64\"/>",
     "<area name=\"home\" template=\"tpl.button\" dock=\"left\" width=\"64\">"
     "<area width=\"36\" height=\"36\" offsetx=\"4\" offsety=\"4\" backcolor=\"#ffffff\"/></area>",
     "home shows a face of 36 x 36"},
    // A bar of a tenth of the screen is tall enough on every panel but the 480 px high one.
    {"touch targets on the 800 x 480 panel", "<area name=\"toolbar\" dock=\"top\" height=\"64\">",
     "<area name=\"toolbar\" dock=\"top\" height=\"9%\">", "home is 64 x 43"},
    {"touch targets the code shows later", "<area name=\"display.current\" dock=\"fill\"/>",
     "<area name=\"display.current\" dock=\"fill\"><area state=\"tagedit\" class=\"tageditdisplay\" dock=\"fill\">"
     "<area dock=\"top\" height=\"40\"><area name=\"tag.desc\" template=\"tpl.button\" dock=\"right\" width=\"52\" "
     "visible=\"0\"/></area></area></area>",
     "tag.desc is 52 x 40"},
    {"a key sends one character", "<area name=\"display.current\" dock=\"fill\"/>",
     "<area name=\"display.current\" dock=\"fill\"/><area class=\"keyboard\" width=\"200\" height=\"64\">"
     "<area name=\"key\" template=\"tpl.button\" width=\"64\" text=\"ab\"/></area>",
     "key caption 'ab' is not one printable character"},
    {"a layout key names a layout of its keyboard", "<area name=\"display.current\" dock=\"fill\"/>",
     "<area name=\"display.current\" dock=\"fill\"/><area class=\"keyboard\" width=\"200\" height=\"64\">"
     "<area state=\"keyboard.abc\" dock=\"fill\">"
     "<area name=\"layout.keyboard.signs\" template=\"tpl.button\" width=\"64\" text=\"#\"/></area></area>",
     "layout.keyboard.signs names no layout of the keyboard"},
    {"an item view holds only its templates", "<area name=\"display.current\" dock=\"fill\"/>",
     "<area name=\"display.current\" dock=\"fill\"><area state=\"tags\" class=\"tagsdisplay\" dock=\"fill\">"
     "<area name=\"view.items\" class=\"itemview\" dock=\"fill\"><area name=\"view.item\" height=\"52\"/>"
     "<area name=\"footer\"/></area></area></area>",
     "footer: only view.item and view.headeritem"},
    {"overlays start hidden", "<area name=\"display.current\" dock=\"fill\"/>",
     "<area name=\"display.current\" dock=\"fill\"/><area name=\"view.message\" width=\"100%\" height=\"100%\"/>",
     "view.message must start hidden"},
    {"a button the code disables needs the look", "   <area state=\"disabled\" width=\"100%\" height=\"100%\"/>\n", "",
     "home shows no 'disabled' look"},
    {"a display lacks a name its code fills", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="folder" class="folderdisplay" dock="fill">
        <area name="view.items" class="itemview" dock="fill"><area name="view.item" template="tpl.button" width="120"
        height="120"><area name="view.item.text"/></area></area></area></area>)",
     "the folder display has no element named view.item.color"},
    {"a repeated name offers every state word somewhere", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="tagedit" class="tageditdisplay" dock="fill">
        <area name="tag.type" dock="top" height="40"><area state="number"/><area state="check"/></area>
        <area name="tag.type" dock="top" height="40"><area state="default"/></area></area></area>)",
     "no look for tag.type in the state 'enum'"},
    {"a pick list has every size look", g_szCurrent,
     PICKLIST("enums", PICK("large"), PICK("medium"), PICK("small"), PICK("tiny"), PICK("tiny")),
     "has no child for the size state 'micro'"},
    {"each size look holds the text and the mark", g_szCurrent,
     PICKLIST("enums", PICK("large"), PICK("medium"), BARE("small") "</area>", PICK("tiny"), PICK("micro")),
     "in the size state 'small' has no view.item.state"},
    {"a pick list lies inside its container", g_szCurrent,
     PICKLIST("elsewhere", PICK("large"), PICK("medium"), PICK("small"), PICK("tiny"), PICK("micro")),
     "is not inside enums"},
    {"a pick target stays touchable in its smallest look", g_szCurrent,
     PICKLIST("enums", PICK("large"), PICK("medium"), PICK("small"), PICK("tiny"), PICKH("micro", "40")),
     "a touch target needs at least 48"},
    {"an action names an element of the display", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="kioskpin" class="kioskpindisplay" dock="fill"
        action-ok="kiosk.acept"><area name="kiosk.accept" template="tpl.button" dock="top" height="56"/></area></area>)",
     "action-ok=\"kiosk.acept\" names no element below the display"},
    {"an action of a template names an element of the view", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="tags" template="tpl.tagsdisplay"/></area>
        <area name="hidden" visible="0"><area name="tpl.tagsdisplay" class="tagsdisplay" action-cancel="#bak"
        action-close="#home"/></area>)",
     "action-cancel=\"#bak\" names no element in the view"},
    {"the full-screen model is undocked and whole", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="report" class="reportdisplay" dock="fill">
        <area name="view.report" class="reportpreview" dock="fill" backcolor="#8d97a3"/>
        <area name="view.fullscreen" visible="0" dock="fill"><area name="view.fullscreen.report"
        class="reportpreview" dock="fill"/></area></area></area>)",
     "view.fullscreen must be undocked, 100% x 100%"},
    {"a report page needs room to be read", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="report" class="reportdisplay" dock="fill">
        <area name="view.report" class="reportpreview" dock="top" height="200" backcolor="#8d97a3"/></area></area>)",
     "too small to read a report page"},
    {"the full-screen view closes with a touch target", g_szCurrent,
     R"(<area name="display.current" dock="fill"/><area name="fullscreendisplay" width="100%" height="100%"
        visible="0"><area dock="top" height="56"><area name="fullscreen.close" template="tpl.button" dock="right"
        width="40"/></area><area name="content" dock="fill"/></area>)",
     "full screen:  > screen > fullscreendisplay >  > fullscreen.close is 40 x 56"},
    {"the log entry's tags box fills the screen", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="logentry" class="logentrydisplay" dock="fill">
        <area name="item.timestamp.text" dock="top" height="36"/><area name="item.tags" dock="bottom" height="400"
        visible="0"><area name="item.tags.text" dock="fill"/></area><area name="item.text" dock="top" height="144"/>
        </area></area>)",
     "px high, more than a quarter of the display"},
    {"a log row is no button", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="logs" class="logsdisplay" dock="fill">
        <area name="view.items" class="itemview" dock="fill"><area name="view.item" width="100%" height="52">
        <area name="view.item.text" dock="fill"/></area></area></area></area>)",
     "a log row opens its entry, so it must be a button"},
    {"the device address pad has every digit and the dot", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="deviceedit" class="deviceeditdisplay" dock="fill">
        <area name="keyboard" class="keyboard" dock="bottom" height="120"><area state="keyboard.numpad" dock="fill">
        <area name="key" template="tpl.button" dock="left" width="60" text="1"/></area></area>
        <area name="device.address" class="edit" dock="top" height="56"/></area></area>)",
     "the number pad has no shown key '.' for an address"},
    {"the device address stays clear of the pad", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="deviceedit" class="deviceeditdisplay" dock="fill">
        <area name="keyboard" class="keyboard" dock="bottom" height="120"><area state="keyboard.numpad" dock="fill"/>
        </area><area name="device.address" class="edit" width="100%" height="100%"/></area></area>)",
     "device.address lies under the keyboard"},
    {"a combo box shows every look", g_szCurrent,
     R"(<area name="display.current" dock="fill"/><area name="login.language" class="combobox" width="200"
        height="56"><area state="normal"/><area state="normal;empty"/><area state="focus"/></area>)",
     "login.language has no child for the state 'focus;empty'"},
    {"a suppress button offers what no request does", "<area name=\"home\" template=\"tpl.button\" dock=\"left\" width=\"64\"/>",
     R"(<area name="home" template="tpl.button" dock="left" width="64"/>
        <area name="alarm.suppress" template="tpl.button" dock="left" width="64"/>)",
     "alarm.suppress is in the theme"},
    {"the alarm states look different", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="alarmedit" class="alarmeditdisplay" dock="fill"
        action-ok="alarm.acknowledge" action-cancel="#back"><area name="alarm.state" dock="top" height="40">
        <area state="active_unacked" dock="fill" backcolor="#c62828"/><area state="active_acked" dock="fill"
        backcolor="#c62828"/><area state="disabled" dock="fill"/></area></area></area>)",
     "looks the same in the states 'active_unacked' and 'active_acked'"},
    {"an alarm state shows something", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="alarmedit" class="alarmeditdisplay" dock="fill">
        <area name="alarm.state" dock="top" height="40"><area state="disabled" dock="fill"/></area></area></area>)",
     "shows nothing in the state 'disabled'"},
    {"Enter acknowledges the alarm", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="alarmedit" class="alarmeditdisplay" dock="fill"
        action-cancel="#back"><area name="alarm.acknowledge" template="tpl.button" dock="top" height="56"/>
        </area></area>)",
     "Enter should press alarm.acknowledge"},
    {"archive rows open records from a button", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="archives" class="archivesdisplay" dock="fill">
        <area name="view.items" class="itemview" dock="fill"><area name="view.item" width="100%" height="52">
        <area name="view.item.text"/></area></area></area></area>)",
     "view.item opens a record: it must be a button"},
    {"archive rows fit by a pixel height", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="archive" class="archivedisplay" dock="fill">
        <area name="view.items" class="itemview" dock="fill"><area name="view.item" width="100%" height="10%">
        <area name="view.item.text"/></area></area></area></area>)",
     "view.item needs a pixel height of at least 48"},
    {"a record value shows its text in both looks", g_szCurrent,
     R"(<area name="display.current" dock="fill"><area state="archive" class="archivedisplay" dock="fill">
        <area name="view.items" class="itemview" dock="fill"><area name="view.item" width="100%" height="52">
        <area name="view.item.value"><area state="number"><area name="view.item.value.text"/></area>
        <area state="default"/></area></area></area></area></area>)",
     "no view.item.value.text in the state 'default'"},
};

// Each test writes its themes into fresh temporary folders and records them in m_dirs, so that
// TearDown deletes them even when an expectation has failed. NamesTheFault writes two folders per
// case: the base and the edited theme.
class ThemeLintCases : public testing::TestWithParam<LintCase>
{
protected:
    // The theme text written into a fresh folder with the one picture it names.
    std::string WriteTheme(const std::string& sXml)
    {
        const std::string dir = Test_MakeTempDir("themelint-XXXXXX");
        EXPECT_FALSE(dir.empty());
        // The Core_ file calls take the platform string, so each UTF-8 path is converted through
        // tstring first.
        tstring sPics, sXmlPath, sPng;
        sPics.FromUTF8(dir + "/pics/pageimages");
        sXmlPath.FromUTF8(dir + "/theme.xml");
        sPng.FromUTF8(dir + "/pics/pageimages/folder.png");
        // The one picture the base theme names is copied from the default theme. The picture
        // checks therefore pass on the base and fail only where a case changes the path's slashes
        // or case. In theme.xml the name uses backslashes, while the folder here is built with
        // '/'.
        const std::string png = Test_ReadFile(Test_DefaultThemeFolder() + "/pics/pageimages/folder.png");
        // The folders must exist before the picture is written into them.
        EXPECT_EQ(Core_CreateDirectoryPath(sPics.c_str()), CORE_RESULT_OK);
        EXPECT_EQ(Core_WriteFile(sPng.c_str(), png.data(), png.size()), CORE_RESULT_OK);
        EXPECT_EQ(Core_WriteFile(sXmlPath.c_str(), sXml.data(), sXml.size()), CORE_RESULT_OK);
        // The "pictures are PNG files" case names theme.xml.png. Writing the theme text itself
        // under that name gives a file that exists but is not a PNG, so the lint must report it as
        // unreadable rather than as missing.
        if (sXml.find("theme.xml.png") != std::string::npos)
        {
            tstring sBad;
            sBad.FromUTF8(dir + "/theme.xml.png");
            EXPECT_EQ(Core_WriteFile(sBad.c_str(), sXml.data(), sXml.size()), CORE_RESULT_OK);
        }
        // The folder is recorded before it is returned, so TearDown removes it whatever the later
        // checks do.
        m_dirs.push_back(dir);
        return dir;
    }
    // This runs after each test body. The results of the deletions are not checked, so a folder
    // that cannot be removed does not fail the test.
    void TearDown() override
    {
        for (const std::string& dir : m_dirs)
        {
            tstring s;
            s.FromUTF8(dir);
            Core_DeleteDirectory(s.c_str());
        }
    }
    // These are the folders written during the current test, one per WriteTheme call.
    std::vector<std::string> m_dirs;
};

} // namespace

// The case's edit is applied to the base theme, and the lint must then name the fault in a problem
// line, which it did not do for the unedited base.
TEST_P(ThemeLintCases, NamesTheFault)
{
    const LintCase& c = GetParam();
    std::string xml = g_szBase;
    const size_t n = xml.find(c.m_pszFind);
    // This stops the case with a plain message instead of linting an unedited theme, which would
    // fail with a confusing list of problems.
    ASSERT_NE(n, std::string::npos) << "the case no longer applies to the base theme";
    // The replaced length is that of the find text, so the replacement may be longer, shorter or
    // empty.
    xml.replace(n, std::string(c.m_pszFind).size(), c.m_pszReplace);

    // The unbroken theme has its own gaps (it is no full theme), but not this one.
    const std::vector<std::string> base = Test_LintTheme(WriteTheme(g_szBase));
    // Without this check, a fragment that the base itself triggers would let the next expectation
    // pass whatever the edit did. The fragments must therefore be specific to the fault.
    EXPECT_FALSE(Test_ProblemsMention(base, c.m_pszProblem)) << Test_JoinProblems(base);
    // The edited theme goes into a second folder, with the same copied picture as the base.
    const std::vector<std::string> problems = Test_LintTheme(WriteTheme(xml));
    EXPECT_TRUE(Test_ProblemsMention(problems, c.m_pszProblem)) << "expected: " << c.m_pszProblem << "\n"
                                                                << Test_JoinProblems(problems);
}

// There is one test per entry of g_lintCases, in table order. The name generator keeps letters and
// digits and turns every other byte into '_', so "a template loop" becomes "a_template_loop", a
// form gtest accepts.
INSTANTIATE_TEST_SUITE_P(Faults, ThemeLintCases, testing::ValuesIn(g_lintCases),
                         [](const testing::TestParamInfo<LintCase>& info) {
                             std::string s;
                             for (const char* p = info.param.m_pszName; *p; ++p)
                                 s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return s;
                         });

// A folder with no theme at all must still give problems, the first of which says the theme is
// missing or empty. Only the first line is checked.
TEST(ThemeLint, MissingThemeIsOneProblem)
{
    const std::vector<std::string> problems = Test_LintTheme("/nonexistent/theme");
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems[0].find("missing or empty"), std::string::npos) << Test_JoinProblems(problems);
}
