// Base64 (standard alphabet, never any '=' padding) and hexadecimal text, over buffers
// and streams. The CRC-32 functions live in core/Crc32.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Result.h"
#include "core/Stream.h"

// The program's one Base64 alphabet and its reverse table (every byte outside the
// alphabet maps to 0).
struct Core_CBase64Table
{
    const char* alphabet;
    uint8_t reverse[256];
    constexpr Core_CBase64Table()
        : alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"), reverse{}
    {
        for (int i = 0; i < 64; ++i)
            reverse[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
    }
};
// Constant-initialised: usable from any static constructor.
extern const Core_CBase64Table g_Core_Base64Table;

size_t Core_Base64EncodedLength(size_t byteCount);
size_t Core_Base64DecodedLength(size_t charCount);

// length: in the room of output, out the characters written (no NUL is written).
// CORE_RESULT_BUFFER_TOO_SMALL leaves length unchanged.
CORE_RESULT Core_Base64Encode(const uint8_t* data, size_t count, char* output, size_t& length);
// Characters outside the alphabet (an '=' included) count as 0; nothing is rejected.
CORE_RESULT Core_Base64Decode(const char* text, size_t count, uint8_t* output, size_t& length);

// Whole groups are gathered across short reads; the result is CORE_RESULT_OK at the end
// of the source, or the first read or write failure.
CORE_RESULT Core_Base64EncodeStream(Core_CStream& source, Core_CStream& target);
CORE_RESULT Core_Base64DecodeStream(Core_CStream& source, Core_CStream& target);

// Upper-case hex, high nibble first, optional separator between bytes. size counts
// characters of output, NUL included. length (optional) receives the characters written,
// or the size needed (NUL included) with CORE_RESULT_BUFFER_TOO_SMALL.
CORE_RESULT Core_HexEncodeA(const uint8_t* data, size_t count, char* output, size_t size,
                            size_t* length = nullptr, const char* separator = nullptr);
CORE_RESULT Core_HexEncodeW(const uint8_t* data, size_t count, char16_t* output, size_t size,
                            size_t* length = nullptr, const char16_t* separator = nullptr);
CORE_RESULT Core_HexEncodeStream(Core_CStream& source, Core_CStream& target);
// Pairs of hex digits (either case) to bytes; CORE_RESULT_FAILED for a non-digit or an
// odd number of digits.
CORE_RESULT Core_HexDecodeStream(Core_CStream& source, Core_CStream& target);
