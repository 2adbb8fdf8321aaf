/*
 * Checks the address types against fixed inputs and against the live machine. The IPv4 tests cover
 * strict text parsing, the network-order value, the 4-byte serial form, bounded text output and
 * netmask tests. The hardware address tests cover text with separators, ordering and equality. The
 * adapter list keeps only wired Ethernet adapters and walks adapters, and each adapter's unicast
 * addresses, with cursors. A fixture builds a fake kernel interface folder in a temporary
 * directory so the per-adapter reader can be checked without hardware.
 */
#include "core/NetAddress.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "TestTempDir.h"

namespace
{

// Renders an address as UTF-8 dotted text so expectations can be written as plain strings.
std::string Quad(const Core_CIPAddress& a)
{
    tstring t;
    a.ToString(t);
    return t.ToUTF8();
}

TEST(IPAddress, ParsesStrictDottedQuadOnly)
{
    struct Case
    {
        const char* text;
        const char* expected; // null: rejected
    };
    // Leading zeros are read as decimal and dropped however many there are ("010" gives 10), but
    // what follows them must still fit in 0..255, so the padded 256 fails. Each of these is
    // rejected: a part over 2^32, a missing, empty or extra part, a sign, surrounding whitespace,
    // a trailing newline, hex and the short "127.1" form.
    const Case cases[] = {
        {"192.168.0.1", "192.168.0.1"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"001.002.003.004", "1.2.3.4"},
        {"010.001.0.1", "10.1.0.1"},
        {"0000000000000000000000255.0.0.1", "255.0.0.1"},
        {"1.2.3", nullptr},
        {"1.2.3.4.", nullptr},
        {".1.2.3.4", nullptr},
        {"1..2.3", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1.2.3.256", nullptr},
        {"1.2.3.-4", nullptr},
        {"+1.2.3.4", nullptr},
        {" 1.2.3.4", nullptr},
        {"1.2.3.4 ", nullptr},
        {"", nullptr},
        {"4294967296.0.0.1", nullptr},
        {"1.2.3.00000000000000000000256", nullptr},
        {"0x7f.0.0.1", nullptr},
        {"127.1", nullptr},
        {"1.2.3.4\n", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Core_CIPAddress wide, narrow;
        wide.SetBytes(9, 9, 9, 9);
        narrow.SetBytes(9, 9, 9, 9);
        const CORE_RESULT expect = c.expected ? CORE_RESULT_OK : CORE_RESULT_INVALID_ARG;
        // The narrow and wide parsers and both IsValid checks must agree on every case.
        EXPECT_EQ(narrow.ParseA(c.text), expect);
        EXPECT_EQ(wide.Parse(tstring(c.text).c_str()), expect);
        EXPECT_EQ(Core_CIPAddress::IsValidA(c.text), c.expected != nullptr);
        EXPECT_EQ(Core_CIPAddress::IsValid(tstring(c.text).c_str()), c.expected != nullptr);
        EXPECT_EQ(Quad(narrow), c.expected ? c.expected : "9.9.9.9");
        EXPECT_EQ(Quad(wide), c.expected ? c.expected : "9.9.9.9");
    }
    Core_CIPAddress a;
    // A null text is an invalid argument for both parsers.
    EXPECT_EQ(a.ParseA(nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(a.Parse(nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_FALSE(Core_CIPAddress::IsValid(nullptr));
}

TEST(IPAddress, WideParserRejectsCharactersThatNarrowToDigits)
{
    // U+0131 or a full-width digit must not pass for an ASCII digit.
    const char16_t text[] = {u'1', u'.', u'2', u'.', u'3', u'.', 0xFF14, 0};
    EXPECT_FALSE(Core_CIPAddress::IsValid(text));
    // A non-ASCII code unit standing where the first dot belongs must not pass for '.'.
    const char16_t dot[] = {u'1', 0x012E, u'2', u'.', u'3', u'.', u'4', 0};
    EXPECT_FALSE(Core_CIPAddress::IsValid(dot));
}

TEST(IPAddress, NetworkOrderAndSerialisedForm)
{
    Core_CIPAddress a;
    // A default address reads as 0.
    EXPECT_EQ(a.GetAddress(), 0u);
    a.SetBytes(192, 168, 0, 10);
    uint32_t value = a.GetAddress();
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    EXPECT_EQ(bytes[0], 192);
    EXPECT_EQ(bytes[3], 10);
    EXPECT_EQ(value, htonl(0xC0A8000A));

    // The fifth byte 0x55 is a guard that must survive Serialize, which writes exactly four bytes.
    uint8_t buf[5] = {0, 0, 0, 0, 0x55};
    uint32_t needed = 0;
    // A 3-byte buffer fails but still reports the 4 bytes needed, so a caller can size a second
    // call.
    EXPECT_FALSE(a.Serialize(buf, 3, needed));
    EXPECT_EQ(needed, 4u);
    EXPECT_TRUE(a.Serialize(buf, 5, needed));
    EXPECT_EQ(buf[0], 192);
    EXPECT_EQ(buf[3], 10);
    EXPECT_EQ(buf[4], 0x55);

    Core_CIPAddress b;
    b.SetBytes(1, 1, 1, 1);
    // Deserialize wants exactly four bytes: 3 and 5 both fail and leave b at 1.1.1.1.
    EXPECT_FALSE(b.Deserialize(buf, 3));
    EXPECT_FALSE(b.Deserialize(buf, 5));
    EXPECT_EQ(Quad(b), "1.1.1.1");
    EXPECT_TRUE(b.Deserialize(buf, 4));
    EXPECT_EQ(b, a);

    in_addr in{};
    // SetInAddr takes s_addr as it stands, already in network order, so htonl(0x7F000001) reads
    // back as 127.0.0.1.
    in.s_addr = htonl(0x7F000001);
    EXPECT_EQ(b.SetInAddr(&in), CORE_RESULT_OK);
    EXPECT_EQ(Quad(b), "127.0.0.1");
    EXPECT_EQ(b.SetInAddr(nullptr), CORE_RESULT_INVALID_ARG);
}

TEST(IPAddress, ToTextRefusesABufferThatCannotHoldTheWholeAddress)
{
    Core_CIPAddress a;
    a.SetBytes(192, 168, 100, 200);
    char16_t buf[16];
    EXPECT_EQ(a.ToText(buf, 16), CORE_RESULT_OK);
    EXPECT_EQ(tstring(buf).ToUTF8(), "192.168.100.200");
    buf[0] = u'x';
    // One unit short fails as a whole: buf[0] becomes the terminator, so the caller sees an empty
    // string rather than a partial address.
    EXPECT_EQ(a.ToText(buf, 15), CORE_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(a.ToText(nullptr, 16), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(a.ToText(buf, 0), CORE_RESULT_INVALID_ARG);
}

TEST(IPAddress, Netmasks)
{
    struct Case
    {
        const char* text;
        bool netmask;
    };
    const Case cases[] = {
        {"255.255.255.0", true}, {"128.0.0.0", true},      {"255.255.255.254", true},
        {"255.255.128.0", true}, {"0.0.0.0", false},       {"255.255.255.255", false},
        {"255.0.255.0", false},  {"0.255.255.255", false}, {"255.255.255.1", false},
    };
    for (const Case& c : cases)
    {
        Core_CIPAddress a;
        ASSERT_EQ(a.ParseA(c.text), CORE_RESULT_OK);
        EXPECT_EQ(a.IsNetmask(), c.netmask) << c.text;
    }
}

TEST(MACAddress, TextOrderAndEquality)
{
    const uint8_t bytes[6] = {0x00, 0x11, 0xAA, 0xBB, 0xCC, 0xDD};
    Core_CMACAddress m(bytes);
    tstring t;
    // Hex digits come out lower case; a null separator joins the bytes with nothing, and a
    // separator of any length goes only between bytes.
    m.ToString(t, nullptr);
    EXPECT_EQ(t.ToUTF8(), "0011aabbccdd");
    m.ToString(t, u":");
    EXPECT_EQ(t.ToUTF8(), "00:11:aa:bb:cc:dd");
    m.ToString(t, u" - ");
    EXPECT_EQ(t.ToUTF8(), "00 - 11 - aa - bb - cc - dd");

    const uint8_t one[6] = {0, 0, 0, 0, 0, 1}, hundred[6] = {0, 0, 0, 0, 1, 0};
    const uint8_t high[6] = {1, 0, 0, 0, 0, 0}, lowFull[6] = {0, 0xff, 0xff, 0xff, 0xff, 0xff};
    // Ordering compares from the first byte: {0,ff,ff,ff,ff,ff} sorts before {1,0,0,0,0,0} though
    // its later bytes are larger, and an address is never less than itself.
    EXPECT_TRUE(Core_CMACAddress(one) < Core_CMACAddress(hundred));
    EXPECT_FALSE(Core_CMACAddress(hundred) < Core_CMACAddress(one));
    EXPECT_FALSE(Core_CMACAddress(high) < Core_CMACAddress(lowFull));
    EXPECT_TRUE(Core_CMACAddress(lowFull) < Core_CMACAddress(high));
    EXPECT_FALSE(Core_CMACAddress(one) < Core_CMACAddress(one));

    Core_CMACAddress copy;
    // A default-made address differs from m; assignment makes them equal.
    EXPECT_NE(copy, m);
    copy = m;
    EXPECT_EQ(copy, m);
    EXPECT_EQ(Core_CMACAddress::GetSerializedSize(), 6u);
}

// Builds adapter info for the list tests; description repeats the name, and ipv4 holds
// network-order values.
Platform_AdapterInfo Adapter(const char* name, uint32_t index, uint32_t type, std::vector<uint32_t> ipv4 = {})
{
    Platform_AdapterInfo a;
    a.name = name;
    a.description = name;
    a.index = index;
    a.ifType = type;
    a.ipv4 = std::move(ipv4);
    return a;
}

TEST(AdapterList, OnlyWiredEthernetIsListed)
{
    std::vector<Platform_AdapterInfo> none = {
        Adapter("lo", 1, PLATFORM_IFTYPE_LOOPBACK), Adapter("wlan0", 2, PLATFORM_IFTYPE_WIRELESS),
        Adapter("tun0", 3, PLATFORM_IFTYPE_PROP_VIRTUAL), Adapter("ppp0", 4, PLATFORM_IFTYPE_PPP)};
    // CreateFrom gives null, not an empty list, when no adapter has an accepted type, and for
    // empty input.
    EXPECT_EQ(Core_CAdapterList::CreateFrom(none), nullptr);
    EXPECT_EQ(Core_CAdapterList::CreateFrom({}), nullptr);

    std::vector<Platform_AdapterInfo> mixed = {
        Adapter("lo", 1, PLATFORM_IFTYPE_LOOPBACK, {htonl(0x7F000001)}),
        Adapter("eth0", 2, PLATFORM_IFTYPE_ETHERNET, {htonl(0x0A000001), htonl(0x0A000002)}),
        Adapter("wlan0", 3, PLATFORM_IFTYPE_WIRELESS, {htonl(0xC0A80001)}),
        Adapter("eth1", 4, PLATFORM_IFTYPE_GIGABIT_ETHERNET)};
    // The list starts on the first accepted adapter in input order, so eth0 comes first though lo
    // precedes it.
    std::unique_ptr<Core_CAdapterList> list(Core_CAdapterList::CreateFrom(mixed));
    ASSERT_NE(list, nullptr);
    tstring name;
    list->GetName(name);
    EXPECT_EQ(name.ToUTF8(), "eth0");
    EXPECT_EQ(std::u16string(list->GetTypeName()), u"IF_TYPE_ETHERNET_CSMACD");

    Core_CIPAddress ip;
    // The address cursor starts unset: NextUnicastAddress fails until FirstUnicastAddress has
    // placed it.
    EXPECT_FALSE(list->NextUnicastAddress(ip)); // cursor not set yet
    ASSERT_TRUE(list->FirstUnicastAddress(ip));
    EXPECT_EQ(Quad(ip), "10.0.0.1");
    ASSERT_TRUE(list->NextUnicastAddress(ip));
    EXPECT_EQ(Quad(ip), "10.0.0.2");
    // Past the last address the call fails and ip keeps the last value it was given.
    EXPECT_FALSE(list->NextUnicastAddress(ip));
    EXPECT_EQ(Quad(ip), "10.0.0.2");

    // Next skips wlan0, which is not accepted, and lands on eth1.
    ASSERT_TRUE(list->Next());
    list->GetName(name);
    EXPECT_EQ(name.ToUTF8(), "eth1");
    EXPECT_FALSE(list->NextUnicastAddress(ip)); // cursor reset by Next
    EXPECT_FALSE(list->FirstUnicastAddress(ip));
    EXPECT_FALSE(list->Next());
    list->GetName(name);
    EXPECT_EQ(name.ToUTF8(), "eth1"); // cursor stays on the last adapter
}

TEST(AdapterList, TypeNames)
{
    // Types 1 to 144 map to names; 0 and 145, outside that range, get the fallback text.
    EXPECT_EQ(std::u16string(Core_GetIfTypeName(1)), u"IF_TYPE_OTHER");
    EXPECT_EQ(std::u16string(Core_GetIfTypeName(7)), u"IF_TYPE_IS088023_CSMACD");
    EXPECT_EQ(std::u16string(Core_GetIfTypeName(24)), u"IF_TYPE_SOFTWARE_LOOPBACK");
    EXPECT_EQ(std::u16string(Core_GetIfTypeName(71)), u"IF_TYPE_IEEE80211");
    EXPECT_EQ(std::u16string(Core_GetIfTypeName(117)), u"IF_TYPE_GIGABITETHERNET");
    EXPECT_EQ(std::u16string(Core_GetIfTypeName(144)), u"IF_TYPE_IEEE1394");
    EXPECT_EQ(std::u16string(Core_GetIfTypeName(0)), u"(unknown IfType)");
    EXPECT_EQ(std::u16string(Core_GetIfTypeName(145)), u"(unknown IfType)");
}

// A fake kernel interface folder: the wireless entry, not the link type, marks a radio.
class SysTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Test_MakeTempDir gives the path of a made directory, or empty on failure.
        std::string pattern = Test_MakeTempDir("netaddr_XXXXXX");
        ASSERT_FALSE(pattern.empty());
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // Lays out one interface: a folder named after it holding type, operstate and address files,
    // plus an empty wireless folder for a radio.
    void Interface(const std::string& name, const char* type, const char* oper, const char* mac,
                   bool wireless)
    {
        std::filesystem::create_directories(root_ + "/" + name);
        Write(name + "/type", type);
        Write(name + "/operstate", oper);
        Write(name + "/address", mac);
        if (wireless)
            std::filesystem::create_directories(root_ + "/" + name + "/wireless");
    }
    void Write(const std::string& rel, const char* text)
    {
        FILE* f = std::fopen((root_ + "/" + rel).c_str(), "w");
        // An ASSERT in a void helper leaves only Write; the test goes on without the file.
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
    std::string root_;
};

TEST_F(SysTree, ClassifiesInterfacesFromKernelFolder)
{
    // Each file ends in a newline as kernel files do, so the reader must trim it.
    Interface("eth0", "1\n", "up\n", "00:11:aa:bb:cc:dd\n", false);
    Interface("wlan0", "1\n", "dormant\n", "02:00:00:00:00:01\n", true);
    Interface("lo", "772\n", "unknown\n", "00:00:00:00:00:00\n", false);
    Interface("tun0", "65534\n", "down\n", "\n", false);

    struct Case
    {
        const char* name;
        uint32_t type;
        uint32_t oper;
    };
    // Per this table, type text 772 gives loopback, 65534 gives the virtual type, and operstate
    // up, down, unknown and dormant give 1, 2, 4 and 5.
    const Case cases[] = {{"eth0", PLATFORM_IFTYPE_ETHERNET, 1},
                          {"wlan0", PLATFORM_IFTYPE_WIRELESS, 5},
                          {"lo", PLATFORM_IFTYPE_LOOPBACK, 4},
                          {"tun0", PLATFORM_IFTYPE_PROP_VIRTUAL, 2}};
    for (const Case& c : cases)
    {
        Platform_AdapterInfo a;
        a.name = c.name;
        // Fills type, operational state, description and MAC of a from the folder named a.name
        // under root_.
        Platform_ReadAdapterSysInfo(root_.c_str(), a);
        EXPECT_EQ(a.ifType, c.type) << c.name;
        EXPECT_EQ(a.operStatus, c.oper) << c.name;
        EXPECT_EQ(a.description, c.name);
    }
    Platform_AdapterInfo eth;
    eth.name = "eth0";
    Platform_ReadAdapterSysInfo(root_.c_str(), eth);
    const uint8_t expected[6] = {0x00, 0x11, 0xAA, 0xBB, 0xCC, 0xDD};
    // The colon-separated MAC text with its trailing newline is parsed into six raw bytes.
    EXPECT_EQ(std::memcmp(eth.mac, expected, 6), 0);
}

TEST(AdapterList, LabelledAddressesBelongToTheirInterface)
{
    // The adapter name is the label up to its first colon: an alias suffix, even an empty one, is
    // cut, and a hyphen in the name is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"eth0", "eth0"}, {"eth0:1", "eth0"}, {"br-lan:svc", "br-lan"}, {"enp3s0:", "enp3s0"}};
    for (const auto& [label, name] : cases)
        EXPECT_EQ(Platform_AdapterNameOfLabel(label), name) << label;
}

TEST(AdapterList, RealMachineNeverListsLoopback)
{
    std::vector<Platform_AdapterInfo> all;
    // Only what holds on any Linux host is checked here: indexes come in non-decreasing order and
    // loopback is present.
    ASSERT_TRUE(Platform_ListAdapters(all));
    bool sawLoopback = false;
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_LE(all[i - 1].index, all[i].index);
        }
        if (all[i].ifType == PLATFORM_IFTYPE_LOOPBACK)
            sawLoopback = true;
    }
    EXPECT_TRUE(sawLoopback); // every Linux machine has "lo"
    // Create may give null where no wired Ethernet adapter exists, so the walk is guarded;
    // otherwise it starts on the first entry and each adapter Next reaches must have an accepted
    // type.
    std::unique_ptr<Core_CAdapterList> list(Core_CAdapterList::Create());
    if (list)
    {
        do
        {
            EXPECT_TRUE(Core_CAdapterList::IsAcceptedType(list->GetIfType()));
        } while (list->Next());
    }
}

} // namespace
