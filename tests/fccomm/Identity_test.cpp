// The identity record: fixed UTF-16LE slots, round trips with non-ASCII texts, widths, short
// records, and the address message.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fccomm/AddressMessage.h"
#include "fccomm/Identity.h"

namespace
{
void PutText(std::vector<uint8_t>& record, size_t offset, const std::u16string& s)
{
    for (size_t i = 0; i < s.size(); ++i)
    {
        record[offset + 2 * i] = uint8_t(s[i]);
        record[offset + 2 * i + 1] = uint8_t(s[i] >> 8);
    }
}
} // namespace

TEST(Identity, DefaultsAreSerialisedFromTheStart)
{
    FCComm_CIdentity id;
    EXPECT_EQ(id.GetApplication(), tstring(u"(unknown application)"));
    EXPECT_EQ(id.GetDeviceName(), tstring(u"(unknown devicename)"));
    EXPECT_EQ(id.GetExtra(), tstring());
    FCComm_CIdentity read;
    read.SetApplication(u"x");
    ASSERT_TRUE(read.Parse(id.GetData(), id.GetSize()));
    EXPECT_EQ(read.GetApplication(), tstring(u"(unknown application)"));
    EXPECT_EQ(read.GetStatus(), tstring(u"(unknown status)"));
    EXPECT_EQ(read.GetRevision(), tstring(u"(revision)"));
    EXPECT_EQ(read.GetType(), tstring(u"(type)"));
}

TEST(Identity, RoundTripWithNonAsciiTextsInTheirSlots)
{
    FCComm_CIdentity id;
    id.SetApplication(u"Gaszähler Nord \u6D41\u91CF\u8BA1");
    id.SetStatus(u"Störung: Ölstand");
    id.SetType(u"Q-\u00C5\u00DF");
    id.SetRevision(u"v2.1-\u03B2");
    id.SetExtra(u"\U0001F525x"); // a pair and a unit
    id.SetDeviceName(u"Мера-7");
    EXPECT_EQ(id.GetSize(), 448u);

    // The slot layout as a device reads it: UTF-16LE at fixed offsets, NUL-terminated.
    const uint8_t* r = id.GetData();
    EXPECT_EQ(r[0], 'G');
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[324], 'Q');
    EXPECT_EQ(r[402], 0x1C); // 'М' U+041C, low byte first
    EXPECT_EQ(r[403], 0x04);
    EXPECT_EQ(r[402 + 2 * 6], 0); // terminator after six characters

    FCComm_CIdentity copy;
    ASSERT_TRUE(copy.Parse(id.GetData(), id.GetSize()));
    EXPECT_EQ(copy.GetApplication(), id.GetApplication());
    EXPECT_EQ(copy.GetStatus(), id.GetStatus());
    EXPECT_EQ(copy.GetType(), id.GetType());
    EXPECT_EQ(copy.GetRevision(), id.GetRevision());
    EXPECT_EQ(copy.GetExtra(), id.GetExtra());
    EXPECT_EQ(copy.GetDeviceName(), id.GetDeviceName());
    EXPECT_EQ(std::memcmp(copy.GetData(), id.GetData(), 448), 0);
}

TEST(Identity, WidthsAndSurrogatePairs)
{
    FCComm_CIdentity id;
    id.SetApplication(tstring(90, u'a'));
    EXPECT_EQ(id.GetApplication(), tstring(80, u'a'));
    id.SetApplication(tstring(80, u'b'));
    FCComm_CIdentity copy;
    ASSERT_TRUE(copy.Parse(id.GetData(), id.GetSize()));
    EXPECT_EQ(copy.GetApplication(), tstring(80, u'b')) << "a full-width field reads back whole";

    // Nine units and a pair in a ten-character slot: the pair does not fit and is not cut.
    id.SetType(tstring(9, u't') + u"\U0001F600");
    EXPECT_EQ(id.GetType(), tstring(9, u't'));
    id.SetDeviceName(tstring(30, u'n'));
    EXPECT_EQ(id.GetDeviceName().size(), 22u);

    // A shorter rewrite leaves the older bytes after its NUL; readers stop at the NUL.
    id.SetApplication(u"abc");
    ASSERT_TRUE(copy.Parse(id.GetData(), id.GetSize()));
    EXPECT_EQ(copy.GetApplication(), tstring(u"abc"));
    EXPECT_EQ(id.GetData()[8], 'b');
}

TEST(Identity, ShortRecordsAndFieldsWithoutTerminator)
{
    std::vector<uint8_t> record(448, 0);
    PutText(record, 0, u"app");
    PutText(record, 402, u"device");
    PutText(record, 380, u"extra");
    FCComm_CIdentity id;
    ASSERT_TRUE(id.Parse(record.data(), 448));
    EXPECT_EQ(id.GetApplication(), tstring(u"app"));
    EXPECT_EQ(id.GetDeviceName(), tstring(u"device"));

    // A later short record clears what it does not carry.
    ASSERT_TRUE(id.Parse(record.data(), 400));
    EXPECT_EQ(id.GetApplication(), tstring(u"app"));
    EXPECT_EQ(id.GetExtra(), tstring());
    EXPECT_EQ(id.GetDeviceName(), tstring());
    ASSERT_TRUE(id.Parse(record.data(), 402));
    EXPECT_EQ(id.GetExtra(), tstring(u"extra"));
    EXPECT_EQ(id.GetDeviceName(), tstring());

    EXPECT_FALSE(id.Parse(record.data(), 379));
    EXPECT_FALSE(id.Parse(nullptr, 448));
    EXPECT_EQ(id.GetExtra(), tstring(u"extra")) << "a refused record changes nothing";

    // A slot filled to its edge without a NUL ends at the field's width.
    std::vector<uint8_t> full(448, 'z');
    ASSERT_TRUE(id.Parse(full.data(), 448));
    EXPECT_EQ(id.GetType().size(), 10u);
    EXPECT_EQ(id.GetDeviceName().size(), 22u);
}

TEST(AddressMessage, ExactlyEightBytesOfTypeZero)
{
    Core_CIPAddress a, b;
    a.SetBytes(192, 168, 5, 9);
    uint8_t m[8];
    FCComm_EncodeAddressMessage(m, a);
    const uint8_t expected[8] = {0, 0, 0, 0, 192, 168, 5, 9};
    EXPECT_EQ(std::memcmp(m, expected, 8), 0);
    ASSERT_TRUE(FCComm_DecodeAddressMessage(m, 8, b));
    EXPECT_EQ(a, b);
    EXPECT_FALSE(FCComm_DecodeAddressMessage(m, 7, b));
    m[0] = 1;
    EXPECT_FALSE(FCComm_DecodeAddressMessage(m, 8, b));
}
