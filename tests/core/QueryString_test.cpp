/*
 * Tests the URL decoder and encoder in their UTF-16 and narrow forms, the query-string parser, the
 * HTTP name and number tables, the HTTP date formatter, and the network startup and address
 * resolution helpers. Each decoding case runs through both the fixed-buffer call and the
 * string-returning call, so the two paths must agree. Encoding is checked directly and by round
 * trips through the decoder. The network test pairs each startup with a cleanup and compares the
 * shared socket startup count before and after.
 */
#include "core/QueryString.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Socket.h"

namespace
{

// Converts to UTF-8 only for the SCOPED_TRACE messages.
std::string U8(const char16_t* s)
{
    return tstring(s).ToUTF8();
}

TEST(UrlDecode, StepsOfTheDecoder)
{
    struct Case
    {
        const char16_t* in;
        const char16_t* out;
    };
    // An escape takes two hex digits in either case. A '%' followed by non-hex characters is kept
    // as it is, while one cut off by the end of the text is dropped. Escaped bytes that form valid
    // UTF-8 become one character; otherwise each byte becomes the code unit of its value.
    const Case cases[] = {
        {u"a+b", u"a b"},
        {u"%41%42", u"AB"},
        {u"%4a%4A", u"JJ"},
        {u"%zz", u"%zz"},
        {u"100%", u"100"}, // trailing incomplete escape dropped
        {u"1%4", u"1"},    // one digit at the end: dropped too
        {u"%%41", u"%A"},  // a bare "%" stands for itself
        {u"%C3%A9t%C3%A9", u"\u00e9t\u00e9"},
        {u"%F0%9F%98%80", u"\U0001F600"},      // four escaped bytes: one character, a surrogate pair
        {u"%E9", u"\u00e9"},                   // a lone high byte maps to the code unit of its value
        {u"%C3%41", u"\u00c3A"},               // broken sequence: bytes taken one by one
        {u"%ED%A0%80", u"\u00ed\u00a0\u0080"}, // an encoded surrogate is not a character
        {u"\u00e9+", u"\u00e9 "},
        {u"", u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(U8(c.in));
        char16_t buf[32];
        EXPECT_EQ(Web_UrlDecode(c.in, buf, 32), WEB_RESULT_OK);
        EXPECT_EQ(std::u16string(buf), std::u16string(c.out));
        EXPECT_EQ(std::u16string(Web_UrlDecodeString(c.in)), std::u16string(c.out));
    }
}

TEST(UrlDecode, EscapedTerminatorDoesNotCutTheValue)
{
    char16_t buf[32];
    // An escaped zero is left undecoded on all three paths, so the value keeps its seven
    // characters instead of ending after "ab".
    EXPECT_EQ(Web_UrlDecode(u"ab%00cd", buf, 32), WEB_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"ab%00cd");
    char nbuf[32];
    EXPECT_EQ(Web_UrlDecodeA("ab%00cd", nbuf, 32), WEB_RESULT_OK);
    EXPECT_STREQ(nbuf, "ab%00cd");
    Web_CQueryString q;
    q.Parse(u"name=ab%00cd");
    tstring v;
    ASSERT_TRUE(q.GetValue(u"name", v));
    EXPECT_EQ(v.size(), 7u);
}

TEST(UrlDecode, OutputIsAlwaysTerminated)
{
    // Five characters need six units with the terminator.
    char16_t buf[8];
    std::fill(std::begin(buf), std::end(buf), u'#');
    // The size counts the terminator. Six units hold all five characters; five units give four
    // characters plus the terminator and report a full buffer.
    EXPECT_EQ(Web_UrlDecode(u"abcde", buf, 6), WEB_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"abcde");
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(Web_UrlDecode(u"abcde", buf, 5), WEB_RESULT_BUFFER_FULL);
    EXPECT_EQ(buf[4], 0);
    EXPECT_EQ(std::u16string(buf), u"abcd");
    // A surrogate pair is never split by the cut.
    std::fill(std::begin(buf), std::end(buf), u'#');
    // Three units leave room for "a" and one more unit before the terminator, too few for the
    // two-unit pair, so only "a" is written.
    EXPECT_EQ(Web_UrlDecode(u"a%F0%9F%98%80", buf, 3), WEB_RESULT_BUFFER_FULL);
    EXPECT_EQ(std::u16string(buf), u"a");

    char nbuf[4];
    EXPECT_EQ(Web_UrlDecodeA("abcd", nbuf, 4), WEB_RESULT_BUFFER_FULL);
    EXPECT_STREQ(nbuf, "abc");
    // The narrow decoder writes each escaped byte as a raw byte, so "%e9" gives the single byte
    // 0xE9 rather than a UTF-8 pair.
    EXPECT_EQ(Web_UrlDecodeA("%e9", nbuf, 4), WEB_RESULT_OK);
    EXPECT_EQ(static_cast<unsigned char>(nbuf[0]), 0xE9);
    EXPECT_EQ(nbuf[1], 0);
}

TEST(UrlDecode, LengthLimitsAndArguments)
{
    char16_t buf[8];
    // The fourth argument limits how many input units are read, three here.
    EXPECT_EQ(Web_UrlDecode(u"abcdef", buf, 8, 3), WEB_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"abc");
    // An escape cut by the length is incomplete, so it is dropped.
    EXPECT_EQ(Web_UrlDecode(u"a%41", buf, 8, 3), WEB_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"a");
    EXPECT_EQ(Web_UrlDecode(nullptr, buf, 8), WEB_RESULT_INVALID_ARG);
    EXPECT_EQ(Web_UrlDecode(u"a", nullptr, 8), WEB_RESULT_INVALID_ARG);
    // A zero-sized buffer is refused rather than left unterminated.
    EXPECT_EQ(Web_UrlDecode(u"a", buf, 0), WEB_RESULT_INVALID_ARG);
    EXPECT_EQ(Web_UrlDecodeA(nullptr, nullptr, 0), WEB_RESULT_INVALID_ARG);
}

TEST(UrlEncode, EscapesEverythingButUnreserved)
{
    char16_t buf[64];
    // A space becomes '+', and every other character outside letters, digits and -._~ is escaped
    // as its UTF-8 bytes in upper-case hex.
    EXPECT_EQ(Web_UrlEncode(u"a b/", buf, 64), WEB_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"a+b%2F");
    // "a+b%2F" is six characters, so seven units hold it with the terminator and six do not.
    EXPECT_EQ(Web_UrlEncode(u"a b/", buf, 7), WEB_RESULT_OK);
    EXPECT_EQ(Web_UrlEncode(u"a b/", buf, 6), WEB_RESULT_BUFFER_FULL);
    EXPECT_EQ(buf[3], 0); // cut before the escape, terminated
    EXPECT_EQ(Web_UrlEncode(u"AZaz09-._~&=+%?#\u00e9", buf, 64), WEB_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"AZaz09-._~%26%3D%2B%25%3F%23%C3%A9");
    // A surrogate pair is one character of four UTF-8 bytes.
    EXPECT_EQ(Web_UrlEncode(u"\U0001F600", buf, 64), WEB_RESULT_OK);
    EXPECT_EQ(std::u16string(buf), u"%F0%9F%98%80");
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    // A lone high or lone low surrogate has no UTF-8 form, so encoding fails.
    EXPECT_EQ(Web_UrlEncode(lone, buf, 64), WEB_RESULT_FAILED);
    const char16_t loneLow[] = {0xDC00, 0};
    EXPECT_EQ(Web_UrlEncode(loneLow, buf, 64), WEB_RESULT_FAILED);
    EXPECT_EQ(Web_UrlEncode(nullptr, buf, 64), WEB_RESULT_INVALID_ARG);
    EXPECT_EQ(Web_UrlEncode(u"a", buf, 0), WEB_RESULT_INVALID_ARG);
}

TEST(UrlEncode, RoundTripsThroughTheDecoder)
{
    const tstring samples[] = {tstring(u"p@ss w\u00f6rd&x=1"), tstring(u"\U0001F600 100%"),
                               tstring(u"%00+~")};
    for (const tstring& s : samples)
    {
        tstring encoded;
        ASSERT_EQ(Web_UrlEncodeString(s, encoded), WEB_RESULT_OK);
        // Encoded text must contain none of the characters that split or end a query: space, &, =
        // and #.
        EXPECT_EQ(encoded.find_first_of(u" &=#"), std::u16string::npos);
        EXPECT_EQ(std::u16string(Web_UrlDecodeString(encoded.c_str())), std::u16string(s));
    }
}

TEST(QueryString, PairsBareKeysAndCase)
{
    Web_CQueryString q;
    // Parse returns 0 in every case shown here, including empty and null input. Keys match without
    // regard to case.
    EXPECT_EQ(q.Parse(u"ID=5&unit=&flag"), 0);
    tstring v;
    ASSERT_TRUE(q.GetValue(u"id", v));
    EXPECT_EQ(v, tstring(u"5"));
    ASSERT_TRUE(q.GetValue(u"UNIT", v));
    EXPECT_TRUE(v.empty());
    ASSERT_TRUE(q.GetValue(u"flag", v));
    EXPECT_TRUE(v.empty());
    EXPECT_FALSE(q.GetValue(u"missing", v));

    // Values are decoded, keys are not; later pairs replace earlier ones (any case).
    q.Parse(u"a%20b=c+d&x=1&X=2");
    EXPECT_TRUE(q.GetValue(u"a%20b", v));
    EXPECT_EQ(v, tstring(u"c d"));
    EXPECT_TRUE(q.GetValue(u"x", v));
    EXPECT_EQ(v, tstring(u"2"));

    // A bare key in the middle keeps an earlier value; as the last piece it empties it.
    q.Parse(u"k=1&k&z=0");
    EXPECT_TRUE(q.GetValue(u"k", v));
    EXPECT_EQ(v, tstring(u"1"));
    q.Parse(u"k=1&k");
    EXPECT_TRUE(q.GetValue(u"k", v));
    EXPECT_TRUE(v.empty());

    // Only the first "=" separates; empty pieces give the empty key.
    q.Parse(u"f=a=b&&");
    EXPECT_TRUE(q.GetValue(u"f", v));
    EXPECT_EQ(v, tstring(u"a=b"));
    EXPECT_TRUE(q.GetValue(u"", v));

    EXPECT_EQ(q.Parse(u""), 0);
    // Parsing empty text drops the pairs from the previous parse, so the count falls to zero.
    EXPECT_EQ(q.GetCount(), 0);
    EXPECT_EQ(q.Parse(static_cast<const char16_t*>(nullptr)), 0);
}

TEST(HttpNames, Tables)
{
    // Header numbers 1 to 22 have names; 0 and 23 return null.
    EXPECT_EQ(std::u16string(Web_GetHeaderName(1)), u"Host");
    EXPECT_EQ(std::u16string(Web_GetHeaderName(15)), u"Content-Length");
    EXPECT_EQ(std::u16string(Web_GetHeaderName(22)), u"Allow");
    EXPECT_EQ(Web_GetHeaderName(0), nullptr);
    EXPECT_EQ(Web_GetHeaderName(23), nullptr);
    // len starts at 99, so the miss below shows that it is reset to zero.
    size_t len = 99;
    EXPECT_STREQ(Web_GetHeaderNameA(17, &len), "WWW-Authenticate");
    EXPECT_EQ(len, 16u);
    EXPECT_EQ(Web_GetHeaderNameA(40, &len), nullptr);
    EXPECT_EQ(len, 0u);

    EXPECT_STREQ(Web_GetMethodName(3), "HEAD");
    EXPECT_STREQ(Web_GetMethodName(5), "Unknown");
    // Method parsing ignores case but accepts only some names. HEAD has a name yet parses as 0, as
    // does null.
    EXPECT_EQ(Web_ParseMethod("get"), 1);
    EXPECT_EQ(Web_ParseMethod("Post"), 2);
    EXPECT_EQ(Web_ParseMethod("OPTIONS"), 4);
    EXPECT_EQ(Web_ParseMethod("HEAD"), 0);
    EXPECT_EQ(Web_ParseMethod(nullptr), 0);
    EXPECT_STREQ(Web_GetVersionName(2), "HTTP/1.1");
    EXPECT_STREQ(Web_GetVersionName(0), "Unknown");
    EXPECT_EQ(Web_ParseVersion("http/1.1"), 2);
    EXPECT_EQ(Web_ParseVersion("HTTP/1.0"), 1);
    // Only the two HTTP/1.x versions parse; anything else gives 0.
    EXPECT_EQ(Web_ParseVersion("HTTP/2"), 0);
    EXPECT_EQ(std::u16string(Web_GetSchemeName(1)), u"https");
    EXPECT_STREQ(Web_GetSchemeNameA(2), "ftp");
    EXPECT_STREQ(Web_GetSchemeNameA(3), "");
    EXPECT_EQ(Web_GetSchemeDefaultPort(0), 80);
    EXPECT_EQ(Web_GetSchemeDefaultPort(1), 443);
    EXPECT_EQ(Web_GetSchemeDefaultPort(2), 21);
    EXPECT_EQ(Web_GetSchemeDefaultPort(-1), -1);
    EXPECT_STREQ(Web_GetResultNameA(13), "WEB_RESULT_CANCELLED");
    EXPECT_STREQ(Web_GetResultNameA(5), "???");
}

TEST(HttpDate, FormatsInEnglishWhateverTheLocale)
{
    SYSTEMTIME st{1994, 11, 3 /* wrong weekday on purpose */, 6, 8, 49, 37, 0};
    char buf[40];
    size_t written = 0;
    // The weekday in the output is computed from the date, not taken from the field set to 3.
    EXPECT_EQ(Web_FormatHttpDate(&st, buf, sizeof buf, &written), WEB_RESULT_OK);
    EXPECT_STREQ(buf, "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(written, 29u);
    char16_t wbuf[40];
    EXPECT_EQ(Web_FormatHttpDate(&st, wbuf, 40, &written), WEB_RESULT_OK);
    EXPECT_EQ(std::u16string(wbuf), u"Sun, 06 Nov 1994 08:49:37 GMT");

    // The narrow buffer needs the 29 characters plus a terminator. At 29 units it fails, and
    // nothing is reported as written.
    EXPECT_EQ(Web_FormatHttpDate(&st, buf, 29, &written), WEB_RESULT_BUFFER_FULL);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(Web_FormatHttpDate(&st, buf, 30, &written), WEB_RESULT_OK);

    // February 29 of a non-leap year, month 13, hour 24, day 0 and the year 1600 are all refused.
    const SYSTEMTIME invalid[] = {
        {2023, 2, 0, 29, 0, 0, 0, 0}, {2023, 13, 0, 1, 0, 0, 0, 0}, {2023, 1, 0, 1, 24, 0, 0, 0},
        {2023, 1, 0, 0, 0, 0, 0, 0},  {1600, 1, 0, 1, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& t : invalid)
        EXPECT_EQ(Web_FormatHttpDate(&t, buf, sizeof buf), WEB_RESULT_INVALID_ARG);
    SYSTEMTIME leap{2024, 2, 0, 29, 23, 59, 59, 999};
    EXPECT_EQ(Web_FormatHttpDate(&leap, buf, sizeof buf), WEB_RESULT_OK);
    EXPECT_STREQ(buf, "Thu, 29 Feb 2024 23:59:59 GMT");
    EXPECT_EQ(Web_FormatHttpDate(static_cast<const SYSTEMTIME*>(nullptr), buf, sizeof buf),
              WEB_RESULT_INVALID_ARG);
    EXPECT_EQ(Web_FormatHttpDate(&st, static_cast<char*>(nullptr), 40), WEB_RESULT_INVALID_ARG);

    // 1970-01-01 00:00:00 is 116444736000000000 ticks after 1601.
    const uint64_t ticks = 116444736000000000ull;
    FILETIME ft{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
    EXPECT_EQ(Web_FormatHttpDate(&ft, buf, sizeof buf), WEB_RESULT_OK);
    EXPECT_STREQ(buf, "Thu, 01 Jan 1970 00:00:00 GMT");
    FILETIME huge{0xFFFFFFFFu, 0xFFFFFFFFu};
    // An all-ones FILETIME fails conversion, which gives a different code from the invalid
    // SYSTEMTIME fields above.
    EXPECT_EQ(Web_FormatHttpDate(&huge, buf, sizeof buf), WEB_RESULT_FAILED);
}

TEST(WebNetwork, StartupPairAndResolution)
{
    // Startup and cleanup each move the shared socket count by one, so the test leaves it at its
    // starting value.
    const int32_t sockets = Core_GetSocketStartupCount();
    ASSERT_EQ(Web_NetworkStartup(), WEB_RESULT_OK);
    EXPECT_EQ(Core_GetSocketStartupCount(), sockets + 1);
    EXPECT_EQ(Web_NetworkCleanup(), WEB_RESULT_OK);
    EXPECT_EQ(Core_GetSocketStartupCount(), sockets);

    sockaddr_in sa{};
    ASSERT_EQ(Web_ResolveAddress(u"127.0.0.1", 8080, &sa), WEB_RESULT_OK);
    EXPECT_EQ(sa.sin_family, AF_INET);
    EXPECT_EQ(sa.sin_port, htons(8080));
    EXPECT_EQ(sa.sin_addr.s_addr, htonl(0x7F000001));
    ASSERT_EQ(Web_ResolveAddress(u"localhost", 80, &sa), WEB_RESULT_OK);
    EXPECT_EQ(sa.sin_family, AF_INET);
    // The port is set to 1, so the failed lookup below shows that the port is reset to 0.
    sa.sin_port = 1;
    EXPECT_EQ(Web_ResolveAddress(u"no-such-host.invalid", 80, &sa), WEB_RESULT_FAILED);
    EXPECT_EQ(sa.sin_port, 0);
    EXPECT_EQ(Web_ResolveAddress(nullptr, 80, &sa), WEB_RESULT_INVALID_ARG);
}

} // namespace
