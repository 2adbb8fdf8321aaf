#pragma once
// Log sinks. Every log entry has a level, a source text (may be null), a message and a time
// (UTC FILETIME; null means "now"). Sinks format entries into lines and write them to a file,
// standard output or a text; the forwarding sink hands entries to several sinks, and the
// asynchronous sink queues them for a worker thread so that callers never wait for file work.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/FileTime.h"
#include "core/Format.h"
#include "core/List.h"
#include "core/Result.h"
#include "core/TString.h"

// Levels.
enum : uint32_t
{
    CORE_LOGLEVEL_DEBUG = 0,
    CORE_LOGLEVEL_INFO = 1,
    CORE_LOGLEVEL_WARNING = 2,
    CORE_LOGLEVEL_ERROR = 3,
};

// "dbg", "inf", "wrn", "err"; "???" for any other level.
const char16_t* Core_GetLogLevelNameW(uint32_t nLevel);
const char* Core_GetLogLevelNameA(uint32_t nLevel);

// Format flags of the formatted sinks.
enum : uint32_t
{
    CORE_LOGFORMAT_TIME = 1,         // begin with the entry's local time
    CORE_LOGFORMAT_MILLISECONDS = 2, // add milliseconds to the time
    CORE_LOGFORMAT_SOURCE = 4,       // add the source
    CORE_LOGFORMAT_LEVEL = 8,        // add the level tag
};

// File sink modes and the "no size limit" value.
enum : int32_t
{
    CORE_LOGFILE_MODE_RESTART = 0, // a full file is started over, empty
    CORE_LOGFILE_MODE_KEEPOLD = 1, // a full file is moved to <name>.old first
};
inline constexpr uint32_t CORE_LOGFILE_NO_LIMIT = 0xFFFFFFFFu;

class Core_CLogStream
{
public:
    virtual ~Core_CLogStream() = default;
    // The base accepts the entry and does nothing.
    virtual void Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
                     const FILETIME* pTime = nullptr);

    // printf-style (core/Format.h rules) into 512 characters; a longer text is logged cut to 511.
    // CORE_RESULT_OK, or CORE_RESULT_FAILED when the format cannot be applied (nothing logged).
    template <class... A>
    CORE_RESULT LogError(const char16_t* pszSource, const char16_t* pszFormat, const A&... args)
    {
        return LogFormatV(CORE_LOGLEVEL_ERROR, pszSource, pszFormat, Core_MakeFormatArgs(args...));
    }
    template <class... A>
    CORE_RESULT LogWarning(const char16_t* pszSource, const char16_t* pszFormat, const A&... args)
    {
        return LogFormatV(CORE_LOGLEVEL_WARNING, pszSource, pszFormat, Core_MakeFormatArgs(args...));
    }
    template <class... A>
    CORE_RESULT LogInfo(const char16_t* pszSource, const char16_t* pszFormat, const A&... args)
    {
        return LogFormatV(CORE_LOGLEVEL_INFO, pszSource, pszFormat, Core_MakeFormatArgs(args...));
    }
    template <class... A>
    CORE_RESULT LogDebug(const char16_t* pszSource, const char16_t* pszFormat, const A&... args)
    {
        return LogFormatV(CORE_LOGLEVEL_DEBUG, pszSource, pszFormat, Core_MakeFormatArgs(args...));
    }
    CORE_RESULT LogFormatV(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszFormat,
                           const Core_FormatArgs& args);

    // The text as it is (never a format), with the current time.
    void Warning(const char16_t* pszSource, const char16_t* pszText);
    void Error(const char16_t* pszSource, const char16_t* pszText);
};

// Formats each entry into one line ending in CR LF and hands it to WriteLine.
class Core_CFormattedLogStream : public Core_CLogStream
{
public:
    explicit Core_CFormattedLogStream(uint32_t nFlags) : m_nFlags(nFlags) {}
    ~Core_CFormattedLogStream() override = default;
    void Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
             const FILETIME* pTime = nullptr) override;
    // The line is not zero-terminated; nLength units.
    virtual void WriteLine(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszLine,
                           size_t nLength) = 0;

    uint32_t GetFlags() const { return m_nFlags; }

    // Builds the line of an entry into out (appending); exposed for sinks of other modules.
    static void FormatLine(uint32_t nFlags, uint32_t nLevel, const char16_t* pszSource,
                           const char16_t* pszMessage, const FILETIME* pTime, std::u16string& out);

protected:
    uint32_t m_nFlags;
};

// Appends each line as UTF-8 to a file that is opened and closed for every line (created with
// mode 0640), so other programs may read or move it between lines. With a size limit, the line
// that would pass the limit first starts the file over (mode 0) or moves it to "<name>.old" (mode 1).
// A line whose UTF-8 form passes 4095 bytes is cut at a character boundary and still ends in CR LF.
// The file name separates its parts with '\' or '/', like every path of the system.
class Core_CFileLogStream : public Core_CFormattedLogStream
{
public:
    // Throws std::invalid_argument for a mode other than 0 and 1: such a sink could never write.
    Core_CFileLogStream(const char16_t* pszFileName, int32_t nMode, uint32_t nSizeLimit, uint32_t nFlags);
    ~Core_CFileLogStream() override = default;
    void Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
             const FILETIME* pTime = nullptr) override;
    void WriteLine(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszLine,
                   size_t nLength) override;
    // A descriptor open for appending nBytes (rotated as needed), or -1.
    virtual int OpenForAppend(uint32_t nLevel, const char16_t* pszSource, uint32_t nBytes);

    const tstring& GetFileName() const { return m_sFileName; }
    int32_t GetMode() const { return m_nMode; }
    uint32_t GetSizeLimit() const { return m_nSizeLimit; }

    // Largest UTF-8 line written, in bytes.
    static constexpr size_t MAX_LINE_BYTES = 4095;

private:
    tstring m_sFileName;
    int32_t m_nMode;
    uint32_t m_nSizeLimit;
    std::string m_sPathUtf8;
};

// Writes each line to standard output as UTF-8.
class Core_CStdoutLogStream : public Core_CFormattedLogStream
{
public:
    explicit Core_CStdoutLogStream(uint32_t nFlags) : Core_CFormattedLogStream(nFlags) {}
    void WriteLine(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszLine,
                   size_t nLength) override;
};

// Collects the lines, each followed by the separator.
class Core_CStringLogStream : public Core_CFormattedLogStream
{
public:
    Core_CStringLogStream(uint32_t nFlags, const char16_t* pszSeparator)
        : Core_CFormattedLogStream(nFlags), m_sSeparator(pszSeparator ? pszSeparator : u"")
    {
    }
    void WriteLine(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszLine,
                   size_t nLength) override;
    const tstring& GetText() const { return m_sText; }
    void Clear() { m_sText.clear(); }

private:
    tstring m_sSeparator;
    tstring m_sText;
};

// Forwards every entry to its members in the order they were added. Members are not owned.
class Core_CMultiLogStream : public Core_CLogStream
{
public:
    explicit Core_CMultiLogStream(Core_CLogStream* p1 = nullptr, Core_CLogStream* p2 = nullptr,
                                  Core_CLogStream* p3 = nullptr);
    ~Core_CMultiLogStream() override = default;
    void Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
             const FILETIME* pTime = nullptr) override;
    CORE_RESULT AddStream(Core_CLogStream* pStream);
    void RemoveAll() { m_Streams.RemoveAll(); }
    int GetCount() const { return m_Streams.GetCount(); }

private:
    Core_CList<Core_CLogStream*> m_Streams;
};

// Queues entries and writes them to the target sink on a worker thread of its own (named
// "AsyncLogStream" unless told otherwise). Log may be called from any thread; the target is called
// only from the worker. Destruction writes what is still queued, for at most STOP_TIMEOUT_MS; a
// worker that is still busy then is detached (never killed) and no longer touches the target.
class Core_CAsyncLogStream : public Core_CLogStream
{
public:
    explicit Core_CAsyncLogStream(Core_CLogStream* pTarget, const char16_t* pszThreadName = nullptr,
                                  int32_t nPriority = 0);
    ~Core_CAsyncLogStream() override;
    Core_CAsyncLogStream(const Core_CAsyncLogStream&) = delete;
    Core_CAsyncLogStream& operator=(const Core_CAsyncLogStream&) = delete;

    void Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
             const FILETIME* pTime = nullptr) override;

    // False when the worker could not be started (entries are then dropped).
    bool IsRunning() const;
    uint32_t GetThreadId() const;

    static constexpr uint32_t STOP_TIMEOUT_MS = 5000;

    struct State; // shared with the worker, which may outlive the sink when detached

private:
    std::shared_ptr<State> m_pState;
};
