/*
 * Implements an IPv4 address value, an Ethernet address value, a cursor over the machine's
 * accepted network adapters and a lookup of interface-type names. The IPv4 value is kept in
 * network byte order, and every conversion goes byte by byte through memcpy, so memory order
 * equals dotted order on any host. One template parser serves both char and char16_t text. The
 * adapter list copies a platform snapshot filtered by IsAcceptedType and keeps two cursors: one
 * over adapters and one over the current adapter's IPv4 addresses. Next resets the address cursor,
 * so FirstUnicastAddress must be called on each adapter before NextUnicastAddress.
 */
#include "core/NetAddress.h"

#include <cstdio>
#include <cstring>

#include "core/StrFunc.h"

namespace
{

// Shared by the wide and the narrow parser: both follow the same rules
// character by character.
template <class Ch> bool ParseQuad(const Ch* text, uint8_t out[4])
{
    // A null text is rejected like a malformed one, so Parse returns CORE_RESULT_INVALID_ARG and
    // IsValid returns false for it.
    if (text == nullptr)
        return false;
    // parts holds the four values, part is the index of the one being read, and digits tells
    // whether that part has a digit yet; the last two catch empty parts such as "1..2.3".
    uint32_t parts[4] = {0, 0, 0, 0};
    int part = 0;
    bool digits = false;
    for (const Ch* p = text; *p != 0; ++p)
    {
        const Ch c = *p;
        // The range test works for char16_t as well as char; a char with its high bit set never
        // matches and falls to the rejecting branch.
        if (c >= '0' && c <= '9')
        {
            parts[part] = parts[part] * 10 + static_cast<uint32_t>(c - '0');
            // The value, not the number of digits, is limited: stop before it can
            // wrap.
            if (parts[part] > 255)
                return false;
            digits = true;
        }
        else if (c == '.')
        {
            // A dot must close a non-empty part, and there may be only three dots: "1.2.3.4.5"
            // fails at its fourth dot with part already 3.
            if (!digits || part == 3)
                return false;
            ++part;
            digits = false;
        }
        else
        {
            return false;
        }
    }
    // The end of the text must close the fourth part with a digit: "1.2.3" stops with part 2,
    // "1.2.3." with digits false, and the empty text with part 0.
    if (part != 3 || !digits)
        return false;
    // out is written only on success, which lets Parse leave the address unchanged on failure.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(parts[i]);
    return true;
}

void FormatQuad(uint32_t networkOrder, char* buf, size_t cap)
{
    uint8_t b[4];
    std::memcpy(b, &networkOrder, 4);
    std::snprintf(buf, cap, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

} // namespace

// Copying through a byte array puts b1 in the lowest memory byte whatever the host byte order,
// which is exactly network order, so GetAddress returns the value in network order.
CORE_RESULT Core_CIPAddress::SetBytes(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4)
{
    const uint8_t b[4] = {b1, b2, b3, b4};
    std::memcpy(&m_nAddress, b, 4);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CIPAddress::Parse(const char16_t* text)
{
    uint8_t b[4];
    // Failure returns before SetBytes, so an invalid text leaves the address as it was.
    if (!ParseQuad(text, b))
        return CORE_RESULT_INVALID_ARG;
    return SetBytes(b[0], b[1], b[2], b[3]);
}

CORE_RESULT Core_CIPAddress::ParseA(const char* text)
{
    uint8_t b[4];
    if (!ParseQuad(text, b))
        return CORE_RESULT_INVALID_ARG;
    return SetBytes(b[0], b[1], b[2], b[3]);
}

bool Core_CIPAddress::IsValid(const char16_t* text)
{
    uint8_t b[4];
    return ParseQuad(text, b);
}

bool Core_CIPAddress::IsValidA(const char* text)
{
    uint8_t b[4];
    return ParseQuad(text, b);
}

CORE_RESULT Core_CIPAddress::ToString(tstring& out) const
{
    char buf[16];
    FormatQuad(m_nAddress, buf, sizeof buf);
    out = buf;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CIPAddress::ToText(char16_t* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0)
        return CORE_RESULT_INVALID_ARG;
    char buf[16];
    FormatQuad(m_nAddress, buf, sizeof buf);
    const size_t len = std::strlen(buf);
    if (len + 1 > size)
    {
        // A cut address would be a different address: refuse it whole.
        buffer[0] = 0;
        return CORE_RESULT_BUFFER_TOO_SMALL;
    }
    // Digits and dots are ASCII, so the UTF-8 conversion gives one char16_t per byte and the size
    // check above also covers the output.
    CORE_RESULT r =
        Core_MultiByteToWide(buffer, size, buf, static_cast<ptrdiff_t>(len), nullptr, CORE_CP_UTF8);
    // A failed conversion also leaves the empty text, so every failure with a usable buffer ends
    // the same way.
    if (r != CORE_RESULT_OK)
        buffer[0] = 0;
    return r;
}

// No check is made: any value is stored, and 0 reads back as the "no address" value.
CORE_RESULT Core_CIPAddress::SetAddress(uint32_t networkOrder)
{
    m_nAddress = networkOrder;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CIPAddress::SetInAddr(const in_addr* address)
{
    if (address == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // By the sockets convention s_addr is already in network byte order, so it is stored without
    // conversion.
    m_nAddress = address->s_addr;
    return CORE_RESULT_OK;
}

void Core_CIPAddress::GetBytes(uint8_t bytes[4]) const
{
    // The memory order of the network-order value is dotted order, so bytes[0] is the first part.
    std::memcpy(bytes, &m_nAddress, 4);
}

bool Core_CIPAddress::Serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t& needed) const
{
    // needed is set before any check, so a caller whose buffer is null or short still learns that
    // 4 bytes are required.
    needed = 4;
    if (buffer == nullptr || bufferSize < 4)
        return false;
    // The bytes go out in network (dotted) order, the same layout Deserialize reads back.
    std::memcpy(buffer, &m_nAddress, 4);
    return true;
}

bool Core_CIPAddress::Deserialize(const uint8_t* bytes, uint32_t length)
{
    // Only exactly four bytes are accepted; a longer buffer is rejected rather than partly read.
    // On failure the address is unchanged.
    if (bytes == nullptr || length != 4)
        return false;
    std::memcpy(&m_nAddress, bytes, 4);
    return true;
}

bool Core_CIPAddress::IsNetmask() const
{
    // Host order puts the first dotted part in the top byte, so a mask's run of ones starts at bit
    // 31.
    const uint32_t host = ntohl(m_nAddress);
    // Without this check both extremes would pass the test below: for 0 the inverted value
    // 0xFFFFFFFF plus one wraps to 0, and for all ones the inverted value is itself 0.
    if (host == 0 || host == 0xFFFFFFFFu)
        return false;
    // Contiguous ones from the top: the inverted mask plus one is a power of two.
    const uint32_t inverted = ~host;
    return (inverted & (inverted + 1)) == 0;
}

void Core_CMACAddress::CopyFrom(const uint8_t* bytes)
{
    // A null source clears the address to six zero bytes instead of reading from it.
    if (bytes == nullptr)
    {
        std::memset(m_bytes, 0, sizeof m_bytes);
        return;
    }
    // memmove copes with a source that overlaps m_bytes, as in self-assignment through operator=,
    // which passes its own m_bytes. A non-null source must hold at least six bytes.
    std::memmove(m_bytes, bytes, sizeof m_bytes);
}

Core_CMACAddress& Core_CMACAddress::Assign(const uint8_t* bytes)
{
    CopyFrom(bytes);
    return *this;
}

bool Core_CMACAddress::operator==(const Core_CMACAddress& o) const
{
    return std::memcmp(m_bytes, o.m_bytes, sizeof m_bytes) == 0;
}

bool Core_CMACAddress::operator<(const Core_CMACAddress& o) const
{
    // memcmp orders byte by byte with the first byte most significant, which gives a strict
    // ordering that agrees with operator== and suits sorted containers.
    return std::memcmp(m_bytes, o.m_bytes, sizeof m_bytes) < 0;
}

CORE_RESULT Core_CMACAddress::ToString(tstring& out, const char16_t* separator) const
{
    // Each byte becomes its high nibble, then its low nibble. With separator u":" the bytes 00 1A
    // 2B 3C 4D 5E give "00:1a:2b:3c:4d:5e".
    static const char16_t kHex[] = u"0123456789abcdef";
    tstring text;
    for (int i = 0; i < 6; ++i)
    {
        // The separator goes only between bytes, never before the first or after the last.
        if (i > 0 && separator != nullptr)
            text += separator;
        text += kHex[m_bytes[i] >> 4];
        text += kHex[m_bytes[i] & 0x0F];
    }
    out = text;
    return CORE_RESULT_OK;
}

bool Core_CAdapterList::IsAcceptedType(uint32_t ifType)
{
    // Only these two platform type constants pass; CreateFrom drops every other adapter.
    return ifType == PLATFORM_IFTYPE_ETHERNET || ifType == PLATFORM_IFTYPE_GIGABIT_ETHERNET;
}

Core_CAdapterList* Core_CAdapterList::Create()
{
    std::vector<Platform_AdapterInfo> adapters;
    // A failed platform query gives null, the same result as an empty list from CreateFrom.
    if (!Platform_ListAdapters(adapters))
        return nullptr;
    return CreateFrom(adapters);
}

Core_CAdapterList* Core_CAdapterList::CreateFrom(const std::vector<Platform_AdapterInfo>& adapters)
{
    // The unique_ptr frees the list if a push_back throws or if no adapter qualifies; release
    // hands ownership to the caller only on success.
    std::unique_ptr<Core_CAdapterList> list(new Core_CAdapterList());
    for (const Platform_AdapterInfo& a : adapters)
    {
        // Adapters are copied, so the list is a snapshot and later changes on the machine do not
        // show in it.
        if (IsAcceptedType(a.ifType))
            list->m_adapters.push_back(a);
    }
    // Refusing an empty list means every returned list has at least one adapter, so the getters
    // can index m_nCurrent = 0 right after creation without a check.
    if (list->m_adapters.empty())
        return nullptr;
    return list.release();
}

bool Core_CAdapterList::Next()
{
    // The cursor starts on the first adapter, so a walk reads it and then calls Next. With three
    // adapters the cursor goes 0, 1, 2; the call at 2 returns false and leaves it on the last
    // adapter.
    if (m_nCurrent + 1 >= m_adapters.size())
        return false;
    ++m_nCurrent;
    // Resetting the address cursor makes NextUnicastAddress fail on the new adapter until
    // FirstUnicastAddress is called for it.
    m_nAddress = -1;
    return true;
}

CORE_RESULT Core_CAdapterList::GetName(tstring& out) const
{
    // The getters index without a check; m_nCurrent stays in range because the list is never empty
    // and Next never moves past the last adapter.
    out = m_adapters[m_nCurrent].name;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CAdapterList::GetFriendlyName(tstring& out) const
{
    // Linux has no separate display name: the interface name is what operators
    // see.
    out = m_adapters[m_nCurrent].name;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CAdapterList::GetDescription(tstring& out) const
{
    out = m_adapters[m_nCurrent].description;
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CAdapterList::GetMACAddress(Core_CMACAddress& out) const
{
    // CopyFrom reads six bytes from the stored mac field.
    out.CopyFrom(m_adapters[m_nCurrent].mac);
    return CORE_RESULT_OK;
}

uint32_t Core_CAdapterList::GetOperStatus() const
{
    return m_adapters[m_nCurrent].operStatus;
}
uint32_t Core_CAdapterList::GetIfType() const
{
    return m_adapters[m_nCurrent].ifType;
}
uint32_t Core_CAdapterList::GetIndex() const
{
    return m_adapters[m_nCurrent].index;
}
const char16_t* Core_CAdapterList::GetTypeName() const
{
    // Numbers outside the table give the fixed "(unknown IfType)" text rather than null.
    return Core_GetIfTypeName(GetIfType());
}

bool Core_CAdapterList::FirstUnicastAddress(Core_CIPAddress& out)
{
    const auto& addrs = m_adapters[m_nCurrent].ipv4;
    if (addrs.empty())
    {
        // For an adapter without IPv4 addresses, out is left untouched and the cursor unset, so
        // NextUnicastAddress also returns false.
        m_nAddress = -1;
        return false;
    }
    m_nAddress = 0;
    // The stored value goes to SetAddress as it is, so it is taken to be in network order.
    out.SetAddress(addrs[0]);
    return true;
}

bool Core_CAdapterList::NextUnicastAddress(Core_CIPAddress& out)
{
    const auto& addrs = m_adapters[m_nCurrent].ipv4;
    // With two addresses, First sets the cursor to 0 and Next moves it to 1. The following call
    // finds 1 + 1 >= 2 and fails, leaving the cursor at 1, so later calls fail too.
    if (m_nAddress < 0 || static_cast<size_t>(m_nAddress) + 1 >= addrs.size())
        return false;
    ++m_nAddress;
    out.SetAddress(addrs[static_cast<size_t>(m_nAddress)]);
    return true;
}

const char16_t* Core_GetIfTypeName(uint32_t ifType)
{
    // Entry i holds the name of type i + 1, as the trailing numbers show, so lookups subtract one.
    static const char16_t* const kNames[] = {
        u"IF_TYPE_OTHER",                   // 1
        u"IF_TYPE_REGULAR_1822",            // 2
        u"IF_TYPE_HDH_1822",                // 3
        u"IF_TYPE_DDN_X25",                 // 4
        u"IF_TYPE_RFC877_X25",              // 5
        u"IF_TYPE_ETHERNET_CSMACD",         // 6
        u"IF_TYPE_IS088023_CSMACD",         // 7
        u"IF_TYPE_ISO88024_TOKENBUS",       // 8
        u"IF_TYPE_ISO88025_TOKENRING",      // 9
        u"IF_TYPE_ISO88026_MAN",            // 10
        u"IF_TYPE_STARLAN",                 // 11
        u"IF_TYPE_PROTEON_10MBIT",          // 12
        u"IF_TYPE_PROTEON_80MBIT",          // 13
        u"IF_TYPE_HYPERCHANNEL",            // 14
        u"IF_TYPE_FDDI",                    // 15
        u"IF_TYPE_LAP_B",                   // 16
        u"IF_TYPE_SDLC",                    // 17
        u"IF_TYPE_DS1",                     // 18
        u"IF_TYPE_E1",                      // 19
        u"IF_TYPE_BASIC_ISDN",              // 20
        u"IF_TYPE_PRIMARY_ISDN",            // 21
        u"IF_TYPE_PROP_POINT2POINT_SERIAL", // 22
        u"IF_TYPE_PPP",                     // 23
        u"IF_TYPE_SOFTWARE_LOOPBACK",       // 24
        u"IF_TYPE_EON",                     // 25
        u"IF_TYPE_ETHERNET_3MBIT",          // 26
        u"IF_TYPE_NSIP",                    // 27
        u"IF_TYPE_SLIP",                    // 28
        u"IF_TYPE_ULTRA",                   // 29
        u"IF_TYPE_DS3",                     // 30
        u"IF_TYPE_SIP",                     // 31
        u"IF_TYPE_FRAMERELAY",              // 32
        u"IF_TYPE_RS232",                   // 33
        u"IF_TYPE_PARA",                    // 34
        u"IF_TYPE_ARCNET",                  // 35
        u"IF_TYPE_ARCNET_PLUS",             // 36
        u"IF_TYPE_ATM",                     // 37
        u"IF_TYPE_MIO_X25",                 // 38
        u"IF_TYPE_SONET",                   // 39
        u"IF_TYPE_X25_PLE",                 // 40
        u"IF_TYPE_ISO88022_LLC",            // 41
        u"IF_TYPE_LOCALTALK",               // 42
        u"IF_TYPE_SMDS_DXI",                // 43
        u"IF_TYPE_FRAMERELAY_SERVICE",      // 44
        u"IF_TYPE_V35",                     // 45
        u"IF_TYPE_HSSI",                    // 46
        u"IF_TYPE_HIPPI",                   // 47
        u"IF_TYPE_MODEM",                   // 48
        u"IF_TYPE_AAL5",                    // 49
        u"IF_TYPE_SONET_PATH",              // 50
        u"IF_TYPE_SONET_VT",                // 51
        u"IF_TYPE_SMDS_ICIP",               // 52
        u"IF_TYPE_PROP_VIRTUAL",            // 53
        u"IF_TYPE_PROP_MULTIPLEXOR",        // 54
        u"IF_TYPE_IEEE80212",               // 55
        u"IF_TYPE_FIBRECHANNEL",            // 56
        u"IF_TYPE_HIPPIINTERFACE",          // 57
        u"IF_TYPE_FRAMERELAY_INTERCONNECT", // 58
        u"IF_TYPE_AFLANE_8023",             // 59
        u"IF_TYPE_AFLANE_8025",             // 60
        u"IF_TYPE_CCTEMUL",                 // 61
        u"IF_TYPE_FASTETHER",               // 62
        u"IF_TYPE_ISDN",                    // 63
        u"IF_TYPE_V11",                     // 64
        u"IF_TYPE_V36",                     // 65
        u"IF_TYPE_G703_64K",                // 66
        u"IF_TYPE_G703_2MB",                // 67
        u"IF_TYPE_QLLC",                    // 68
        u"IF_TYPE_FASTETHER_FX",            // 69
        u"IF_TYPE_CHANNEL",                 // 70
        u"IF_TYPE_IEEE80211",               // 71
        u"IF_TYPE_IBM370PARCHAN",           // 72
        u"IF_TYPE_ESCON",                   // 73
        u"IF_TYPE_DLSW",                    // 74
        u"IF_TYPE_ISDN_S",                  // 75
        u"IF_TYPE_ISDN_U",                  // 76
        u"IF_TYPE_LAP_D",                   // 77
        u"IF_TYPE_IPSWITCH",                // 78
        u"IF_TYPE_RSRB",                    // 79
        u"IF_TYPE_ATM_LOGICAL",             // 80
        u"IF_TYPE_DS0",                     // 81
        u"IF_TYPE_DS0_BUNDLE",              // 82
        u"IF_TYPE_BSC",                     // 83
        u"IF_TYPE_ASYNC",                   // 84
        u"IF_TYPE_CNR",                     // 85
        u"IF_TYPE_ISO88025R_DTR",           // 86
        u"IF_TYPE_EPLRS",                   // 87
        u"IF_TYPE_ARAP",                    // 88
        u"IF_TYPE_PROP_CNLS",               // 89
        u"IF_TYPE_HOSTPAD",                 // 90
        u"IF_TYPE_TERMPAD",                 // 91
        u"IF_TYPE_FRAMERELAY_MPI",          // 92
        u"IF_TYPE_X213",                    // 93
        u"IF_TYPE_ADSL",                    // 94
        u"IF_TYPE_RADSL",                   // 95
        u"IF_TYPE_SDSL",                    // 96
        u"IF_TYPE_VDSL",                    // 97
        u"IF_TYPE_ISO88025_CRFPRINT",       // 98
        u"IF_TYPE_MYRINET",                 // 99
        u"IF_TYPE_VOICE_EM",                // 100
        u"IF_TYPE_VOICE_FXO",               // 101
        u"IF_TYPE_VOICE_FXS",               // 102
        u"IF_TYPE_VOICE_ENCAP",             // 103
        u"IF_TYPE_VOICE_OVERIP",            // 104
        u"IF_TYPE_ATM_DXI",                 // 105
        u"IF_TYPE_ATM_FUNI",                // 106
        u"IF_TYPE_ATM_IMA",                 // 107
        u"IF_TYPE_PPPMULTILINKBUNDLE",      // 108
        u"IF_TYPE_IPOVER_CDLC",             // 109
        u"IF_TYPE_IPOVER_CLAW",             // 110
        u"IF_TYPE_STACKTOSTACK",            // 111
        u"IF_TYPE_VIRTUALIPADDRESS",        // 112
        u"IF_TYPE_MPC",                     // 113
        u"IF_TYPE_IPOVER_ATM",              // 114
        u"IF_TYPE_ISO88025_FIBER",          // 115
        u"IF_TYPE_TDLC",                    // 116
        u"IF_TYPE_GIGABITETHERNET",         // 117
        u"IF_TYPE_HDLC",                    // 118
        u"IF_TYPE_LAP_F",                   // 119
        u"IF_TYPE_V37",                     // 120
        u"IF_TYPE_X25_MLP",                 // 121
        u"IF_TYPE_X25_HUNTGROUP",           // 122
        u"IF_TYPE_TRANSP_HDLC",             // 123
        u"IF_TYPE_INTERLEAVE",              // 124
        u"IF_TYPE_FAST",                    // 125
        u"IF_TYPE_IP",                      // 126
        u"IF_TYPE_DOCSCABLE_MACLAYER",      // 127
        u"IF_TYPE_DOCSCABLE_DOWNSTREAM",    // 128
        u"IF_TYPE_DOCSCABLE_UPSTREAM",      // 129
        u"IF_TYPE_A12MPPSWITCH",            // 130
        u"IF_TYPE_TUNNEL",                  // 131
        u"IF_TYPE_COFFEE",                  // 132
        u"IF_TYPE_CES",                     // 133
        u"IF_TYPE_ATM_SUBINTERFACE",        // 134
        u"IF_TYPE_L2_VLAN",                 // 135
        u"IF_TYPE_L3_IPVLAN",               // 136
        u"IF_TYPE_L3_IPXVLAN",              // 137
        u"IF_TYPE_DIGITALPOWERLINE",        // 138
        u"IF_TYPE_MEDIAMAILOVERIP",         // 139
        u"IF_TYPE_DTM",                     // 140
        u"IF_TYPE_DCN",                     // 141
        u"IF_TYPE_IPFORWARD",               // 142
        u"IF_TYPE_MSDSL",                   // 143
        u"IF_TYPE_IEEE1394",                // 144
    };
    // Ties the table length to the range check below: adding or removing an entry without updating
    // 144 stops the build.
    static_assert(sizeof kNames / sizeof kNames[0] == 144);
    // 0 has no entry, and anything above 144 would read past the table.
    if (ifType < 1 || ifType > 144)
        return u"(unknown IfType)";
    return kNames[ifType - 1];
}
