// When the running program paints: on a tags page nobody touches, everything a tick period
// changes (the values answered, the alarm blink, the clock) is painted and presented once, at
// the tick; after an input the changes paint at once again.

#include <gtest/gtest.h>

#include "FakeWindowSystem.h"
#include "LiveProgram.h"
#include "platform/WindowMessages.h"

namespace
{

// The tags page of "Meter run 1" at 1024 x 768, past its first second, painted as the loop does.
bool StartOnTagsPage(Test_CLiveProgram& program)
{
    if (!program.Start(1024, 768) || !program.Navigate(GUI2::GUI2_DISPLAY_TAGS, u"11"))
        return false;
    program.PaintLikeTheLoop(true);
    return program.Tick(3);
}

TEST(FramePacing, SeveralInvalidationsWithinOneTickGiveOnePresent)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(StartOnTagsPage(program)) << program.Failure();
    ASSERT_FALSE(program.App().GetPacer()->IsLive());
    Test_CFakeWindow& window = program.Window();
    int nTicksWithSeveral = 0;
    for (int nSecond = 1; nSecond <= 4; ++nSecond)
    {
        program.Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + nSecond);
        for (int nHalf = 0; nHalf < 2; ++nHalf)
        {
            SCOPED_TRACE(nSecond * 2 + nHalf);
            const int nPresents = window.m_nPresents;
            const int nInvalidations = window.m_nInvalidations;
            ASSERT_TRUE(program.Tick(1));
            // The answers of this tick's requests wait for the next one: they are held, not
            // painted, until then.
            EXPECT_LE(window.m_nPresents - nPresents, 1);
            if (window.m_nInvalidations - nInvalidations >= 2 && window.m_nPresents - nPresents == 1)
                ++nTicksWithSeveral;
        }
    }
    // The values change every second and the alarm button blinks: ticks that joined several
    // changes in their one present happened.
    EXPECT_GE(nTicksWithSeveral, 2);
}

TEST(FramePacing, AfterAnInputChangesPaintAtOnce)
{
    Test_CLiveProgram program;
    ASSERT_TRUE(StartOnTagsPage(program)) << program.Failure();
    Test_CFakeWindow& window = program.Window();
    program.App().OnInput(WM_MOUSEMOVE, 0, Platform_MakePointLParam(5, 5));
    EXPECT_TRUE(program.App().GetPacer()->IsLive());
    program.Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + 1);
    const int nPresents = window.m_nPresents;
    // The tick's own changes, then the values answered: each painted as it comes.
    ASSERT_TRUE(program.Tick(2));
    EXPECT_GE(window.m_nPresents - nPresents, 3);
    EXPECT_EQ(program.App().GetPacer()->GetHeldCount(), 0u);
    // A second later nobody has touched the panel: held until the tick again.
    program.Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + 2);
    ASSERT_TRUE(program.Tick(2));
    EXPECT_FALSE(program.App().GetPacer()->IsLive());
    const int nQuiet = window.m_nPresents;
    program.Sim().GetDevice().SetFixedTime(Test_SIMULATOR_TIME + 3);
    ASSERT_TRUE(program.Tick(2));
    EXPECT_LE(window.m_nPresents - nQuiet, 2);
}

} // namespace
