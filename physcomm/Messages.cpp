/*
 * Writes and reads the inner messages at fixed offsets. The type is at 0. An ident then holds the
 * requester at 4, the interface at 10, the IPv4 address at 16, the data length at 20 and the data
 * at 24. A user message holds its length at 4 and its data at 8. All encoders share one size
 * check.
 */
#include "physcomm/Messages.h"

#include <cstring>

#include "physcomm/Envelope.h"

namespace
{
bool Fits(uint32_t nHeader, uint32_t nData, uint8_t* pBuffer, uint32_t nBufferSize, const uint8_t* pData,
          uint32_t& nLength)
{
    // nLength is zeroed only when the total passes 2^32 - 1; otherwise it keeps the size needed,
    // even on false. For example, an ident with 10 data bytes needs 24 + 10 = 34.
    if (__builtin_add_overflow(nHeader, nData, &nLength))
    {
        nLength = 0;
        return false;
    }
    // A null buffer fails even when the size would fit.
    return pBuffer && nLength <= nBufferSize && (pData || nData == 0);
}
} // namespace

bool PhysComm_EncodeIdentRequest(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nLength)
{
    if (!Fits(PHYSCOMM_IDENT_REQUEST_SIZE, 0, pBuffer, nBufferSize, nullptr, nLength))
        return false;
    PhysComm_PutU32(pBuffer, PHYSCOMM_MSG_IDENT_REQUEST);
    return true;
}

bool PhysComm_EncodeIdent(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nLength,
                          const Core_CMACAddress& requester, const Core_CMACAddress& interfaceMac,
                          const Core_CIPAddress& address, const uint8_t* pData, uint32_t nData)
{
    if (!Fits(PHYSCOMM_IDENT_HEADER, nData, pBuffer, nBufferSize, pData, nLength))
        return false;
    PhysComm_PutU32(pBuffer, PHYSCOMM_MSG_IDENT);
    std::memcpy(pBuffer + 4, requester.GetBytes(), 6);
    std::memcpy(pBuffer + 10, interfaceMac.GetBytes(), 6);
    address.GetBytes(pBuffer + 16);
    PhysComm_PutU32(pBuffer + 20, nData);
    if (nData)
        std::memcpy(pBuffer + PHYSCOMM_IDENT_HEADER, pData, nData);
    return true;
}

bool PhysComm_EncodeUserMessage(uint8_t* pBuffer, uint32_t nBufferSize, uint32_t& nLength,
                                const uint8_t* pData, uint32_t nData)
{
    if (!Fits(PHYSCOMM_USER_HEADER, nData, pBuffer, nBufferSize, pData, nLength))
        return false;
    PhysComm_PutU32(pBuffer, PHYSCOMM_MSG_USER);
    PhysComm_PutU32(pBuffer + 4, nData);
    if (nData)
        std::memcpy(pBuffer + PHYSCOMM_USER_HEADER, pData, nData);
    return true;
}

bool PhysComm_IsIdentRequest(const uint8_t* pPayload, uint32_t nLength)
{
    // Bytes after the four-byte type are allowed.
    return pPayload && nLength >= PHYSCOMM_IDENT_REQUEST_SIZE &&
           PhysComm_GetU32(pPayload) == PHYSCOMM_MSG_IDENT_REQUEST;
}

bool PhysComm_DecodeIdent(const uint8_t* pPayload, uint32_t nLength, PhysComm_SIdent& ident)
{
    if (!pPayload || nLength < PHYSCOMM_IDENT_HEADER || PhysComm_GetU32(pPayload) != PHYSCOMM_MSG_IDENT)
        return false;
    const uint32_t nData = PhysComm_GetU32(pPayload + 20);
    // nLength is at least 24 here, so the subtraction cannot wrap; a stated length of 10 needs at
    // least 34 bytes.
    if (nData > nLength - PHYSCOMM_IDENT_HEADER)
        return false;
    ident.m_requester.CopyFrom(pPayload + 4);
    ident.m_interface.CopyFrom(pPayload + 10);
    ident.m_address.SetBytes(pPayload[16], pPayload[17], pPayload[18], pPayload[19]);
    // Points into the caller's bytes and stays valid only while they do.
    ident.m_pData = pPayload + PHYSCOMM_IDENT_HEADER;
    ident.m_nLength = nData;
    return true;
}

bool PhysComm_DecodeUserMessage(const uint8_t* pPayload, uint32_t nLength, const uint8_t*& pData,
                                uint32_t& nData)
{
    if (!pPayload || nLength < PHYSCOMM_USER_HEADER || PhysComm_GetU32(pPayload) != PHYSCOMM_MSG_USER)
        return false;
    const uint32_t nStated = PhysComm_GetU32(pPayload + 4);
    // The stated length must match exactly: 13 bytes stating 5 pass, while 14 bytes stating 5
    // fail.
    if (nStated != nLength - PHYSCOMM_USER_HEADER)
        return false;
    pData = pPayload + PHYSCOMM_USER_HEADER;
    nData = nStated;
    return true;
}
