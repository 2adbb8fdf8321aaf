/*
 * Turns a list text such as "1,3,5-9" into int32 values in a caller's array. ParseNumberList
 * measures a terminated text and hands it to ParseNumberListN. ParseNumberListN walks the units
 * once and cuts a piece at every separator, at the first range mark of a piece, and at the end.
 * Each piece goes through ParsePiece, which trims it with TrimChars and converts it with
 * ParseNumberToken. StoreRange then writes as many values as the array has room for and counts all
 * of them, so a short or zero capacity still yields the full count.
 */
#include "gui/model/NumberList.h"

#include "core/NumText.h"
#include "core/StrFunc.h"

namespace
{
constexpr uint32_t MAX_TOKEN = 127;

bool InSet(char16_t ch, const char16_t* pszSet)
{
    // The set is scanned only up to its terminator, so a 0 unit never matches.
    for (const char16_t* p = pszSet; *p != 0; ++p)
    {
        if (*p == ch)
            return true;
    }
    return false;
}

// Stores the values first..last (none when last < first) from position nCount on, as far as
// the room goes, and counts all of them.
void StoreRange(int64_t nFirst, int64_t nLast, int32_t* pValues, uint32_t nCapacity, uint32_t& nCount,
                CORE_RESULT& result)
{
    if (nLast < nFirst)
        return;
    // Both bounds come from int32 values, so the difference fits in int64 and nValues lies between
    // 1 and 2^32.
    const uint64_t nValues = static_cast<uint64_t>(nLast - nFirst) + 1;
    if (nCount < nCapacity)
    {
        // Example: count 3, capacity 5 and range 10-13 give 4 values and room 2. So 10 and 11 land
        // at positions 3 and 4, the result becomes BUFFER_TOO_SMALL and the count becomes 7.
        const uint64_t nRoom = nCapacity - nCount;
        const uint64_t nStore = nValues < nRoom ? nValues : nRoom;
        for (uint64_t i = 0; i < nStore; ++i)
            pValues[nCount + i] = static_cast<int32_t>(nFirst + static_cast<int64_t>(i));
    }
    if (static_cast<uint64_t>(nCount) + nValues > nCapacity)
        result = CORE_RESULT_BUFFER_TOO_SMALL;
    const uint64_t nTotal = static_cast<uint64_t>(nCount) + nValues;
    // The running count saturates at 0xFFFFFFFF instead of wrapping when several wide ranges add
    // up.
    nCount = nTotal > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(nTotal);
}

CORE_RESULT ParsePiece(const char16_t* pStart, uint32_t nLength, const char16_t* pszTrimSet, int32_t& nValue)
{
    TrimChars(pStart, nLength, pszTrimSet);
    return ParseNumberToken(pStart, nLength, nValue);
}
} // namespace

void TrimChars(const char16_t*& pStart, uint32_t& nLength, const char16_t* pszSet)
{
    if (pszSet == nullptr || *pszSet == 0 || pStart == nullptr)
        return;
    while (nLength > 0 && InSet(*pStart, pszSet))
    {
        ++pStart;
        --nLength;
    }
    while (nLength > 0 && InSet(pStart[nLength - 1], pszSet))
        --nLength;
}

CORE_RESULT ParseNumberToken(const char16_t* pStart, uint32_t nLength, int32_t& nValue)
{
    if (nLength > MAX_TOKEN)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    // The piece is copied into a terminated buffer because it lies inside a longer text that need
    // not be terminated at its end.
    char16_t buffer[MAX_TOKEN + 1];
    for (uint32_t i = 0; i < nLength; ++i)
        buffer[i] = pStart[i];
    buffer[nLength] = 0;
    return Core_TextToLong(buffer, &nValue, false);
}

CORE_RESULT ParseNumberListN(const char16_t* pText, uint32_t nLength, int32_t* pValues, uint32_t nCapacity,
                             uint32_t& nCount, char16_t chSeparator, char16_t chRangeMark,
                             const char16_t* pszTrimSet)
{
    if (pText == nullptr || (nCapacity > 0 && pValues == nullptr))
        return CORE_RESULT_INVALID_ARG;

    nCount = 0;
    CORE_RESULT result = CORE_RESULT_OK;
    bool bInRange = false;
    int32_t nFirst = 0;
    uint32_t nPieceStart = 0;
    // The loop runs one step past the text, so the last piece is handled at i == nLength like any
    // other.
    for (uint32_t i = 0; i <= nLength; ++i)
    {
        const bool bEnd = i == nLength;
        const char16_t ch = bEnd ? 0 : pText[i];
        // Once a range has begun, a further range mark no longer cuts the piece and stays in its
        // text.
        if (!bEnd && ch != chSeparator && (bInRange || ch != chRangeMark))
            continue;

        int32_t nValue = 0;
        if (ParsePiece(pText + nPieceStart, i - nPieceStart, pszTrimSet, nValue) != CORE_RESULT_OK)
            return CORE_RESULT_CONVERSION_ERROR;
        nPieceStart = i + 1;
        if (!bEnd && !bInRange && ch == chRangeMark)
        {
            nFirst = nValue;
            bInRange = true;
        }
        else if (bInRange)
        {
            StoreRange(nFirst, nValue, pValues, nCapacity, nCount, result);
            bInRange = false;
        }
        else
        {
            StoreRange(nValue, nValue, pValues, nCapacity, nCount, result);
        }
    }
    // With capacity 0 the shortfall is not an error, so a caller can count first and size the
    // array from nCount.
    return nCapacity > 0 ? result : CORE_RESULT_OK;
}

CORE_RESULT ParseNumberList(const char16_t* pszText, int32_t* pValues, uint32_t nCapacity, uint32_t& nCount,
                            char16_t chSeparator, char16_t chRangeMark, const char16_t* pszTrimSet)
{
    if (pszText == nullptr)
        return CORE_RESULT_INVALID_ARG;
    const size_t nLength = Core_StrLen(pszText);
    return ParseNumberListN(pszText, nLength > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(nLength),
                            pValues, nCapacity, nCount, chSeparator, chRangeMark, pszTrimSet);
}
