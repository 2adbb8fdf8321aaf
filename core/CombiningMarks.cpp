#include "core/CombiningMarks.h"

#include <glib.h>

#include "core/StrFunc.h"

bool Core_IsCombiningMark(uint32_t c) { return g_unichar_ismark(static_cast<gunichar>(c)) != FALSE; }

std::u16string Core_BoundCombiningMarks(const char16_t* p, size_t nUnits, size_t nMaxMarks)
{
    std::u16string out;
    if (!p)
        return out;
    out.reserve(nUnits);
    size_t nMarks = 0;
    for (size_t i = 0; i < nUnits;)
    {
        uint32_t c = p[i];
        size_t nLength = 1;
        if (Core_IsHighSurrogate(c) && i + 1 < nUnits && Core_IsLowSurrogate(p[i + 1]))
        {
            c = Core_CombineSurrogates(c, p[i + 1]);
            nLength = 2;
        }
        if (!Core_IsCombiningMark(c))
            nMarks = 0;
        else if (++nMarks > nMaxMarks)
        {
            i += nLength;
            continue;
        }
        out.append(p + i, nLength);
        i += nLength;
    }
    return out;
}
