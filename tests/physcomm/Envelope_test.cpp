// The datagram envelope against fixed byte strings: what decodes, what is dropped, and the
// limits of what fits in 1400 bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physcomm/Envelope.h"

namespace
{
// Reads two hex digits per byte. An odd last digit is dropped, an empty string gives no bytes, and
// std::stoul throws on a non-hex pair.
std::vector<uint8_t> Hex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// These two addresses are the sender and destination built into the fixed byte strings below.
const uint8_t kSender[6] = {0x00, 0x11, 0xaa, 0xbb, 0xcc, 0xdd};
const uint8_t kDest[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// Envelopes as a peer sends them: CRC first, then kind, stated length, sender[, destination], payload.
const char* const kIdentRequest = "c70bff8c00000000040000000011aabbccdd01000000";
// An addressed envelope with the three-byte payload "hi!".
const char* const kAddressedHi = "7730744b01000000030000000011aabbccdd020000000001686921";
} // namespace

TEST(Envelope, CrcIsTheUninvertedRegister)
{
    // The nine-digit check string fixes the exact CRC variant. Every envelope's first four bytes
    // depend on this value.
    EXPECT_EQ(PhysComm_EnvelopeCrc(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x340BC6D9u);
}

TEST(Envelope, EncodersWriteTheFixedBytes)
{
    uint8_t buf[PHYSCOMM_MAX_DATAGRAM];
    uint32_t n = 0;
    const uint8_t request[4] = {1, 0, 0, 0};
    ASSERT_TRUE(PhysComm_EncodeBroadcast(buf, sizeof buf, n, request, 4, Core_CMACAddress(kSender)));
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + n), Hex(kIdentRequest));
    // 4 payload bytes plus the 18-byte broadcast header make 22.
    EXPECT_EQ(n, 22u);
    ASSERT_TRUE(PhysComm_EncodeAddressed(buf, sizeof buf, n, reinterpret_cast<const uint8_t*>("hi!"), 3,
                                         Core_CMACAddress(kSender), Core_CMACAddress(kDest)));
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + n), Hex(kAddressedHi));
}

struct DecodeCase
{
    const char* name;
    std::string hex;
    uint32_t payloadBuffer;
    bool broadcast; // the broadcast decoder takes it
    bool addressed; // the addressed decoder takes it
};

TEST(Envelope, DecodeTable)
{
    std::string badCrc = kIdentRequest;
    // The CRC field no longer matches the bytes it covers.
    badCrc[1] = '6'; // c7 -> c6: one bit of the CRC
    std::string badBody = kAddressedHi;
    // Only the last payload byte changes, so the stored CRC no longer matches.
    badBody.back() = '0'; // one payload byte changed, CRC left
    // The broadcast ident request has 22 bytes, so 17 bytes is one short of its 18-byte header.
    // The addressed one needs 24, so 23 is one short. The "ff" case appends a byte without
    // resealing, so the CRC, which covers the whole datagram, fails. The caller's buffer of 3 is
    // one byte short of the 4-byte payload.
    const DecodeCase cases[] = {
        {"broadcast ident request", kIdentRequest, 1400, true, false},
        {"addressed payload", kAddressedHi, 1400, false, true},
        {"trailing bytes ignored", kIdentRequest + std::string("ff"), 1400, false, false}, // CRC spans them
        {"crc off by one bit", badCrc, 1400, false, false},
        {"payload changed", badBody, 1400, false, false},
        {"kind 2", "44602b8902000000040000000011aabbccdd01000000", 1400, false, false},
        {"shorter than the broadcast header", std::string(kIdentRequest).substr(0, 34), 1400, false, false},
        {"shorter than the addressed header", std::string(kAddressedHi).substr(0, 46), 1400, false, false},
        {"stated 100 in a 30-byte datagram", "95bd11f501000000640000000011aabbccdd020000000001787878787878",
         1400, false, false},
        {"payload larger than the caller's buffer", kIdentRequest, 3, false, false},
        {"empty", "", 1400, false, false},
    };
    // Each datagram is fed to both decoders. Each decoder must take only its own kind.
    for (const DecodeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> d = Hex(c.hex);
        // One extra sentinel byte lets payload[n] be read even when n equals the buffer size, so a
        // write past the decoded payload is caught.
        std::vector<uint8_t> payload(c.payloadBuffer + 1, 0xEE);
        uint32_t n = 0xFFFF;
        Core_CMACAddress sender, dest;
        EXPECT_EQ(PhysComm_DecodeBroadcast(d.data(), uint32_t(d.size()), payload.data(), c.payloadBuffer, n,
                                           sender),
                  c.broadcast);
        EXPECT_EQ(PhysComm_DecodeAddressed(d.data(), uint32_t(d.size()), payload.data(), c.payloadBuffer, n,
                                           sender, dest),
                  c.addressed);
        if (c.broadcast || c.addressed)
        {
            EXPECT_EQ(sender, Core_CMACAddress(kSender));
            // The byte just after the decoded payload must still hold the sentinel.
            EXPECT_EQ(payload[n], 0xEE) << "wrote past the payload";
        }
        else
            EXPECT_EQ(payload[0], 0xEE) << "a refused envelope copied bytes";
    }
}

TEST(Envelope, TrailingBytesUnderTheCrcAreIgnored)
{
    // A sender may pad after the stated payload as long as the CRC covers the padding.
    uint8_t buf[64];
    uint32_t n = 0;
    const uint8_t request[6] = {1, 0, 0, 0, 0x55, 0x66};
    ASSERT_TRUE(PhysComm_EncodeBroadcast(buf, sizeof buf, n, request, 6, Core_CMACAddress(kSender)));
    // The stated length sits at offset 8, after the 4-byte CRC and the 4-byte kind. The CRC is
    // then recomputed over everything after its own field, all n = 24 bytes minus the first 4.
    PhysComm_PutU32(buf + 8, 4); // state 4 of the 6 bytes, then seal again
    PhysComm_PutU32(buf, PhysComm_EnvelopeCrc(buf + 4, n - 4));
    uint8_t payload[16];
    uint32_t got = 0;
    Core_CMACAddress sender;
    ASSERT_TRUE(PhysComm_DecodeBroadcast(buf, n, payload, sizeof payload, got, sender));
    // Only the stated 4 bytes are returned. The 2 padding bytes count only toward the CRC.
    EXPECT_EQ(got, 4u);
}

TEST(Envelope, SizeLimits)
{
    // The broadcast header is 18 bytes (4 + 18 = 22) and the addressed header is 24 bytes (472 +
    // 24 = 496).
    EXPECT_EQ(PhysComm_GetBroadcastEnvelopeSize(4), 22u);
    EXPECT_EQ(PhysComm_GetAddressedEnvelopeSize(472), 496u);
    // Adding the 24-byte header to 0xFFFFFFF0 goes past 32 bits, and the overflow is reported as
    // size 0.
    EXPECT_EQ(PhysComm_GetAddressedEnvelopeSize(0xFFFFFFF0u), 0u);
    EXPECT_EQ(PhysComm_GetPhysAddressSize(), 6u);
    std::vector<uint8_t> payload(1400), buf(PHYSCOMM_MAX_DATAGRAM);
    uint32_t n = 0;
    const Core_CMACAddress me(kSender), you(kDest);
    EXPECT_TRUE(PhysComm_EncodeBroadcast(buf.data(), PHYSCOMM_MAX_DATAGRAM, n, payload.data(), 1382, me));
    // 1383 + 18 = 1401 does not fit. The encoder still writes the size it would have needed into
    // n.
    EXPECT_FALSE(PhysComm_EncodeBroadcast(buf.data(), PHYSCOMM_MAX_DATAGRAM, n, payload.data(), 1383, me));
    EXPECT_EQ(n, 1401u); // the size needed is reported
    // 1376 + 24 = 1400 fits exactly, and 1377 is one byte over.
    EXPECT_TRUE(
        PhysComm_EncodeAddressed(buf.data(), PHYSCOMM_MAX_DATAGRAM, n, payload.data(), 1376, me, you));
    EXPECT_FALSE(
        PhysComm_EncodeAddressed(buf.data(), PHYSCOMM_MAX_DATAGRAM, n, payload.data(), 1377, me, you));
}
