#include "xml/XmlParser.h"

#include <algorithm>
#include <string>

#include <cstdio>
#include <cstring>
#include <new>

#include "core/StrFunc.h"

namespace
{
// expat takes an int length; stream views are never this large, but a bad one must not wrap.
constexpr uint32_t MAX_CHUNK = 1u << 30;
// The largest part ParseRead gathers before handing it to expat.
constexpr size_t MAX_GATHERED_PART = 4u << 20;

constexpr const char16_t* MALFORMED_PREFIX = u"Malformed XML encountered: ";
constexpr size_t MAX_EXPAT_MESSAGE = 999;
} // namespace

// ---------------------------------------------------------------------------------------------
// XML_CError

XML_CError::XML_CError(const char16_t* message, const char16_t* source, int line, int column,
                       const FILETIME* time)
    : m_sSource(source), m_sMessage(message), m_nLine(line), m_nColumn(column)
{
    if (time != nullptr)
        m_time = *time;
    else
        m_time.SetNow();
}

// ---------------------------------------------------------------------------------------------
// XML_CParser

XML_CParser::XML_CParser()
    : m_parser(nullptr), m_pStartHandler(nullptr), m_pEndHandler(nullptr), m_nDepth(0),
      m_bDepthExceeded(false), m_bFailed(false)
{
    CreateExpatParser();
}

XML_CParser::~XML_CParser()
{
    FreeExpatParser();
    ClearErrors();
}

void XML_CParser::CreateExpatParser()
{
    // No declared encoding: expat takes it from the byte-order mark or the declaration. Only
    // element events are wanted; no external entity is ever loaded (there is no handler for
    // them, parameter entities stay off) and expat's amplification limits stay at their
    // defaults, which stop entity-expansion bombs.
    m_parser = XML_ParserCreate(nullptr);
    if (m_parser == nullptr)
        throw std::bad_alloc();
    StartDocument();
}

void XML_CParser::StartDocument()
{
    XML_SetElementHandler(m_parser, &XML_CParser::OnExpatStart, &XML_CParser::OnExpatEnd);
    XML_SetUserData(m_parser, this);
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    m_nDepth = 0;
    m_bDepthExceeded = false;
    m_bFailed = false;
    m_bGivenUp = false;
}

void XML_CParser::FreeExpatParser()
{
    if (m_parser != nullptr)
    {
        XML_ParserFree(m_parser);
        m_parser = nullptr;
    }
}

void XML_CParser::Reset()
{
    // A parser that polls a device parses the same kind of document every few seconds: expat's
    // reset keeps the buffer and pools it has grown (a new parser would allocate them all again)
    // and clears everything else, the handlers and the entity accounting included.
    if (m_parser != nullptr && XML_ParserReset(m_parser, nullptr) == XML_TRUE)
        StartDocument();
    else
    {
        FreeExpatParser();
        CreateExpatParser();
    }
    ClearErrors();
}

void XML_CParser::ParseChunk(const char* data, int length)
{
    if (length < 0)
        length = 0;
    if (CheckGiveUp())
        return;
    if (XML_Parse(m_parser, data, length, XML_FALSE) == XML_STATUS_ERROR)
    {
        m_bFailed = true;
        // The nesting limit has recorded its own reason, and a document given up is no fault of
        // its own; expat's "parsing aborted" would only say the same.
        if (!m_bDepthExceeded && !m_bGivenUp)
            ReportExpatError();
    }
}

bool XML_CParser::Finish()
{
    if (m_bGivenUp)
        return false;
    if (XML_Parse(m_parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK)
        return true;
    m_bFailed = true;
    if (!m_bDepthExceeded)
        ReportExpatError();
    return false;
}

bool XML_CParser::CheckGiveUp()
{
    if (m_bGivenUp)
        return true;
    if (m_pGiveUp == nullptr || !m_pGiveUp->load(std::memory_order_relaxed))
        return false;
    m_bGivenUp = true;
    m_bFailed = true;
    return true;
}

bool XML_CParser::ParseStream(Core_CStream* stream)
{
    Reset();
    if (stream == nullptr)
        return false;

    CORE_RESULT result;
    const uint8_t* pData = nullptr;
    uint32_t nCount = 0;
    if (stream->GetData(pData, nCount) == CORE_RESULT_OK)
    {
        // The stream can show its bytes in place: parse them without copying.
        for (;;)
        {
            result = stream->GetData(pData, nCount);
            if (result != CORE_RESULT_OK)
                break;
            if (nCount == 0)
            {
                result = CORE_RESULT_END_REACHED;
                break;
            }
            if (nCount > MAX_CHUNK)
                nCount = MAX_CHUNK;
            ParseChunk(reinterpret_cast<const char*>(pData), static_cast<int>(nCount));
            if (m_bFailed)
            {
                // expat refuses everything after its first error: the rest need not be read.
                result = CORE_RESULT_END_REACHED;
                break;
            }
            result = stream->Skip(nCount);
            if (result != CORE_RESULT_OK)
                break;
        }
    }
    else
    {
        uint8_t buffer[1024];
        result = ParseRead(stream, buffer, sizeof buffer);
    }

    if (result != CORE_RESULT_END_REACHED)
    {
        // A stream that fails part-way must not pass for a complete document.
        tstring message;
        message.Format(u"Could not read the stream: %s", Core_GetResultNameW(result));
        AddError(message.c_str(), nullptr);
        return false;
    }
    Finish();
    return !m_bGivenUp;
}

CORE_RESULT XML_CParser::ParseRead(Core_CStream* stream, uint8_t* buffer, uint32_t size)
{
    if (size > MAX_CHUNK)
        size = MAX_CHUNK;
    // expat parses a token that a piece leaves open again from its start with every further
    // piece: a megabyte attribute read in pieces of a few KB cost its length times the number
    // of pieces. The pieces are therefore gathered into parts that double from the first piece
    // on (up to MAX_GATHERED_PART), which bounds those repeats to a few per token.
    std::string part;
    size_t nPartSize = 1; // the first piece at once: a refused start stops the reading there
    const auto Flush = [&] {
        if (!part.empty())
            ParseChunk(part.data(), static_cast<int>(part.size()));
        nPartSize = std::min<size_t>(std::max<size_t>(part.size(), 1) * 2, MAX_GATHERED_PART);
        part.clear();
    };
    for (;;)
    {
        uint32_t nRead = 0;
        bool bEnd = false;
        CORE_RESULT result = stream->Read(buffer, size, nRead, bEnd);
        if (result != CORE_RESULT_OK)
        {
            Flush();
            return m_bFailed ? CORE_RESULT_END_REACHED : result;
        }
        // A part gathers up to megabytes: the give-up is seen at every piece.
        if (CheckGiveUp())
            return CORE_RESULT_END_REACHED;
        part.append(reinterpret_cast<const char*>(buffer), nRead);
        if (part.size() < nPartSize)
            continue;
        Flush();
        // expat refuses everything after its first error: the rest need not be read.
        if (m_bFailed)
            return CORE_RESULT_END_REACHED;
    }
}

bool XML_CParser::ParseFile(const char16_t* path)
{
    Reset();
    if (path == nullptr)
        return false;
    std::string utf8Path = Core_Utf16ToUtf8(path, Core_StrLen(path));
    // Binary: the parser must see the bytes as they are stored.
    FILE* pFile = std::fopen(utf8Path.c_str(), "rb");
    if (pFile == nullptr)
        return false;

    char buffer[8192];
    for (;;)
    {
        size_t nRead = std::fread(buffer, 1, sizeof buffer, pFile);
        ParseChunk(buffer, static_cast<int>(nRead));
        if (m_bFailed || std::feof(pFile) || std::ferror(pFile))
            break;
    }
    bool bReadError = std::ferror(pFile) != 0;
    std::fclose(pFile);
    if (bReadError)
    {
        AddError(u"Could not read the file", nullptr);
        return false;
    }
    Finish();
    return !m_bGivenUp;
}

void XML_CParser::ClearErrors()
{
    for (XML_CError* pError : m_errors)
        delete pError;
    m_errors.clear();
}

void XML_CParser::AddError(const char16_t* message, const char16_t* source)
{
    m_errors.push_back(new XML_CError(message, source, static_cast<int>(XML_GetCurrentLineNumber(m_parser)),
                                      static_cast<int>(XML_GetCurrentColumnNumber(m_parser)), nullptr));
}

void XML_CParser::ReportExpatError()
{
    const XML_LChar* pText = XML_ErrorString(XML_GetErrorCode(m_parser));
    tstring message(MALFORMED_PREFIX);
    if (pText != nullptr)
        message += pText; // UTF-8
    if (message.size() > MAX_EXPAT_MESSAGE)
        message.resize(MAX_EXPAT_MESSAGE);
    AddError(message.c_str(), nullptr);
}

void XML_CParser::Log(uint32_t level, const char16_t* source, const char16_t* message, const FILETIME* time)
{
    if (level != 3)
        return;
    m_errors.push_back(new XML_CError(message, source, static_cast<int>(XML_GetCurrentLineNumber(m_parser)),
                                      static_cast<int>(XML_GetCurrentColumnNumber(m_parser)), time));
}

const char16_t* XML_CParser::ConvertName(const XML_Char* name)
{
    // An end tag mostly names what the last start tag named, and siblings repeat one name.
    if (std::strcmp(name, m_name8.c_str()) == 0)
        return m_name.c_str();
    m_name8 = name;
    // Tag names are ASCII in practice: widened in place, without the general decoder.
    size_t nLen = 0;
    unsigned char any = 0;
    for (; name[nLen] != 0; ++nLen)
        any |= static_cast<unsigned char>(name[nLen]);
    if (any < 0x80)
    {
        m_name.resize(nLen);
        for (size_t i = 0; i < nLen; ++i)
            m_name[i] = static_cast<unsigned char>(name[i]);
    }
    else
    {
        m_name.clear();
        Core_Utf8AppendToUtf16(m_name, name, nLen);
    }
    return m_name.c_str();
}

void XMLCALL XML_CParser::OnExpatStart(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    XML_CParser* pThis = static_cast<XML_CParser*>(userData);
    if (pThis->m_bDepthExceeded || pThis->m_bGivenUp)
        return;
    if (pThis->CheckGiveUp())
    {
        XML_StopParser(pThis->m_parser, XML_FALSE);
        return;
    }
    if (pThis->m_nDepth >= MAX_DEPTH)
    {
        pThis->m_bDepthExceeded = true;
        tstring message;
        message.Format(u"Document nested too deeply: more than %u levels", MAX_DEPTH);
        pThis->AddError(message.c_str(), nullptr);
        XML_StopParser(pThis->m_parser, XML_FALSE);
        return;
    }
    ++pThis->m_nDepth;
    if (pThis->m_pStartHandler == nullptr)
        return;
    // expat's texts live until the handler returns, which is as long as the table is read.
    pThis->m_attributes.AssignUTF8InPlace(attributes);
    pThis->m_pStartHandler->OnStartTag(pThis->ConvertName(name), pThis->m_attributes);
}

void XMLCALL XML_CParser::OnExpatEnd(void* userData, const XML_Char* name)
{
    XML_CParser* pThis = static_cast<XML_CParser*>(userData);
    if (pThis->m_bDepthExceeded || pThis->m_bGivenUp)
        return;
    if (pThis->CheckGiveUp())
    {
        XML_StopParser(pThis->m_parser, XML_FALSE);
        return;
    }
    if (pThis->m_nDepth > 0)
        --pThis->m_nDepth;
    if (pThis->m_pEndHandler == nullptr)
        return;
    pThis->m_pEndHandler->OnEndTag(pThis->ConvertName(name));
}
