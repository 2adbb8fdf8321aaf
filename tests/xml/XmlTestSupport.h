// Test helpers of the XML library: a log sink that keeps every entry, and a byte stream over
// a string that reads in chosen pieces and can fail on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/LogStream.h"
#include "core/Stream.h"

// Keeps each entry as "level|source|message" (UTF-8).
class XmlTestLog : public Core_CLogStream
{
public:
    void Log(uint32_t level, const char16_t* source, const char16_t* message,
             const FILETIME* time = nullptr) override;
    std::vector<std::string> m_lines;
};

// Reads the bytes of a string. Read hands out at most `piece` bytes per call (0: as many as
// asked). With failAt set, a Read that reaches that offset fails with CORE_RESULT_READ_ERROR
// (bytes before it are still returned by earlier calls). With inPlace, GetData and Skip work
// (so parsers can read without copying); otherwise they answer CORE_RESULT_NOT_IMPLEMENTED.
class XmlTestStream : public Core_CStream
{
public:
    explicit XmlTestStream(std::string bytes, uint32_t piece = 0, bool inPlace = false)
        : m_bytes(std::move(bytes)), m_piece(piece), m_inPlace(inPlace)
    {
    }

    static constexpr size_t NO_FAILURE = SIZE_MAX;
    size_t m_failAt = NO_FAILURE;
    size_t m_readCalls = 0;
    std::string m_written;
    bool m_failWrites = false;

    CORE_RESULT Write(const uint8_t* data, uint32_t length) override;
    CORE_RESULT Flush() override { return CORE_RESULT_OK; }
    CORE_RESULT Read(uint8_t* buffer, uint32_t capacity, uint32_t& count, bool& end) override;
    CORE_RESULT GetData(const uint8_t*& data, uint32_t& count) override;
    CORE_RESULT Skip(uint32_t count) override;
    CORE_RESULT GetSize(uint32_t& size) override;

private:
    std::string m_bytes;
    size_t m_pos = 0;
    uint32_t m_piece;
    bool m_inPlace;
};

// UTF-8 text of a UTF-16 text, for readable assertions.
std::string XmlTestUtf8(const std::u16string& text);

// depth elements of that tag, each inside the one before: "<t><t></t></t>" for depth 2.
std::string XmlTestNested(const char* tag, uint32_t depth);
