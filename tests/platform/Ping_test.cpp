#include "platform/Ping.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace
{

TEST(Ping, LoopbackAnswersOrCountsAsReachable)
{
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    const Platform_PingResult r = Platform_Ping(loopback, 10000);
    EXPECT_TRUE(r == PLATFORM_PING_REPLY || r == PLATFORM_PING_NOT_PERMITTED) << r;
    // Repeated echoes match their own replies, not an earlier one.
    if (r == PLATFORM_PING_REPLY)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Platform_Ping(loopback, 10000), PLATFORM_PING_REPLY);
    }
    EXPECT_TRUE(Platform_IsReachable(loopback, 10000));
}

} // namespace
