#pragma once
// The text side of the web client: parsed URL queries, percent-encoding and decoding, the HTTP
// header, method, version and scheme names, the HTTP date, the network start-up pair and the
// IPv4 address resolution of a host name.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "core/FileTime.h"
#include "core/Map.h"
#include "core/TString.h"
#include "core/WebResult.h"

// A URL query ("a=1&b=2") as a case-insensitive map from key to decoded value.
class Web_CQueryString
{
public:
    Web_CQueryString();
    virtual ~Web_CQueryString();

    // Keys are kept as written; values are URL-decoded. Always 0.
    int32_t Parse(const char16_t* text);
    int32_t Parse(const tstring& text) { return Parse(text.c_str()); }
    void Clear();
    // False when the key (any case) is absent.
    bool GetValue(const char16_t* key, tstring& value) const;
    bool GetValue(const tstring& key, tstring& value) const { return GetValue(key.c_str(), value); }
    int GetCount() const { return m_map.GetCount(); }

private:
    Core_CCIStringMap<tstring> m_map;
};

// Percent-decoding: "+" is a blank, "%hh" the byte hh, a "%" not followed by two hex digits
// stands for itself, and a trailing incomplete escape is dropped. Escaped bytes that form UTF-8
// become that character; other escaped bytes from 0x80 up become the code unit of the same
// value. "%00" is kept as the three characters, so a value is never cut short by an escaped
// terminator. length < 0: the text is zero-terminated. The output is always terminated: 0, 2
// for null arguments or size 0, 11 when it was cut to fit.
int32_t Web_UrlDecode(const char16_t* text, char16_t* buffer, size_t size, ptrdiff_t length = -1);
int32_t Web_UrlDecodeA(const char* text, char* buffer, size_t size, ptrdiff_t length = -1);
// The whole decoded text (same rules, no size limit).
tstring Web_UrlDecodeString(const char16_t* text, ptrdiff_t length = -1);

// Percent-encoding of a query value: A-Z a-z 0-9 - . _ ~ stay, a blank becomes "+", every other
// character is written as the "%HH" escapes of its UTF-8 bytes (a surrogate pair is one
// character). 0; 2 null arguments or size 0; 1 a lone surrogate; 11 when the output and its
// terminator do not fit (the output is then terminated where it was cut).
int32_t Web_UrlEncode(const char16_t* text, char16_t* buffer, size_t size, ptrdiff_t length = -1);
// The whole encoded text; 0 or 1 (lone surrogate: out is empty).
int32_t Web_UrlEncodeString(const tstring& text, tstring& out);

// HTTP header ids.
enum : uint32_t
{
    WEB_HEADER_HOST = 1,
    WEB_HEADER_CONNECTION = 2,
    WEB_HEADER_ACCEPT_ENCODING = 3,
    WEB_HEADER_ACCEPT = 4,
    WEB_HEADER_ACCEPT_LANGUAGE = 5,
    WEB_HEADER_ACCEPT_CHARSET = 6,
    WEB_HEADER_USER_AGENT = 7,
    WEB_HEADER_REFERER = 8,
    WEB_HEADER_CACHE_CONTROL = 9,
    WEB_HEADER_CONTENT_TYPE = 10,
    WEB_HEADER_SET_COOKIE = 11,
    WEB_HEADER_CONTENT_ENCODING = 12,
    WEB_HEADER_TRANSFER_ENCODING = 13,
    WEB_HEADER_SERVER = 14,
    WEB_HEADER_CONTENT_LENGTH = 15,
    WEB_HEADER_DATE = 16,
    WEB_HEADER_WWW_AUTHENTICATE = 17,
    WEB_HEADER_AUTHORIZATION = 18,
    WEB_HEADER_CONTENT_DISPOSITION = 19,
    WEB_HEADER_IF_MODIFIED_SINCE = 20,
    WEB_HEADER_LAST_MODIFIED = 21,
    WEB_HEADER_ALLOW = 22,
};
// Name of a header id, or null for any other id.
const char16_t* Web_GetHeaderName(uint32_t id);
const char* Web_GetHeaderNameA(uint32_t id, size_t* pnLength = nullptr);

enum : int32_t
{
    WEB_METHOD_GET = 1,
    WEB_METHOD_POST = 2,
    WEB_METHOD_HEAD = 3,
    WEB_METHOD_OPTIONS = 4,
};
// "GET", "POST", "HEAD", "OPTIONS"; "Unknown" for any other value.
const char* Web_GetMethodName(int32_t method);
// Any case: GET 1, POST 2, OPTIONS 4; 0 for anything else (HEAD included: it is not served).
int32_t Web_ParseMethod(const char* text);

enum : int32_t
{
    WEB_VERSION_1_0 = 1,
    WEB_VERSION_1_1 = 2,
};
const char* Web_GetVersionName(int32_t version); // "HTTP/1.0", "HTTP/1.1", "Unknown"
int32_t Web_ParseVersion(const char* text);      // any case; 0 for anything else

enum : int32_t
{
    WEB_SCHEME_HTTP = 0,
    WEB_SCHEME_HTTPS = 1,
    WEB_SCHEME_FTP = 2,
};
const char16_t* Web_GetSchemeName(int32_t scheme); // "" for any other value
const char* Web_GetSchemeNameA(int32_t scheme);
int32_t Web_GetSchemeDefaultPort(int32_t scheme); // 80, 443, 21; -1 for any other value

// "Sun, 06 Nov 1994 08:49:37 GMT" (English names whatever the locale). 0; 2 null buffer or
// invalid time; 1 a FILETIME that cannot be converted; 11 output that does not fit (the buffer
// then holds the empty text). pnWritten receives the characters written without the terminator.
int32_t Web_FormatHttpDate(const SYSTEMTIME* time, char* buffer, size_t size, size_t* pnWritten = nullptr);
int32_t Web_FormatHttpDate(const SYSTEMTIME* time, char16_t* buffer, size_t size,
                           size_t* pnWritten = nullptr);
int32_t Web_FormatHttpDate(const FILETIME* time, char* buffer, size_t size, size_t* pnWritten = nullptr);
int32_t Web_FormatHttpDate(const FILETIME* time, char16_t* buffer, size_t size, size_t* pnWritten = nullptr);

// Socket start-up then secure-socket start-up, and the reverse; 1 when either fails.
int32_t Web_NetworkStartup();
int32_t Web_NetworkCleanup();

// A dotted address, or else a host name looked up for IPv4; fills family, port (network order)
// and address. 0; 2 for null arguments; 1 (record zeroed) when the name cannot be resolved.
int32_t Web_ResolveAddress(const char16_t* host, uint16_t port, sockaddr_in* address);
