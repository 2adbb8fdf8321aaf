#pragma once
// The application log. The controller owns one logger and hands it to everything that logs after
// start-up (requests, parsers, the view). It forwards every entry, unfiltered, to standard output
// when asked and to a size-limited UTF-8 log file written by a thread of its own, so Log never
// waits for the disk. Log may be called from any thread.

#include <cstdint>
#include <memory>

#include "core/LogStream.h"

namespace GUI
{
class CLogger : public Core_CLogStream
{
public:
    // Largest log file before it is moved aside to "<name>.old".
    static constexpr uint32_t LOGFILE_SIZE_LIMIT = 500000;
    // Line formats: the console names the source, the file does not.
    static constexpr uint32_t CONSOLE_FLAGS =
        CORE_LOGFORMAT_TIME | CORE_LOGFORMAT_MILLISECONDS | CORE_LOGFORMAT_SOURCE | CORE_LOGFORMAT_LEVEL;
    static constexpr uint32_t FILE_FLAGS = CORE_LOGFORMAT_TIME | CORE_LOGFORMAT_MILLISECONDS | CORE_LOGFORMAT_LEVEL;

    // A null or empty path means no file and no writer thread.
    CLogger(bool bToConsole, const char16_t* pszLogFile);
    // Stops the writer thread first (it gets Core_CAsyncLogStream::STOP_TIMEOUT_MS to write what is
    // queued), then closes the file sink.
    ~CLogger() override;
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    void Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage,
             const FILETIME* pTime = nullptr) override;

    const tstring& GetLogFile() const { return m_sLogFile; }
    bool IsLoggingToConsole() const { return m_bToConsole; }
    // Whether entries go to a file (the writer thread runs).
    bool HasLogFile() const { return m_pAsyncStream != nullptr; }

private:
    std::unique_ptr<Core_CFileLogStream> m_pFileStream;
    std::unique_ptr<Core_CAsyncLogStream> m_pAsyncStream; // declared last: destroyed first
    Core_CStdoutLogStream m_ConsoleStream;
    tstring m_sLogFile;
    bool m_bToConsole;
};
} // namespace GUI
