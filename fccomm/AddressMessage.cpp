/*
 * Builds and parses the 8-byte address message: a type word written with PhysComm_PutU32, followed
 * by the address's four bytes.
 */
#include "fccomm/AddressMessage.h"

#include "physcomm/Envelope.h"

void FCComm_EncodeAddressMessage(uint8_t pBuffer[FCCOMM_ADDRESS_MESSAGE_SIZE], const Core_CIPAddress& address)
{
    PhysComm_PutU32(pBuffer, FCCOMM_MSG_ADDRESS);
    address.GetBytes(pBuffer + 4);
}

bool FCComm_DecodeAddressMessage(const uint8_t* pData, uint32_t nLength, Core_CIPAddress& address)
{
    if (!pData || nLength != FCCOMM_ADDRESS_MESSAGE_SIZE || PhysComm_GetU32(pData) != FCCOMM_MSG_ADDRESS)
        return false;
    // Bytes 4 to 7 go to SetBytes in the order they arrived.
    address.SetBytes(pData[4], pData[5], pData[6], pData[7]);
    return true;
}
