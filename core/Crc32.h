#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Result.h"

// CRC-32 with the reflected polynomial 0xEDB88320. The register belongs to the caller,
// who starts it (0xFFFFFFFF wherever this system starts one); nothing here inverts it at
// the end. Multi-byte values are fed low byte first, whatever the host's byte order.

class Core_CVarValue;
class Core_CStream;
struct tagCORE_TEXTKEY;
struct tagCORE_COMPOSEDTEXT;

namespace core_crc32_detail
{
constexpr std::array<uint32_t, 256> BuildTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        table[i] = c;
    }
    return table;
}
} // namespace core_crc32_detail

// Entry i is i shifted right eight times, each time XOR 0xEDB88320 when the low bit was set.
inline constexpr std::array<uint32_t, 256> Core_Crc32Table = core_crc32_detail::BuildTable();

inline constexpr uint32_t CORE_CRC32_START = 0xFFFFFFFFu;

// One step of the register: the low byte of `unit` enters (higher bits are ignored).
constexpr uint32_t Core_Crc32Step(uint32_t reg, uint32_t unit)
{
    return Core_Crc32Table[(reg ^ unit) & 0xFFu] ^ (reg >> 8);
}

inline void Core_Crc32Update(uint32_t* pReg, const void* pData, size_t nCount)
{
    const unsigned char* p = static_cast<const unsigned char*>(pData);
    uint32_t reg = *pReg;
    for (size_t i = 0; i < nCount; ++i)
        reg = Core_Crc32Step(reg, p[i]);
    *pReg = reg;
}

namespace core_crc32_detail
{
template <class U> inline void FeedLE(uint32_t* pReg, U v)
{
    uint32_t reg = *pReg;
    for (size_t i = 0; i < sizeof(U); ++i)
        reg = Core_Crc32Step(reg, static_cast<uint32_t>((v >> (8 * i)) & 0xFFu));
    *pReg = reg;
}
} // namespace core_crc32_detail

inline void Core_Crc32Update(uint32_t* pReg, int8_t v)
{
    core_crc32_detail::FeedLE(pReg, uint8_t(v));
}
inline void Core_Crc32Update(uint32_t* pReg, uint8_t v)
{
    core_crc32_detail::FeedLE(pReg, v);
}
inline void Core_Crc32Update(uint32_t* pReg, char v)
{
    core_crc32_detail::FeedLE(pReg, uint8_t(v));
}
// A UTF-16 code unit: 2 bytes, low byte first.
inline void Core_Crc32Update(uint32_t* pReg, char16_t v)
{
    core_crc32_detail::FeedLE(pReg, uint16_t(v));
}
inline void Core_Crc32Update(uint32_t* pReg, int16_t v)
{
    core_crc32_detail::FeedLE(pReg, uint16_t(v));
}
inline void Core_Crc32Update(uint32_t* pReg, uint16_t v)
{
    core_crc32_detail::FeedLE(pReg, v);
}
inline void Core_Crc32Update(uint32_t* pReg, int32_t v)
{
    core_crc32_detail::FeedLE(pReg, uint32_t(v));
}
inline void Core_Crc32Update(uint32_t* pReg, uint32_t v)
{
    core_crc32_detail::FeedLE(pReg, v);
}
// A bool is widened to 32 bits (0 or 1).
inline void Core_Crc32Update(uint32_t* pReg, bool v)
{
    core_crc32_detail::FeedLE(pReg, uint32_t(v ? 1 : 0));
}
inline void Core_Crc32Update(uint32_t* pReg, long v)
{
    core_crc32_detail::FeedLE(pReg, static_cast<unsigned long>(v));
}
inline void Core_Crc32Update(uint32_t* pReg, unsigned long v)
{
    core_crc32_detail::FeedLE(pReg, v);
}
inline void Core_Crc32Update(uint32_t* pReg, long long v)
{
    core_crc32_detail::FeedLE(pReg, static_cast<unsigned long long>(v));
}
inline void Core_Crc32Update(uint32_t* pReg, unsigned long long v)
{
    core_crc32_detail::FeedLE(pReg, v);
}
inline void Core_Crc32Update(uint32_t* pReg, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    core_crc32_detail::FeedLE(pReg, bits);
}
inline void Core_Crc32Update(uint32_t* pReg, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    core_crc32_detail::FeedLE(pReg, bits);
}
// A pointer would silently become a bool: feed its bytes with the (data, count) form.
template <class T> void Core_Crc32Update(uint32_t* pReg, const T* p) = delete;
template <class T> void Core_Crc32Update(uint32_t* pReg, T* p) = delete;

// Feeds 2 x count bytes, each UTF-16 code unit low byte first; a count of -1 takes the
// text up to its terminator. A null text feeds nothing.
void Core_Crc32UpdateText(uint32_t* pReg, const char16_t* pText, int nCount = -1);

// Feeds the key's name; nothing for a null key.
void Core_Crc32UpdateTextKey(uint32_t* pReg, const tagCORE_TEXTKEY* pKey);

// Feeds the composed text's source text; nothing for a null handle.
void Core_Crc32UpdateComposedText(uint32_t* pReg, const tagCORE_COMPOSEDTEXT* pText);

// Feeds a value by its type (empty as the 32-bit value 0).
void Core_Crc32UpdateValue(uint32_t* pReg, const Core_CVarValue& value);

// Feeds the bytes of a file read in pieces. With bStart the register is first set to
// 0xFFFFFFFF. CORE_RESULT_CANNOT_OPEN, CORE_RESULT_READ_ERROR or CORE_RESULT_OK.
CORE_RESULT Core_Crc32File(uint32_t* pReg, const char16_t* pPath, bool bStart);

// Feeds the stream's bytes from its read position until Read stops succeeding and
// returns that result (CORE_RESULT_END_REACHED after a whole stream).
CORE_RESULT Core_Crc32Stream(uint32_t* pReg, Core_CStream* pStream);
