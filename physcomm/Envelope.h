#pragma once
// The discovery datagram envelope. Every datagram is one envelope of at most 1400 bytes:
// CRC-32 (4), kind (4), payload length n (4), sender identity (6), [destination identity (6)],
// payload (n). Integers are unsigned 32-bit little-endian; identities are Ethernet addresses in
// transmission order. The CRC covers byte 4 to the end of the datagram: the table-driven
// reflected CRC-32 started at 0xFFFFFFFF and stored without final inversion (CRC-32/JAMCRC).
// Decoders never read past the given length and never copy more than the caller's buffer holds.

#include <cstddef>
#include <cstdint>

#include "core/NetAddress.h"

inline constexpr uint32_t PHYSCOMM_MAX_DATAGRAM = 1400;
inline constexpr uint32_t PHYSCOMM_KIND_BROADCAST = 0;
inline constexpr uint32_t PHYSCOMM_KIND_ADDRESSED = 1;
inline constexpr uint32_t PHYSCOMM_BROADCAST_HEADER = 18;
inline constexpr uint32_t PHYSCOMM_ADDRESSED_HEADER = 24;
// A master binds the first and sends to the second; a slave the other way round.
inline constexpr uint16_t PHYSCOMM_MASTER_PORT = 1234;
inline constexpr uint16_t PHYSCOMM_SLAVE_PORT = 1235;

// n + 18 and n + 24 (0 when that does not fit 32 bits).
uint32_t PhysComm_GetBroadcastEnvelopeSize(uint32_t nPayload);
uint32_t PhysComm_GetAddressedEnvelopeSize(uint32_t nPayload);
// 6, the size of an identity on the wire.
uint32_t PhysComm_GetPhysAddressSize();

// The register of an envelope's CRC over pData (started at 0xFFFFFFFF, not inverted).
uint32_t PhysComm_EnvelopeCrc(const uint8_t* pData, size_t nLength);

// Write an envelope into pBuffer; nLength receives the envelope's size even when false is
// returned because the buffer is too small. A null payload is allowed only with length 0.
bool PhysComm_EncodeBroadcast(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nLength,
                              const uint8_t* pPayload, uint32_t nPayload, const Core_CMACAddress& sender);
bool PhysComm_EncodeAddressed(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nLength,
                              const uint8_t* pPayload, uint32_t nPayload, const Core_CMACAddress& sender,
                              const Core_CMACAddress& destination);

// Check and open an envelope: false unless the datagram holds the header, its CRC matches, the
// kind is the decoder's, and the stated payload fits both the datagram and the payload buffer.
// Bytes after the stated payload are ignored.
bool PhysComm_DecodeBroadcast(const uint8_t* pDatagram, uint32_t nLength, uint8_t* pPayload,
                              uint32_t nPayloadSize, uint32_t& nPayload, Core_CMACAddress& sender);
bool PhysComm_DecodeAddressed(const uint8_t* pDatagram, uint32_t nLength, uint8_t* pPayload,
                              uint32_t nPayloadSize, uint32_t& nPayload, Core_CMACAddress& sender,
                              Core_CMACAddress& destination);

// Little-endian helpers shared by the wire formats of the discovery link.
inline void PhysComm_PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline uint32_t PhysComm_GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
