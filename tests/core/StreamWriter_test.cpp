/*
 * Tests XML escaping through Core_XmlEscapeW and Core_XmlEscapeA, and the buffered
 * Core_CStreamWriter that sits in front of a Core_CStream. RecordingStream plays both target and
 * source. As a target it logs each Write length and keeps the bytes only when its scripted
 * writeResult is OK. As a source it hands out its text in pieces of at most chunk bytes. Together
 * these let the tests see when the writer flushes, when it passes a block straight through, and
 * how it joins UTF-16 split across calls or reads. Writers are scoped in braces so their
 * destructor flushes before the target is checked.
 */
#include "core/StreamWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/VarValue.h"

namespace
{

// Records every Write call; reads hand out its source in pieces of at most `chunk` bytes.
class RecordingStream : public Core_CStream
{
public:
    // A failed write still appears in writes but adds no bytes to written.
    CORE_RESULT Write(const uint8_t* data, uint32_t length) override
    {
        writes.push_back(length);
        if (writeResult == CORE_RESULT_OK)
            written.append(reinterpret_cast<const char*>(data), length);
        return writeResult;
    }
    CORE_RESULT Flush() override { return CORE_RESULT_OK; }
    // end is never set to true; exhaustion shows only as END_REACHED with a count of 0 on the
    // following call.
    CORE_RESULT Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end) override
    {
        // chunk defaults to 0xFFFFFFFF, so unless a test lowers it the caller's capacity or the
        // remaining source decides the count.
        count = std::min<uint32_t>({capacity, chunk, static_cast<uint32_t>(source.size() - pos)});
        end = false;
        if (count == 0)
            return CORE_RESULT_END_REACHED;
        std::memcpy(buffer, source.data() + pos, count);
        pos += count;
        return CORE_RESULT_OK;
    }
    // Reports the bytes written, not the size of source.
    CORE_RESULT GetSize(uint32_t& size) override
    {
        size = static_cast<uint32_t>(written.size());
        return CORE_RESULT_OK;
    }

    std::string written;
    std::vector<uint32_t> writes;
    CORE_RESULT writeResult = CORE_RESULT_OK;
    std::string source;
    size_t pos = 0;
    uint32_t chunk = 0xFFFFFFFF;
};

// Each unit is stored low byte first; é (0x00E9) becomes E9 00, the layout WriteStream reads when
// its second argument is true.
std::string Utf16LE(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text)
    {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The UTF-8 bytes of U+FFFD, the replacement character.
const char* const kFFFD = "\xEF\xBF\xBD";

// ---------------------------------------------------------------------------------------
// Escaping

TEST(XmlEscape, WideTable)
{
    struct Case
    {
        std::u16string text;
        bool attribute;
        std::string escaped;
    };
    // The five markup characters become entities, the apostrophe as &#39;. C0 controls other than
    // TAB, LF and CR, lone surrogates and U+FFFE become U+FFFD. In attribute mode TAB, LF and CR
    // become character references; in content only CR does.
    const Case cases[] = {
        {u"a<b & 'c' \"d\"", false, "a&lt;b &amp; &#39;c&#39; &quot;d&quot;"},
        {u"x>y", true, "x&gt;y"},
        {u"\u00e9\u20ac", false, "\xC3\xA9\xE2\x82\xAC"}, // non-ASCII is converted, not escaped
        {u"\U0001F600", false, "\xF0\x9F\x98\x80"},       // surrogate pair
        {u"a\x01"
         u"b\x1F"
         u"c\uFFFE",
         false, std::string("a") + kFFFD + "b" + kFFFD + "c" + kFFFD},
        {u"x\xD800y", false, std::string("x") + kFFFD + "y"}, // lone high surrogate
        {u"\xDC00", true, kFFFD},                             // lone low surrogate
        {u"t\tl\nc\r", true, "t&#9;l&#10;c&#13;"},            // survive a reload as attribute
        {u"t\tl\nc\r", false, "t\tl\nc&#13;"},                // content keeps TAB and LF
        {u"", false, ""},
    };
    for (const Case& c : cases)
    {
        char output[128];
        size_t length = 99;
        // length receives the bytes written without the terminator, and Core_XmlEscapedLengthW
        // must predict the same count.
        EXPECT_EQ(Core_XmlEscapeW(c.text.c_str(), output, sizeof output, &length, c.attribute),
                  CORE_RESULT_OK);
        EXPECT_EQ(std::string(output), c.escaped);
        EXPECT_EQ(length, c.escaped.size());
        EXPECT_EQ(Core_XmlEscapedLengthW(c.text.c_str(), c.attribute), c.escaped.size());
    }
}

// Sizes include the terminator: "x" needs 2, "&" needs 6 for "&amp;", é needs 3 as UTF-8, and ""
// needs 1, so size 0 fails.
TEST(XmlEscape, WideOutputSizes)
{
    struct Case
    {
        const char16_t* text;
        size_t size;
        CORE_RESULT result;
    };
    for (Case c : {Case{u"x", 2, CORE_RESULT_OK}, Case{u"x", 1, CORE_RESULT_BUFFER_TOO_SMALL},
                   Case{u"&", 6, CORE_RESULT_OK}, Case{u"&", 5, CORE_RESULT_BUFFER_TOO_SMALL},
                   Case{u"\u00e9", 3, CORE_RESULT_OK}, Case{u"\u00e9", 2, CORE_RESULT_BUFFER_TOO_SMALL},
                   Case{u"", 1, CORE_RESULT_OK}, Case{u"", 0, CORE_RESULT_BUFFER_TOO_SMALL}})
    {
        // The "junk" content shows the output is terminated after each call with a size above 0,
        // including failed ones.
        char output[8] = "junk";
        // The length pointer may be null.
        EXPECT_EQ(Core_XmlEscapeW(c.text, output, c.size, nullptr), c.result) << c.size;
        if (c.size > 0)
        {
            EXPECT_LT(std::strlen(output), c.size) << "always terminated";
        }
    }
    char output[4];
    // A null text or a null output buffer is refused.
    EXPECT_EQ(Core_XmlEscapeW(nullptr, output, 4), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(Core_XmlEscapeW(u"x", nullptr, 4), CORE_RESULT_INVALID_ARG);
}

TEST(XmlEscape, NarrowTable)
{
    struct Case
    {
        const char* text;
        bool attribute;
        size_t size;
        CORE_RESULT result;
        std::string escaped;
    };
    // Narrow text is UTF-8: a valid é is copied unchanged and BEL becomes U+FFFD. "ab&" expands to
    // "ab&amp;", 7 bytes plus the terminator, so size 7 is too small; output is only checked when
    // the call succeeds.
    const Case cases[] = {
        {"a<b & 'c' \"d\">", false, 64, CORE_RESULT_OK, "a&lt;b &amp; &#39;c&#39; &quot;d&quot;&gt;"},
        {"\xC3\xA9 ok", false, 64, CORE_RESULT_OK, "\xC3\xA9 ok"},
        {"bell\x07", false, 64, CORE_RESULT_OK, std::string("bell") + kFFFD},
        {"a\tb\n", true, 64, CORE_RESULT_OK, "a&#9;b&#10;"},
        {"x", false, 2, CORE_RESULT_OK, "x"},
        {"x", false, 1, CORE_RESULT_BUFFER_TOO_SMALL, ""},
        {"&", false, 6, CORE_RESULT_OK, "&amp;"},
        {"&", false, 5, CORE_RESULT_BUFFER_TOO_SMALL, ""},
        {"ab&", false, 7, CORE_RESULT_BUFFER_TOO_SMALL, ""},
    };
    for (const Case& c : cases)
    {
        char output[64];
        size_t length = 0;
        EXPECT_EQ(Core_XmlEscapeA(c.text, output, c.size, &length, c.attribute), c.result) << c.text;
        if (c.result == CORE_RESULT_OK)
        {
            EXPECT_EQ(std::string(output), c.escaped);
            EXPECT_EQ(length, c.escaped.size());
        }
    }
    char output[4];
    // A null text is refused.
    EXPECT_EQ(Core_XmlEscapeA(nullptr, output, 4), CORE_RESULT_INVALID_ARG);
}

// ---------------------------------------------------------------------------------------
// Writer

TEST(StreamWriter, CapacityHasAFloor)
{
    // A requested capacity below 256 is raised to 256; larger ones are kept.
    RecordingStream target;
    Core_CStreamWriter small(target, 10);
    EXPECT_EQ(small.GetCapacity(), 256u);
    Core_CStreamWriter large(target, 4096);
    EXPECT_EQ(large.GetCapacity(), 4096u);
}

TEST(StreamWriter, LargeBlockGoesStraightThrough)
{
    RecordingStream target;
    {
        Core_CStreamWriter writer(target, 256);
        std::string ten(10, 'a'), thousand(1000, 'b');
        // Ten bytes fit the 256-byte buffer, so the target has not been called yet.
        EXPECT_EQ(writer.Write(ten.data(), 10), CORE_RESULT_OK);
        EXPECT_TRUE(target.writes.empty());
        // A block larger than the buffer sends the buffered 10 bytes first, then the 1000 bytes as
        // one call, keeping the order.
        EXPECT_EQ(writer.Write(thousand.data(), 1000), CORE_RESULT_OK);
        EXPECT_EQ(target.writes, (std::vector<uint32_t>{10, 1000}));
        EXPECT_EQ(writer.WriteChar('c'), CORE_RESULT_OK);
        EXPECT_EQ(writer.GetUsed(), 1u);
    }
    // The destructor flushed the last byte.
    EXPECT_EQ(target.writes.back(), 1u);
    EXPECT_EQ(target.written, std::string(10, 'a') + std::string(1000, 'b') + "c");
}

// A failed flush returns the target's error and drops the buffered bytes, so the next Flush has
// nothing to send and returns OK.
TEST(StreamWriter, FailedFlushReportsAndDiscards)
{
    RecordingStream target;
    target.writeResult = CORE_RESULT_WRITE_ERROR;
    Core_CStreamWriter writer(target, 256);
    writer.WriteTextA("abc");
    EXPECT_EQ(writer.Flush(), CORE_RESULT_WRITE_ERROR);
    EXPECT_EQ(writer.GetUsed(), 0u);
    EXPECT_EQ(writer.Flush(), CORE_RESULT_OK); // nothing left to write
}

TEST(StreamWriter, WideTextLongerThanTheBufferIsConvertedInPieces)
{
    RecordingStream target;
    std::u16string text;
    std::string expected;
    // 234 é at 2 bytes, 233 U+1F600 at 4 and 233 z at 1 give 1633 UTF-8 bytes, far past the
    // 256-byte buffer. The conversion must go in pieces without splitting a surrogate pair at a
    // piece edge.
    for (int i = 0; i < 700; ++i)
    {
        text += i % 3 == 0 ? u"\u00e9" : (i % 3 == 1 ? u"\U0001F600" : u"z");
        expected += i % 3 == 0 ? "\xC3\xA9" : (i % 3 == 1 ? "\xF0\x9F\x98\x80" : "z");
    }
    {
        Core_CStreamWriter writer(target, 256);
        EXPECT_EQ(writer.WriteWide(text.data(), text.size()), CORE_RESULT_OK);
    }
    EXPECT_EQ(target.written, expected);
}

TEST(StreamWriter, SurrogatePairSplitBetweenCallsIsJoined)
{
    RecordingStream target;
    const std::u16string pair = u"\U0001F600";
    {
        Core_CStreamWriter writer(target, 256);
        // The call ends on a high surrogate; the writer holds it until the next WriteWide supplies
        // DE00, then emits the joined four bytes.
        EXPECT_EQ(writer.WriteWide(u"a\xD83D", 2), CORE_RESULT_OK);
        EXPECT_EQ(writer.WriteWide(u"\xDE00"
                                   u"b",
                                   2),
                  CORE_RESULT_OK);
        // A high surrogate that never gets its partner is replaced at the next other write.
        EXPECT_EQ(writer.WriteWide(u"\xD83D", 1), CORE_RESULT_OK);
        EXPECT_EQ(writer.WriteTextA("!"), CORE_RESULT_OK);
        // This high surrogate is still pending when the writer is destroyed and comes out as
        // U+FFFD then, as the expected tail shows.
        EXPECT_EQ(writer.WriteWide(u"\xD83D", 1), CORE_RESULT_OK);
    }
    EXPECT_EQ(target.written, std::string("a\xF0\x9F\x98\x80") + "b" + kFFFD + "!" + kFFFD);
}

TEST(StreamWriter, WideStreamJoinsOddBytesAndPairsAcrossReads)
{
    std::u16string text = u"<\u00e9\U0001F600x\U0001F601>";
    std::string expected = "<\xC3\xA9\xF0\x9F\x98\x80x\xF0\x9F\x98\x81>";
    // Chunks of 1, 3 and 5 bytes split code units across reads, so the writer must carry an odd
    // byte as well as a pending high surrogate into the next read.
    for (uint32_t chunk : {1u, 3u, 5u, 1024u})
    {
        RecordingStream source;
        source.source = Utf16LE(text);
        source.chunk = chunk;
        RecordingStream target;
        {
            Core_CStreamWriter writer(target, 256);
            EXPECT_EQ(writer.WriteStream(source, true), CORE_RESULT_OK);
        }
        EXPECT_EQ(target.written, expected) << chunk;
    }
}

TEST(StreamWriter, NarrowStreamIsCopied)
{
    RecordingStream source;
    // With false the stream is copied byte for byte: "<raw>" is not escaped, and 77-byte reads
    // cross the 256-byte buffer.
    source.source = std::string(1000, 'q') + "<raw>";
    source.chunk = 77;
    RecordingStream target;
    {
        Core_CStreamWriter writer(target, 256);
        EXPECT_EQ(writer.WriteStream(source, false), CORE_RESULT_OK);
    }
    EXPECT_EQ(target.written, source.source);

    RecordingStream failing;
    failing.writeResult = CORE_RESULT_WRITE_ERROR;
    source.pos = 0;
    Core_CStreamWriter writer(failing, 256);
    // The target's write error is passed back from WriteStream.
    EXPECT_EQ(writer.WriteStream(source, false), CORE_RESULT_WRITE_ERROR);
}

TEST(StreamWriter, WriteStringEscapesTextOfAnyLength)
{
    struct Case
    {
        std::u16string text;
        std::string expected;
    };
    // 200 quotes become 200 × 6 = 1200 bytes, well past the 256-byte buffer.
    std::string quotes;
    for (int i = 0; i < 200; ++i)
        quotes += "&quot;";
    const Case cases[] = {
        {std::u16string(600, u'p'), std::string(600, 'p')},
        {std::u16string(200, u'"'), quotes}, // six bytes per character
        {u"a\x02<b>\r\n", std::string("a") + kFFFD + "&lt;b&gt;&#13;\n"},
    };
    for (const Case& c : cases)
    {
        RecordingStream target;
        {
            Core_CStreamWriter writer(target, 256);
            EXPECT_EQ(writer.WriteString(tstring(c.text)), CORE_RESULT_OK);
        }
        EXPECT_EQ(target.written, c.expected);
    }
}

TEST(StreamWriter, TextAndPrintfAreNotEscaped)
{
    RecordingStream target;
    {
        Core_CStreamWriter writer(target, 256);
        // AppendText and AppendTextA return the writer so they chain, and neither escapes.
        writer.AppendText(u"<a>").AppendTextA("<b>");
        // %s takes wide text and %S narrow text here, and Printf output is not escaped either.
        EXPECT_EQ(writer.Printf(u"<%s n=\"%d\" %S/>", u"\u00e9", 42, "x"), CORE_RESULT_OK);
        // A null text is refused.
        EXPECT_EQ(writer.WriteText(nullptr), CORE_RESULT_INVALID_ARG);
    }
    EXPECT_EQ(target.written, "<a><b><\xC3\xA9 n=\"42\" x/>");
}

TEST(StreamWriter, Attributes)
{
    RecordingStream target;
    {
        Core_CStreamWriter writer(target, 256);
        // Each attribute is written as name="value" followed by a space, with the value escaped by
        // the attribute rules.
        EXPECT_EQ(writer.WriteAttributeW(u"id", Core_CVarValue(7u)), CORE_RESULT_OK);
        EXPECT_EQ(writer.WriteAttributeA("name", Core_CVarValue(u"a\"b\n\tc<")), CORE_RESULT_OK);
        EXPECT_EQ(writer.WriteAttributeA("neg", Core_CVarValue(int32_t(-5))), CORE_RESULT_OK);
        // With the extra arguments 1 and 4 the name comes out as "long", and true is written as
        // "1".
        EXPECT_EQ(writer.WriteAttributeA("longname", Core_CVarValue(true), 1, 4), CORE_RESULT_OK);
        // WriteAttributeText writes its value as given, so "&amp;" is not escaped a second time.
        EXPECT_EQ(writer.WriteAttributeText("raw", "&amp;"), CORE_RESULT_OK);
    }
    EXPECT_EQ(target.written,
              "id=\"7\" name=\"a&quot;b&#10;&#9;c&lt;\" neg=\"-5\" long=\"1\" raw=\"&amp;\" ");
}

} // namespace
