#pragma once
// Helpers of the device-document tests: a log sink that keeps every entry, parsing a text
// through a real parser, and readable UTF-8 forms of texts. Header only, so the request
// tests of this folder do not link it.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/LogStream.h"
#include "core/StrFunc.h"
#include "core/Stream.h"
#include "core/TString.h"

// Keeps each entry as "level|source|message" (UTF-8).
class DocTestLog : public Core_CLogStream
{
public:
    void Log(uint32_t level, const char16_t* source, const char16_t* message,
             const FILETIME* /*time*/ = nullptr) override
    {
        std::string line = std::to_string(level) + "|";
        if (source != nullptr)
            line += Core_Utf16ToUtf8(source, Core_StrLen(source));
        line += "|";
        if (message != nullptr)
            line += Core_Utf16ToUtf8(message, Core_StrLen(message));
        m_lines.push_back(line);
    }
    std::vector<std::string> m_lines;
};

inline std::string DocTestUtf8(const std::u16string& text)
{
    return Core_Utf16ToUtf8(text);
}

// The document parsed from the bytes by the parser; null when the parser gives none.
template <class P> auto DocTestParse(P& parser, const std::string& bytes)
{
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    using T = std::remove_pointer_t<decltype(parser.ParseStream(&stream))>;
    return std::unique_ptr<T>(parser.ParseStream(&stream));
}

// One fixture of a document table: its bytes and the expected description of the result
// ("null" when the parser must give none).
struct DocTestCase
{
    const char* name;
    std::string xml;
    std::string expected;
};

inline void PrintTo(const DocTestCase& c, std::ostream* os)
{
    *os << c.name;
}

// Test names from case names: letters and digits kept, the rest '_'.
inline std::string DocTestCaseName(const ::testing::TestParamInfo<DocTestCase>& info)
{
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}
