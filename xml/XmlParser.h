// The one place where the system talks to expat: bytes go in by chunks, start and end tags
// come out through two handler interfaces, and every malformed-XML failure is recorded as an
// XML_CError with the line, column and time at which it happened.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <expat.h>

#include "core/FileTime.h"
#include "core/LogStream.h"
#include "core/Stream.h"
#include "core/TString.h"
#include "xml/TagAttributes.h"

class XML_CParserStartTagHandler
{
public:
    virtual ~XML_CParserStartTagHandler() = default;
    // The attributes are valid only during the call. The wrapper ignores the result.
    virtual bool OnStartTag(const char16_t* name, const XML_CTagAttributes& attributes) = 0;
};

class XML_CParserEndTagHandler
{
public:
    virtual ~XML_CParserEndTagHandler() = default;
    virtual void OnEndTag(const char16_t* name) = 0;
};

// One recorded failure.
class XML_CError
{
public:
    // A null source gives ""; a null time gives the current UTC time.
    XML_CError(const char16_t* message, const char16_t* source, int line, int column, const FILETIME* time);
    virtual ~XML_CError() = default;

    const tstring& GetSource() const { return m_sSource; }
    const tstring& GetMessage() const { return m_sMessage; }
    int GetLine() const { return m_nLine; }
    int GetColumn() const { return m_nColumn; }
    const Core_CFileTime& GetTime() const { return m_time; }

    tstring m_sSource;
    tstring m_sMessage;
    int m_nLine;   // 1-based
    int m_nColumn; // 0-based
    Core_CFileTime m_time;
};

// Also a log sink: error-level entries logged into it become error records.
class XML_CParser : public Core_CLogStream
{
public:
    // Deepest element nesting accepted. Deeper input stops the parse with a recorded error, so
    // no document can drive the recursive consumers (item trees, element trees) off the stack.
    static constexpr uint32_t MAX_DEPTH = 256;

    XML_CParser();
    ~XML_CParser() override;
    XML_CParser(const XML_CParser&) = delete;
    XML_CParser& operator=(const XML_CParser&) = delete;

    void CreateExpatParser();
    // The handlers and the per-document state on a new or a reset expat parser.
    void StartDocument();
    void FreeExpatParser();
    // A fresh expat parser and an empty error list; the handlers stay set.
    void Reset();

    // Null switches the events off.
    void SetStartTagHandler(XML_CParserStartTagHandler* handler) { m_pStartHandler = handler; }
    void SetEndTagHandler(XML_CParserEndTagHandler* handler) { m_pEndHandler = handler; }

    void ParseChunk(const char* data, int length);
    // The final call; false (with a record) when the document is not well-formed.
    bool Finish();

    // Reset, then the stream, then Finish. False when the stream could not be read to its end
    // (no Finish then; a record names the failure) or the document was given up (no record).
    // Malformed input is reported through the error list only; reading stops at the first chunk
    // that expat refuses.
    bool ParseStream(Core_CStream* stream);
    // Reads the stream through the caller's buffer, the pieces gathered into parts that double
    // in size (up to a few MB, so expat does not rescan a huge unfinished tag at every piece)
    // and each part to ParseChunk, until Read fails or ends or expat refuses a chunk (the rest
    // is not read); neither Reset nor Finish, so the
    // document and table-driven parsers keep their own handling around it. Gives
    // CORE_RESULT_END_REACHED at the end of the stream or on a refused chunk, else Read's code.
    CORE_RESULT ParseRead(Core_CStream* stream, uint8_t* buffer, uint32_t size);
    // Reset, then the file read in binary mode. False when it cannot be opened (nothing
    // recorded), a read fails (no Finish) or the document was given up. Reading stops at the
    // first chunk expat refuses.
    bool ParseFile(const char16_t* path);

    const std::vector<XML_CError*>& GetErrors() const { return m_errors; }
    void ClearErrors();
    void AddError(const char16_t* message, const char16_t* source);
    void ReportExpatError();

    // Level 3 becomes an error record; levels 0 to 2 are dropped.
    void Log(uint32_t level, const char16_t* source, const char16_t* message,
             const FILETIME* time = nullptr) override;

    // The flag that gives the document up (null: none; not owned; set from any thread). Once it
    // is set, the parse stops at the next start or end tag, or before the next part read: the
    // rest is not read, no error is recorded and GivenUp says so. It stays for later documents.
    void SetGiveUp(const std::atomic<bool>* pGiveUp) { m_pGiveUp = pGiveUp; }
    // The give-up flag stopped the parse since the last Reset (HasFailed is then true as well).
    bool GivenUp() const { return m_bGivenUp; }

    // True once expat has refused input since the last Reset: no further events will come.
    bool HasFailed() const { return m_bFailed; }
    // True when the nesting limit stopped the parse since the last Reset.
    bool DepthExceeded() const { return m_bDepthExceeded; }
    uint32_t GetDepth() const { return m_nDepth; }
    const XML_CTagAttributes& GetAttributes() const { return m_attributes; }

private:
    static void XMLCALL OnExpatStart(void* userData, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL OnExpatEnd(void* userData, const XML_Char* name);
    const char16_t* ConvertName(const XML_Char* name);
    // True once the give-up flag was seen set since the last Reset (the parse then counts as
    // refused, so nothing more is read).
    bool CheckGiveUp();

    XML_Parser m_parser;
    XML_CTagAttributes m_attributes;
    XML_CParserStartTagHandler* m_pStartHandler;
    XML_CParserEndTagHandler* m_pEndHandler;
    std::vector<XML_CError*> m_errors;

    std::u16string m_name; // the tag name of the current event, as UTF-16
    std::string m_name8;   // the same name as expat gave it
    uint32_t m_nDepth;
    bool m_bDepthExceeded;
    bool m_bFailed;
    const std::atomic<bool>* m_pGiveUp = nullptr;
    bool m_bGivenUp = false;
};
