// The table of peers that asked: refresh of one slot, the ten-slot limit, expiry across a wrap of
// the tick counter, and the pacing of answers.
#include <gtest/gtest.h>

#include "physcomm/IdentPeerTable.h"
#include "physcomm/IdentSender.h"

namespace
{
Core_CMACAddress Mac(uint8_t last)
{
    const uint8_t b[6] = {2, 0, 0, 0, 0, last};
    return Core_CMACAddress(b);
}
Core_CIPAddress IdentIp(uint8_t last)
{
    Core_CIPAddress a;
    a.SetBytes(10, 0, 0, last);
    return a;
}
} // namespace

TEST(IdentPeerTable, RepeatedRequestRefreshesItsSlot)
{
    PhysComm_CIdentPeerTable t(1000);
    EXPECT_TRUE(t.Register(Mac(1), Mac(100), IdentIp(1), 5000));
    EXPECT_TRUE(t.Register(Mac(1), Mac(100), IdentIp(9), 5600)); // same requester, same interface
    auto live = t.Expire(6200);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].m_address, IdentIp(1)) << "a refresh keeps the slot's address";
    EXPECT_EQ(live[0].m_nExpiry, 6600u);
    // The same requester on another interface is another peer.
    EXPECT_TRUE(t.Register(Mac(1), Mac(101), IdentIp(2), 6200));
    EXPECT_EQ(t.Expire(6200).size(), 2u);
}

TEST(IdentPeerTable, TenSlotsThenRequestsAreDropped)
{
    PhysComm_CIdentPeerTable t(1000);
    for (uint8_t i = 1; i <= 10; ++i)
        EXPECT_TRUE(t.Register(Mac(i), Mac(100), IdentIp(i), 0));
    EXPECT_FALSE(t.Register(Mac(11), Mac(100), IdentIp(11), 10));
    EXPECT_TRUE(t.Register(Mac(3), Mac(100), IdentIp(3), 10)) << "a known peer is still refreshed";
    EXPECT_EQ(t.Expire(1000).size(), 10u); // expiry equal to now is still live
    EXPECT_EQ(t.Expire(1001).size(), 1u);  // only the refreshed one
    EXPECT_TRUE(t.Register(Mac(11), Mac(100), IdentIp(11), 1001));
}

TEST(IdentPeerTable, ExpiryAcrossTheTickWrap)
{
    PhysComm_CIdentPeerTable t(1000);
    const uint32_t nearWrap = 0xFFFFFF00u;
    ASSERT_TRUE(t.Register(Mac(1), Mac(100), IdentIp(1), nearWrap)); // expires at 0x2E8 after the wrap
    EXPECT_EQ(t.Expire(nearWrap + 500).size(), 1u);
    EXPECT_EQ(t.Expire(0x2E8).size(), 1u);
    EXPECT_EQ(t.Expire(0x2E9).size(), 0u);
}

TEST(IdentSenderPacing, PauseSpansSeventyToHundredThirtyPercent)
{
    EXPECT_EQ(PhysComm_CIdentSender::PauseFor(250, 0.0), 175u);
    EXPECT_EQ(PhysComm_CIdentSender::PauseFor(250, 0.5), 250u);
    EXPECT_EQ(PhysComm_CIdentSender::PauseFor(250, 1.0), 325u);
}
