// Dispatch of inner messages: idents for this master only and only from the address they claim,
// user messages of exact length, and callbacks that can be cleared while one runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "PhysCommTestSupport.h"
#include "physcomm/Handler.h"
#include "physcomm/IdentSender.h"
#include "physcomm/Messages.h"

namespace
{
// Records the last callback's arguments and counts calls of each kind, so a test can check whether
// a message was dropped.
struct Seen
{
    int idents = 0;
    int userMessages = 0;
    Core_CMACAddress sender;
    std::string data;
    Core_CIPAddress address;
};

// The unnamed address argument is not checked here.
void OnIdent(const Core_CMACAddress& sender, const uint8_t* p, uint32_t n, const Core_CMACAddress&,
             const Core_CIPAddress& address, void* ctx)
{
    Seen* s = static_cast<Seen*>(ctx);
    ++s->idents;
    s->sender = sender;
    s->data.assign(reinterpret_cast<const char*>(p), n);
    s->address = address;
}

void OnUser(const uint8_t* p, uint32_t n, const Core_CMACAddress& sender, void* ctx)
{
    Seen* s = static_cast<Seen*>(ctx);
    ++s->userMessages;
    s->sender = sender;
    s->data.assign(reinterpret_cast<const char*>(p), n);
}

// Builds 10.1.0.<last>, so tests can tell claimed and source addresses apart by their last byte.
Core_CIPAddress Ip(uint8_t last)
{
    Core_CIPAddress a;
    a.SetBytes(10, 1, 0, last);
    return a;
}

// The message is sized exactly to header plus data. The requester names the master the ident is
// meant for, and the claimed address is what the ident says it came from.
std::vector<uint8_t> Ident(const Core_CMACAddress& requester, const Core_CIPAddress& claimed,
                           const std::string& data)
{
    std::vector<uint8_t> m(PHYSCOMM_IDENT_HEADER + data.size());
    uint32_t n = 0;
    PhysComm_EncodeIdent(m.data(), uint32_t(m.size()), n, requester, PhysTest_Mac(50), claimed,
                         reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()));
    return m;
}

class HandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The endpoint's identity is Mac(1). Idents must name it as their requester to be handled.
        m_comm.reset(PhysTest_CreateOffline(PhysTest_Mac(1)));
        ASSERT_NE(m_comm, nullptr);
        m_handler.reset(PhysComm_CHandler::Create(nullptr, m_comm.get(), nullptr));
        ASSERT_NE(m_handler, nullptr);
        m_handler->SetIdentHandler(OnIdent, &m_seen);
        m_handler->SetUserMessageHandler(OnUser, &m_seen);
    }
    void Dispatch(const std::vector<uint8_t>& payload, const Core_CIPAddress& source)
    {
        // Every message arrives from Mac(9), over the endpoint Mac(40) and Ip(1). Only the payload
        // and the source address vary between calls.
        m_handler->Dispatch(PhysTest_Mac(9), PhysTest_Mac(40), Ip(1), source, payload.data(),
                            uint32_t(payload.size()));
    }

    std::unique_ptr<PhysComm_CComm> m_comm;
    std::unique_ptr<PhysComm_CHandler> m_handler;
    Seen m_seen;
};
} // namespace

TEST_F(HandlerTest, IdentsReachTheHandlerOnlyForThisMasterFromTheClaimedAddress)
{
    // The requester matches this endpoint and the claimed address equals the source, so the ident
    // is delivered.
    Dispatch(Ident(PhysTest_Mac(1), Ip(20), "record"), Ip(20));
    EXPECT_EQ(m_seen.idents, 1);
    EXPECT_EQ(m_seen.data, "record");
    // The callback receives the sender given to Dispatch, Mac(9), not Mac(50) from inside the
    // message.
    EXPECT_EQ(m_seen.sender, PhysTest_Mac(9));
    EXPECT_EQ(m_seen.address, Ip(20));

    // The ident names a different requester, so it is dropped and the count stays at 1.
    Dispatch(Ident(PhysTest_Mac(2), Ip(20), "other master's"), Ip(20));
    EXPECT_EQ(m_seen.idents, 1);
    // Claims an address it did not send from: it could send the operator to another host.
    Dispatch(Ident(PhysTest_Mac(1), Ip(30), "spoofed"), Ip(20));
    EXPECT_EQ(m_seen.idents, 1);
}

TEST_F(HandlerTest, UserMessagesOfExactLengthOnly)
{
    // The message is sized exactly to the header plus the two data bytes.
    std::vector<uint8_t> m(PHYSCOMM_USER_HEADER + 2);
    uint32_t n = 0;
    PhysComm_EncodeUserMessage(m.data(), uint32_t(m.size()), n, reinterpret_cast<const uint8_t*>("ok"), 2);
    Dispatch(m, Ip(5));
    EXPECT_EQ(m_seen.userMessages, 1);
    EXPECT_EQ(m_seen.data, "ok");
    m.push_back('!');
    // One extra byte after the stated data makes the length inexact, so the message is dropped.
    Dispatch(m, Ip(5));
    EXPECT_EQ(m_seen.userMessages, 1);
    Dispatch({7, 0, 0, 0, 0, 0, 0, 0}, Ip(5)); // unknown type
    EXPECT_EQ(m_seen.userMessages, 1);
    EXPECT_EQ(m_seen.idents, 0);

    // After the callback is cleared, a valid message is dropped without a call.
    m_handler->SetUserMessageHandler(nullptr, nullptr);
    m.pop_back();
    Dispatch(m, Ip(5));
    EXPECT_EQ(m_seen.userMessages, 1);
}

namespace
{
// Lets the test know when the callback has started, and holds the callback until the test releases
// it.
struct Blocking
{
    std::promise<void> entered;
    std::shared_future<void> release;
};
void BlockingIdent(const Core_CMACAddress&, const uint8_t*, uint32_t, const Core_CMACAddress&,
                   const Core_CIPAddress&, void* ctx)
{
    Blocking* b = static_cast<Blocking*>(ctx);
    // Tells the test that the callback is running before it blocks.
    b->entered.set_value();
    b->release.wait();
}
} // namespace

TEST_F(HandlerTest, ClearingTheCallbackNeverWaitsForARunningOne)
{
    std::promise<void> release;
    Blocking b{{}, release.get_future().share()};
    m_handler->SetIdentHandler(BlockingIdent, &b);
    std::thread dispatcher([&] { Dispatch(Ident(PhysTest_Mac(1), Ip(20), "x"), Ip(20)); });
    b.entered.get_future().wait();
    // Clearing runs on another thread so the main thread can limit its wait with wait_for while
    // the callback is still blocked.
    auto cleared = std::async(std::launch::async, [&] { m_handler->SetIdentHandler(nullptr, nullptr); });
    EXPECT_EQ(cleared.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The blocked callback is let go only after the clear has been checked, so the dispatcher can
    // finish and be joined.
    release.set_value();
    dispatcher.join();
}

TEST(IdentSenderData, AcceptsOnlyWhatAnAnswerCanCarry)
{
    std::unique_ptr<PhysComm_CComm> comm(PhysTest_CreateOffline(PhysTest_Mac(1)));
    std::unique_ptr<PhysComm_CIdentSender> sender(PhysComm_CIdentSender::Create(comm.get()));
    ASSERT_NE(sender, nullptr);
    std::vector<uint8_t> data(1400, 'd');
    // 1400 - addressed envelope header (24) - ident header (24).
    EXPECT_EQ(sender->SetIdentData(data.data(), 1352), PHYSCOMM_RESULT_OK);
    // 1353 is one byte more than the 1352 that fits.
    EXPECT_EQ(sender->SetIdentData(data.data(), 1353), PHYSCOMM_RESULT_TOO_BIG);
    EXPECT_EQ(sender->SetIdentData(nullptr, 0), PHYSCOMM_RESULT_OK);
    // Registering wakes the thread, which answers into an endpoint without interfaces; stopping
    // right away must not wait out the answer period.
    EXPECT_TRUE(sender->RegisterPeer(PhysTest_Mac(2), PhysTest_Mac(1), Core_CIPAddress()));
    const auto start = std::chrono::steady_clock::now();
    sender.reset();
    // A two-second limit catches a stop that waits out the sender's answer period.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
