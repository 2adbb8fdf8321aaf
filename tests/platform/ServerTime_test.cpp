// The server's event times on the program's clock, and their pairing with the queued inputs.

#include "platform/ServerTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace
{

// One step of a clock's life: an event read, or a round trip (sent at nSentMs).
struct ClockStep
{
    bool bRoundTrip;
    uint32_t nServerMs;
    int64_t nReadMs;
    int64_t nSentMs = 0;
};

struct ClockCase
{
    const char* pszName;
    std::vector<ClockStep> steps;
    // Then: a stamp read at a time is placed at this time of ours.
    uint32_t nServerMs;
    int64_t nReadMs;
    int64_t nExpectedLocalMs;
};

TEST(ServerClock, PlacesStampsOnOurClock)
{
    constexpr uint32_t NEAR_WRAP = 0xFFFFFF00u; // 256 ms before the stamp wraps
    const ClockCase cases[] = {
        {"the first event sets the offset", {{false, 1000, 5000}}, 900, 5100, 4900},
        // Read a second late, then promptly: the prompt one bounds the offset tighter.
        {"the smallest difference is kept", {{false, 1000, 6000}, {false, 2000, 7000 - 1000}}, 1500, 9000, 5500},
        {"a later reading does not loosen it", {{false, 1000, 5000}, {false, 2000, 8000}}, 2000, 8000, 6000},
        {"a stamp after the wrap", {{false, NEAR_WRAP, 10000}}, 0x100, 10600, 10512},
        {"a stamp before the wrap, read after it", {{false, NEAR_WRAP, 10000}, {false, 0x10, 10300}}, 0xFFFFFFF0u,
         10600, 10240},
        // The server's clock went ahead by 3 s: its stamps look early, the offset follows at once.
        {"the server's clock went ahead", {{false, 5000, 10000}, {false, 9000, 11000}}, 9100, 11200, 11100},
        // ...and back by 3 s: an event only looks old, which a waiting loop also makes; the
        // round trip tells, and the offset is learned anew.
        {"the server's clock went back: an event alone keeps the offset",
         {{false, 5000, 10000}, {false, 3000, 11000}}, 3100, 11200, 8100},
        {"the server's clock went back: a round trip re-learns it",
         {{false, 5000, 10000}, {true, 3000, 11000, 10999}}, 3100, 11200, 11100},
        // A busy machine slowed the trip by half a second: its bounds hold the offset known.
        {"a slow round trip keeps the offset", {{false, 5000, 10000}, {true, 6000, 11500, 10990}}, 6000, 11500, 11000},
        {"a round trip is an upper bound like any event", {{false, 5000, 10400}, {true, 6000, 11000, 10999}}, 6000,
         11500, 11000},
        {"a round trip within the clocks' grain keeps the offset",
         {{false, 5000, 10000}, {true, 6000, 11001 + Platform_CServerClock::CLOCK_GRAIN_MS,
                                 11000 + Platform_CServerClock::CLOCK_GRAIN_MS}},
         6000, 11500, 11000},
    };
    for (const ClockCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        Platform_CServerClock clock;
        for (const ClockStep& s : c.steps)
        {
            if (s.bRoundTrip)
                clock.Calibrate(s.nServerMs, s.nSentMs, s.nReadMs);
            else
                clock.Observe(s.nServerMs, s.nReadMs);
        }
        int64_t nLocal = 0;
        ASSERT_TRUE(clock.ToLocal(c.nServerMs, c.nReadMs, nLocal));
        EXPECT_EQ(nLocal, c.nExpectedLocalMs);
    }
}

TEST(ServerClock, KnowsNothingBeforeAnEvent)
{
    Platform_CServerClock clock;
    int64_t nLocal = 0;
    EXPECT_FALSE(clock.IsKnown());
    EXPECT_FALSE(clock.ToLocal(1, 2, nLocal));
    clock.Calibrate(100, 199, 200);
    EXPECT_TRUE(clock.IsKnown());
    ASSERT_TRUE(clock.ToLocal(150, 300, nLocal));
    EXPECT_EQ(nLocal, 250);
}

Platform_SInputKey Key(uint32_t nType, int64_t nFirst = 0)
{
    Platform_SInputKey key;
    key.nType = nType;
    key.nStamp = 77;
    key.nFirst = nFirst;
    return key;
}

// The server stamp the matcher hands for an input; nullopt when it has none.
std::optional<uint32_t> Stamp(Platform_CServerTimeMatcher& matcher, const Platform_SInputKey& key)
{
    uint32_t nServerMs = 0;
    int64_t nReadMs = 0;
    if (!matcher.Take(key, nServerMs, nReadMs))
        return std::nullopt;
    return nServerMs;
}

enum : uint32_t
{
    BUTTON = 1,
    KEY = 2,
    TEXT = 3,
    FINGER = 4,
};

// Core events: the raw event comes first, then what it was translated into. Inputs queued after
// a raw event without a time, or outside a read of the display, have none.
TEST(ServerTimeMatcher, CoreEventsTimeWhatFollowsThem)
{
    Platform_CServerTimeMatcher matcher;
    matcher.OnRawEvent(true, 100, 1000, false, 0);
    matcher.OnInputQueued(Key(KEY), PLATFORM_INPUT_KEY);
    matcher.OnInputQueued(Key(TEXT), PLATFORM_INPUT_KEY);
    matcher.OnRawEvent(true, 200, 1001, false, 0);
    matcher.OnInputQueued(Key(BUTTON), PLATFORM_INPUT_POINTER);
    matcher.OnRawEvent(false, 0, 1002, false, 0); // an event with no time (or a synthetic one)
    matcher.OnInputQueued(Key(BUTTON, 2), PLATFORM_INPUT_POINTER);
    matcher.OnRawEvent(true, 300, 1003, false, 0);
    matcher.OnReadEnd();
    matcher.OnInputQueued(Key(BUTTON, 3), PLATFORM_INPUT_POINTER); // queued by the program itself

    uint32_t nServerMs = 0;
    int64_t nReadMs = 0;
    ASSERT_TRUE(matcher.Take(Key(KEY), nServerMs, nReadMs));
    EXPECT_EQ(nServerMs, 100u);
    EXPECT_EQ(nReadMs, 1000);
    EXPECT_EQ(Stamp(matcher, Key(TEXT)), 100u);
    EXPECT_EQ(Stamp(matcher, Key(BUTTON)), 200u);
    EXPECT_EQ(Stamp(matcher, Key(BUTTON, 2)), std::nullopt);
    EXPECT_EQ(Stamp(matcher, Key(BUTTON, 3)), std::nullopt);
    EXPECT_EQ(matcher.PendingCount(), 0u);
}

// Touches come through the input extension: SDL queues the finger before it hands the raw event
// over, so the raw event times the fingers queued just before it, and nothing after it.
TEST(ServerTimeMatcher, ExtensionEventsTimeTheirKindQueuedBeforeThem)
{
    Platform_CServerTimeMatcher matcher;
    matcher.OnRawEvent(true, 100, 1000, false, 0);
    matcher.OnInputQueued(Key(BUTTON), PLATFORM_INPUT_POINTER);
    matcher.OnInputQueued(Key(FINGER, 1), PLATFORM_INPUT_TOUCH);
    matcher.OnRawEvent(true, 150, 1000, true, PLATFORM_INPUT_TOUCH);
    matcher.OnInputQueued(Key(FINGER, 2), PLATFORM_INPUT_TOUCH);
    matcher.OnRawEvent(true, 180, 1001, true, PLATFORM_INPUT_TOUCH);
    // A raw event that was not translated (a raw motion: no input time) between a finger and
    // its own.
    matcher.OnInputQueued(Key(FINGER, 3), PLATFORM_INPUT_TOUCH);
    matcher.OnRawEvent(false, 190, 1002, false, 0);
    matcher.OnRawEvent(true, 195, 1002, true, PLATFORM_INPUT_TOUCH);
    matcher.OnReadEnd();
    matcher.OnInputQueued(Key(FINGER, 4), PLATFORM_INPUT_TOUCH);

    EXPECT_EQ(Stamp(matcher, Key(BUTTON)), 100u);
    EXPECT_EQ(Stamp(matcher, Key(FINGER, 1)), 150u);
    EXPECT_EQ(Stamp(matcher, Key(FINGER, 2)), 180u);
    // Its own raw event came after the untranslated one reset the count: not paired, so not
    // misdated either.
    EXPECT_EQ(Stamp(matcher, Key(FINGER, 3)), std::nullopt);
    EXPECT_EQ(Stamp(matcher, Key(FINGER, 4)), std::nullopt);
}

TEST(ServerTimeMatcher, InputsNeverHandledAreDroppedAndTheQueueIsBounded)
{
    Platform_CServerTimeMatcher matcher;
    matcher.OnRawEvent(true, 100, 1000, false, 0);
    for (int64_t i = 0; i < 3; ++i)
        matcher.OnInputQueued(Key(BUTTON, i), PLATFORM_INPUT_POINTER);
    // An input the matcher never saw queued (queued before the window system watched) has no
    // time and costs the others nothing.
    EXPECT_EQ(Stamp(matcher, Key(KEY)), std::nullopt);
    EXPECT_EQ(matcher.PendingCount(), 3u);
    // The first two were taken off the queue elsewhere (a modal box): handling the third drops
    // them.
    EXPECT_EQ(Stamp(matcher, Key(BUTTON, 2)), 100u);
    EXPECT_EQ(matcher.PendingCount(), 0u);
    EXPECT_EQ(Stamp(matcher, Key(BUTTON, 0)), std::nullopt);

    for (int64_t i = 0; i < static_cast<int64_t>(Platform_CServerTimeMatcher::MAX_PENDING) + 10; ++i)
        matcher.OnInputQueued(Key(BUTTON, i), PLATFORM_INPUT_POINTER);
    EXPECT_EQ(matcher.PendingCount(), Platform_CServerTimeMatcher::MAX_PENDING);
    EXPECT_EQ(Stamp(matcher, Key(BUTTON, 9)), std::nullopt);
    EXPECT_EQ(Stamp(matcher, Key(BUTTON, 10)), 100u);
    // An extension event after the cap still finds only what was queued since the last raw one.
    matcher.OnRawEvent(true, 200, 1001, true, PLATFORM_INPUT_POINTER);
    EXPECT_EQ(Stamp(matcher, Key(BUTTON, 11)), 200u);
}

} // namespace
