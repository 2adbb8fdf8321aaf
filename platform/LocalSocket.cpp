/*
 * Wraps Unix-domain stream sockets whose descriptors are all non-blocking and close-on-exec. Each
 * call that waits computes one steady-clock deadline at its start, so the time limit covers the
 * whole exchange rather than each step. Retries and waits use that one deadline. Failures copy
 * errno into the thread's last error through Fail or Platform_SetLastErrorFromErrno. A server
 * first gets the private runtime folder, listens there and polls Accept. It checks each peer with
 * GetPeerCredentials and IsPeerAllowed, then moves exact byte counts with SendAll and RecvAll, or
 * takes what is pending with RecvSome.
 */
#include "platform/LocalSocket.h"

#include "platform/LastError.h"
#include "platform/Poll.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;

// A negative or zero time-out gives a deadline of now. Every wait then times out at once, so the
// call makes one attempt and never blocks.
Clock::time_point DeadlineAfter(int timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
}

// The memset leaves the byte after the path zero, which is why a path of exactly sizeof sun_path
// bytes is refused. An embedded zero byte is refused too, because it would silently cut the path
// short.
bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path || path.find('\0') != std::string::npos)
        return false;
    memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Must run straight after the failing system call, before anything else can change errno.
int Fail(int status)
{
    Platform_SetLastErrorFromErrno();
    return status;
}

// Waits for the socket to become ready for events until the deadline.
int WaitFor(int fd, short events, Clock::time_point deadline)
{
    // Any poll result other than Ready or Timeout is reported as LOCALSOCKET_ERROR, with errno
    // recorded.
    switch (Platform_PollUntil(fd, events, false, deadline))
    {
    case Platform_PollResult::Ready:
        return LOCALSOCKET_OK;
    case Platform_PollResult::Timeout:
        return LOCALSOCKET_TIMEOUT;
    default:
        return Fail(LOCALSOCKET_ERROR);
    }
}

// lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test. A folder
// with any group or other bits is tightened: mode 0755 & 077 = 055, which is nonzero, so it is set
// to 0700.
bool CheckFolder(const std::string& dir)
{
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

bool LocalSocket_GetPrivateRuntimeDir(std::string& dir)
{
    // An unset, empty or relative XDG_RUNTIME_DIR falls back to a folder under /tmp that is named
    // with the effective uid.
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/')
        dir = std::string(xdg) + "/tarvo-gui";
    else
        dir = "/tmp/tarvo-gui-" + std::to_string(geteuid());
    // EEXIST is accepted because the folder may be left from an earlier run. CheckFolder then
    // validates it. Any failure of that check is reported as EACCES, whatever its cause.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    {
        Platform_SetLastErrorFromErrno();
        return false;
    }
    if (!CheckFolder(dir))
    {
        Platform_SetLastErrorFromErrno(EACCES);
        return false;
    }
    return true;
}

size_t LocalSocket_MaxPathLength()
{
    // Minus one for the terminating zero byte, which matches the rule in FillAddress.
    return sizeof(sockaddr_un::sun_path) - 1;
}

int LocalSocket_Listen(const std::string& path, int& fd)
{
    fd = -1;
    // The temporary name adds four bytes, so a path handed to Listen must be four bytes shorter
    // than LocalSocket_MaxPathLength.
    std::string temp = path + ".new";
    sockaddr_un addr;
    if (!FillAddress(temp, addr))
        return Fail(LOCALSOCKET_ERROR);
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return Fail(LOCALSOCKET_ERROR);
    // Removes a temporary socket left by an earlier failed attempt; otherwise bind fails on the
    // existing file.
    unlink(temp.c_str());
    // The mode is set before the rename, so the socket never appears at path with looser access.
    // The rename replaces any stale socket at path in one step.
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(temp.c_str(), 0600) != 0 ||
        listen(s, 16) != 0 || rename(temp.c_str(), path.c_str()) != 0)
    {
        // errno is captured before close and unlink, which may change it.
        Platform_SetLastErrorFromErrno();
        close(s);
        unlink(temp.c_str());
        return LOCALSOCKET_ERROR;
    }
    fd = s;
    return LOCALSOCKET_OK;
}

int LocalSocket_Connect(const std::string& path, int timeoutMs, int& fd)
{
    fd = -1;
    sockaddr_un addr;
    if (!FillAddress(path, addr))
        return Fail(LOCALSOCKET_ERROR);
    // Computed once, so all retries in the loop share a single time limit.
    const Clock::time_point deadline = DeadlineAfter(timeoutMs);
    for (;;)
    {
        int s = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0)
            return Fail(LOCALSOCKET_ERROR);
        if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        {
            fd = s;
            return LOCALSOCKET_OK;
        }
        // Saved before close, which may overwrite errno.
        int err = errno;
        close(s);
        if (err == ECONNREFUSED || err == ENOENT)
            return Platform_SetLastErrorFromErrno(err), LOCALSOCKET_REFUSED;
        if (err != EAGAIN && err != EINTR)
            return Platform_SetLastErrorFromErrno(err), LOCALSOCKET_ERROR;
        // The listener's backlog is full: it lives but is busy.
        if (Clock::now() >= deadline)
            return LOCALSOCKET_TIMEOUT;
        // Retries every 10 ms until the deadline: a 100 ms time-out gives about ten attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int LocalSocket_Accept(int listenFd, int& fd)
{
    fd = -1;
    for (;;)
    {
        // accept4 sets both flags on the new socket in the same step. A connection that was
        // aborted before it was accepted, or an interrupted call, is retried. EAGAIN means nothing
        // is pending, and the call returns TIMEOUT without waiting.
        int s = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s >= 0)
        {
            fd = s;
            return LOCALSOCKET_OK;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return LOCALSOCKET_TIMEOUT;
        return Fail(LOCALSOCKET_ERROR);
    }
}

bool LocalSocket_GetPeerCredentials(int fd, uint32_t& pid, uint32_t& uid)
{
    struct ucred cred;
    socklen_t len = sizeof cred;
    // The length check refuses a reply that did not fill the whole ucred structure.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
    {
        Platform_SetLastErrorFromErrno();
        return false;
    }
    pid = static_cast<uint32_t>(cred.pid);
    uid = static_cast<uint32_t>(cred.uid);
    return true;
}

bool LocalSocket_IsPeerAllowed(uint32_t peerUid, uint32_t ownUid)
{
    // Only the same uid or the superuser (uid 0) passes.
    return peerUid == ownUid || peerUid == 0;
}

int LocalSocket_SendAll(int fd, const void* data, size_t size, int timeoutMs)
{
    const Clock::time_point deadline = DeadlineAfter(timeoutMs);
    const char* p = static_cast<const char*>(data);
    while (size)
    {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE signal. After
        // a partial send, such as 4096 of 10000 bytes, the loop sends the remaining 5904 and waits
        // for POLLOUT whenever the buffer is full.
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            int w = WaitFor(fd, POLLOUT, deadline);
            if (w != LOCALSOCKET_OK)
                return w;
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
            return Fail(LOCALSOCKET_CLOSED);
        return Fail(LOCALSOCKET_ERROR);
    }
    return LOCALSOCKET_OK;
}

int LocalSocket_RecvAll(int fd, void* data, size_t size, int timeoutMs)
{
    const Clock::time_point deadline = DeadlineAfter(timeoutMs);
    char* p = static_cast<char*>(data);
    while (size)
    {
        // A return of zero means the peer closed before size bytes arrived; the bytes received so
        // far stay in data.
        ssize_t n = recv(fd, p, size, MSG_DONTWAIT);
        if (n > 0)
        {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n == 0)
            return LOCALSOCKET_CLOSED;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
        {
            int w = WaitFor(fd, POLLIN, deadline);
            if (w != LOCALSOCKET_OK)
                return w;
            continue;
        }
        if (errno == ECONNRESET)
            return Fail(LOCALSOCKET_CLOSED);
        return Fail(LOCALSOCKET_ERROR);
    }
    return LOCALSOCKET_OK;
}

long LocalSocket_RecvSome(int fd, void* data, size_t size)
{
    for (;;)
    {
        // Zero means the peer closed. EAGAIN returns -1 with errno intact and no last error
        // recorded. EINTR is retried.
        ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR)
            return -1;
    }
}
