// The display tests' program: it reaches the running state against the simulator, its clock
// is the simulator's fixed one, and presses reach the elements under the pointer.

#include <gtest/gtest.h>

#include "LiveProgram.h"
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
