/*
 * Tests CRequestSlot, which times one kind of device request and tells its answers from stale
 * ones. MarkSent and NextSequence make a slot pending. MarkReceived and an accepted answer set the
 * received tick, and IsDue counts the period from that tick with unsigned subtraction, so it holds
 * across the 32-bit wrap. Each NextSequence gives a new number that travels as the request's user
 * data. AcceptResponse takes only an answer with the slot's id and current number, and GiveUp
 * frees the slot while refusing its late answer. WebRequestMayBeDropped is checked separately
 * against lists of read and changing request ids.
 */
#include "gui/model/RequestSlot.h"

#include <gtest/gtest.h>

#include "gui/model/WebRequestBase.h"

namespace
{

using GUI::CRequestSlot;
using GUI::CWebRequestBase;

// A completed-looking request carrying an id and user data, as the queue hands them back.
void Answer(CWebRequestBase& r, int32_t nId, int32_t nUserData)
{
    // Only the id and the user data vary between calls in these tests; the slot is checked against
    // those two.
    r.Prepare(nId, u"127.0.0.1", u"/dashboard", nUserData, 5000, false, Core_CFileTime());
}

TEST(RequestSlot, DueOnlyAfterThePeriodSinceTheLastAcceptedAnswerAcrossTheTickWrap)
{
    struct SCase
    {
        const char* m_pszName;
        uint32_t m_nPeriod;
        uint32_t m_nReceived; // tick of the last answer; 0 = never
        bool m_bPending;
        uint32_t m_nNow;
        bool m_bDue;
    };
    // Never received counts from tick 0, so period 2000 is due at 2000. Across the wrap,
    // 0x000003D0 minus 0xFFFFFC00 is 0x400 + 0x3D0 = 2000 ticks, which is due, and one tick less
    // is not. Period 0 is never due, even at a tick far past 0.
    const SCase cases[] = {
        {"period 0 is never due", 0, 0, false, 0xFFFFFFF0u, false},
        {"never received, before the period", 2000, 0, false, 1999, false},
        {"never received, at the period", 2000, 0, false, 2000, true},
        {"just under the period", 2000, 10000, false, 11999, false},
        {"exactly the period", 2000, 10000, false, 12000, true},
        {"pending is never due", 2000, 10000, true, 50000, false},
        {"across the wrap, not yet", 2000, 0xFFFFFC00u, false, 0x000003CFu, false},
        {"across the wrap, due", 2000, 0xFFFFFC00u, false, 0x000003D0u, true},
    };
    for (const SCase& c : cases)
    {
        CRequestSlot slot(GUI::WEBREQUEST_ID_DASHBOARD, c.m_nPeriod, 5000);
        // A received tick of 0 in the table means the slot never got an answer.
        if (c.m_nReceived)
            slot.MarkReceived(c.m_nReceived);
        if (c.m_bPending)
            slot.MarkSent(c.m_nReceived + 1);
        EXPECT_EQ(c.m_bDue, slot.IsDue(c.m_nNow)) << c.m_pszName;
    }
}

// The answer at 9000 makes the next poll due at 11000, not at 3000 + 2000. IsStale turns true once
// 20000 ticks have passed since that answer: 28999 is 19999 ticks, 29000 is 20000.
TEST(RequestSlot, TheNextPollCountsFromTheAnswerNotFromTheSending)
{
    CRequestSlot slot(GUI::WEBREQUEST_ID_DASHBOARD, 2000, 5000);
    slot.MarkReceived(1000);
    slot.MarkSent(3000);
    EXPECT_FALSE(slot.IsDue(9000)) << "pending";
    slot.MarkReceived(9000);
    EXPECT_FALSE(slot.IsDue(10999));
    EXPECT_TRUE(slot.IsDue(11000));
    EXPECT_FALSE(slot.IsStale(20000, 28999));
    EXPECT_TRUE(slot.IsStale(20000, 29000));
}

TEST(RequestSlot, OnlyTheAnswerToTheCurrentSequenceIsAccepted)
{
    CRequestSlot slot(GUI::WEBREQUEST_ID_TAGS, 1000, 10000);
    // A fresh sequence is never 0 and, by default, leaves the slot pending.
    EXPECT_NE(0, slot.NextSequence());
    EXPECT_TRUE(slot.IsPending());
    const int32_t nOld = slot.NextSequence();
    const int32_t nCurrent = slot.NextSequence(false);
    EXPECT_NE(nOld, nCurrent);
    EXPECT_EQ(3u, slot.GetSequenceCount());

    CWebRequestBase r(nullptr);
    Answer(r, GUI::WEBREQUEST_ID_TAGS, nOld);
    // A refused answer leaves the slot pending.
    EXPECT_FALSE(slot.AcceptResponse(&r)) << "a late answer to an earlier sequence";
    EXPECT_TRUE(slot.IsPending());
    Answer(r, GUI::WEBREQUEST_ID_TAGEDIT, nCurrent);
    EXPECT_FALSE(slot.AcceptResponse(&r)) << "another request id";
    EXPECT_FALSE(slot.AcceptResponse(nullptr));
    EXPECT_TRUE(slot.IsPending());

    Answer(r, GUI::WEBREQUEST_ID_TAGS, nCurrent);
    EXPECT_TRUE(slot.AcceptResponse(&r));
    EXPECT_FALSE(slot.IsPending());
    // The same answer again still matches the sequence: it only moves the received tick.
    EXPECT_TRUE(slot.AcceptResponse(&r));
    EXPECT_EQ(nCurrent, slot.GetSequence());
}

// After GiveUp the sequence has moved on, so nOut no longer matches. Both ticks stay, and the next
// poll is due at 5000 + 1000 from the last answer, not from the send at 5500.
TEST(RequestSlot, AGivenUpRequestIsRefusedAndTheSlotIsFreeWithItsTicksKept)
{
    CRequestSlot slot(GUI::WEBREQUEST_ID_TAGS, 1000, 10000);
    slot.MarkReceived(5000);
    const int32_t nOut = slot.NextSequence(false);
    slot.MarkSent(5500);
    slot.GiveUp();
    EXPECT_FALSE(slot.IsPending());
    EXPECT_NE(nOut, slot.GetSequence());
    EXPECT_EQ(5000u, slot.GetLastReceived());
    EXPECT_EQ(5500u, slot.GetLastSent());
    // Due again as if the request had never gone out; its answer, should it come, is refused.
    EXPECT_FALSE(slot.IsDue(5999));
    EXPECT_TRUE(slot.IsDue(6000));
    CWebRequestBase r(nullptr);
    Answer(r, GUI::WEBREQUEST_ID_TAGS, nOut);
    EXPECT_FALSE(slot.AcceptResponse(&r));
    EXPECT_EQ(5000u, slot.GetLastReceived());
}

// Two senders of one request id that sent equally often (the alarm list's and the alarm edit's
// acknowledgements) each take only their own answer.
TEST(RequestSlot, TwoSlotsOfOneIdNeverTakeEachOthersAnswer)
{
    // Both slots have period 0 and the same id and send count, yet their numbers must differ; a
    // sequence taken from the count alone would let one slot take the other's answer.
    CRequestSlot list(GUI::WEBREQUEST_ID_ACKALARMS, 0, 10000);
    CRequestSlot edit(GUI::WEBREQUEST_ID_ACKALARMS, 0, 10000);
    for (int i = 0; i < 3; ++i)
    {
        const int32_t nList = list.NextSequence();
        const int32_t nEdit = edit.NextSequence();
        ASSERT_EQ(list.GetSequenceCount(), edit.GetSequenceCount());
        EXPECT_NE(nList, nEdit);
        EXPECT_NE(0, nList);
        CWebRequestBase r(nullptr);
        Answer(r, GUI::WEBREQUEST_ID_ACKALARMS, nEdit);
        EXPECT_FALSE(list.AcceptResponse(&r)) << i;
        EXPECT_TRUE(list.IsPending());
        EXPECT_TRUE(edit.AcceptResponse(&r)) << i;
        Answer(r, GUI::WEBREQUEST_ID_ACKALARMS, nList);
        EXPECT_FALSE(edit.AcceptResponse(&r)) << i;
        EXPECT_TRUE(list.AcceptResponse(&r)) << i;
        EXPECT_FALSE(list.IsPending());
        EXPECT_FALSE(edit.IsPending());
    }
}

TEST(RequestSlot, OnlyReadsMayBeDropped)
{
    const int32_t reads[] = {
        GUI::WEBREQUEST_ID_UNITS,          GUI::WEBREQUEST_ID_DASHBOARD, GUI::WEBREQUEST_ID_FRAMEWORK,
        GUI::WEBREQUEST_ID_NAVIGATION,     GUI::WEBREQUEST_ID_TAGS,      GUI::WEBREQUEST_ID_TAGEDIT,
        GUI::WEBREQUEST_ID_ALARMS,         GUI::WEBREQUEST_ID_ALARMEDIT, GUI::WEBREQUEST_ID_REPORTS,
        GUI::WEBREQUEST_ID_REPORTS_NEWEST, GUI::WEBREQUEST_ID_GETREPORT, GUI::WEBREQUEST_ID_LOGS,
        GUI::WEBREQUEST_ID_ARCHIVES,       GUI::WEBREQUEST_ID_ARCHIVE,   GUI::WEBREQUEST_ID_DEVICEINFO};
    // The last two entries are ids outside the named ones; they are expected not to be droppable,
    // just like requests that change the device.
    const int32_t changes[] = {GUI::WEBREQUEST_ID_LOGIN,
                               GUI::WEBREQUEST_ID_AUTOLOGIN,
                               GUI::WEBREQUEST_ID_LOGOUT,
                               GUI::WEBREQUEST_ID_WRITETAGS,
                               GUI::WEBREQUEST_ID_ACKALARMS,
                               GUI::WEBREQUEST_ID_SUPPRESSALARM,
                               GUI::WEBREQUEST_ID_PRINT,
                               -1,
                               22};
    for (int32_t nId : reads)
        EXPECT_TRUE(GUI::WebRequestMayBeDropped(nId)) << nId;
    for (int32_t nId : changes)
        EXPECT_FALSE(GUI::WebRequestMayBeDropped(nId)) << nId;
}

} // namespace
