// An endpoint's receive side with real datagrams over loopback (unicast only): what is accepted,
// what is dropped (own broadcasts, other destinations, oversize, bad CRC), the source address,
// and cancel. Also an endpoint whose adapters are all down.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "PhysCommTestSupport.h"
#include "physcomm/Comm.h"
#include "physcomm/Envelope.h"

namespace
{
// Collects every output of one Receive call so that a test can compare them after the call.
struct Received
{
    PHYSCOMM_RESULT result;
    std::vector<uint8_t> payload;
    Core_CMACAddress sender;
    PhysComm_SInterface* pInterface = nullptr;
    Core_CIPAddress source;
};

// The buffer holds the largest datagram. The payload is copied only on success, so on failure it
// stays empty.
Received ReceiveOne(PhysComm_CComm& comm)
{
    Received r;
    uint8_t buf[PHYSCOMM_MAX_DATAGRAM];
    uint32_t n = 0;
    r.result = comm.Receive(buf, sizeof buf, n, r.sender, &r.pInterface, &r.source);
    if (r.result == PHYSCOMM_RESULT_OK)
        r.payload.assign(buf, buf + n);
    return r;
}
} // namespace

TEST(CommReceive, AcceptsOnlyEnvelopesMeantForIt)
{
    const Core_CMACAddress me = PhysTest_Mac(1), peer = PhysTest_Mac(2), other = PhysTest_Mac(3);
    const uint16_t port = PhysTest_FreeUdpPort();
    std::unique_ptr<PhysComm_CComm> comm(PhysTest_CreateOnLoopback(me, port));
    ASSERT_NE(comm, nullptr);
    ASSERT_EQ(comm->GetInterfaceCount(), 1u);
    EXPECT_EQ(comm->GetIdentity(), me);

    // 1383 payload bytes plus the 18-byte broadcast header make 1401, one byte over the 1400
    // limit.
    std::vector<uint8_t> oversize = PhysTest_Envelope(peer, nullptr, std::vector<uint8_t>(1383, 'X'));
    ASSERT_EQ(oversize.size(), 1401u);
    std::vector<uint8_t> badCrc = PhysTest_Envelope(peer, nullptr, {'b', 'a', 'd'});
    // Flipping a bit in byte 0 changes the stored CRC, so the check fails.
    badCrc[0] ^= 1;
    // Each of these is dropped; the last one is the only one delivered.
    ASSERT_TRUE(PhysTest_SendLoopback(port, PhysTest_Envelope(me, nullptr, {'o', 'w', 'n'})));
    ASSERT_TRUE(PhysTest_SendLoopback(port, PhysTest_Envelope(peer, &other, {'f', 'o', 'r'})));
    ASSERT_TRUE(PhysTest_SendLoopback(port, oversize));
    ASSERT_TRUE(PhysTest_SendLoopback(port, badCrc));
    // Three bytes are shorter than any envelope header.
    ASSERT_TRUE(PhysTest_SendLoopback(port, {1, 2, 3}));
    // Addressed to this endpoint's identity, so it is accepted.
    ASSERT_TRUE(PhysTest_SendLoopback(port, PhysTest_Envelope(peer, &me, {'y', 'e', 's'})));

    Received r = ReceiveOne(*comm);
    ASSERT_EQ(r.result, PHYSCOMM_RESULT_OK);
    EXPECT_EQ(std::string(r.payload.begin(), r.payload.end()), "yes");
    EXPECT_EQ(r.sender, peer);
    // The interface reported is the endpoint's only one, the loopback interface.
    EXPECT_EQ(r.pInterface, comm->GetInterface(0));
    tstring source;
    r.source.ToString(source);
    EXPECT_EQ(source, tstring(u"127.0.0.1"));

    // A full-size envelope (1400 bytes) still passes.
    ASSERT_TRUE(
        PhysTest_SendLoopback(port, PhysTest_Envelope(peer, nullptr, std::vector<uint8_t>(1382, 'Z'))));
    // 1382 + 18 = 1400 bytes, exactly the limit.
    r = ReceiveOne(*comm);
    ASSERT_EQ(r.result, PHYSCOMM_RESULT_OK);
    EXPECT_EQ(r.payload.size(), 1382u);
}

TEST(CommReceive, CancelWinsOverWaitingDatagramsAndReleasesAWaiter)
{
    const uint16_t port = PhysTest_FreeUdpPort();
    std::unique_ptr<PhysComm_CComm> comm(PhysTest_CreateOnLoopback(PhysTest_Mac(1), port));
    ASSERT_NE(comm, nullptr);

    std::atomic<int> result{-1};
    std::thread waiter([&] { result = ReceiveOne(*comm).result; });
    // WaitCancelled returns false after 20 ms without a cancel, which also gives the waiter time
    // to block in Receive.
    EXPECT_FALSE(comm->WaitCancelled(20));
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(comm->Cancel(), PHYSCOMM_RESULT_OK);
    waiter.join();
    EXPECT_EQ(result.load(), PHYSCOMM_RESULT_WAIT_CANCELED);

    // After Cancel, even a datagram already waiting is not delivered, because the cancel stays in
    // force.
    ASSERT_TRUE(PhysTest_SendLoopback(port, PhysTest_Envelope(PhysTest_Mac(2), nullptr, {'x'})));
    EXPECT_EQ(ReceiveOne(*comm).result, PHYSCOMM_RESULT_WAIT_CANCELED);
}

TEST(CommOffline, AdaptersAllDownGiveAnEndpointWithoutInterfaces)
{
    std::unique_ptr<PhysComm_CComm> comm(PhysTest_CreateOffline(PhysTest_Mac(7)));
    ASSERT_NE(comm, nullptr);
    EXPECT_EQ(comm->GetInterfaceCount(), 0u);
    EXPECT_EQ(comm->GetIdentity(), PhysTest_Mac(7)) << "the identity comes from an adapter that is down";
    const uint8_t request[4] = {1, 0, 0, 0};
    // With no interface the broadcast is sent nowhere, yet the call still succeeds.
    EXPECT_EQ(comm->Broadcast(request, 4), PHYSCOMM_RESULT_OK); // nothing to send on
    std::vector<uint8_t> big(1377);
    // The size is checked even with no interface. 1377 payload bytes plus the 24-byte addressed
    // header make 1401, while 1376 fits in exactly 1400.
    EXPECT_EQ(comm->SendTo(big.data(), 1377, PhysTest_Mac(8)), PHYSCOMM_RESULT_TOO_BIG);
    EXPECT_EQ(comm->SendTo(big.data(), 1376, PhysTest_Mac(8)), PHYSCOMM_RESULT_OK);
    // 1383 + 18 = 1401 is one byte over the limit for a broadcast.
    EXPECT_EQ(comm->Broadcast(big.data(), 1383), PHYSCOMM_RESULT_TOO_BIG);

    std::atomic<int> result{-1};
    std::thread waiter([&] { result = ReceiveOne(*comm).result; });
    comm->Cancel();
    waiter.join();
    EXPECT_EQ(result.load(), PHYSCOMM_RESULT_WAIT_CANCELED);

    EXPECT_EQ(PhysComm_CComm::CreateFrom(nullptr, 1, 2, nullptr), nullptr) << "no wired adapter at all";
}
