// URL coding and query parsing take text straight from other programs and devices: no input may
// overrun a buffer, leave an output unterminated, or break the encode-then-decode round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/QueryString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const tstring text(bytes.c_str()); // an escaped NUL never round-trips by design; a raw one ends the text

    Web_CQueryString query;
    query.Parse(text.c_str());
    tstring value;
    query.GetValue(u"id", value);

    // Every buffer size, from one unit up, must leave a terminated output within the buffer.
    for (size_t cap = 1; cap <= 24; ++cap)
    {
        std::vector<char16_t> wide(cap + 1, u'#');
        const int32_t r = Web_UrlDecode(text.c_str(), wide.data(), cap);
        if (r != WEB_RESULT_OK && r != WEB_RESULT_BUFFER_FULL)
            abort();
        if (wide[cap] != u'#' || std::char_traits<char16_t>::find(wide.data(), cap, 0) == nullptr)
            abort();
        std::vector<char> narrow(cap + 1, '#');
        const int32_t rn = Web_UrlDecodeA(bytes.c_str(), narrow.data(), cap);
        if (rn != WEB_RESULT_OK && rn != WEB_RESULT_BUFFER_FULL)
            abort();
        if (narrow[cap] != '#' || std::memchr(narrow.data(), 0, cap) == nullptr)
            abort();
        std::vector<char16_t> encoded(cap + 1, u'#');
        Web_UrlEncode(text.c_str(), encoded.data(), cap);
        if (encoded[cap] != u'#')
            abort();
    }

    tstring encoded;
    if (Web_UrlEncodeString(text, encoded) == WEB_RESULT_OK)
    {
        if (encoded.find_first_of(u" &=#?") != std::u16string::npos)
            abort();
        if (std::u16string(Web_UrlDecodeString(encoded.c_str(), static_cast<ptrdiff_t>(encoded.size()))) !=
            std::u16string(text))
            abort();
    }
    return 0;
}
