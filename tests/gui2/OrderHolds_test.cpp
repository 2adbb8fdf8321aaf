// The holds of what orders changed: a key answered waits for a read sent after its answer, a read
// sent before it releases nothing, and a run of orders of one key is read once, after the last.

#include <gtest/gtest.h>

#include "gui2/OrderHolds.h"

namespace
{

using GUI2::COrderHolds;

const tstring A(u"writetag 1");
const tstring B(u"writetag 2");

TEST(OrderHolds, OnlyAReadSentAfterTheAnswerReleasesTheKey)
{
    COrderHolds holds;
    // A read out when the answer comes (sequence 7) brings what the device had before.
    holds.Hold(A);
    EXPECT_TRUE(holds.IsHeld(A));
    EXPECT_FALSE(holds.IsHeld(B));
    EXPECT_FALSE(holds.ReadAnswered(7));
    EXPECT_TRUE(holds.IsHeld(A));
    // The read again (8), superseded by a poll (9) before it came: the slot takes only 9.
    holds.ReadSent(8);
    holds.ReadSent(9);
    EXPECT_FALSE(holds.ReadAnswered(8));
    EXPECT_TRUE(holds.ReadAnswered(9));
    EXPECT_FALSE(holds.IsHeld(A));
    EXPECT_TRUE(holds.IsEmpty());
    // Sequence 0 names no request.
    holds.Hold(B);
    EXPECT_FALSE(holds.ReadAnswered(0));
    EXPECT_TRUE(holds.IsHeld(B));
}

TEST(OrderHolds, AnAnswerWhileAReadIsOutWaitsForTheNextRead)
{
    COrderHolds holds;
    holds.Hold(A);
    holds.ReadSent(5);
    // A second order of the key answered while 5 is out: 5 may have passed the device before it.
    holds.Hold(A);
    EXPECT_FALSE(holds.ReadAnswered(5));
    EXPECT_TRUE(holds.IsHeld(A));
    holds.ReadSent(6);
    EXPECT_TRUE(holds.ReadAnswered(6));
    EXPECT_FALSE(holds.IsHeld(A));
}

TEST(OrderHolds, ARunOfOrdersIsReadAfterItsLast)
{
    const struct
    {
        const char* m_pszName;
        bool m_bAWaits;
        bool m_bBWaits;
        bool m_bWants;
    } CASES[] = {
        {"no order waits", false, false, true},
        {"the next of the key waits", true, false, false},
        {"only another key's order waits", false, true, true},
    };
    for (const auto& c : CASES)
    {
        SCOPED_TRACE(c.m_pszName);
        COrderHolds holds;
        EXPECT_FALSE(holds.WantsRead(nullptr));
        holds.Hold(A);
        EXPECT_EQ(
            holds.WantsRead([&c](const tstring& sKey) { return sKey == A ? c.m_bAWaits : c.m_bBWaits; }),
            c.m_bWants);
        // Once a read went out, none is wanted until the next answer.
        holds.ReadSent(3);
        EXPECT_FALSE(holds.WantsRead(nullptr));
        holds.Clear();
        EXPECT_FALSE(holds.IsHeld(A));
    }
}

} // namespace
