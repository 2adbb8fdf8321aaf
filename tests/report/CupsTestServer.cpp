/*
 * Runs a private cupsd for one test. Start checks for the filter, root and the cupsd binary,
 * builds a temporary tree of configuration, spool, cache, state, log and output folders, and
 * writes four configuration files. It then forks and execs cupsd in the foreground and polls its
 * Unix socket until a connection succeeds. Stop signals and reaps the child and deletes the tree;
 * Start calls it on timeout, and so does the destructor. WaitForPdf polls the queue's device file
 * until it holds a complete PDF, and ReadLog and Test_CountPdfPages let a test inspect the result.
 */
#include "CupsTestServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/TestTempDir.h"

namespace
{

constexpr const char* CUPSD = "/usr/sbin/cupsd";
// CUPS's PDF filter (cups-filters).
constexpr const char* PDF_FILTER = "/usr/lib/cups/filter/pdftopdf";

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Reports true only when the stream stayed good through close and the file was then set to
    // 0644; a failure of either counts as a failed write.
    return out.good() && ::chmod(path.c_str(), 0644) == 0;
}

bool CanConnect(const std::string& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for a terminating zero in sun_path. That zero comes from the
    // value-initialised addr, because copy writes none.
    if (socketPath.size() >= sizeof(addr.sun_path))
    {
        ::close(fd);
        return false;
    }
    socketPath.copy(addr.sun_path, socketPath.size());
    // A successful connect is the readiness probe: it means cupsd is listening. The socket is
    // closed at once.
    const bool bOk = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return bOk;
}

// A queue with a driver that passes PDF through unchanged: a queue without one (a raw queue)
// completes jobs on a file device without writing them.
constexpr const char* PPD = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TARVOTST.PPD"
*Manufacturer: "Test"
*Product: "(Test)"
*ModelName: "Test PDF file"
*ShortNickName: "Test PDF file"
*NickName: "Test PDF file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 gziptoany"
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)PPD";

} // namespace

bool CCupsTestServer::Start(std::string& error, bool bPdfFilter)
{
    // The checks run in this order, so error holds the first requirement that is missing.
    if (bPdfFilter && ::access(PDF_FILTER, X_OK) != 0)
    {
        error = std::string(PDF_FILTER) + " is not installed";
        return false;
    }
    if (::geteuid() != 0)
    {
        error = "the CUPS scheduler needs root";
        return false;
    }
    if (::access(CUPSD, X_OK) != 0)
    {
        error = std::string(CUPSD) + " is not installed";
        return false;
    }
    m_sDir = Test_MakeTempDir("cupstest_XXXXXX");
    if (m_sDir.empty())
    {
        error = "no temporary folder";
        return false;
    }
    const std::string conf = m_sDir + "/conf";
    for (const char* sub : {"/conf", "/conf/ppd", "/spool", "/spool/tmp", "/cache", "/state", "/log", "/out"})
    {
        const std::string path = m_sDir + sub;
        // An existing folder is accepted. The chmod after it sets 0755 exactly, because the mode
        // given to mkdir is reduced by the umask.
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        {
            error = "cannot make " + path;
            return false;
        }
        ::chmod(path.c_str(), 0755);
    }
    ::chmod(m_sDir.c_str(), 0755);
    ::chmod((m_sDir + "/spool/tmp").c_str(), 01777);
    m_sSocket = m_sDir + "/cups.sock";
    m_sOutput = m_sDir + "/out/job.pdf";

    // The && chain stops at the first file that fails to write.
    const bool bWritten =
        WriteFile(conf + "/cupsd.conf", "Listen " + m_sSocket +
                                            "\nLogLevel debug\nBrowsing No\nWebInterface No\n"
                                            "DefaultAuthType None\n<Location />\nOrder allow,deny\n"
                                            "Allow all\n</Location>\n") &&
        WriteFile(conf + "/cups-files.conf",
                  "ServerRoot " + conf + "\nRequestRoot " + m_sDir + "/spool\nTempDir " + m_sDir +
                      "/spool/tmp\nCacheDir " + m_sDir + "/cache\nStateDir " + m_sDir + "/state\nErrorLog " +
                      m_sDir + "/log/error_log\nAccessLog " + m_sDir + "/log/access_log\nPageLog " + m_sDir +
                      "/log/page_log\nPrintcap " + m_sDir + "/printcap\nFileDevice Yes\nSandboxing Relaxed\n") &&
        WriteFile(conf + "/printers.conf", std::string("<Printer ") + QUEUE +
                                               ">\nPrinterId 1\nInfo Test\nState Idle\nAccepting Yes\n"
                                               "Shared No\nDeviceURI file://" +
                                               m_sOutput + "\n</Printer>\n") &&
        WriteFile(conf + "/ppd/" + QUEUE + ".ppd",
                  bPdfFilter ? std::regex_replace(PPD, std::regex("application/pdf 0 gziptoany"),
                                                  "application/vnd.cups-pdf 0 -")
                             : std::string(PPD));
    if (!bWritten)
    {
        error = "cannot write the scheduler's configuration";
        return false;
    }

    const std::string cupsdConf = conf + "/cupsd.conf";
    const std::string filesConf = conf + "/cups-files.conf";
    const std::string stdoutPath = m_sDir + "/log/stdout";
    m_pid = ::fork();
    if (m_pid < 0)
    {
        error = "fork failed";
        return false;
    }
    if (m_pid == 0)
    {
        // The child sends stdout and stderr to log/stdout; if open fails, it keeps the parent's
        // streams. execl returns only on failure, and _exit(127) then ends the child without
        // running the parent's atexit handlers.
        const int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
        {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execl(CUPSD, CUPSD, "-f", "-c", cupsdConf.c_str(), "-s", filesConf.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Polls every 50 ms for up to 15 s, which is about 300 attempts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (CanConnect(m_sSocket))
            return true;
        int status = 0;
        // With WNOHANG, the pid is returned only once the child has exited, and this call reaps
        // it. Clearing m_pid keeps Stop from signalling a pid that has already been reaped.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            error = "cupsd ended at start: " + Test_ReadFile(stdoutPath) + ReadLog();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "cupsd did not open its socket";
    // Stop also deletes the folder, so the log cannot be read after this failure.
    Stop();
    return false;
}

void CCupsTestServer::Stop()
{
    if (m_pid > 0)
    {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (!m_sDir.empty())
    {
        std::error_code ec;
        // The error_code overload makes a failed removal silent instead of throwing.
        std::filesystem::remove_all(m_sDir, ec);
        m_sDir.clear();
    }
}

std::string CCupsTestServer::WaitForPdf(int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        std::string pdf = Test_ReadFile(m_sOutput);
        const size_t nEnd = pdf.rfind("%%EOF");
        // A complete file starts with "%PDF-" and has its last "%%EOF" no more than 7 bytes from
        // the end, which allows a trailing line break. For example, a 1000-byte file with "%%EOF"
        // at 993 passes (1000 - 993 = 7). An empty or missing file fails the prefix test.
        if (pdf.compare(0, 5, "%PDF-") == 0 && nEnd != std::string::npos && pdf.size() - nEnd <= 7)
            return pdf;
        // The deadline is checked after the read, so a timeout of 0 still reads the file once.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::string();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string CCupsTestServer::ReadLog() const
{
    // Returns empty before Start and after Stop, when no folder exists.
    return m_sDir.empty() ? std::string() : Test_ReadFile(m_sDir + "/log/error_log");
}

int Test_CountPdfPages(const std::string& pdf)
{
    // The character after "Page" must not be 's', so "/Type /Pages" tree nodes are not counted. A
    // "/Type /Page" at the very end of the text is not counted either, since it has no following
    // character.
    static const std::regex s_page("/Type\\s*/Page[^s]");
    return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), s_page), std::sregex_iterator()));
}
