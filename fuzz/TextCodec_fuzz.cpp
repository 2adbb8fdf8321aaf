// Feeds arbitrary bytes through the text codec, the formatter, the number readers and the
// wildcard matcher; traps when a round-trip property breaks.
#include "core/Format.h"
#include "core/NumText.h"
#include "core/StrFunc.h"
#include "core/TString.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void Check(bool b)
{
    if (!b)
        __builtin_trap();
}

bool IsSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // UTF-8 -> UTF-16 -> UTF-8 is stable after the first decode.
    const std::u16string w = Core_Utf8ToUtf16(bytes);
    Check(w.size() == Core_Utf8ToUtf16Length(bytes.data(), bytes.size()));
    const std::string u8 = Core_Utf16ToUtf8(w);
    Check(u8.size() == Core_Utf16ToUtf8Length(w.data(), w.size()));
    Check(Core_Utf8ToUtf16(u8) == w);

    // The bytes as UTF-16 units: valid pairs survive, lone surrogates become U+FFFD.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i + 1 < size; i += 2)
        units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const std::u16string back = Core_Utf8ToUtf16(Core_Utf16ToUtf8(units));
    Check(back.size() == units.size());
    for (size_t i = 0; i < units.size(); ++i)
        Check(back[i] == units[i] || (IsSurrogate(units[i]) && back[i] == 0xFFFD));

    // Any text as a format: fails cleanly or fits.
    const tstring fmt(w);
    char16_t buf[256];
    const int n =
        Core_SPrintfW(buf, 256, fmt.c_str(), 42, -1.5, u"wide", "narrow", int64_t(-7), u'c', nullptr);
    Check(n == -1 || (n >= 0 && n < 256 && buf[n] == 0));
    tstring formatted;
    formatted.Format(fmt.c_str(), 1, 2.0, fmt);
    Check(formatted.find(u'\0') == tstring::npos);
    std::string nfmt;
    Core_FormatStringA(nfmt, bytes.c_str(), Core_MakeFormatArgs(3u, "x", u"y", 0.25f));

    // Number readers never fail in unexpected ways.
    const std::string z(bytes.c_str());
    uint32_t ul = 0;
    int32_t l = 0;
    double d = 0;
    int64_t i64 = 0;
    const CORE_RESULT ru = Core_TextToULong(z.c_str(), &ul, true);
    Check(ru == CORE_RESULT_OK || ru == CORE_RESULT_CONVERSION_ERROR || ru == CORE_RESULT_OUF_OF_BOUNDS);
    if (ru == CORE_RESULT_OK)
    {
        char t[16];
        Check(Core_ULongToText(ul, t, sizeof(t)) == CORE_RESULT_OK);
    }
    Core_TextToLong(fmt.c_str(), &l, false);
    Core_TextToDouble(z.c_str(), &d);
    Core_TextToInt64(fmt.c_str(), &i64);
    char dt[352];
    Check(Core_DoubleToText(d, dt, sizeof(dt)) == CORE_RESULT_OK);

    // Wildcards: first half pattern, second half text.
    const std::u16string pattern = fmt.substr(0, fmt.size() / 2);
    const std::u16string text = fmt.substr(fmt.size() / 2);
    const CORE_RESULT rm = Core_WildcardMatch(pattern.c_str(), text.c_str());
    Check(rm == CORE_RESULT_OK || rm == CORE_RESULT_MISMATCH);
    if (Core_HasWildcards(pattern.c_str()) == CORE_RESULT_MISMATCH)
        Check((rm == CORE_RESULT_OK) == (tstring(pattern).CompareNoCase(tstring(text)) == 0));
    return 0;
}
