/*
 * Builds the log sinks: the console stream always, and only for a non-empty path a keep-old file
 * sink wrapped by an asynchronous writer; Log fans each entry out to whichever are active.
 */
#include "gui/app/Logger.h"

#include "core/Thread.h"

namespace GUI
{
CLogger::CLogger(bool bToConsole, const char16_t* pszLogFile)
    : m_ConsoleStream(CONSOLE_FLAGS), m_sLogFile(pszLogFile ? pszLogFile : u""), m_bToConsole(bToConsole)
{
    // An empty path leaves both pointers null, so HasLogFile answers false and Log writes only to
    // the console, and only if asked.
    if (m_sLogFile.empty())
        return;
    m_pFileStream = std::make_unique<Core_CFileLogStream>(m_sLogFile.c_str(), CORE_LOGFILE_MODE_KEEPOLD,
                                                          LOGFILE_SIZE_LIMIT, FILE_FLAGS);
    m_pAsyncStream = std::make_unique<Core_CAsyncLogStream>(m_pFileStream.get(), nullptr,
                                                            CORE_THREAD_PRIORITY_NORMAL);
}

CLogger::~CLogger()
{
    // The writer thread uses the file sink: it goes first.
    m_pAsyncStream.reset();
    m_pFileStream.reset();
}

void CLogger::Log(uint32_t nLevel, const char16_t* pszSource, const char16_t* pszMessage, const FILETIME* pTime)
{
    if (m_bToConsole)
        m_ConsoleStream.Log(nLevel, pszSource, pszMessage, pTime);
    if (m_pAsyncStream)
        m_pAsyncStream->Log(nLevel, pszSource, pszMessage, pTime);
}
} // namespace GUI
