/*
 * Splits a raw query text into key/value items, decodes each, and records whether each raw value
 * was strictly percent-encoded. Parse fills m_items in arrival order, and Find walks them for Has,
 * Get and GetInt, so the first item with a matching key wins. IsEncoded, Encode and ParseInt are
 * static helpers that need no parsed query.
 */
#include "tools/devsim/Query.h"

#include <charconv>
#include <strings.h>

#include "core/QueryString.h"

namespace
{
// The buffer holds text.size() + 1 chars so the decoder has room for its terminator. The result is
// cut at the first NUL, so any NUL the decoder writes ends the text there.
std::string Decode(const std::string& text)
{
    // Decoding never lengthens a text.
    std::string out(text.size() + 1, '\0');
    Web_UrlDecodeA(text.c_str(), out.data(), out.size(), static_cast<ptrdiff_t>(text.size()));
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
} // namespace

void DevSim_CQuery::Parse(const std::string& raw)
{
    m_items.clear();
    size_t start = 0;
    // The <= lets the empty piece after a trailing '&' be visited and skipped. "a=1&b" gives "a=1"
    // then "b", and "a&&b" skips the empty middle piece.
    while (start <= raw.size())
    {
        size_t end = raw.find('&', start);
        if (end == std::string::npos)
            end = raw.size();
        std::string piece = raw.substr(start, end - start);
        if (!piece.empty())
        {
            DevSim_SQueryItem item;
            const size_t eq = piece.find('=');
            item.m_sKey = Decode(piece.substr(0, eq));
            // A piece without '=' keeps its whole text as the key and gets an empty raw value: "b"
            // gives key "b" and value "".
            item.m_sRaw = eq == std::string::npos ? std::string() : piece.substr(eq + 1);
            item.m_sValue = Decode(item.m_sRaw);
            // A piece without '=' is what a raw '&' inside a value leaves behind.
            item.m_bEncoded = eq != std::string::npos && IsEncoded(item.m_sRaw);
            m_items.push_back(std::move(item));
        }
        start = end + 1;
    }
}

bool DevSim_CQuery::IsEncoded(const std::string& raw)
{
    for (size_t i = 0; i < raw.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (IsUnreserved(c) || c == '+')
            continue;
        // A '%' counts only with two hex digits after it: "%2F" passes and both digits are
        // skipped, while "%2" or "%G1" fails.
        if (c == '%' && i + 2 < raw.size() && IsHex(raw[i + 1]) && IsHex(raw[i + 2]))
        {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// Example: "a b/é" becomes "a+b%2F%C3%A9", with each UTF-8 byte of é escaped on its own.
std::string DevSim_CQuery::Encode(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : value)
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c))
            out += ch;
        else if (c == ' ')
            out += '+';
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool DevSim_CQuery::ParseInt(const std::string& text, int64_t& value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    // from_chars accepts a leading '-' but no '+' or blanks. Requiring ptr == end rejects "12abc",
    // and out-of-range text such as "9999999999999999999" sets an error code, so both give false.
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// The search is linear and ignores case through strcasecmp. The first match is returned, so for
// "?A=1&a=2", Get("a") gives "1".
const DevSim_SQueryItem* DevSim_CQuery::Find(const char* key) const
{
    for (const DevSim_SQueryItem& item : m_items)
        if (strcasecmp(item.m_sKey.c_str(), key) == 0)
            return &item;
    return nullptr;
}

bool DevSim_CQuery::Has(const char* key) const
{
    return Find(key) != nullptr;
}

std::string DevSim_CQuery::Get(const char* key, const std::string& def) const
{
    const DevSim_SQueryItem* item = Find(key);
    return item ? item->m_sValue : def;
}

int64_t DevSim_CQuery::GetInt(const char* key, int64_t def) const
{
    const DevSim_SQueryItem* item = Find(key);
    int64_t value = 0;
    // An absent key and an unparsable value both give def: "x=12abc" with def 5 returns 5.
    return item && ParseInt(item->m_sValue, value) ? value : def;
}
