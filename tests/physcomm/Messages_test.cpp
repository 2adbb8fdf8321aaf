// Inner messages: what the handler takes as an ident, an ident request or a user message.
#include <gtest/gtest.h>

#include <vector>

#include "physcomm/Envelope.h"
#include "physcomm/Messages.h"

TEST(InnerMessages, IdentRoundTripAndStatedLengths)
{
    const uint8_t req[6] = {1, 2, 3, 4, 5, 6}, ifc[6] = {0xa, 0xb, 0xc, 0xd, 0xe, 0xf};
    Core_CIPAddress ip;
    ip.SetBytes(10, 0, 0, 7);
    const uint8_t data[5] = {'h', 'e', 'l', 'l', 'o'};
    uint8_t buf[64];
    uint32_t n = 0;
    ASSERT_TRUE(
        PhysComm_EncodeIdent(buf, sizeof buf, n, Core_CMACAddress(req), Core_CMACAddress(ifc), ip, data, 5));
    EXPECT_EQ(n, 29u);
    EXPECT_EQ(buf[16], 10); // the IPv4 address in network order
    EXPECT_EQ(buf[19], 7);

    PhysComm_SIdent ident;
    ASSERT_TRUE(PhysComm_DecodeIdent(buf, n, ident));
    EXPECT_EQ(ident.m_requester, Core_CMACAddress(req));
    EXPECT_EQ(ident.m_interface, Core_CMACAddress(ifc));
    EXPECT_EQ(ident.m_address, ip);
    EXPECT_EQ(ident.m_nLength, 5u);

    // More bytes than stated: taken with the stated length. Fewer: refused.
    PhysComm_PutU32(buf + 20, 4);
    ASSERT_TRUE(PhysComm_DecodeIdent(buf, n, ident));
    EXPECT_EQ(ident.m_nLength, 4u);
    PhysComm_PutU32(buf + 20, 6);
    EXPECT_FALSE(PhysComm_DecodeIdent(buf, n, ident));
    EXPECT_FALSE(PhysComm_DecodeIdent(buf, 23, ident));
    EXPECT_FALSE(PhysComm_IsIdentRequest(buf, n)); // type 0 is no request

    // An ident without data is 24 bytes.
    ASSERT_TRUE(PhysComm_EncodeIdent(buf, sizeof buf, n, Core_CMACAddress(req), Core_CMACAddress(ifc), ip,
                                     nullptr, 0));
    EXPECT_EQ(n, 24u);
    EXPECT_TRUE(PhysComm_DecodeIdent(buf, n, ident));
}

TEST(InnerMessages, UserMessageNeedsItsExactLength)
{
    uint8_t buf[32];
    uint32_t n = 0;
    ASSERT_TRUE(PhysComm_EncodeUserMessage(buf, sizeof buf, n, reinterpret_cast<const uint8_t*>("abc"), 3));
    const uint8_t* data = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(PhysComm_DecodeUserMessage(buf, n, data, len));
    EXPECT_EQ(len, 3u);
    PhysComm_PutU32(buf + 4, 2); // one less than the data that follows
    EXPECT_FALSE(PhysComm_DecodeUserMessage(buf, n, data, len));
    EXPECT_FALSE(PhysComm_EncodeUserMessage(buf, 10, n, reinterpret_cast<const uint8_t*>("abc"), 3));
    EXPECT_EQ(n, 11u);

    uint8_t request[4];
    ASSERT_TRUE(PhysComm_EncodeIdentRequest(request, 4, n));
    EXPECT_TRUE(PhysComm_IsIdentRequest(request, 4));
    EXPECT_FALSE(PhysComm_IsIdentRequest(request, 3));
}
