#pragma once
// The address message a master sends to one device as a user message: type 0 (unsigned 32-bit
// little-endian) and an IPv4 address in network order, 8 bytes in all.

#include <cstdint>

#include "core/NetAddress.h"

inline constexpr uint32_t FCCOMM_ADDRESS_MESSAGE_SIZE = 8;
inline constexpr uint32_t FCCOMM_MSG_ADDRESS = 0;

// Writes the 8 bytes.
void FCComm_EncodeAddressMessage(uint8_t pBuffer[FCCOMM_ADDRESS_MESSAGE_SIZE],
                                 const Core_CIPAddress& address);
// True only for exactly 8 bytes of type 0.
bool FCComm_DecodeAddressMessage(const uint8_t* pData, uint32_t nLength, Core_CIPAddress& address);
