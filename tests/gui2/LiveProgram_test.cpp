// The display tests' program: it reaches the running state against the simulator, its clock
// is the simulator's fixed one, and presses reach the elements under the pointer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <typeinfo>

#include "LiveProgram.h"
#include "gui2/Builder.h"
#include "gui2/EditField.h"
#include "gui2/History.h"

TEST(LiveProgram, RunsAgainstTheSimulatorWithAFixedClock)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
    EXPECT_TRUE(program.App().IsRunning());
    EXPECT_NE(program.App().GetNavigation(), nullptr);
    // The bar clock shows the simulator's fixed time, also several polls later.
    ASSERT_TRUE(program.Tick(4));
    EXPECT_EQ(program.TextOf(u"clock.text"), "15/06/2026 09:30:00");
    ASSERT_TRUE(program.Tick(8));
    EXPECT_EQ(program.TextOf(u"clock.text"), "15/06/2026 09:30:00");
    EXPECT_FALSE(program.Requests("/dashboard").empty());
}

// The factory of element classes and the zone are process-wide; a test run after the program
// in the same process must find them as a test program of its own does, or what it builds
// changes with the order of the tests (a screenshot's edit field drawn as the program's edit,
// which drops the focus look the screenshot gives it).
TEST(LiveProgram, LeavesNoProcessStateBehind)
{
    const bool bHadZone = std::getenv("TZ") != nullptr;
    const std::string sZone = bHadZone ? std::getenv("TZ") : "";
    setenv("TZ", "CET-1CEST", 1);
    GUI2::ResetElementClasses();
    {
        Test_CLiveProgram program;
        ASSERT_TRUE(program.Start(480, 800)) << program.Failure();
        std::unique_ptr<GUI2::CElement> pEdit(GUI2::CreateElementByClass(nullptr, u"edit", nullptr));
        EXPECT_NE(dynamic_cast<GUI2::CEdit*>(pEdit.get()), nullptr) << "the running program builds its own edits";
    }
    for (int32_t nClass = GUI2::GUI2_CLASS_BUTTON; nClass < GUI2::GUI2_CLASS_UNKNOWN; ++nClass)
    {
        const char16_t* pszWord = GUI2::GetElementClassWord(nClass);
        ASSERT_NE(pszWord, nullptr) << nClass;
        std::unique_ptr<GUI2::CElement> pElement(GUI2::CreateElementByClass(nullptr, pszWord, nullptr));
        EXPECT_TRUE(typeid(*pElement) == typeid(GUI2::CElement)) << tstring(pszWord).ToUTF8() << " is still registered";
    }
    EXPECT_STREQ(std::getenv("TZ"), "CET-1CEST");
    if (bHadZone)
        setenv("TZ", sZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
