// The device information document through its real parser: validity, main module, panel
// and name.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "gui/model/DeviceInfo.h"

namespace
{
// Dereferences the type, name and modules with no null check, so it may only run on a document
// that parsed. Every case lacking one of them expects "null" from the parse instead.
std::string Describe(const GUI::CDeviceInfo& d)
{
    std::string s = "type=" + DocTestUtf8(d.GetType()->m_sVal) + " name=" + DocTestUtf8(*d.GetDeviceName()) +
                    " current=" + std::to_string(d.GetModules()->m_nCurrent) + " modules=";
    for (const GUI::CModule* m : d.GetModules()->GetItems())
        s += "[" + std::to_string(m->m_nId) + "," + std::to_string(m->m_nStatus) + "," +
             DocTestUtf8(m->m_sIdent) + "]";
    s += std::string(d.IsMainModule() ? " main" : " notmain") + (d.IsPanel() ? " panel" : " nopanel");
    return s;
}

// Wraps the type and the modules markup in a document with a fixed name, so each case varies only
// those two parts.
std::string Doc(const std::string& type, const std::string& modules)
{
    return "<deviceinfo><type val='" + type + "'/><device_name val='Meter 1'/>" + modules + "</deviceinfo>";
}

// IsMainModule: a single module is the main module whatever current says. With several modules it
// is true only when current equals the first module's id (7 with ids 7, 9 is main; 9 is not; no
// current reads -1 and is not). IsPanel is true when the type starts with "Tarvo-Q", compared
// case-sensitively, and the prefix alone counts. A module's missing id and status read -1. The
// parse yields no document without type, device_name or modules, or when modules holds no module;
// a module outside modules is not counted.
std::vector<DocTestCase> DeviceInfoCases()
{
    return {
        {"one module is the main module whatever current says",
         Doc("FC-200", "<modules current='7'><module id='9' status='1' ident='CPU'/></modules>"),
         "type=FC-200 name=Meter 1 current=7 modules=[9,1,CPU] main nopanel"},
        {"current names the first module",
         Doc("FC-200", "<modules current='7'><module id='7'/><module id='9'/></modules>"),
         "type=FC-200 name=Meter 1 current=7 modules=[7,-1,][9,-1,] main nopanel"},
        {"current names another module",
         Doc("FC-200", "<modules current='9'><module id='7'/><module id='9'/></modules>"),
         "type=FC-200 name=Meter 1 current=9 modules=[7,-1,][9,-1,] notmain nopanel"},
        {"several modules without current",
         Doc("FC-200", "<modules><module id='7'/><module id='9'/></modules>"),
         "type=FC-200 name=Meter 1 current=-1 modules=[7,-1,][9,-1,] notmain nopanel"},
        {"a panel type", Doc("Tarvo-Q10 Panel", "<modules><module id='1'/></modules>"),
         "type=Tarvo-Q10 Panel name=Meter 1 current=-1 modules=[1,-1,] main panel"},
        {"the panel prefix is case-sensitive", Doc("tarvo-q10", "<modules><module id='1'/></modules>"),
         "type=tarvo-q10 name=Meter 1 current=-1 modules=[1,-1,] main nopanel"},
        {"the prefix alone", Doc("Tarvo-Q", "<modules><module/></modules>"),
         "type=Tarvo-Q name=Meter 1 current=-1 modules=[-1,-1,] main panel"},
        {"a later element of a kind replaces the earlier",
         "<deviceinfo><type val='A'/><device_name val='x'/><type val='B'/><device_name val='Meter 1'/>"
         "<modules><module id='1'/></modules></deviceinfo>",
         "type=B name=Meter 1 current=-1 modules=[1,-1,] main nopanel"},
        {"without device_name", "<deviceinfo><type val='A'/><modules><module id='1'/></modules></deviceinfo>",
         "null"},
        {"without type", "<deviceinfo><device_name val='x'/><modules><module id='1'/></modules></deviceinfo>",
         "null"},
        {"without modules", "<deviceinfo><type val='A'/><device_name val='x'/></deviceinfo>", "null"},
        {"with empty modules", Doc("A", "<modules current='1'/>"), "null"},
        {"a module outside modules does not count", Doc("A", "<module id='1'/><modules/>"), "null"},
        {"an HTML error page", "<html><body>404</body></html>", "null"},
    };
}

class DeviceInfoDocuments : public ::testing::TestWithParam<DocTestCase>
{
};

TEST_P(DeviceInfoDocuments, Parse)
{
    GUI::CDeviceInfoParser parser;
    auto pDoc = DocTestParse(parser, GetParam().xml);
    EXPECT_EQ(pDoc ? Describe(*pDoc) : "null", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DeviceInfoDocuments, ::testing::ValuesIn(DeviceInfoCases()), DocTestCaseName);

// A default-constructed document is not valid, answers false to both questions and has no name
// pointer, so callers must check for null before reading the name.
TEST(DeviceInfo, QuestionsOnAnEmptyDocument)
{
    GUI::CDeviceInfo info;
    EXPECT_FALSE(info.IsValid());
    EXPECT_FALSE(info.IsMainModule());
    EXPECT_FALSE(info.IsPanel());
    EXPECT_EQ(info.GetDeviceName(), nullptr);
}
} // namespace
