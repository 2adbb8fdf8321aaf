/*
 * Encodes and checks discovery envelopes. Both encoders share one helper and both decoders share
 * another; each picks the header size from whether a destination is given (24 bytes with one, 18
 * without) and the kind to write or expect. Encoding writes the CRC last, over byte 4 onward.
 * Decoding checks the length and CRC before it trusts any field.
 */
#include "physcomm/Envelope.h"

#include <cstring>

#include "core/Crc32.h"

uint32_t PhysComm_GetBroadcastEnvelopeSize(uint32_t nPayload)
{
    uint32_t n;
    // Overflow gives 0: 0xFFFFFFF0 + 18 exceeds 32 bits, so the result is 0.
    return __builtin_add_overflow(nPayload, PHYSCOMM_BROADCAST_HEADER, &n) ? 0 : n;
}

uint32_t PhysComm_GetAddressedEnvelopeSize(uint32_t nPayload)
{
    uint32_t n;
    return __builtin_add_overflow(nPayload, PHYSCOMM_ADDRESSED_HEADER, &n) ? 0 : n;
}

uint32_t PhysComm_GetPhysAddressSize()
{
    return Core_CMACAddress::GetSerializedSize();
}

uint32_t PhysComm_EnvelopeCrc(const uint8_t* pData, size_t nLength)
{
    // No final inversion: the raw register is the value stored on the wire.
    uint32_t reg = CORE_CRC32_START;
    Core_Crc32Update(&reg, pData, nLength);
    return reg;
}

namespace
{
bool Encode(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nLength, const uint8_t* pPayload,
            uint32_t nPayload, uint32_t nKind, const Core_CMACAddress& sender,
            const Core_CMACAddress* pDestination)
{
    const uint32_t nHeader = pDestination ? PHYSCOMM_ADDRESSED_HEADER : PHYSCOMM_BROADCAST_HEADER;
    // nLength is set before the buffer is checked, so a caller with too small a buffer still
    // learns the size it needs; on overflow it is 0.
    if (__builtin_add_overflow(nPayload, nHeader, &nLength))
    {
        nLength = 0;
        return false;
    }
    // A null payload is rejected unless its length is 0.
    if (!pBuffer || nBufferSize < nLength || (!pPayload && nPayload))
        return false;
    // The fields after the CRC go in first, because the CRC at offset 0 covers all of them.
    PhysComm_PutU32(pBuffer + 4, nKind);
    PhysComm_PutU32(pBuffer + 8, nPayload);
    std::memcpy(pBuffer + 12, sender.GetBytes(), 6);
    if (pDestination)
        std::memcpy(pBuffer + 18, pDestination->GetBytes(), 6);
    if (nPayload)
        std::memmove(pBuffer + nHeader, pPayload, nPayload);
    // A 10-byte broadcast payload gives nLength 28 and a CRC over the 24 bytes from offset 4.
    PhysComm_PutU32(pBuffer, PhysComm_EnvelopeCrc(pBuffer + 4, nLength - 4));
    return true;
}

bool Decode(const uint8_t* pDatagram, uint32_t nLength, uint8_t* pPayload, uint32_t nPayloadSize,
            uint32_t& nPayload, uint32_t nKind, Core_CMACAddress& sender, Core_CMACAddress* pDestination)
{
    const uint32_t nHeader = pDestination ? PHYSCOMM_ADDRESSED_HEADER : PHYSCOMM_BROADCAST_HEADER;
    // The length check comes first, so the CRC and the header reads never pass the datagram, and
    // nLength - 4 cannot underflow.
    if (!pDatagram || nLength < nHeader)
        return false;
    if (PhysComm_GetU32(pDatagram) != PhysComm_EnvelopeCrc(pDatagram + 4, nLength - 4))
        return false;
    if (PhysComm_GetU32(pDatagram + 4) != nKind)
        return false;
    const uint32_t nStated = PhysComm_GetU32(pDatagram + 8);
    // This cannot underflow because nLength >= nHeader. A 30-byte broadcast datagram allows at
    // most 12 stated bytes, so a stated 13 is rejected.
    if (nStated > nLength - nHeader || nStated > nPayloadSize || (!pPayload && nStated))
        return false;
    if (nStated)
        std::memcpy(pPayload, pDatagram + nHeader, nStated);
    // Outputs are written only on success; on false the caller's values are left untouched.
    nPayload = nStated;
    sender.CopyFrom(pDatagram + 12);
    if (pDestination)
        pDestination->CopyFrom(pDatagram + 18);
    return true;
}
} // namespace

bool PhysComm_EncodeBroadcast(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nLength,
                              const uint8_t* pPayload, uint32_t nPayload, const Core_CMACAddress& sender)
{
    return Encode(pBuffer, nBufferSize, nLength, pPayload, nPayload, PHYSCOMM_KIND_BROADCAST, sender,
                  nullptr);
}

bool PhysComm_EncodeAddressed(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nLength,
                              const uint8_t* pPayload, uint32_t nPayload, const Core_CMACAddress& sender,
                              const Core_CMACAddress& destination)
{
    return Encode(pBuffer, nBufferSize, nLength, pPayload, nPayload, PHYSCOMM_KIND_ADDRESSED, sender,
                  &destination);
}

bool PhysComm_DecodeBroadcast(const uint8_t* pDatagram, uint32_t nLength, uint8_t* pPayload,
                              uint32_t nPayloadSize, uint32_t& nPayload, Core_CMACAddress& sender)
{
    return Decode(pDatagram, nLength, pPayload, nPayloadSize, nPayload, PHYSCOMM_KIND_BROADCAST, sender,
                  nullptr);
}

bool PhysComm_DecodeAddressed(const uint8_t* pDatagram, uint32_t nLength, uint8_t* pPayload,
                              uint32_t nPayloadSize, uint32_t& nPayload, Core_CMACAddress& sender,
                              Core_CMACAddress& destination)
{
    return Decode(pDatagram, nLength, pPayload, nPayloadSize, nPayload, PHYSCOMM_KIND_ADDRESSED, sender,
                  &destination);
}
