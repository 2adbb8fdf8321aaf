#pragma once
// The inner messages that travel as envelope payloads (physcomm/Envelope.h). Integers are
// unsigned 32-bit little-endian, identities and interface addresses six-byte Ethernet addresses,
// the IPv4 address four bytes in network order.
//   ident request (type 1, 4 bytes): type
//   ident (type 0, 24 + n): type, requester identity, answering interface, answering IPv4, n, data
//   user message (type 2, 8 + n): type, n, data
// Decoders check the type and the stated lengths against the bytes given; an ident may carry
// bytes after its data (ignored), a user message may not.

#include <cstdint>

#include "core/NetAddress.h"

inline constexpr uint32_t PHYSCOMM_MSG_IDENT = 0;
inline constexpr uint32_t PHYSCOMM_MSG_IDENT_REQUEST = 1;
inline constexpr uint32_t PHYSCOMM_MSG_USER = 2;
inline constexpr uint32_t PHYSCOMM_IDENT_REQUEST_SIZE = 4;
inline constexpr uint32_t PHYSCOMM_IDENT_HEADER = 24;
inline constexpr uint32_t PHYSCOMM_USER_HEADER = 8;

// An ident as decoded; m_pData points into the decoded bytes.
struct PhysComm_SIdent
{
    Core_CMACAddress m_requester;
    Core_CMACAddress m_interface;
    Core_CIPAddress m_address;
    const uint8_t* m_pData = nullptr;
    uint32_t m_nLength = 0;
};

// Encoders: false when the buffer is too small (nLength then holds the size needed, 0 when
// that does not fit 32 bits). A null data pointer is allowed with length 0 only.
bool PhysComm_EncodeIdentRequest(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nLength);
bool PhysComm_EncodeIdent(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nLength,
                          const Core_CMACAddress& requester, const Core_CMACAddress& interfaceMac,
                          const Core_CIPAddress& address, const uint8_t* pData, uint32_t nData);
bool PhysComm_EncodeUserMessage(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nLength,
                                const uint8_t* pData, uint32_t nData);

// Decoders: false when the bytes are not an acceptable message of that kind.
bool PhysComm_IsIdentRequest(const uint8_t* pPayload, uint32_t nLength);
bool PhysComm_DecodeIdent(const uint8_t* pPayload, uint32_t nLength, PhysComm_SIdent& ident);
bool PhysComm_DecodeUserMessage(const uint8_t* pPayload, uint32_t nLength, const uint8_t*& pData,
                                uint32_t& nData);
