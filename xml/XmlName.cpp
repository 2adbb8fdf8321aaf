#include "xml/XmlName.h"

#include <expat.h>

#include <string>

#include "core/StrFunc.h"

namespace
{
bool IsAsciiNameChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u':' || c == u'-' || c == u'.';
}

// An empty element of that name is well-formed exactly when the name is one.
bool ExpatTakesName(const std::string& utf8)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        return false; // out of memory: refusing is the safe answer
    const std::string document = "<" + utf8 + "/>";
    const bool bOk = XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) ==
                     XML_STATUS_OK;
    XML_ParserFree(parser);
    return bOk;
}
} // namespace

bool XML_IsWritableName(const char16_t* name, size_t length)
{
    if (name == nullptr || length == 0)
        return false;
    const char16_t first = name[0];
    if ((first >= u'0' && first <= u'9') || first == u'-' || first == u'.')
        return false;
    bool bAscii = true;
    for (size_t i = 0; i < length; ++i)
    {
        const char16_t c = name[i];
        if (c < 0x80)
        {
            if (!IsAsciiNameChar(c))
                return false;
            continue;
        }
        bAscii = false;
        // The UTF-8 form of a lone surrogate is U+FFFD, which would judge another name.
        if (Core_IsHighSurrogate(c))
        {
            if (i + 1 >= length || !Core_IsLowSurrogate(name[i + 1]))
                return false;
            ++i;
        }
        else if (Core_IsLowSurrogate(c))
        {
            return false;
        }
    }
    return bAscii || ExpatTakesName(Core_Utf16ToUtf8(name, length));
}
