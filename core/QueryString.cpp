/*
 * Converts text to and from URL query form and provides the small HTTP helpers around it: header,
 * method, version and scheme names, HTTP date texts and network startup. Decoding goes through
 * NextStep, which turns '+', plain characters and "%hh" escapes into one or two code units. Decode
 * fills a caller buffer from those steps, Web_UrlDecodeString grows a string from them, and
 * Web_CQueryString::Parse uses the latter for each value. Encoding goes through EncodeOne, one
 * character at a time. The char and char16_t entry points share the same templates, so both widths
 * follow the same rules.
 */
#include "core/QueryString.h"

#include <cstring>

#include "core/Socket.h"
#include "core/StrFunc.h"
#include "platform/HexDigit.h"

namespace
{

// The escaped byte at pos ("%hh"), or -1.
template <class Ch> int EscapedByte(const Ch* text, size_t len, size_t pos)
{
    // The length check comes first so the two hex digits are read only when they lie inside the
    // text; "%4" at the end gives -1.
    if (pos + 3 > len || text[pos] != '%')
        return -1;
    const int hi = Platform_HexDigit(static_cast<uint32_t>(text[pos + 1]));
    const int lo = Platform_HexDigit(static_cast<uint32_t>(text[pos + 2]));
    if (hi < 0 || lo < 0)
        return -1;
    // A negative digit value rejects the escape. Example: "%4A" gives 4 * 16 + 10 = 74.
    return hi * 16 + lo;
}

// One decoding step: the code units it yields and the characters it consumes; count 0 = end.
struct Step
{
    // One unit for most steps; two only for a surrogate pair built from an escaped UTF-8 sequence
    // above U+FFFF.
    uint32_t units[2];
    int count;
    // Counts input characters, which can differ from count: "%C3%A9" consumes 6 and yields 1 unit.
    size_t consumed;
};

// Escaped bytes from 0x80 up that form one well-formed UTF-8 sequence give that character.
template <class Ch>
bool DecodeEscapedUtf8(const Ch* text, size_t len, size_t pos, int lead, uint32_t& cp, size_t& consumed)
{
    int n;
    uint32_t min;
    // The lead byte picks the sequence length and its payload bits. C0, C1 and bytes above F4 fall
    // to the else branch, because they can only start overlong or too-large sequences.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        n = 2;
        cp = static_cast<uint32_t>(lead & 0x1F);
        min = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        n = 3;
        cp = static_cast<uint32_t>(lead & 0x0F);
        min = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        n = 4;
        cp = static_cast<uint32_t>(lead & 0x07);
        min = 0x10000;
    }
    else
    {
        return false;
    }
    // Each continuation byte must be a further "%hh" escape in 80..BF; a missing escape gives -1
    // and fails too. Example: "%C3%A9" gives cp 3, then (3 << 6) | 0x29 = 0xE9.
    for (int i = 1; i < n; ++i)
    {
        const int b = EscapedByte(text, len, pos + 3 * static_cast<size_t>(i));
        if (b < 0x80 || b > 0xBF)
            return false;
        cp = (cp << 6) | static_cast<uint32_t>(b & 0x3F);
    }
    // min rejects overlong forms (E0 80 80 would give 0 < 0x800), and the other tests reject
    // values past U+10FFFF and surrogate code points such as ED A0 80 = 0xD800.
    if (cp < min || cp > 0x10FFFF || Core_IsSurrogate(cp))
        return false;
    consumed = 3 * static_cast<size_t>(n);
    return true;
}

template <class Ch> Step NextStep(const Ch* text, size_t len, size_t pos, bool wide)
{
    Step s{{0, 0}, 0, 0};
    if (pos >= len)
        return s;
    // Going through the unsigned type keeps a char byte above 0x7F from sign-extending, so c stays
    // in 0..255 for narrow text.
    const uint32_t c = static_cast<std::make_unsigned_t<Ch>>(text[pos]);
    if (c == '+')
    {
        s.units[0] = ' ';
        s.count = 1;
        s.consumed = 1;
        return s;
    }
    if (c != '%')
    {
        s.units[0] = c;
        s.count = 1;
        s.consumed = 1;
        return s;
    }
    // This ends the whole decode, not just the escape, so "ab%" and "ab%4" both yield "ab".
    if (len - pos < 3)
        return s; // a trailing incomplete escape is dropped
    const int b = EscapedByte(text, len, pos);
    if (b <= 0)
    {
        // Not an escape, or an escaped terminator that would cut the value: the "%" stands
        // for itself and the following characters are read as they are.
        s.units[0] = '%';
        s.count = 1;
        s.consumed = 1;
        return s;
    }
    s.consumed = 3;
    s.count = 1;
    // The raw byte is the default unit. Narrow text always keeps it; wide text keeps it when it is
    // below 0x80 or the UTF-8 sequence is malformed, so a lone "%E9" in wide text gives U+00E9.
    s.units[0] = static_cast<uint32_t>(b);
    uint32_t cp = 0;
    size_t consumed = 0;
    if (wide && b >= 0x80 && DecodeEscapedUtf8(text, len, pos, b, cp, consumed))
    {
        s.consumed = consumed;
        // Code points above U+FFFF are split into a surrogate pair. Example: U+1F600 gives 0xF600
        // after the subtraction, then D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            s.units[0] = 0xD800 + (cp >> 10);
            s.units[1] = 0xDC00 + (cp & 0x3FF);
            s.count = 2;
        }
        else
        {
            s.units[0] = cp;
        }
    }
    return s;
}

// size counts the terminator; a negative length means the text runs to its terminator.
template <class Ch> int32_t Decode(const Ch* text, Ch* buffer, size_t size, ptrdiff_t length, bool wide)
{
    if (text == nullptr || buffer == nullptr || size == 0)
        return WEB_RESULT_INVALID_ARG;
    const size_t len = length < 0 ? std::char_traits<Ch>::length(text) : static_cast<size_t>(length);
    size_t pos = 0, out = 0;
    for (;;)
    {
        const Step s = NextStep(text, len, pos, wide);
        if (s.count == 0)
        {
            buffer[out] = 0;
            return WEB_RESULT_OK;
        }
        // The last slot is kept for the terminator, and a surrogate pair is never split: with one
        // free slot left, both units are dropped. Example: size 4 holds at most three units.
        if (out + static_cast<size_t>(s.count) > size - 1)
        {
            // Cut, but terminated: a caller that ignores the result still holds a text.
            buffer[out] = 0;
            return WEB_RESULT_BUFFER_FULL;
        }
        for (int i = 0; i < s.count; ++i)
            buffer[out++] = static_cast<Ch>(s.units[i]);
        pos += s.consumed;
    }
}

const char16_t kHexDigitsUtf16[] = u"0123456789ABCDEF";

// The RFC 3986 unreserved characters; they are copied unescaped.
bool IsUnreserved(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Appends the escapes of one character to out; false for a lone surrogate. Advances pos.
bool EncodeOne(const char16_t* text, size_t len, size_t& pos, char16_t* out, int& count)
{
    // Writes at most 12 units (four UTF-8 bytes of three characters each), which is the piece size
    // both callers pass. On failure pos is left unchanged.
    uint32_t c = text[pos];
    count = 0;
    if (IsUnreserved(c))
    {
        out[count++] = static_cast<char16_t>(c);
        ++pos;
        return true;
    }
    if (c == ' ')
    {
        // '+' is not unreserved, so a literal '+' is escaped as "%2B". A decoder that reads '+' as
        // a space therefore still gets both back correctly.
        out[count++] = u'+';
        ++pos;
        return true;
    }
    size_t used = 1;
    if (Core_IsHighSurrogate(c))
    {
        // A high surrogate needs a low one right after it; together they encode as one code point
        // and consume two input units.
        if (pos + 1 >= len || !Core_IsLowSurrogate(text[pos + 1]))
            return false;
        c = Core_CombineSurrogates(c, text[pos + 1]);
        used = 2;
    }
    else if (Core_IsLowSurrogate(c))
    {
        return false;
    }
    char bytes[4];
    // The UTF-8 bytes of the code point become "%hh" escapes; U+00E9 becomes "%C3%A9", count 6.
    const size_t n = Core_EncodeUtf8(c, bytes);
    for (size_t i = 0; i < n; ++i)
    {
        // The cast to an unsigned byte keeps b >> 4 within 0..15 when char is signed.
        const auto b = static_cast<uint8_t>(bytes[i]);
        out[count++] = u'%';
        out[count++] = kHexDigitsUtf16[b >> 4];
        out[count++] = kHexDigitsUtf16[b & 0x0F];
    }
    pos += used;
    return true;
}

// Indexed by header id; id 0 has no name.
#define WEB_HEADER_NAME_LIST(X)                                                                              \
    X("Host")                                                                                                \
    X("Connection")                                                                                          \
    X("Accept-Encoding")                                                                                     \
    X("Accept")                                                                                              \
    X("Accept-Language")                                                                                     \
    X("Accept-Charset")                                                                                      \
    X("User-Agent")                                                                                          \
    X("Referer")                                                                                             \
    X("Cache-Control")                                                                                       \
    X("Content-Type")                                                                                        \
    X("Set-Cookie")                                                                                          \
    X("Content-Encoding")                                                                                    \
    X("Transfer-Encoding")                                                                                   \
    X("Server")                                                                                              \
    X("Content-Length")                                                                                      \
    X("Date")                                                                                                \
    X("WWW-Authenticate")                                                                                    \
    X("Authorization")                                                                                       \
    X("Content-Disposition")                                                                                 \
    X("If-Modified-Since")                                                                                   \
    X("Last-Modified")                                                                                       \
    X("Allow")

#define WEB_HEADER_NAME_A(n) n,
#define WEB_HEADER_NAME_W(n) u"" n,

// Both tables are expanded from one list, so a given id gives the same name in both widths; slot 0
// is null.
const char16_t* const kHeaderNamesW[] = {nullptr, WEB_HEADER_NAME_LIST(WEB_HEADER_NAME_W)};
const char* const kHeaderNamesA[] = {nullptr, WEB_HEADER_NAME_LIST(WEB_HEADER_NAME_A)};
constexpr uint32_t kHeaderCount = sizeof kHeaderNamesA / sizeof kHeaderNamesA[0];
// Ties the table length to WEB_HEADER_ALLOW being the last id, so adding a header id without a
// name fails to compile.
static_assert(kHeaderCount == WEB_HEADER_ALLOW + 1);

bool EqualsNoCase(const char* a, const char* b)
{
    // A null text compares unequal, so the Parse functions return 0 for null.
    return a != nullptr && Core_StrCompareNoCase(a, b) == 0;
}

bool IsLeapYear(int y)
{
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12. In HttpDateText the month test comes first in the condition, so the index
    // stays inside the table.
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// 0 = Sunday; computed from the date so that a wrong weekday field never reaches the wire.
int Weekday(int y, int m, int d)
{
    // Days from 1970-01-01 (a Thursday) by the civil-calendar formula.
    y -= m <= 2;
    // Years are grouped in 400-year eras of 146097 days; the - 399 rounds the division down for
    // negative years.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Counts days from 1 March, which places February last in the year: March gives (0 + 2) / 5 =
    // 0, January (1530 + 2) / 5 = 306.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468;
    // days is negative before 1970 and % can then return a negative value; + 11 keeps the sum
    // positive: -1 gives 10 % 7 = 3, one weekday before 4.
    return static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 -> 4
}

// The date text in ASCII; false for an invalid time.
bool HttpDateText(const SYSTEMTIME& st, char out[40])
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Any field out of range returns false, and PutDate reports that as an invalid argument. The
    // month test comes before DaysInMonth.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999)
        return false;
    // A four-digit year gives exactly 29 characters and a five-digit year 30, both within the
    // 40-byte buffer.
    std::snprintf(out, 40, "%s, %02u %s %04u %02u:%02u:%02u GMT",
                  kDays[Weekday(st.wYear, st.wMonth, st.wDay)], static_cast<unsigned>(st.wDay),
                  kMonths[st.wMonth - 1], static_cast<unsigned>(st.wYear), static_cast<unsigned>(st.wHour),
                  static_cast<unsigned>(st.wMinute), static_cast<unsigned>(st.wSecond));
    return true;
}

// *pnWritten is zeroed first and buffer[0] is cleared on failure when size allows, so a caller
// never reads a stale date. The copy widens each ASCII byte, terminator included.
template <class Ch> int32_t PutDate(const SYSTEMTIME* time, Ch* buffer, size_t size, size_t* pnWritten)
{
    if (pnWritten)
        *pnWritten = 0;
    if (buffer == nullptr || time == nullptr)
        return WEB_RESULT_INVALID_ARG;
    char text[40];
    if (!HttpDateText(*time, text))
    {
        if (size > 0)
            buffer[0] = 0;
        return WEB_RESULT_INVALID_ARG;
    }
    const size_t len = std::strlen(text);
    // The terminator needs room as well: a 29-character date needs a size of at least 30.
    if (len + 1 > size)
    {
        if (size > 0)
            buffer[0] = 0;
        return WEB_RESULT_BUFFER_FULL;
    }
    for (size_t i = 0; i <= len; ++i)
        buffer[i] = static_cast<Ch>(text[i]);
    if (pnWritten)
        *pnWritten = len;
    return WEB_RESULT_OK;
}

template <class Ch> int32_t PutDate(const FILETIME* time, Ch* buffer, size_t size, size_t* pnWritten)
{
    if (pnWritten)
        *pnWritten = 0;
    if (buffer == nullptr || time == nullptr)
        return WEB_RESULT_INVALID_ARG;
    SYSTEMTIME st{};
    // A FILETIME that does not convert is reported as failed rather than as an invalid argument;
    // the text is then checked again by the SYSTEMTIME overload.
    if (!Core_FileTimeToSystemTime(*time, st))
    {
        if (size > 0)
            buffer[0] = 0;
        return WEB_RESULT_FAILED;
    }
    return PutDate(&st, buffer, size, pnWritten);
}

} // namespace

Web_CQueryString::Web_CQueryString() : m_map(4) {}

Web_CQueryString::~Web_CQueryString() = default;

void Web_CQueryString::Clear()
{
    m_map.RemoveAll();
}

int32_t Web_CQueryString::Parse(const char16_t* text)
{
    // The map is emptied first, so an empty or null text leaves no pairs; the result is always 0.
    Clear();
    if (text == nullptr || *text == 0)
        return 0;
    const std::u16string_view all(text);
    size_t start = 0;
    for (;;)
    {
        const size_t amp = all.find(u'&', start);
        const bool last = amp == std::u16string_view::npos;
        const std::u16string_view piece = all.substr(start, last ? std::u16string_view::npos : amp - start);
        // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c". Keys are stored as
        // written and only values are URL-decoded.
        const size_t eq = piece.find(u'=');
        if (eq != std::u16string_view::npos)
        {
            const tstring key(piece.substr(0, eq));
            const std::u16string_view raw = piece.substr(eq + 1);
            m_map.Set(key.c_str(), Web_UrlDecodeString(raw.data(), static_cast<ptrdiff_t>(raw.size())));
        }
        else
        {
            const tstring key(piece);
            // A piece without '=' goes to Set with an empty value when it is last, and to
            // FindOrAdd otherwise.
            if (last)
                m_map.Set(key.c_str(), tstring());
            else
                m_map.FindOrAdd(key.c_str());
        }
        if (last)
            break;
        // A trailing '&' leaves an empty last piece, so "a=1&" also calls Set with an empty key
        // and an empty value.
        start = amp + 1;
    }
    return 0;
}

bool Web_CQueryString::GetValue(const char16_t* key, tstring& value) const
{
    if (key == nullptr)
        return false;
    return m_map.Lookup(key, value);
}

int32_t Web_UrlDecode(const char16_t* text, char16_t* buffer, size_t size, ptrdiff_t length)
{
    // Wide decoding merges escaped UTF-8 sequences into UTF-16; the narrow version keeps each
    // escaped byte as one char.
    return Decode(text, buffer, size, length, true);
}

int32_t Web_UrlDecodeA(const char* text, char* buffer, size_t size, ptrdiff_t length)
{
    return Decode(text, buffer, size, length, false);
}

// Same steps as Decode but without a size limit; null gives an empty string.
tstring Web_UrlDecodeString(const char16_t* text, ptrdiff_t length)
{
    tstring out;
    if (text == nullptr)
        return out;
    const size_t len = length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
    size_t pos = 0;
    for (;;)
    {
        const Step s = NextStep(text, len, pos, true);
        if (s.count == 0)
            break;
        for (int i = 0; i < s.count; ++i)
            out.push_back(static_cast<char16_t>(s.units[i]));
        pos += s.consumed;
    }
    return out;
}

int32_t Web_UrlEncode(const char16_t* text, char16_t* buffer, size_t size, ptrdiff_t length)
{
    if (text == nullptr || buffer == nullptr || size == 0)
        return WEB_RESULT_INVALID_ARG;
    const size_t len = length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
    size_t pos = 0, out = 0;
    while (pos < len)
    {
        char16_t piece[12];
        int count = 0;
        if (!EncodeOne(text, len, pos, piece, count))
        {
            // A character that cannot be encoded discards everything written so far.
            buffer[0] = 0;
            return WEB_RESULT_FAILED;
        }
        // Escapes are added whole or not at all. Example: size 3 with "é" (6 units) returns
        // buffer-full with an empty text.
        if (out + static_cast<size_t>(count) > size - 1)
        {
            buffer[out] = 0;
            return WEB_RESULT_BUFFER_FULL;
        }
        for (int i = 0; i < count; ++i)
            buffer[out++] = piece[i];
    }
    buffer[out] = 0;
    return WEB_RESULT_OK;
}

// Builds into a local string, so out is assigned only on success and cleared on failure.
int32_t Web_UrlEncodeString(const tstring& text, tstring& out)
{
    tstring result;
    size_t pos = 0;
    while (pos < text.size())
    {
        char16_t piece[12];
        int count = 0;
        if (!EncodeOne(text.data(), text.size(), pos, piece, count))
        {
            out.clear();
            return WEB_RESULT_FAILED;
        }
        result.append(piece, static_cast<size_t>(count));
    }
    out = result;
    return WEB_RESULT_OK;
}

const char16_t* Web_GetHeaderName(uint32_t id)
{
    // Ids past the table and id 0 both give null.
    return id < kHeaderCount ? kHeaderNamesW[id] : nullptr;
}

const char* Web_GetHeaderNameA(uint32_t id, size_t* pnLength)
{
    const char* name = id < kHeaderCount ? kHeaderNamesA[id] : nullptr;
    // The length is 0 when there is no name.
    if (pnLength)
        *pnLength = name ? std::strlen(name) : 0;
    return name;
}

const char* Web_GetMethodName(int32_t method)
{
    switch (method)
    {
    case WEB_METHOD_GET:
        return "GET";
    case WEB_METHOD_POST:
        return "POST";
    case WEB_METHOD_HEAD:
        return "HEAD";
    case WEB_METHOD_OPTIONS:
        return "OPTIONS";
    default:
        return "Unknown";
    }
}

int32_t Web_ParseMethod(const char* text)
{
    if (EqualsNoCase(text, "GET"))
        return WEB_METHOD_GET;
    if (EqualsNoCase(text, "POST"))
        return WEB_METHOD_POST;
    if (EqualsNoCase(text, "OPTIONS"))
        return WEB_METHOD_OPTIONS;
    return 0;
}

const char* Web_GetVersionName(int32_t version)
{
    switch (version)
    {
    case WEB_VERSION_1_0:
        return "HTTP/1.0";
    case WEB_VERSION_1_1:
        return "HTTP/1.1";
    default:
        return "Unknown";
    }
}

int32_t Web_ParseVersion(const char* text)
{
    if (EqualsNoCase(text, "HTTP/1.1"))
        return WEB_VERSION_1_1;
    if (EqualsNoCase(text, "HTTP/1.0"))
        return WEB_VERSION_1_0;
    return 0;
}

const char16_t* Web_GetSchemeName(int32_t scheme)
{
    switch (scheme)
    {
    case WEB_SCHEME_HTTP:
        return u"http";
    case WEB_SCHEME_HTTPS:
        return u"https";
    case WEB_SCHEME_FTP:
        return u"ftp";
    default:
        // Unknown schemes give an empty text, not null; the narrow version below does the same.
        return u"";
    }
}

const char* Web_GetSchemeNameA(int32_t scheme)
{
    switch (scheme)
    {
    case WEB_SCHEME_HTTP:
        return "http";
    case WEB_SCHEME_HTTPS:
        return "https";
    case WEB_SCHEME_FTP:
        return "ftp";
    default:
        return "";
    }
}

int32_t Web_GetSchemeDefaultPort(int32_t scheme)
{
    switch (scheme)
    {
    case WEB_SCHEME_HTTP:
        return 80;
    case WEB_SCHEME_HTTPS:
        return 443;
    case WEB_SCHEME_FTP:
        return 21;
    default:
        // -1 marks a scheme with no known port.
        return -1;
    }
}

// The four overloads share the two PutDate templates, so both widths produce the same text.
int32_t Web_FormatHttpDate(const SYSTEMTIME* time, char* buffer, size_t size, size_t* pnWritten)
{
    return PutDate(time, buffer, size, pnWritten);
}

int32_t Web_FormatHttpDate(const SYSTEMTIME* time, char16_t* buffer, size_t size, size_t* pnWritten)
{
    return PutDate(time, buffer, size, pnWritten);
}

int32_t Web_FormatHttpDate(const FILETIME* time, char* buffer, size_t size, size_t* pnWritten)
{
    return PutDate(time, buffer, size, pnWritten);
}

int32_t Web_FormatHttpDate(const FILETIME* time, char16_t* buffer, size_t size, size_t* pnWritten)
{
    return PutDate(time, buffer, size, pnWritten);
}

int32_t Web_NetworkStartup()
{
    if (Core_SocketStartup() != CORE_RESULT_OK)
        return WEB_RESULT_FAILED;
    // When SSL fails to start, the socket layer is cleaned up again before returning failure.
    if (Core_SslStartup() != CORE_RESULT_OK)
    {
        Core_SocketCleanup();
        return WEB_RESULT_FAILED;
    }
    return WEB_RESULT_OK;
}

int32_t Web_NetworkCleanup()
{
    // Both cleanups run even when the first fails; SSL goes first, the reverse of startup.
    const CORE_RESULT ssl = Core_SslCleanup();
    const CORE_RESULT sock = Core_SocketCleanup();
    return ssl == CORE_RESULT_OK && sock == CORE_RESULT_OK ? WEB_RESULT_OK : WEB_RESULT_FAILED;
}

int32_t Web_ResolveAddress(const char16_t* host, uint16_t port, sockaddr_in* address)
{
    if (host == nullptr || address == nullptr)
        return WEB_RESULT_INVALID_ARG;
    // Any resolver error becomes WEB_RESULT_FAILED; the port is passed through unchanged.
    return Core_ResolveAddress(host, address, port) == CORE_RESULT_OK ? WEB_RESULT_OK : WEB_RESULT_FAILED;
}
