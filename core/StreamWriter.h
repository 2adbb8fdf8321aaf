// Buffered UTF-8 text writer over a Core_CStream, and the XML escaping of texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Format.h"
#include "core/Result.h"
#include "core/Stream.h"
#include "core/TString.h"

class Core_CVarValue;

// Escapes the XML special characters of text into UTF-8 with a terminating NUL; length
// (optional) excludes the NUL. Besides the five entities (&quot; &amp; &#39; &lt; &gt;),
// control characters that XML 1.0 cannot carry (and U+FFFE, U+FFFF) become U+FFFD, and
// so do unpaired surrogates. A parser turns a literal CR into LF, and inside attribute
// values TAB and LF into blanks: CR is always written as &#13;, and with attribute set
// TAB and LF as &#9; and &#10;, so that the text survives a reload. Core_XmlEscapeA
// escapes bytes the same way and passes every byte from 0x80 up unchanged.
CORE_RESULT Core_XmlEscapeW(const char16_t* text, char* output, size_t outputSize, size_t* length = nullptr,
                            bool attribute = false);
CORE_RESULT Core_XmlEscapeA(const char* text, char* output, size_t outputSize, size_t* length = nullptr,
                            bool attribute = false);
// Length in bytes of the escaped UTF-8 form (without the NUL).
size_t Core_XmlEscapedLengthW(const char16_t* text, bool attribute = false);

class Core_CStreamWriter
{
public:
    // The buffer holds at least 256 bytes. The target is not owned and must outlive the writer.
    Core_CStreamWriter(Core_CStream& target, uint32_t bufferSize = 4096);
    ~Core_CStreamWriter(); // flushes what is still buffered
    Core_CStreamWriter(const Core_CStreamWriter&) = delete;
    Core_CStreamWriter& operator=(const Core_CStreamWriter&) = delete;

    CORE_RESULT Flush();
    CORE_RESULT Write(const void* data, uint32_t count);
    CORE_RESULT WriteChar(char byte);
    // UTF-16 code units as UTF-8, unescaped. Text longer than the buffer is converted in
    // pieces; a surrogate pair split between two calls is joined (any other write or a
    // Flush in between turns the waiting half into U+FFFD, as for any unpaired surrogate).
    CORE_RESULT WriteWide(const char16_t* text, size_t count);
    CORE_RESULT WriteText(const char16_t* text);
    Core_CStreamWriter& AppendText(const char16_t* text);
    CORE_RESULT WriteTextA(const char* text);
    Core_CStreamWriter& AppendTextA(const char* text);

    // Formats with the text type's rules and writes the result unescaped.
    template <class... A> CORE_RESULT Printf(const char16_t* format, const A&... args)
    {
        tstring text;
        text.Format(format, args...);
        return WriteText(text.c_str());
    }

    // The text XML-escaped (element content); no length limit.
    CORE_RESULT WriteString(const tstring& text);
    // count units XML-escaped as by Core_XmlEscapeW, for element content or (attribute
    // set) a double-quoted attribute value; no buffer limit.
    CORE_RESULT WriteEscaped(const char16_t* text, size_t count, bool attribute);
    // The value's XML attribute text (escaped).
    CORE_RESULT WriteValue(const Core_CVarValue& value, uint32_t language = 1);
    // name="value" followed by one blank.
    CORE_RESULT WriteAttributeA(const char* name, const Core_CVarValue& value, uint32_t language = 1,
                                int nameLength = -1);
    CORE_RESULT WriteAttributeW(const char16_t* name, const Core_CVarValue& value, uint32_t language = 1,
                                int nameLength = -1);
    // name="value" followed by one blank; the value text is written unchanged.
    CORE_RESULT WriteAttributeText(const char* name, const char* value, int nameLength = -1);
    // Copies the rest of source; with wide set the source holds UTF-16LE text.
    CORE_RESULT WriteStream(Core_CStream& source, bool wide);

    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetUsed() const { return m_used; }

private:
    CORE_RESULT ResolvePending();                       // a waiting high surrogate becomes U+FFFD
    CORE_RESULT FlushBuffer();                          // Flush without resolving the pair
    CORE_RESULT Append(const void* data, size_t count); // buffered, or straight through when large

    uint32_t m_capacity;
    uint32_t m_used = 0;
    uint8_t* m_buffer;
    Core_CStream& m_target;
    char16_t m_pendingHigh = 0; // high surrogate waiting for its partner
};
