#include "gui/app/CrashHandler.h"

#include "core/FileFunc.h"
#include "core/Stream.h"
#include "core/StrFunc.h"
#include "gui/app/Settings.h"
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
#include <sys/stat.h>
#include <sys/wait.h>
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
// Largest argument hand-over (secrets to a restarted program, all arguments to a watcher).
constexpr size_t MAX_INHERITED_BYTES = 65536;
// A replacement watcher that keeps dying is started again at most this often.
constexpr uint64_t WATCHER_RESPAWN_INTERVAL_MS = 10000;
// The name a watcher shows in the process list.
constexpr const char* WATCHER_PROCESS_NAME = "tarvo-watcher";
// Permissions of what the handler creates: reports hold whatever the program held.
constexpr mode_t EXCEPTIONS_DIR_MODE = 0700;
constexpr mode_t REPORT_FILE_MODE = 0600;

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

// The program's ends of the watcher's pipes: the faulting process writes the record on the
// crash pipe, then waits for the answer on the other. Both live in one word (crash pipe in the
// high half) so that a crash on another thread, while a replacement watcher takes over, never
// pairs one pipe of the new watcher with one of the old. -1 in both halves: no watcher.
constexpr uint64_t PackWatcherFds(int nCrashWrite, int nAckRead)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(nCrashWrite)) << 32) |
           static_cast<uint32_t>(nAckRead);
}
int CrashWriteFd(uint64_t nFds)
{
    return static_cast<int32_t>(static_cast<uint32_t>(nFds >> 32));
}
int AckReadFd(uint64_t nFds)
{
    return static_cast<int32_t>(static_cast<uint32_t>(nFds));
}
std::atomic<uint64_t> g_nWatcherFds{PackWatcherFds(-1, -1)};
pid_t g_nWatcherPid = 0;
bool g_bWatcherGone = false;      // "main" thread only
uint64_t g_nLastWatcherSpawn = 0; // tick of the last replacement

// The program's arguments: the watcher restarts the program with them, and the program hands
// them to a replacement watcher (the settings hold the secrets among them as long).
std::vector<tstring> g_RestartArgs;

// In the watcher: how long a box may wait for the operator (0: not a watcher, it waits), and the
// crash pipe while the crash box is up, whose end tells that the crashed process was ended.
uint32_t g_nBoxTimeoutMs = 0;
int g_nWatchedFd = -1;
bool g_bOwnerEnded = false;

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
        const int fd = open(pszPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, REPORT_FILE_MODE);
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

uint32_t CrashBoxTimeoutMs()
{
    const char* pszValue = getenv(GUI_CRASH_BOX_TIMEOUT_VARIABLE);
    if (!pszValue || !*pszValue)
        return GUI_CRASH_BOX_TIMEOUT_MS;
    char* pEnd = nullptr;
    errno = 0;
    const unsigned long nValue = strtoul(pszValue, &pEnd, 10);
    if (errno || !pEnd || *pEnd || pszValue[0] == '-' || nValue == 0 || nValue > GUI_CRASH_BOX_TIMEOUT_MS)
        return GUI_CRASH_BOX_TIMEOUT_MS;
    return static_cast<uint32_t>(nValue);
}

// Shows the box in a process of its own and waits for it at most the box time-out, or until the
// crashed process is ended from outside; then its process group is ended, which takes any helper
// the window system started for the box along.
void ShowBoxBounded(Platform_CWindowSystem& system, const char16_t* pszText, const char16_t* pszCaption)
{
    int done[2];
    if (pipe2(done, O_CLOEXEC) != 0)
        return; // the text is on standard output; a box that could never close would stop the restart
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        setpgid(0, 0);
        close(done[0]);
        system.MessageBox(nullptr, pszText, pszCaption, PLATFORM_MB_ICONERROR);
        _exit(0);
    }
    close(done[1]);
    if (pid < 0)
    {
        close(done[0]);
        return;
    }
    setpgid(pid, pid); // also here: the group must exist before a kill, whoever runs first
    const uint64_t nEnd = Core_GetTickCount64() + g_nBoxTimeoutMs;
    bool bClosed = false;
    for (;;)
    {
        const uint64_t nNow = Core_GetTickCount64();
        if (nNow >= nEnd)
            break;
        pollfd p[2] = {{done[0], POLLIN, 0}, {g_nWatchedFd, POLLIN, 0}};
        const int r = poll(p, g_nWatchedFd >= 0 ? 2 : 1, static_cast<int>(nEnd - nNow));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        if (p[0].revents)
        {
            bClosed = true;
            break;
        }
        char c;
        const ssize_t n = read(g_nWatchedFd, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
        {
            g_bOwnerEnded = true;
            break;
        }
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
    {
    }
    close(done[0]);
    if (!bClosed && !g_bOwnerEnded)
        printf("The message was closed after %u s without an answer.\n", (g_nBoxTimeoutMs + 999) / 1000);
}

[[noreturn]] void RunWatcher(int nCrashFd, int nAckFd)
{
    tagSCrashRecord record{};
    if (!ReadAll(nCrashFd, &record, sizeof(record)) || record.m_nMagic != CRASH_RECORD_MAGIC)
        _exit(0); // a normal end (or a process that vanished without a report): nothing to do
    record.m_szPath[sizeof(record.m_szPath) - 1] = 0;
    g_bInMain.store(record.m_bInMain != 0);
    g_pMainWindow = nullptr;
    // The crashed process waits for the box, as it would on its own; the box does not wait for
    // ever, since nobody may be at the panel.
    g_nBoxTimeoutMs = CrashBoxTimeoutMs();
    g_nWatchedFd = nCrashFd;
    ShowFatalMessage(u"%s", BuildCrashMessage(record).c_str());
    g_nWatchedFd = -1;
    const char c = 1;
    (void)!write(nAckFd, &c, 1);
    close(nAckFd);
    if (g_bOwnerEnded)
    {
        // Ended from outside while its message was up ("/kill"): whoever did that wants it gone.
        printf("Tarvo GUI was ended while its crash message was shown; it is not started again.\n");
    }
    else if (record.m_bRestart)
    {
        // The restarted program must not meet the old one (its instance channel, its files).
        WaitForHangUp(nCrashFd, WATCHER_EXIT_WAIT_MS);
        RestartProgram();
    }
    fflush(stdout);
    _exit(0);
}

// ---- Hand-overs between the program and its watchers --------------------------------------------

// Reads one descriptor number at psz (advanced past it); false unless it names an open
// descriptor above the standard three.
bool ParseInheritedFd(const char*& psz, int& fd)
{
    char* pEnd = nullptr;
    errno = 0;
    const long nFd = strtol(psz, &pEnd, 10);
    if (errno || !pEnd || pEnd == psz || nFd < 3 || nFd > 65535 || fcntl(static_cast<int>(nFd), F_GETFD) < 0)
        return false;
    psz = pEnd;
    fd = static_cast<int>(nFd);
    return true;
}

// Reads NUL-separated arguments to the end of fd and closes it; the bytes are wiped. false when
// the read failed or the list is larger than MAX_INHERITED_BYTES (nothing is appended then).
bool ReadArgumentList(int fd, std::vector<tstring>& args)
{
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
    std::fill(buf, buf + sizeof(buf), '\0');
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

// Writes the list whole into a new pipe and answers its read end (-1 on failure). The write end
// never blocks: a list beyond the pipe's capacity fails instead of waiting for a reader that
// has not been started yet.
int PipeArgumentList(const std::string& sList)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const bool bOk =
        fcntl(fds[1], F_SETFL, O_NONBLOCK) == 0 && Core_WriteAllFd(fds[1], sList.data(), sList.size());
    close(fds[1]);
    if (!bOk)
    {
        close(fds[0]);
        return -1;
    }
    return fds[0];
}

// This process's environment without the hand-over variables, which belong to one start only.
std::vector<std::string> EnvironmentForChild()
{
    std::vector<std::string> env;
    for (char** p = environ; p && *p; ++p)
    {
        bool bOurs = false;
        for (const char* pszName : {GUI_SECRET_FD_VARIABLE, GUI_WATCHER_VARIABLE})
            bOurs = bOurs || (strncmp(*p, pszName, strlen(pszName)) == 0 && (*p)[strlen(pszName)] == '=');
        if (!bOurs)
            env.emplace_back(*p);
    }
    return env;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts a replacement watcher from the program file. Never a bare fork: the running program
// has threads whose locks a copy would inherit held, a window-system connection it must not
// share and descriptors it must not keep open. false when it could not be started.
bool SpawnWatcher(pid_t& nPid, int& nCrashWrite, int& nAckRead)
{
    char szExe[4096];
    const ssize_t nExe = readlink("/proc/self/exe", szExe, sizeof(szExe) - 1);
    if (nExe <= 0)
        return false;
    szExe[nExe] = 0;
    std::string sList;
    for (const tstring& s : g_RestartArgs)
        sList.append(Core_Utf16ToUtf8(s)).push_back('\0');
    const int nArgsRead = PipeArgumentList(sList);
    std::fill(sList.begin(), sList.end(), '\0');
    if (nArgsRead < 0)
        return false;
    int crashPipe[2] = {-1, -1};
    int ackPipe[2] = {-1, -1};
    if (pipe2(crashPipe, O_CLOEXEC) != 0 || pipe2(ackPipe, O_CLOEXEC) != 0)
    {
        for (int fd : {crashPipe[0], crashPipe[1], nArgsRead})
            if (fd >= 0)
                close(fd);
        return false;
    }
    std::vector<std::string> envStrings = EnvironmentForChild();
    envStrings.push_back(std::string(GUI_WATCHER_VARIABLE) + "=" + std::to_string(crashPipe[0]) + "," +
                         std::to_string(ackPipe[1]) + "," + std::to_string(nArgsRead));
    std::vector<std::string> argStrings{WATCHER_PROCESS_NAME};
    std::vector<char*> argvExec = PointersTo(argStrings);
    std::vector<char*> envExec = PointersTo(envStrings);
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Only what is safe between fork and exec in a process with threads.
        for (int fd : {crashPipe[0], ackPipe[1], nArgsRead})
            fcntl(fd, F_SETFD, 0);
        execve(szExe, argvExec.data(), envExec.data());
        _exit(127);
    }
    for (int fd : {crashPipe[0], ackPipe[1], nArgsRead})
        close(fd);
    if (pid < 0)
    {
        close(crashPipe[1]);
        close(ackPipe[0]);
        return false;
    }
    nPid = pid;
    nCrashWrite = crashPipe[1];
    nAckRead = ackPipe[0];
    return true;
}
} // namespace

// ---- Set-up ------------------------------------------------------------------------------------

void InstallCrashHandler(void* hInstance)
{
    g_hInstance = hInstance;
    tstring sDir;
    if (DefaultExceptionsDirectory(sDir))
    {
        // A crash before the settings are read still finds a folder to write to. The folder is
        // the program's own: one made more open by an earlier version is closed too.
        Core_CreateDirectoryPath(sDir.c_str(), nullptr, EXCEPTIONS_DIR_MODE);
        if (SetExceptionsDirectory(sDir))
        {
            struct stat st;
            if (stat(g_szExceptionsDir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
                (st.st_mode & 0777) != EXCEPTIONS_DIR_MODE)
                chmod(g_szExceptionsDir, EXCEPTIONS_DIR_MODE);
        }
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
        r = Core_CreateDirectoryPath(sDir.c_str(), nullptr, EXCEPTIONS_DIR_MODE);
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
    if (CrashWriteFd(g_nWatcherFds.load()) >= 0)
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
        prctl(PR_SET_NAME, WATCHER_PROCESS_NAME, 0, 0, 0);
        // An answer to a process that died meanwhile must not end the watcher before the restart.
        signal(SIGPIPE, SIG_IGN);
        RunWatcher(crashPipe[0], ackPipe[1]);
    }
    close(crashPipe[0]);
    close(ackPipe[1]);
    g_nWatcherFds.store(PackWatcherFds(crashPipe[1], ackPipe[0]));
    g_nWatcherPid = pid;
    g_bWatcherGone = false;
    return true;
}

void RunCrashWatcherIfAsked()
{
    const char* pszValue = getenv(GUI_WATCHER_VARIABLE);
    if (!pszValue)
        return;
    int fds[3] = {-1, -1, -1};
    const char* p = pszValue;
    bool bValid = true;
    for (int i = 0; i < 3 && bValid; ++i, ++p)
        bValid = ParseInheritedFd(p, fds[i]) && *p == (i < 2 ? ',' : '\0');
    unsetenv(GUI_WATCHER_VARIABLE);
    if (!bValid)
    {
        fprintf(stderr, "Tarvo GUI: started as a crash watcher without usable descriptors\n");
        _exit(1);
    }
    // None of them may reach the program this watcher restarts.
    for (int fd : fds)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    g_RestartArgs.clear();
    if (!ReadArgumentList(fds[2], g_RestartArgs))
    {
        fprintf(stderr, "Tarvo GUI: the crash watcher could not read its arguments\n");
        _exit(1);
    }
    prctl(PR_SET_NAME, WATCHER_PROCESS_NAME, 0, 0, 0);
    signal(SIGPIPE, SIG_IGN);
    RunWatcher(fds[0], fds[1]);
}

bool CheckCrashWatcher(Core_CLogStream* pLog)
{
    const uint64_t nFds = g_nWatcherFds.load();
    if (AckReadFd(nFds) < 0 || IsCrashing())
        return false;
    // The watcher writes on this pipe only during a crash: readable now means it has ended.
    pollfd p{AckReadFd(nFds), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0)
        return true;
    if (!g_bWatcherGone)
    {
        g_bWatcherGone = true;
        if (g_nWatcherPid > 0)
            waitpid(g_nWatcherPid, nullptr, WNOHANG);
    }
    const uint64_t nNow = Core_GetTickCount64();
    if (g_nLastWatcherSpawn != 0 && nNow - g_nLastWatcherSpawn < WATCHER_RESPAWN_INTERVAL_MS)
        return false;
    g_nLastWatcherSpawn = nNow;
    const uint32_t nOldPid = static_cast<uint32_t>(g_nWatcherPid);
    pid_t nPid = 0;
    int nCrashWrite = -1;
    int nAckRead = -1;
    if (!SpawnWatcher(nPid, nCrashWrite, nAckRead))
    {
        if (pLog)
            pLog->LogError(
                u"GUI",
                u"The crash watcher (process %lu) has ended and no new one could be started: a crash "
                u"will not restart the program.",
                nOldPid);
        return false;
    }
    g_nWatcherFds.store(PackWatcherFds(nCrashWrite, nAckRead));
    close(CrashWriteFd(nFds));
    close(AckReadFd(nFds));
    g_nWatcherPid = nPid;
    g_bWatcherGone = false;
    if (pLog)
        pLog->LogWarning(u"GUI",
                         u"The crash watcher (process %lu) has ended; a new one was started (process %lu).",
                         nOldPid, static_cast<uint32_t>(nPid));
    return true;
}

uint32_t GetCrashWatcherProcessId()
{
    return static_cast<uint32_t>(g_nWatcherPid);
}

bool TakeInheritedArguments(std::vector<tstring>& args)
{
    const char* pszFd = getenv(GUI_SECRET_FD_VARIABLE);
    if (!pszFd)
        return true;
    const char* p = pszFd;
    int fd = -1;
    const bool bValid = ParseInheritedFd(p, fd) && *p == 0;
    unsetenv(GUI_SECRET_FD_VARIABLE);
    return bValid && ReadArgumentList(fd, args);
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
    const uint64_t nWatcherFds = g_nWatcherFds.load();
    if (CrashWriteFd(nWatcherFds) >= 0)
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
        if (Core_WriteAllFd(CrashWriteFd(nWatcherFds), &s_Record, sizeof(s_Record)))
        {
            // Until the box is closed (by the operator or its time-out); a watcher that died
            // answers with EOF.
            char c;
            while (read(AckReadFd(nWatcherFds), &c, 1) < 0 && errno == EINTR)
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
    if (g_nBoxTimeoutMs)
        ShowBoxBounded(system, szText, sCaption.c_str());
    else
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
    int nSecretRead = -1;
    std::vector<std::string> envStrings = EnvironmentForChild();
    if (!sSecrets.empty())
    {
        // The hand-over is far below a pipe's capacity, so it is written whole before the start.
        nSecretRead = PipeArgumentList(sSecrets);
        if (nSecretRead < 0)
        {
            std::fill(sSecrets.begin(), sSecrets.end(), '\0');
            ShowFatalMessage(u"Unable to restart program, CreateProcess failed with error: 0x%8.8X\r\n",
                             static_cast<uint32_t>(errno));
            return false;
        }
        std::string sVariable = GUI_SECRET_FD_VARIABLE;
        sVariable += '=';
        sVariable += std::to_string(nSecretRead);
        envStrings.push_back(std::move(sVariable));
    }
    std::fill(sSecrets.begin(), sSecrets.end(), '\0');
    std::vector<char*> argvExec = PointersTo(argStrings);
    std::vector<char*> envExec = PointersTo(envStrings);

    const pid_t pid = fork();
    if (pid == 0)
    {
        if (nSecretRead >= 0)
            fcntl(nSecretRead, F_SETFD, 0);
        signal(SIGPIPE, SIG_DFL); // the program starts as it would from a shell
        setsid(); // the new program outlives this watcher and its terminal session
        execve(szExe, argvExec.data(), envExec.data());
        _exit(127);
    }
    const int nError = errno;
    if (nSecretRead >= 0)
        close(nSecretRead);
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
