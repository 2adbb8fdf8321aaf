// Placeholder formatting lives apart from the masks: it is the one part that needs the variant value.
#include "core/NumberFormat.h"
#include "core/VarValue.h"

// Copies the pattern into pBuf one character at a time, writing "%%" as one '%'. For "%1" to "%9"
// it picks ppValues[digit - 1], or pDefault when the digit is past nCount, and lets that value
// write its language-1 text straight into the rest of the buffer. The finish lambda writes a
// terminator at the current position and reports the length on every exit after the argument
// check. Example: with nSize 4, "abcd" copies "abc", then 3 + 1 >= 4 ends with buffer-too-small
// and the text "abc". A ToTextW failure that leaves r as OK is reported as failed.
CORE_RESULT Core_FormatPlaceholders(const char16_t* pszPattern, const Core_CVarValue* const* ppValues,
                                    size_t nCount, char16_t* pBuf, size_t nSize, size_t* pnLen,
                                    const Core_CVarValue* pDefault)
{
    if (pnLen)
        *pnLen = 0;
    if (!pszPattern || !pBuf || nSize == 0 || (!ppValues && nCount > 0))
        return CORE_RESULT_INVALID_ARG;
    size_t nPos = 0;
    auto finish = [&](CORE_RESULT r) {
        pBuf[nPos] = 0;
        if (pnLen)
            *pnLen = nPos;
        return r;
    };
    for (const char16_t* p = pszPattern; *p;)
    {
        if (*p != u'%' || p[1] == u'%')
        {
            if (nPos + 1 >= nSize)
                return finish(CORE_RESULT_BUFFER_TOO_SMALL);
            pBuf[nPos++] = *p;
            p += *p == u'%' ? 2 : 1;
            continue;
        }
        const char16_t next = p[1];
        if (next == 0)
            break; // a '%' that ends the pattern writes nothing
        p += 2;
        if (next < u'1' || next > u'9')
            continue;
        const size_t nIndex = static_cast<size_t>(next - u'1');
        const Core_CVarValue* pValue = nIndex < nCount ? ppValues[nIndex] : pDefault;
        if (!pValue)
            return finish(CORE_RESULT_OUF_OF_BOUNDS);
        size_t nLen = 0;
        CORE_RESULT r = CORE_RESULT_OK;
        if (!pValue->ToTextW(pBuf + nPos, nSize - nPos, &nLen, 1, &r))
            return finish(r == CORE_RESULT_OK ? CORE_RESULT_FAILED : r);
        nPos += nLen;
    }
    return finish(CORE_RESULT_OK);
}
