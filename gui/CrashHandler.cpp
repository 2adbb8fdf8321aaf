#include "gui/CrashHandler.h"

#include "core/FileFunc.h"
#include "core/Stream.h"
#include "core/StrFunc.h"
#include "gui/Settings.h"
#include "platform/Window.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace GUI
{
namespace
{
// What the faulting process tells the watcher, in one write (below PIPE_BUF, so never split).
constexpr uint32_t CRASH_RECORD_MAGIC = 0x54435248; // "TCRH"
struct tagSCrashRecord
{
    uint32_t m_nMagic;
    int32_t m_nResult; // CORE_RESULT of the report write
    uint8_t m_bInMain;
    uint8_t m_bRestart;
    char m_szPath[2048]; // UTF-8, zero-terminated
};
static_assert(sizeof(tagSCrashRecord) < PIPE_BUF);

// How long the watcher waits for the crashed process to be gone before it restarts anyway.
constexpr int WATCHER_EXIT_WAIT_MS = 10000;
// Largest secret hand-over read back by the restarted program.
constexpr size_t MAX_INHERITED_BYTES = 65536;

std::atomic<bool> g_bInMain{false};
std::atomic<bool> g_bRestart{false};
std::atomic<bool> g_bShuttingDown{false};
std::atomic<bool> g_bCrashing{false};
std::atomic<bool> g_bUnexpectedExit{false}; // the operator is told of that too, though main has ended
void* g_hInstance = nullptr;
Platform_CWindow* g_pMainWindow = nullptr;
Platform_CWindowSystem* g_pMessageSystem = nullptr;

// The folder, kept twice: as text for callers and as the system path the faulting thread uses.
tstring g_sExceptionsDir;
char g_szExceptionsDir[4096];

// Local time minus UTC, in FILETIME ticks; noted outside the faulting path.
std::atomic<int64_t> g_nLocalOffsetTicks{0};
std::atomic<uint64_t> g_nLastClockRefresh{0};

// The watcher's ends: the faulting process writes the record, then waits for the answer.
int g_nCrashWriteFd = -1;
int g_nAckReadFd = -1;

// The watcher's copy of the program's arguments, for the restart.
std::vector<tstring> g_RestartArgs;

void NoteLocalOffset()
{
    const FILETIME now = Core_GetUtcFileTime();
    const FILETIME local = Core_FileTimeToLocalTime(now);
    g_nLocalOffsetTicks.store(static_cast<int64_t>(Core_FileTimeToTicks(local) - Core_FileTimeToTicks(now)));
    g_nLastClockRefresh.store(Core_GetTickCount64());
}

bool DefaultExceptionsDirectory(tstring& sDir)
{
    const char* pszState = getenv("XDG_STATE_HOME");
    std::string s;
    if (pszState && pszState[0] == '/')
        s = pszState;
    else if (const char* pszHome = getenv("HOME"); pszHome && pszHome[0] == '/')
        s = std::string(pszHome) + "/.local/state";
    else
        return false;
    sDir = Core_Utf8ToUtf16(s + "/tarvo-gui/exceptions");
    return true;
}

bool SetExceptionsDirectory(const tstring& sDir)
{
    if (sDir.empty() || sDir.size() > GUI_MAX_EXCEPTIONS_DIR)
        return false;
    std::string sSystem = Core_ToSystemPath(sDir);
    while (sSystem.size() > 1 && sSystem.back() == '/')
        sSystem.pop_back();
    if (sSystem.size() >= sizeof(g_szExceptionsDir))
        return false;
    g_sExceptionsDir = sDir;
    memcpy(g_szExceptionsDir, sSystem.c_str(), sSystem.size() + 1);
    return true;
}

// ---- Signal-safe text building --------------------------------------------------------------

class CFixedText
{
public:
    CFixedText(char* pBuffer, size_t nCapacity) : m_p(pBuffer), m_nCap(nCapacity) { m_p[0] = 0; }
    void Put(const char* psz)
    {
        while (*psz && m_n + 1 < m_nCap)
            m_p[m_n++] = *psz++;
        m_p[m_n] = 0;
    }
    void PutNumber(uint32_t n, int nDigits)
    {
        char sz[12];
        int i = 0;
        do
        {
            sz[i++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while ((n || i < nDigits) && i < 11);
        while (i > 0 && m_n + 1 < m_nCap)
            m_p[m_n++] = sz[--i];
        m_p[m_n] = 0;
    }
    size_t Length() const { return m_n; }
    bool Full() const { return m_n + 1 >= m_nCap; }

private:
    char* m_p;
    size_t m_nCap;
    size_t m_n = 0;
};

// "GUI_exception_%04hu_%02hu_%02u_%02hu%02hu%02hu_%s", without the extension.
void PutReportBaseName(CFixedText& t, const SYSTEMTIME& st)
{
    t.Put("GUI_exception_");
    t.PutNumber(st.wYear, 4);
    t.Put("_");
    t.PutNumber(st.wMonth, 2);
    t.Put("_");
    t.PutNumber(st.wDay, 2);
    t.Put("_");
    t.PutNumber(st.wHour, 2);
    t.PutNumber(st.wMinute, 2);
    t.PutNumber(st.wSecond, 2);
    t.Put("_1.6.2.3178");
}

// A stream onto a descriptor, for the report write: one write(2) loop, nothing else.
class CFdStream : public Core_CStream
{
public:
    explicit CFdStream(int fd) : m_fd(fd) {}
    CORE_RESULT Write(const uint8_t* data, uint32_t length) override
    {
        return Core_WriteAllFd(m_fd, data, length) ? CORE_RESULT_OK : CORE_RESULT_WRITE_ERROR;
    }
    CORE_RESULT Flush() override { return CORE_RESULT_OK; }
    CORE_RESULT Read(uint8_t*, uint32_t, uint32_t& count, bool& end) override
    {
        count = 0;
        end = true;
        return CORE_RESULT_NOT_SUPPORTED;
    }
    CORE_RESULT GetSize(uint32_t& size) override
    {
        size = 0;
        return CORE_RESULT_NOT_SUPPORTED;
    }

private:
    int m_fd;
};

// Creates the report file under a name no other report has: a second report in the same second
// (another instance, or the restarted program failing at once) gets "_2", "_3", ... appended.
int CreateReportFile(const SYSTEMTIME& st, char* pszPath, size_t nCapacity)
{
    for (uint32_t nTry = 1; nTry <= 100; ++nTry)
    {
        CFixedText t(pszPath, nCapacity);
        t.Put(g_szExceptionsDir);
        t.Put("/");
        PutReportBaseName(t, st);
        if (nTry > 1)
        {
            t.Put("_");
            t.PutNumber(nTry, 1);
        }
        t.Put(".xml");
        if (t.Full())
            return -1;
        const int fd = open(pszPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0640);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void WriteText(int fd, const char* psz)
{
    Core_WriteAllFd(fd, psz, strlen(psz));
}

[[noreturn]] void WaitForEver()
{
    for (;;)
    {
        struct timespec ts = {1, 0};
        nanosleep(&ts, nullptr);
    }
}

// ---- The watcher -----------------------------------------------------------------------------

bool ReadAll(int fd, void* pBuffer, size_t nBytes)
{
    auto* p = static_cast<uint8_t*>(pBuffer);
    while (nBytes)
    {
        const ssize_t n = read(fd, p, nBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        nBytes -= static_cast<size_t>(n);
    }
    return true;
}

// Waits until the other end of fd is closed everywhere (the crashed process is gone).
void WaitForHangUp(int fd, int nTimeoutMs)
{
    const uint64_t nEnd = Core_GetTickCount64() + static_cast<uint64_t>(nTimeoutMs);
    for (;;)
    {
        const uint64_t nNow = Core_GetTickCount64();
        if (nNow >= nEnd)
            return;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(nEnd - nNow));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return;
        char c;
        const ssize_t n = read(fd, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return;
    }
}

tstring BuildCrashMessage(const tagSCrashRecord& record)
{
    const tstring sPath = Core_Utf8ToUtf16(record.m_szPath);
    const tstring sName = GUI_PROGRAM_NAME;
    if (record.m_nResult != CORE_RESULT_OK)
        return u"An unexpected error has occurred in the " + sName + u".\r\n\r\nUnable to save exception-log to (" +
               Core_GetResultNameW(record.m_nResult) + u"):\r\n" + sPath + u"\r\n";
    tstring sReport;
    std::vector<uint8_t> bytes;
    if (Core_ReadFileToVector(sPath.c_str(), bytes) == CORE_RESULT_OK && !bytes.empty())
        sReport = u"\r\n\r\n" +
                  Core_Utf8ToUtf16(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return u"An unexpected error has occurred in the " + sName + u".\r\n\r\nException-log has been saved in:\r\n" +
           sPath + sReport + u"\r\n";
}

[[noreturn]] void RunWatcher(int nCrashFd, int nAckFd)
{
    tagSCrashRecord record{};
    if (!ReadAll(nCrashFd, &record, sizeof(record)) || record.m_nMagic != CRASH_RECORD_MAGIC)
        _exit(0); // a normal end (or a process that vanished without a report): nothing to do
    record.m_szPath[sizeof(record.m_szPath) - 1] = 0;
    g_bInMain.store(record.m_bInMain != 0);
    g_pMainWindow = nullptr;
    // The operator's box is modal: the crashed process waits for it, as it would on its own.
    ShowFatalMessage(u"%s", BuildCrashMessage(record).c_str());
    const char c = 1;
    (void)!write(nAckFd, &c, 1);
    close(nAckFd);
    if (record.m_bRestart)
    {
        // The restarted program must not meet the old one (its instance channel, its files).
        WaitForHangUp(nCrashFd, WATCHER_EXIT_WAIT_MS);
        RestartProgram();
    }
    fflush(stdout);
    _exit(0);
}
} // namespace

// ---- Set-up ------------------------------------------------------------------------------------

void InstallCrashHandler(void* hInstance)
{
    g_hInstance = hInstance;
    tstring sDir;
    if (DefaultExceptionsDirectory(sDir))
    {
        // A crash before the settings are read still finds a folder to write to.
        Core_CreateDirectoryPath(sDir.c_str());
        SetExceptionsDirectory(sDir);
    }
    else if (Core_GetModuleDirectory(sDir) == CORE_RESULT_OK)
        SetExceptionsDirectory(sDir);
    NoteLocalOffset();
    g_bInMain.store(true);
    g_bShuttingDown.store(false);
    static std::atomic<bool> s_bAtExitRegistered{false};
    if (!s_bAtExitRegistered.exchange(true))
        atexit(OnUnexpectedExit);
    Core_SetExceptionCallback(OnCrash, 0);
}

bool CreateExceptionsDirectory(const CSettings* pSettings, Core_CLogStream* pLog)
{
    tstring sDir = g_sExceptionsDir;
    if (pSettings && !pSettings->m_exceptionsdir.IsEmpty())
        sDir = pSettings->m_exceptionsdir.GetString();
    CORE_RESULT r = CORE_RESULT_OK;
    if (sDir.size() > GUI_MAX_EXCEPTIONS_DIR)
        r = CORE_RESULT_BUFFER_TOO_SMALL;
    else if (sDir.empty())
        r = CORE_RESULT_DOES_NOT_EXIST;
    else
        r = Core_CreateDirectoryPath(sDir.c_str());
    if (r == CORE_RESULT_OK && !SetExceptionsDirectory(sDir))
        r = CORE_RESULT_INVALID_ARG;
    if (r != CORE_RESULT_OK)
    {
        if (pLog)
            pLog->LogError(u"GUI", u"Unable to create exceptions-directory (error: %s)", Core_GetResultNameW(r));
        return false;
    }
    NoteLocalOffset();
    g_bRestart.store(pSettings && pSettings->m_autorestart.GetValue());
    return true;
}

bool StartCrashWatcher(const std::vector<tstring>& args, int argc, char** argv)
{
    if (g_nCrashWriteFd >= 0)
        return true;
    int crashPipe[2];
    int ackPipe[2];
    if (pipe2(crashPipe, O_CLOEXEC) != 0)
        return false;
    if (pipe2(ackPipe, O_CLOEXEC) != 0)
    {
        close(crashPipe[0]);
        close(crashPipe[1]);
        return false;
    }
    g_RestartArgs = args;
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0)
    {
        close(crashPipe[0]);
        close(crashPipe[1]);
        close(ackPipe[0]);
        close(ackPipe[1]);
        g_RestartArgs.clear();
        return false;
    }
    if (pid == 0)
    {
        close(crashPipe[1]);
        close(ackPipe[0]);
        // The watcher keeps its arguments in memory only: the process list shows none of them.
        for (int i = 1; i < argc && argv; ++i)
            if (argv[i])
                memset(argv[i], 0, strlen(argv[i]));
        prctl(PR_SET_NAME, "tarvo-watcher", 0, 0, 0);
        // An answer to a process that died meanwhile must not end the watcher before the restart.
        signal(SIGPIPE, SIG_IGN);
        RunWatcher(crashPipe[0], ackPipe[1]);
    }
    close(crashPipe[0]);
    close(ackPipe[1]);
    g_nCrashWriteFd = crashPipe[1];
    g_nAckReadFd = ackPipe[0];
    // The parent needs no copy; secrets should live in as few places as possible.
    for (tstring& s : g_RestartArgs)
        std::fill(s.begin(), s.end(), u'\0');
    g_RestartArgs.clear();
    return true;
}

bool TakeInheritedArguments(std::vector<tstring>& args)
{
    const char* pszFd = getenv(GUI_SECRET_FD_VARIABLE);
    if (!pszFd)
        return true;
    char* pEnd = nullptr;
    errno = 0;
    const long nFd = strtol(pszFd, &pEnd, 10);
    unsetenv(GUI_SECRET_FD_VARIABLE);
    if (errno || !pEnd || *pEnd || nFd < 3 || nFd > 65535 || fcntl(static_cast<int>(nFd), F_GETFD) < 0)
        return false;
    const int fd = static_cast<int>(nFd);
    std::string sBytes;
    char buf[4096];
    bool bOk = true;
    for (;;)
    {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            bOk = false;
            break;
        }
        if (n == 0)
            break;
        sBytes.append(buf, static_cast<size_t>(n));
        if (sBytes.size() > MAX_INHERITED_BYTES)
        {
            bOk = false;
            break;
        }
    }
    close(fd);
    if (bOk)
    {
        size_t nStart = 0;
        while (nStart < sBytes.size())
        {
            size_t nEnd = sBytes.find('\0', nStart);
            if (nEnd == std::string::npos)
                nEnd = sBytes.size();
            if (nEnd > nStart)
                args.push_back(Core_Utf8ToUtf16(sBytes.substr(nStart, nEnd - nStart)));
            nStart = nEnd + 1;
        }
    }
    std::fill(sBytes.begin(), sBytes.end(), '\0');
    return bOk;
}

bool IsSecretArgument(const tstring& sArg)
{
    if (sArg.size() < 2 || sArg[0] != u'/')
        return false;
    const size_t nColon = sArg.find(u':');
    const tstring sName = sArg.substr(1, nColon == tstring::npos ? tstring::npos : nColon - 1);
    static const CSettings s_Settings;
    const CSetting* pSetting = s_Settings.FindSetting(sName.c_str());
    return pSetting && pSetting->IsSecret();
}

// ---- The crash ---------------------------------------------------------------------------------

void OnCrash(Core_CExceptionInfo* pInfo, uintptr_t)
{
    if (g_bCrashing.exchange(true))
        WaitForEver(); // the first crash ends the process; never return into this fault

    SYSTEMTIME st{};
    const uint64_t nLocal =
        static_cast<uint64_t>(static_cast<int64_t>(pInfo->GetTime()) + g_nLocalOffsetTicks.load());
    Core_FileTimeToSystemTime(Core_TicksToFileTime(nLocal), st);

    static char s_szPath[2048];
    const int fd = CreateReportFile(st, s_szPath, sizeof(s_szPath));

    WriteText(1, "Exception in Tarvo GUI occurred, logging to file: ");
    WriteText(1, s_szPath);
    WriteText(1, "\n");

    CORE_RESULT r = CORE_RESULT_CANNOT_OPEN;
    if (fd >= 0)
    {
        CFdStream stream(fd);
        r = pInfo->WriteXml(&stream);
        if (r == CORE_RESULT_OK && fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
            r = CORE_RESULT_WRITE_ERROR;
        if (close(fd) != 0 && r == CORE_RESULT_OK)
            r = CORE_RESULT_WRITE_ERROR;
    }

    const bool bInMain = g_bInMain.load();
    if (g_nCrashWriteFd >= 0)
    {
        // A watcher that is gone must not turn this report into a death by SIGPIPE.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, nullptr);
        static tagSCrashRecord s_Record;
        s_Record.m_nMagic = CRASH_RECORD_MAGIC;
        s_Record.m_nResult = r;
        s_Record.m_bInMain = bInMain || g_bUnexpectedExit.load();
        s_Record.m_bRestart = g_bRestart.load() && !g_bShuttingDown.load();
        memcpy(s_Record.m_szPath, s_szPath, sizeof(s_Record.m_szPath));
        if (Core_WriteAllFd(g_nCrashWriteFd, &s_Record, sizeof(s_Record)))
        {
            // Until the operator has closed the box; a watcher that died answers with EOF.
            char c;
            while (read(g_nAckReadFd, &c, 1) < 0 && errno == EINTR)
            {
            }
        }
    }
    else
    {
        WriteText(1, r == CORE_RESULT_OK ? "An unexpected error has occurred in the Tarvo GUI.\n"
                                         : "An unexpected error has occurred in the Tarvo GUI; the "
                                           "exception-log could not be saved.\n");
    }
    _exit(1);
}

void ShowFatalMessageV(const char16_t* pszFormat, const Core_FormatArgs& args)
{
    char16_t szText[4096];
    if (Core_FormatW(szText, 4096, pszFormat ? pszFormat : u"", args) < 0)
    {
        // Too long for the box: the text is cut, as the box would show it.
        std::u16string sAll;
        Core_FormatStringW(sAll, pszFormat ? pszFormat : u"", args);
        const size_t n = std::min<size_t>(sAll.size(), 4095);
        std::copy(sAll.begin(), sAll.begin() + static_cast<std::ptrdiff_t>(n), szText);
        szText[n] = 0;
    }
    const std::string sUtf8 = Core_Utf16ToUtf8(std::u16string_view(szText));
    fwrite(sUtf8.data(), 1, sUtf8.size(), stdout);
    fflush(stdout);
    if (!g_bInMain.load())
        return;
    tstring sCaption;
    sCaption.Format(u"%s (v%s)", GUI_PROGRAM_NAME, GUI_VERSION_TEXT);
    Platform_CWindowSystem& system = g_pMessageSystem ? *g_pMessageSystem : Platform_GetSdlWindowSystem();
    system.MessageBox(g_pMainWindow, szText, sCaption.c_str(), PLATFORM_MB_ICONERROR);
}

bool RestartProgram()
{
    char szExe[4096];
    const ssize_t nExe = readlink("/proc/self/exe", szExe, sizeof(szExe) - 1);
    if (nExe <= 0)
    {
        ShowFatalMessage(u"Unable to restart program, GetModuleFileName failed with error: 0x%8.8X\r\n",
                         static_cast<uint32_t>(errno));
        return false;
    }
    szExe[nExe] = 0;

    // Everything but the secrets goes on the command line; those go through a pipe.
    std::vector<std::string> argStrings{szExe};
    std::string sSecrets;
    for (const tstring& s : g_RestartArgs)
    {
        const std::string sUtf8 = Core_Utf16ToUtf8(s);
        if (IsSecretArgument(s))
            sSecrets.append(sUtf8).push_back('\0');
        else
            argStrings.push_back(sUtf8);
    }
    int secretPipe[2] = {-1, -1};
    std::vector<std::string> envStrings;
    for (char** p = environ; p && *p; ++p)
        if (strncmp(*p, GUI_SECRET_FD_VARIABLE, strlen(GUI_SECRET_FD_VARIABLE)) != 0 ||
            (*p)[strlen(GUI_SECRET_FD_VARIABLE)] != '=')
            envStrings.emplace_back(*p);
    if (!sSecrets.empty())
    {
        // The hand-over is far below a pipe's capacity, so it is written whole before the start.
        if (pipe2(secretPipe, O_CLOEXEC) != 0 || !Core_WriteAllFd(secretPipe[1], sSecrets.data(), sSecrets.size()))
        {
            ShowFatalMessage(u"Unable to restart program, CreateProcess failed with error: 0x%8.8X\r\n",
                             static_cast<uint32_t>(errno));
            return false;
        }
        close(secretPipe[1]);
        envStrings.push_back(std::string(GUI_SECRET_FD_VARIABLE) + "=" + std::to_string(secretPipe[0]));
    }
    std::fill(sSecrets.begin(), sSecrets.end(), '\0');
    std::vector<char*> argvExec;
    for (std::string& s : argStrings)
        argvExec.push_back(s.data());
    argvExec.push_back(nullptr);
    std::vector<char*> envExec;
    for (std::string& s : envStrings)
        envExec.push_back(s.data());
    envExec.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0)
    {
        if (secretPipe[0] >= 0)
            fcntl(secretPipe[0], F_SETFD, 0);
        signal(SIGPIPE, SIG_DFL); // the program starts as it would from a shell
        setsid(); // the new program outlives this watcher and its terminal session
        execve(szExe, argvExec.data(), envExec.data());
        _exit(127);
    }
    const int nError = errno;
    if (secretPipe[0] >= 0)
        close(secretPipe[0]);
    if (pid < 0)
    {
        ShowFatalMessage(u"Unable to restart program, CreateProcess failed with error: 0x%8.8X\r\n",
                         static_cast<uint32_t>(nError));
        return false;
    }
    return true;
}

void OnUnexpectedExit()
{
    if (g_bInMain.exchange(false))
    {
        g_bUnexpectedExit.store(true);
        Core_FatalError(CORE_EXCEPTION_NONCONTINUABLE, u"Unexpected exit");
    }
}

void LeaveMain()
{
    g_bShuttingDown.store(true);
    g_bInMain.store(false);
}

void BeginShutdown()
{
    g_bShuttingDown.store(true);
}

void SetMainWindow(Platform_CWindow* pWindow)
{
    g_pMainWindow = pWindow;
}

void SetFatalMessageSystem(Platform_CWindowSystem* pSystem)
{
    g_pMessageSystem = pSystem;
}

bool IsCrashing()
{
    return g_bCrashing.load();
}

tstring GetExceptionsDirectory()
{
    return g_sExceptionsDir;
}

tstring FormatExceptionReportName(const SYSTEMTIME& stLocal)
{
    char sz[128];
    CFixedText t(sz, sizeof(sz));
    PutReportBaseName(t, stLocal);
    t.Put(".xml");
    return Core_Utf8ToUtf16(sz);
}

void RefreshCrashClock()
{
    if (Core_GetTickCount64() - g_nLastClockRefresh.load() >= 60000)
        NoteLocalOffset();
}
} // namespace GUI
