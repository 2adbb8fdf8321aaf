/*
 * Implements the XML test helpers: UTF-16 to UTF-8 conversion for assertions, a builder for nested
 * elements, a log sink that stores each entry as one "level|source|message" line, and a stream
 * over an in-memory string. Read and GetData share one position, one piece size and one failure
 * offset, so copying and in-place reading see the same pieces and fail at the same byte.
 */
#include "XmlTestSupport.h"

#include <algorithm>
#include <cstring>

#include "core/StrFunc.h"

std::string XmlTestUtf8(const std::u16string& text)
{
    return Core_Utf16ToUtf8(text);
}

// Writes every opening tag first, then every closing tag, so depth 0 yields an empty string.
std::string XmlTestNested(const char* tag, uint32_t depth)
{
    std::string s;
    for (uint32_t i = 0; i < depth; ++i)
        s += std::string("<") + tag + ">";
    for (uint32_t i = 0; i < depth; ++i)
        s += std::string("</") + tag + ">";
    return s;
}

void XmlTestLog::Log(uint32_t level, const char16_t* source, const char16_t* message,
                     const FILETIME* /*time*/)
{
    std::string line = std::to_string(level) + "|";
    if (source != nullptr)
        line += Core_Utf16ToUtf8(source, Core_StrLen(source));
    line += "|";
    if (message != nullptr)
        line += Core_Utf16ToUtf8(message, Core_StrLen(message));
    m_lines.push_back(line);
}

CORE_RESULT XmlTestStream::Write(const uint8_t* data, uint32_t length)
{
    if (m_failWrites)
        return CORE_RESULT_WRITE_ERROR;
    m_written.append(reinterpret_cast<const char*>(data), length);
    return CORE_RESULT_OK;
}

CORE_RESULT XmlTestStream::Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end)
{
    // Every call is counted, including ones that fail or report the end.
    ++m_readCalls;
    count = 0;
    end = false;
    // The failure check comes before the end check, so a failure offset at or beyond the data's
    // size turns the end of the data into a read error.
    if (m_pos >= m_failAt)
        return CORE_RESULT_READ_ERROR;
    if (m_pos >= m_bytes.size())
    {
        end = true;
        return CORE_RESULT_END_REACHED;
    }
    size_t n = std::min<size_t>(capacity, m_bytes.size() - m_pos);
    if (m_piece != 0)
        n = std::min<size_t>(n, m_piece);
    // Pieces are cut short at the failure offset. The bytes before it are delivered, and only the
    // next call fails.
    if (m_failAt != NO_FAILURE)
        n = std::min(n, m_failAt - m_pos);
    std::memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
    count = static_cast<uint32_t>(n);
    // `end` is already true on the call that returns the last bytes, so a reader need not make one
    // more call to learn it.
    end = m_pos >= m_bytes.size();
    return CORE_RESULT_OK;
}

CORE_RESULT XmlTestStream::GetData(const uint8_t*& data, uint32_t& count)
{
    if (!m_inPlace)
        return CORE_RESULT_NOT_IMPLEMENTED;
    count = 0;
    if (m_pos >= m_failAt)
        return CORE_RESULT_READ_ERROR;
    if (m_pos >= m_bytes.size())
        return CORE_RESULT_END_REACHED;
    // Offers the rest of the data without copying, limited by the piece size and the failure
    // offset. The position moves only when Skip is called.
    size_t n = m_bytes.size() - m_pos;
    if (m_piece != 0)
        n = std::min<size_t>(n, m_piece);
    if (m_failAt != NO_FAILURE)
        n = std::min(n, m_failAt - m_pos);
    data = reinterpret_cast<const uint8_t*>(m_bytes.data() + m_pos);
    count = static_cast<uint32_t>(n);
    return CORE_RESULT_OK;
}

CORE_RESULT XmlTestStream::Skip(uint32_t count)
{
    if (!m_inPlace)
        return CORE_RESULT_NOT_IMPLEMENTED;
    // The position is clamped to the data's size, so skipping past the end simply reaches the end.
    m_pos = std::min(m_bytes.size(), m_pos + count);
    return CORE_RESULT_OK;
}

CORE_RESULT XmlTestStream::GetSize(uint32_t& size)
{
    size = static_cast<uint32_t>(m_bytes.size());
    return CORE_RESULT_OK;
}
