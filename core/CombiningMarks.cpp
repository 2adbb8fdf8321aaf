#include "core/CombiningMarks.h"

#include <glib.h>

#include "core/StrFunc.h"

namespace
{

// Unassigned code points that Unicode keeps default-ignorable for format characters to come:
// the shaper already treats them as it treats the assigned ones.
bool IsReservedIgnorable(uint32_t c)
{
    return c == 0x2065 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// The character at p[i] (a surrogate pair as one; an unpaired surrogate stands for itself) and
// the units it takes. The one walk over the characters of a text that the functions below share.
uint32_t CharacterAt(const char16_t* p, size_t nUnits, size_t i, size_t& nLength)
{
    uint32_t c = p[i];
    nLength = 1;
    if (Core_IsHighSurrogate(c) && i + 1 < nUnits && Core_IsLowSurrogate(p[i + 1]))
    {
        c = Core_CombineSurrogates(c, p[i + 1]);
        nLength = 2;
    }
    return c;
}

// The offset of column nColumn's base character (see Core_ColumnOffset), and in *pnColumns (when
// not null) the columns before it.
size_t FindColumn(const char16_t* p, size_t nUnits, size_t nColumn, size_t* pnColumns)
{
    size_t nColumns = 0;
    size_t i = 0;
    while (i < nUnits)
    {
        size_t nLength = 1;
        if (!Core_ExtendsCluster(CharacterAt(p, nUnits, i, nLength)))
        {
            if (nColumns == nColumn)
                break;
            ++nColumns;
        }
        i += nLength;
    }
    if (pnColumns)
        *pnColumns = nColumns;
    return i;
}

// Appends to *pOut (when not null) the text with what is beyond nMaxMarks on each base left out;
// whether anything was. Without pOut it stops at the first such character.
bool BoundInto(const char16_t* p, size_t nUnits, size_t nMaxMarks, std::u16string* pOut)
{
    bool bLeftOut = false;
    size_t nMarks = 0;
    for (size_t i = 0; i < nUnits;)
    {
        size_t nLength = 1;
        const uint32_t c = CharacterAt(p, nUnits, i, nLength);
        if (!Core_ExtendsCluster(c))
        {
            nMarks = 0;
        }
        else if (++nMarks > nMaxMarks)
        {
            bLeftOut = true;
            if (!pOut)
                return true;
            i += nLength;
            continue;
        }
        if (pOut)
            pOut->append(p + i, nLength);
        i += nLength;
    }
    return bLeftOut;
}

} // namespace

bool Core_IsCombiningMark(uint32_t c) { return g_unichar_ismark(static_cast<gunichar>(c)) != FALSE; }

bool Core_ExtendsCluster(uint32_t c)
{
    // Below the first combining mark (U+0300) only the soft hyphen is a format character; most
    // texts are all there.
    if (c < 0x300)
        return c == 0xAD;
    // One look at the character's category answers both (a text is walked by it often).
    switch (g_unichar_type(static_cast<gunichar>(c)))
    {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
        return true;
    default:
        return IsReservedIgnorable(c);
    }
}

std::u16string Core_BoundCombiningMarks(const char16_t* p, size_t nUnits, size_t nMaxMarks)
{
    std::u16string out;
    if (!p)
        return out;
    out.reserve(nUnits);
    BoundInto(p, nUnits, nMaxMarks, &out);
    return out;
}

void Core_CutForLayout(std::u16string& s, size_t nMax)
{
    // Most texts carry nothing beyond the bound and are only cut.
    if (BoundInto(s.data(), s.size(), CORE_MAX_MARKS_PER_BASE, nullptr))
        s = Core_BoundCombiningMarks(s.data(), s.size());
    if (s.size() <= nMax)
        return;
    size_t n = nMax;
    // A high surrogate at the cut would be half a character.
    if (n > 0 && Core_IsHighSurrogate(s[n - 1]))
        --n;
    s.resize(n);
}

size_t Core_CountColumns(const char16_t* p, size_t nUnits)
{
    if (!p)
        return 0;
    size_t nColumns = 0;
    FindColumn(p, nUnits, SIZE_MAX, &nColumns);
    return nColumns;
}

size_t Core_ColumnOffset(const char16_t* p, size_t nUnits, size_t nColumn)
{
    return p ? FindColumn(p, nUnits, nColumn, nullptr) : 0;
}
