#pragma once
// Number lists such as "1,3,5-9": tag ids of a tag page and their per-position modes. The
// texts come from the device, so nothing here trusts a bound it reads: a range counts its
// values arithmetically and stores only what fits, so "0-2147483647" costs no more than "0-1".
// Functions only; no state, any thread.

#include <cstdint>

#include "core/Result.h"

// Whitespace trimmed around each piece of a list read from a document.
inline constexpr const char16_t* NUMBERLIST_TRIM_SET = u" \n\r\t";

// Reads the list into values (room for capacity values) and counts every value of the list in
// count, also those beyond the room (saturating at 0xFFFFFFFF). A range "a-b" stands for every
// number from a to b, none when b < a. With capacity 0 nothing is stored and values may be
// null. CORE_RESULT_OK; CORE_RESULT_BUFFER_TOO_SMALL when the list holds more values than the
// room (only with a capacity above 0); CORE_RESULT_INVALID_ARG for a null text, or a null
// array with a capacity above 0; CORE_RESULT_CONVERSION_ERROR for a piece that is not a
// number (the values before it stay stored and counted).
CORE_RESULT ParseNumberList(const char16_t* pszText, int32_t* pValues, uint32_t nCapacity, uint32_t& nCount,
                            char16_t chSeparator, char16_t chRangeMark, const char16_t* pszTrimSet);
// The same over the first nLength units of pText (which need not be terminated).
CORE_RESULT ParseNumberListN(const char16_t* pText, uint32_t nLength, int32_t* pValues, uint32_t nCapacity,
                             uint32_t& nCount, char16_t chSeparator, char16_t chRangeMark,
                             const char16_t* pszTrimSet);
// One decimal number from nLength units (not strict: trailing characters are ignored).
// CORE_RESULT_BUFFER_TOO_SMALL above 127 units; otherwise the result of Core_TextToLong.
CORE_RESULT ParseNumberToken(const char16_t* pStart, uint32_t nLength, int32_t& nValue);
// Moves pStart past leading units found in pszSet and shortens nLength past trailing ones.
// A null or empty set changes nothing.
void TrimChars(const char16_t*& pStart, uint32_t& nLength, const char16_t* pszSet);
