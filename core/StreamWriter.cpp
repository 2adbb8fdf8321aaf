/*
 * Turns text into UTF-8 bytes for a Core_CStream, with XML escaping. EscapeUnits walks UTF-16 code
 * points, replaces unpaired surrogates and characters XML cannot carry with U+FFFD, and hands each
 * entity or UTF-8 sequence to a sink: a fixed buffer for the Core_XmlEscape functions, a counter
 * for the length query, or the writer's Append. Core_CStreamWriter collects bytes in its own
 * buffer and passes them to the target when the buffer fills or Flush runs, and its destructor
 * flushes. A high surrogate that ends one WriteWide call waits in m_pendingHigh; the next
 * WriteWide may complete it, while any other write or Flush first emits U+FFFD for it.
 */
#include "core/StreamWriter.h"

#include <algorithm>
#include <cstring>

#include "core/StrFunc.h"
#include "core/VarValue.h"

namespace
{

constexpr char32_t kReplacementCodePoint = 0xFFFD;

// The entity for a character, or null when it is written as it is. Characters that XML
// 1.0 cannot carry at all are not handled here (see IsXmlForbidden).
const char* EntityFor(char32_t c, bool attribute)
{
    // Quotes and apostrophes are escaped in element text as well as in attributes, so one output
    // fits either place.
    switch (c)
    {
    case u'"':
        return "&quot;";
    case u'&':
        return "&amp;";
    case u'\'':
        return "&#39;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    // A parser turns a literal CR (and CR LF) into LF everywhere, and TAB and LF into
    // blanks inside attribute values; references keep them as they were.
    case u'\r':
        return "&#13;";
    case u'\t':
        return attribute ? "&#9;" : nullptr;
    case u'\n':
        return attribute ? "&#10;" : nullptr;
    default:
        return nullptr;
    }
}

bool IsXmlForbidden(char32_t c)
{
    // Control characters below 0x20 other than TAB, LF and CR are forbidden, and so are U+FFFE and
    // U+FFFF: 0x01 is forbidden, 0x09 is not.
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

// Walks the code points of UTF-16 text (count units, or up to the NUL when count is
// SIZE_MAX), handing sink(bytes, n) each escaped piece. Unpaired surrogates become
// U+FFFD. Stops early when sink returns false.
template <class Sink> bool EscapeUnits(const char16_t* text, size_t count, bool attribute, Sink&& sink)
{
    char utf8[4];
    // With count SIZE_MAX the loop runs up to the NUL; otherwise it covers exactly count units,
    // and an embedded NUL then becomes U+FFFD as a forbidden character.
    for (size_t i = 0; count == SIZE_MAX ? text[i] != 0 : i < count; ++i)
    {
        char32_t c = text[i];
        if (Core_IsHighSurrogate(c))
        {
            // A high surrogate in the last counted unit has no partner to look at, so next is 0
            // and it becomes U+FFFD; in NUL-terminated text, text[i+1] is at worst the terminator.
            char32_t next = (count == SIZE_MAX || i + 1 < count) ? text[i + 1] : 0;
            if (Core_IsLowSurrogate(next))
            {
                c = Core_CombineSurrogates(c, next);
                // The low half is consumed here, so the loop does not meet it again as an unpaired
                // surrogate.
                ++i;
            }
            else
            {
                c = kReplacementCodePoint;
            }
        }
        else if (Core_IsLowSurrogate(c) || IsXmlForbidden(c))
        {
            c = kReplacementCodePoint;
        }
        // Replacement happens before the entity lookup, so U+FFFD always goes out as UTF-8, never
        // as an entity.
        if (const char* entity = EntityFor(c, attribute))
        {
            if (!sink(entity, std::strlen(entity)))
                return false;
        }
        else
        {
            size_t n = Core_EncodeUtf8(c, utf8);
            if (!sink(utf8, n))
                return false;
        }
    }
    return true;
}

// Copies pieces into a fixed output, keeping room for the NUL.
struct EscapeBufferSink
{
    char* output;
    size_t size;
    size_t used = 0;
    bool operator()(const char* bytes, size_t n)
    {
        // One byte always stays free for the terminator: with size 8 and 5 used, a 3-byte piece is
        // refused. A refused piece leaves used unchanged.
        if (n >= size - used)
            return false;
        std::memcpy(output + used, bytes, n);
        used += n;
        return true;
    }
};

// Runs escape(sink) into a fixed output and terminates it; the output holds the empty text
// when the escaped form does not fit.
template <class Escape>
CORE_RESULT EscapeIntoBuffer(bool haveText, char* output, size_t outputSize, size_t* length, Escape&& escape)
{
    if (length != nullptr)
        *length = 0;
    if (!haveText || output == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // There is no room even for the terminator.
    if (outputSize == 0)
        return CORE_RESULT_BUFFER_TOO_SMALL;
    EscapeBufferSink sink{output, outputSize};
    if (!escape(sink))
    {
        // On overflow the output is cut to empty rather than left holding a partial, possibly
        // half-escaped text.
        output[0] = 0;
        return CORE_RESULT_BUFFER_TOO_SMALL;
    }
    output[sink.used] = 0;
    if (length != nullptr)
        *length = sink.used;
    return CORE_RESULT_OK;
}

} // namespace

CORE_RESULT Core_XmlEscapeW(const char16_t* text, char* output, size_t outputSize, size_t* length,
                            bool attribute)
{
    return EscapeIntoBuffer(text != nullptr, output, outputSize, length, [&](EscapeBufferSink& sink) {
        return EscapeUnits(text, SIZE_MAX, attribute, sink);
    });
}

size_t Core_XmlEscapedLengthW(const char16_t* text, bool attribute)
{
    if (text == nullptr)
        return 0;
    size_t total = 0;
    // The counting sink never refuses, so the whole text is measured; the result excludes the
    // terminator, so a buffer for Core_XmlEscapeW needs one byte more.
    EscapeUnits(text, SIZE_MAX, attribute, [&total](const char*, size_t n) {
        total += n;
        return true;
    });
    return total;
}

CORE_RESULT Core_XmlEscapeA(const char* text, char* output, size_t outputSize, size_t* length, bool attribute)
{
    return EscapeIntoBuffer(text != nullptr, output, outputSize, length, [&](EscapeBufferSink& sink) {
        static const char kReplacementUtf8[] = "\xEF\xBF\xBD";
        // Bytes are copied as they are; multi-byte sequences pass through untouched because
        // none of their bytes is below 0x80.
        const char* run = text;
        // Plain bytes are gathered into a run and passed to the sink in one piece when an entity,
        // a replacement or the terminator ends the run. For "a<b", "a" goes out at '<', then
        // "&lt;", then "b" at the NUL.
        for (const char* p = text;; ++p)
        {
            unsigned char c = static_cast<unsigned char>(*p);
            const char* entity = nullptr;
            size_t entityLength = 0;
            if (c != 0)
            {
                entity = EntityFor(c, attribute);
                if (entity == nullptr && IsXmlForbidden(c))
                    entity = kReplacementUtf8;
                if (entity == nullptr)
                    continue;
                entityLength = std::strlen(entity);
            }
            if ((p > run && !sink(run, static_cast<size_t>(p - run))) ||
                (entity != nullptr && !sink(entity, entityLength)))
                return false;
            if (c == 0)
                return true;
            run = p + 1;
        }
    });
}

// ---------------------------------------------------------------------------------------
// Core_CStreamWriter

Core_CStreamWriter::Core_CStreamWriter(Core_CStream& target, uint32_t bufferSize)
    : m_capacity(std::max<uint32_t>(bufferSize, 256)), m_buffer(new uint8_t[m_capacity]), m_target(target)
{
}

// Pending data is flushed; any error is dropped because a destructor cannot report it.
Core_CStreamWriter::~Core_CStreamWriter()
{
    (void)Flush();
    delete[] m_buffer;
}

CORE_RESULT Core_CStreamWriter::ResolvePending()
{
    if (m_pendingHigh == 0)
        return CORE_RESULT_OK;
    // The pending unit is cleared before the append, so a failed append does not leave it to be
    // emitted again; the lone high surrogate becomes U+FFFD.
    m_pendingHigh = 0;
    char utf8[4];
    size_t n = Core_EncodeUtf8(kReplacementCodePoint, utf8);
    return Append(utf8, n);
}

CORE_RESULT Core_CStreamWriter::FlushBuffer()
{
    // An empty buffer makes no call to the target, so flushing an idle writer never writes to it.
    if (m_used == 0)
        return CORE_RESULT_OK;
    uint32_t used = m_used;
    m_used = 0; // the bytes are gone whatever the target answers
    return m_target.Write(m_buffer, used);
}

CORE_RESULT Core_CStreamWriter::Append(const void* data, size_t count)
{
    // With capacity 256 and 200 used, a 100-byte piece first flushes the 200 bytes and is then
    // copied into the empty buffer; a 1000-byte piece flushes and then goes to the target
    // directly. Flushing first keeps all bytes in order.
    if (count > m_capacity - m_used)
    {
        CORE_RESULT result = FlushBuffer();
        if (result != CORE_RESULT_OK)
            return result;
    }
    if (count > m_capacity - m_used)
    {
        // Larger than the whole buffer: straight to the target, in pieces a stream can take.
        const auto* p = static_cast<const uint8_t*>(data);
        while (count > 0)
        {
            // The target's Write takes a uint32_t length, so data beyond that limit is split.
            uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX));
            CORE_RESULT result = m_target.Write(p, piece);
            if (result != CORE_RESULT_OK)
                return result;
            p += piece;
            count -= piece;
        }
        return CORE_RESULT_OK;
    }
    std::memcpy(m_buffer + m_used, data, count);
    m_used += static_cast<uint32_t>(count);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CStreamWriter::Flush()
{
    CORE_RESULT pending = ResolvePending();
    CORE_RESULT result = FlushBuffer();
    // Both steps run even if the first fails, and the pending error takes precedence.
    return pending != CORE_RESULT_OK ? pending : result;
}

CORE_RESULT Core_CStreamWriter::Write(const void* data, uint32_t count)
{
    if (count == 0)
        return CORE_RESULT_OK;
    if (data == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // Resolving first puts the replacement ahead of the new bytes, in the order they were written.
    CORE_RESULT result = ResolvePending();
    if (result != CORE_RESULT_OK)
        return result;
    return Append(data, count);
}

CORE_RESULT Core_CStreamWriter::WriteChar(char byte)
{
    CORE_RESULT result = ResolvePending();
    if (result != CORE_RESULT_OK)
        return result;
    return Append(&byte, 1);
}

CORE_RESULT Core_CStreamWriter::WriteWide(const char16_t* text, size_t count)
{
    if (count == 0)
        return CORE_RESULT_OK;
    if (text == nullptr)
        return CORE_RESULT_INVALID_ARG;
    size_t i = 0;
    // A low surrogate at the start of this piece completes the pair held from the previous call;
    // anything else first turns the held half into U+FFFD.
    if (m_pendingHigh != 0)
    {
        if (Core_IsLowSurrogate(text[0]))
        {
            const char32_t c = Core_CombineSurrogates(m_pendingHigh, text[0]);
            m_pendingHigh = 0;
            char utf8[4];
            CORE_RESULT result = Append(utf8, Core_EncodeUtf8(c, utf8));
            if (result != CORE_RESULT_OK)
                return result;
            i = 1;
        }
        else
        {
            CORE_RESULT result = ResolvePending();
            if (result != CORE_RESULT_OK)
                return result;
        }
    }
    size_t end = count;
    // A trailing high surrogate is held back: for count 3 with a high surrogate last, units 0 and
    // 1 are written and the third waits. end > i skips the check when every unit was already used
    // to complete a pair.
    if (end > i && Core_IsHighSurrogate(text[end - 1]))
    {
        // A high surrogate at the very end waits for its partner in the next piece.
        --end;
        m_pendingHigh = text[end];
    }
    // Convert straight into the free part of the buffer, flushing whenever it fills.
    char utf8[4];
    for (; i < end; ++i)
    {
        char32_t c = text[i];
        if (Core_IsHighSurrogate(c))
        {
            if (i + 1 < end && Core_IsLowSurrogate(text[i + 1]))
            {
                c = Core_CombineSurrogates(c, text[i + 1]);
                ++i;
            }
            else
            {
                c = kReplacementCodePoint;
            }
        }
        else if (Core_IsLowSurrogate(c))
        {
            c = kReplacementCodePoint;
        }
        // ASCII goes straight into the buffer while there is room; other code points, or a full
        // buffer, go through Append, which flushes as needed.
        if (c < 0x80 && m_used < m_capacity)
        {
            m_buffer[m_used++] = static_cast<uint8_t>(c);
            continue;
        }
        CORE_RESULT result = Append(utf8, Core_EncodeUtf8(c, utf8));
        if (result != CORE_RESULT_OK)
        {
            // The held high surrogate is dropped on failure so it cannot pair with unrelated text
            // later.
            m_pendingHigh = 0;
            return result;
        }
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CStreamWriter::WriteText(const char16_t* text)
{
    if (text == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // For an empty string WriteWide returns at once, so a held high surrogate stays pending.
    return WriteWide(text, std::char_traits<char16_t>::length(text));
}

Core_CStreamWriter& Core_CStreamWriter::AppendText(const char16_t* text)
{
    (void)WriteText(text);
    // The result is discarded so calls can be chained.
    return *this;
}

CORE_RESULT Core_CStreamWriter::WriteTextA(const char* text)
{
    if (text == nullptr)
        return CORE_RESULT_INVALID_ARG;
    size_t length = std::strlen(text);
    if (length == 0)
        return CORE_RESULT_OK;
    CORE_RESULT result = ResolvePending();
    if (result != CORE_RESULT_OK)
        return result;
    // The bytes go out as given, without escaping or encoding checks.
    return Append(text, length);
}

Core_CStreamWriter& Core_CStreamWriter::AppendTextA(const char* text)
{
    (void)WriteTextA(text);
    return *this;
}

CORE_RESULT Core_CStreamWriter::WriteEscaped(const char16_t* text, size_t count, bool attribute)
{
    // A null text is accepted only when there is nothing to write.
    if (text == nullptr)
        return count == 0 ? CORE_RESULT_OK : CORE_RESULT_INVALID_ARG;
    CORE_RESULT result = ResolvePending();
    if (result != CORE_RESULT_OK)
        return result;
    // The sink records the first Append failure and stops the walk, so that failure is what the
    // method returns.
    EscapeUnits(text, count, attribute, [this, &result](const char* bytes, size_t n) {
        result = Append(bytes, n);
        return result == CORE_RESULT_OK;
    });
    return result;
}

CORE_RESULT Core_CStreamWriter::WriteString(const tstring& text)
{
    // Written in text mode, so TAB and LF stay literal.
    return WriteEscaped(text.data(), text.size(), false);
}

CORE_RESULT Core_CStreamWriter::WriteValue(const Core_CVarValue& value, uint32_t language)
{
    tstring text;
    CORE_RESULT conversion = CORE_RESULT_OK;
    if (!value.GetString(text, &conversion, language))
        return CORE_RESULT_FAILED;
    // Values are escaped in attribute mode because they land between quotes, so TAB and LF are
    // kept as references.
    return WriteEscaped(text.data(), text.size(), true);
}

CORE_RESULT Core_CStreamWriter::WriteAttributeA(const char* name, const Core_CVarValue& value,
                                                uint32_t language, int nameLength)
{
    if (name == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // A negative nameLength means the name is NUL-terminated; the name is written unescaped.
    size_t length = nameLength < 0 ? std::strlen(name) : static_cast<size_t>(nameLength);
    CORE_RESULT result = ResolvePending();
    if (result == CORE_RESULT_OK)
        result = Append(name, length);
    if (result == CORE_RESULT_OK)
        result = Append("=\"", 2);
    if (result != CORE_RESULT_OK)
        return result;
    // The closing quote and trailing blank are written even when the value fails, keeping the
    // quotes balanced, and a value error takes precedence. The output has the form name="value"
    // followed by one blank.
    CORE_RESULT valueResult = WriteValue(value, language);
    result = Append("\" ", 2);
    return valueResult != CORE_RESULT_OK ? valueResult : result;
}

CORE_RESULT Core_CStreamWriter::WriteAttributeW(const char16_t* name, const Core_CVarValue& value,
                                                uint32_t language, int nameLength)
{
    if (name == nullptr)
        return CORE_RESULT_INVALID_ARG;
    size_t length =
        nameLength < 0 ? std::char_traits<char16_t>::length(name) : static_cast<size_t>(nameLength);
    CORE_RESULT result = ResolvePending();
    if (result == CORE_RESULT_OK)
        result = WriteWide(name, length);
    if (result == CORE_RESULT_OK)
        result = ResolvePending(); // a name never leaves half a pair
    if (result == CORE_RESULT_OK)
        result = Append("=\"", 2);
    if (result != CORE_RESULT_OK)
        return result;
    CORE_RESULT valueResult = WriteValue(value, language);
    result = Append("\" ", 2);
    return valueResult != CORE_RESULT_OK ? valueResult : result;
}

CORE_RESULT Core_CStreamWriter::WriteAttributeText(const char* name, const char* value, int nameLength)
{
    if (name == nullptr || value == nullptr)
        return CORE_RESULT_INVALID_ARG;
    size_t length = nameLength < 0 ? std::strlen(name) : static_cast<size_t>(nameLength);
    CORE_RESULT result = ResolvePending();
    if (result == CORE_RESULT_OK)
        result = Append(name, length);
    if (result == CORE_RESULT_OK)
        result = Append("=\"", 2);
    // Unlike the other attribute writers, this one writes the value unescaped, so it must already
    // be fit for a quoted attribute.
    if (result == CORE_RESULT_OK)
        result = Append(value, std::strlen(value));
    if (result == CORE_RESULT_OK)
        result = Append("\" ", 2);
    return result;
}

CORE_RESULT Core_CStreamWriter::WriteStream(Core_CStream& source, bool wide)
{
    if (!wide)
    {
        uint8_t buffer[256];
        for (;;)
        {
            uint32_t count = 0;
            bool end = false;
            // Any Read result other than CORE_RESULT_OK, END_REACHED included, ends the copy with
            // CORE_RESULT_OK.
            if (source.Read(buffer, sizeof buffer, count, end) != CORE_RESULT_OK)
                return CORE_RESULT_OK;
            CORE_RESULT result = Write(buffer, count);
            if (result != CORE_RESULT_OK)
                return result;
            if (end)
                return CORE_RESULT_OK;
        }
    }
    // UTF-16LE: an odd byte at the end of one read is joined with the next read, and a
    // surrogate pair split between reads is joined by WriteWide.
    uint8_t bytes[513];
    // 256 units is the most one pass can decode from 513 bytes.
    char16_t units[256];
    uint32_t carried = 0;
    for (;;)
    {
        uint32_t count = 0;
        bool end = false;
        // Reading lands after the carried byte; 512 bytes plus one carried byte exactly fill the
        // array.
        if (source.Read(bytes + carried, 512, count, end) != CORE_RESULT_OK)
            return CORE_RESULT_OK;
        uint32_t total = carried + count;
        uint32_t unitCount = total / 2;
        for (uint32_t k = 0; k < unitCount; ++k)
            units[k] = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        carried = total % 2;
        // With 1 byte carried and 512 read, 256 units are decoded and byte 512 moves to the front
        // for the next pass.
        if (carried != 0)
            bytes[0] = bytes[total - 1];
        CORE_RESULT result = WriteWide(units, unitCount);
        if (result != CORE_RESULT_OK)
            return result;
        if (end)
            return CORE_RESULT_OK;
    }
}
