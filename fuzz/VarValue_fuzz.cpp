// Reads a run of values in their byte form, as stored or received, and checks that each one
// that reads back writes the same bytes again and survives its text forms and comparisons.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/TString.h"
#include "core/VarValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* p = data;
    size_t left = size;
    Core_CVarValue previous;
    while (left > 0)
    {
        Core_CVarValue value(7);
        const uint8_t* pEnd = nullptr;
        const bool bOk = value.Deserialize(p, left, &pEnd);
        if (pEnd < p || pEnd > p + left)
            std::abort();
        if (pEnd == p)
            break; // truncated: nothing more can be read
        if (bOk)
        {
            std::vector<uint8_t> again(value.GetSerializedSize());
            size_t nNeeded = 0;
            if (!value.Serialize(again.data(), again.size(), &nNeeded))
                std::abort();
            // Texts longer than a value holds are cut, so only shorter ones must match.
            const size_t nRead = static_cast<size_t>(pEnd - p);
            if (nNeeded == nRead && std::memcmp(again.data(), p, nRead) != 0 && p[0] != CORE_VARTYPE_BOOL &&
                p[0] != CORE_VARTYPE_TEXTREF)
                std::abort();
            char narrow[64];
            char16_t wide[64];
            CORE_RESULT r;
            value.GetTextA(narrow, sizeof narrow, &r);
            value.GetTextW(wide, 64, &r);
            char xml[128];
            size_t n = 0;
            value.ToXmlText(xml, sizeof xml, &n);
            tstring text;
            value.GetString(text, &r);
            value.Format(u"0.00", text);
            value.Hash();
            value.Compare(previous, false);
            value.Compare(previous, true);
            previous.Compare(value, false);
            value.IsEqual(previous);
            previous = value;
        }
        left -= static_cast<size_t>(pEnd - p);
        p = pEnd;
    }
    return 0;
}
