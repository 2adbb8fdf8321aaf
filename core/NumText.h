#pragma once
// Number <-> text conversions in caller buffers. Locale-free: '.' is always the decimal point.
// Number to text: (value, buffer, size in units, optional out length without the terminator).
// Text to number: 32-bit readers behave like the Windows 32-bit strtoul/strtol followed by a 64-bit
// re-read at the overflow values.

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>

// General floating form as the Windows _gcvt writes it: nDigits significant digits, fixed notation
// for decimal exponents -1 .. nDigits-1, else d.ddde+XXX; trailing zeros of the fraction are removed
// and a whole number keeps its decimal point ("100."). Writes into buf (cap units including the
// terminator; 352 always suffices for nDigits <= 17) and returns the length, or -1 when it does not fit.
int Core_Gcvt(double dValue, int nDigits, char* buf, size_t cap);
// The same as a string, less a final decimal point ("100", "0.25", "1.5e+020").
std::string Core_GcvtText(double dValue, int nDigits);

// 0; 4 null buffer or size 0; 2 when the text and its terminator do not fit (buffer untouched).
CORE_RESULT Core_DoubleToText(double dValue, char* pBuf, size_t nSize, size_t* pnLen = nullptr);
CORE_RESULT Core_DoubleToText(double dValue, char16_t* pBuf, size_t nSize, size_t* pnLen = nullptr);
// 0; 4 null buffer or size 0; 2 truncated (buffer holds the cut, terminated text); 3.
CORE_RESULT Core_LongToText(int32_t nValue, char* pBuf, size_t nSize, size_t* pnLen = nullptr);
CORE_RESULT Core_LongToText(int32_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen = nullptr);
CORE_RESULT Core_ULongToText(uint32_t nValue, char* pBuf, size_t nSize, size_t* pnLen = nullptr);
CORE_RESULT Core_ULongToText(uint32_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen = nullptr);
CORE_RESULT Core_ShortToText(int16_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen = nullptr);
CORE_RESULT Core_UShortToText(uint16_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen = nullptr);
CORE_RESULT Core_Int64ToText(int64_t nValue, char* pBuf, size_t nSize, size_t* pnLen = nullptr);
CORE_RESULT Core_Int64ToText(int64_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen = nullptr);
CORE_RESULT Core_UInt64ToText(uint64_t nValue, char* pBuf, size_t nSize, size_t* pnLen = nullptr);
CORE_RESULT Core_UInt64ToText(uint64_t nValue, char16_t* pBuf, size_t nSize, size_t* pnLen = nullptr);
// "1" / "0": 0 and out length 1; 4 null buffer; 2 when the size is below 2.
CORE_RESULT Core_BoolToText(bool bValue, char* pBuf, size_t nSize, size_t* pnLen = nullptr);
CORE_RESULT Core_BoolToText(bool bValue, char16_t* pBuf, size_t nSize, size_t* pnLen = nullptr);

// 0; 4 null text or only blanks and tabs; 5 trailing characters other than blanks and tabs (the
// value read is stored anyway; no number at all stores 0.0). Overflow stores +-HUGE_VAL with 0.
CORE_RESULT Core_TextToDouble(const char* psz, double* pdValue);
CORE_RESULT Core_TextToDouble(const char16_t* psz, double* pdValue);
// 0; 4 null; 5 no number or (strict) trailing characters; 15 out of range. The value read is
// stored even on failure.
CORE_RESULT Core_TextToULong(const char* psz, uint32_t* pnValue, bool bStrict = false);
CORE_RESULT Core_TextToULong(const char16_t* psz, uint32_t* pnValue, bool bStrict = false);
CORE_RESULT Core_TextToLong(const char* psz, int32_t* pnValue, bool bStrict = false);
CORE_RESULT Core_TextToLong(const char16_t* psz, int32_t* pnValue, bool bStrict = false);
// 0; 4 null; 5 when no number is read. Trailing text is ignored.
CORE_RESULT Core_TextToInt64(const char* psz, int64_t* pnValue);
CORE_RESULT Core_TextToInt64(const char16_t* psz, int64_t* pnValue);
