#pragma once
// IPv4 and Ethernet address values, and the list of the machine's wired IPv4
// adapters.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Result.h"
#include "core/TString.h"
#include "platform/NetAdapters.h"

// One IPv4 address, kept in network byte order (first dotted part in the lowest
// byte); 0 means "no address".
class Core_CIPAddress
{
public:
    Core_CIPAddress() = default;

    CORE_RESULT SetBytes(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
    // Strict dotted quad: four decimal parts of value 0..255, leading zeros
    // allowed, nothing else. CORE_RESULT_INVALID_ARG leaves the address
    // unchanged.
    CORE_RESULT Parse(const char16_t* text);
    CORE_RESULT ParseA(const char* text);
    static bool IsValid(const char16_t* text);
    static bool IsValidA(const char* text);

    CORE_RESULT ToString(tstring& out) const;
    // Into a caller's buffer; on failure a usable buffer holds the empty text.
    CORE_RESULT ToText(char16_t* buffer, size_t size) const;

    CORE_RESULT SetAddress(uint32_t networkOrder);
    CORE_RESULT SetInAddr(const in_addr* address);
    uint32_t GetAddress() const { return m_nAddress; }
    // The four bytes in dotted order.
    void GetBytes(uint8_t bytes[4]) const;

    bool operator==(const Core_CIPAddress& o) const { return m_nAddress == o.m_nAddress; }
    bool operator!=(const Core_CIPAddress& o) const { return m_nAddress != o.m_nAddress; }

    static constexpr uint32_t GetSerializedSize() { return 4; }
    bool Serialize(uint8_t* buffer, uint32_t bufferSize, uint32_t& needed) const;
    bool Deserialize(const uint8_t* bytes, uint32_t length);

    bool IsNetmask() const;

private:
    uint32_t m_nAddress = 0;
};

// One Ethernet address, six bytes in transmission order.
class Core_CMACAddress
{
public:
    Core_CMACAddress() = default;
    explicit Core_CMACAddress(const uint8_t* bytes) { CopyFrom(bytes); }
    Core_CMACAddress(const Core_CMACAddress& o) { CopyFrom(o.m_bytes); }
    Core_CMACAddress& operator=(const Core_CMACAddress& o) { return Assign(o.m_bytes); }

    void CopyFrom(const uint8_t* bytes);
    Core_CMACAddress& Assign(const uint8_t* bytes);
    const uint8_t* GetBytes() const { return m_bytes; }

    bool operator==(const Core_CMACAddress& o) const;
    bool operator!=(const Core_CMACAddress& o) const { return !(*this == o); }
    bool operator<(const Core_CMACAddress& o) const;

    // Two lower-case hex digits per byte, the separator (null: none) between
    // bytes.
    CORE_RESULT ToString(tstring& out, const char16_t* separator) const;

    static constexpr uint32_t GetSerializedSize() { return 6; }

private:
    uint8_t m_bytes[6] = {0, 0, 0, 0, 0, 0};
};

// The wired Ethernet adapters of the machine with their IPv4 unicast addresses,
// walked with a cursor. Loopback, tunnels, PPP and wireless adapters are never
// listed.
class Core_CAdapterList
{
public:
    ~Core_CAdapterList() = default;
    Core_CAdapterList(const Core_CAdapterList&) = delete;
    Core_CAdapterList& operator=(const Core_CAdapterList&) = delete;

    // Null on failure or when no adapter qualifies; the caller deletes the list.
    static Core_CAdapterList* Create();
    // The same over a given set of interfaces (tests, and callers that already
    // hold them).
    static Core_CAdapterList* CreateFrom(const std::vector<Platform_AdapterInfo>& adapters);

    bool Next();
    CORE_RESULT GetName(tstring& out) const;
    CORE_RESULT GetFriendlyName(tstring& out) const;
    CORE_RESULT GetDescription(tstring& out) const;
    CORE_RESULT GetMACAddress(Core_CMACAddress& out) const;
    uint32_t GetOperStatus() const;
    uint32_t GetIfType() const;
    uint32_t GetIndex() const;
    const char16_t* GetTypeName() const;
    bool FirstUnicastAddress(Core_CIPAddress& out);
    bool NextUnicastAddress(Core_CIPAddress& out);

    static bool IsAcceptedType(uint32_t ifType);

private:
    Core_CAdapterList() = default;
    std::vector<Platform_AdapterInfo> m_adapters;
    size_t m_nCurrent = 0;
    ptrdiff_t m_nAddress = -1; // cursor in the current adapter's addresses; -1 = not set
};

// Name of an interface-type number as the platform's constants spell it;
// "(unknown IfType)".
const char16_t* Core_GetIfTypeName(uint32_t ifType);
