/*
 * Wraps Linux TCP sockets and TLS channels behind result codes, and keeps the errno of each
 * failure in its own thread in the numbering of the error-name table. Core_CSocketBase owns the
 * descriptor and the generic loops, while Core_CSecureSocket layers a TLS channel from the
 * platform layer over it and frees that channel in its Close. A secure socket is either connected
 * (Connect builds a client or server channel over the connected socket) or produced by Accept on a
 * listening one. Process-wide counters pair start-up and clean-up calls, and a mutex guards the
 * certificate subject shared by all threads.
 */
#include "core/Socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/StrFunc.h"
#include "platform/LastError.h"
#include "platform/Poll.h"

namespace
{

// Shared by all threads; the first Core_SslStartup call is the one that initialises TLS, and
// clean-up below zero is refused and reset to zero.
std::atomic<int32_t> g_socketCount{0};
std::atomic<int32_t> g_sslCount{0};
// Per thread, so one thread's failure never overwrites the code another thread is about to read
// through Core_GetLastSocketError.
thread_local int32_t t_lastSocketError = 0;

// Guards g_subject; both the setter and the getter take it, and the getter returns a copy.
std::mutex g_subjectLock;
// The organisation and unit fields start preset and the other four start empty.
tagCORE_CERTSUBJECT g_subject{"", "", "", "Tarvo", "Tarvo GUI", ""};

// errno in the numbering that the socket-error names use.
int32_t MapErrno(int e)
{
    // The numbers are those in Core_GetSocketErrorName's table, e.g. EAGAIN gives 10035, listed
    // there as "WSAEWOULDBLOCK"; ESHUTDOWN and EPIPE share 10058, and EMFILE and ENFILE share
    // 10024.
    switch (e)
    {
    case 0:
        return 0;
    case EBADF:
        return 10009;
    case ENOMEM:
        return 8;
    case EINTR:
        return 10004;
    case EACCES:
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
    case EAGAIN:
        return 10035;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EPFNOSUPPORT:
        return 10046;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
        return 10054;
    case ENOBUFS:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
    case EPIPE:
        return 10058;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    // An errno without an entry is passed through unchanged, which is why the header says such
    // errors are given as errno.
    default:
        return e;
    }
}

// Always returns CORE_RESULT_SOCKET_ERROR so that callers can write "return SocketFailure();"
// right after the failing system call.
CORE_RESULT SocketFailure()
{
    // errno is copied first because the calls that follow may change it.
    const int e = errno;
    Platform_SetLastErrorFromErrno(e);
    t_lastSocketError = MapErrno(e);
    return CORE_RESULT_SOCKET_ERROR;
}

std::string ToUtf8(const char16_t* text)
{
    return Core_Utf16ToUtf8(text, Core_StrLen(text));
}

// Waits until the descriptor is ready; timeoutMs <= 0 waits without limit.
CORE_RESULT WaitFor(CORE_SOCKET s, short events, int64_t timeoutMs)
{
    // A timeout of 0 or a negative one means no limit.
    const bool infinite = timeoutMs <= 0;
    // For an unlimited wait the duration is 0 rather than the negative timeout, and the infinite
    // flag is passed alongside the deadline.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    switch (Platform_PollUntil(s, events, infinite, deadline))
    {
    case Platform_PollResult::Ready:
        return CORE_RESULT_OK;
    case Platform_PollResult::Timeout:
        return CORE_RESULT_TIMEOUT;
    default:
        // Any other poll result is recorded from the current errno.
        return SocketFailure();
    }
}

CORE_RESULT MapTls(Platform_TlsStatus status)
{
    switch (status)
    {
    case PLATFORM_TLS_OK:
    // A closed session counts as success, so a read that ends the session reports OK with no
    // bytes, which is how Receive signals the end. Send turns CLOSED into an error before it calls
    // this function.
    case PLATFORM_TLS_CLOSED:
        return CORE_RESULT_OK;
    case PLATFORM_TLS_TIMEOUT:
        return CORE_RESULT_TIMEOUT;
    case PLATFORM_TLS_SOCKET_ERROR:
        // The platform layer keeps its own last error for socket failures; it is converted here
        // into the thread's socket-error number.
        t_lastSocketError = MapErrno(static_cast<int>(Platform_GetLastError()));
        return CORE_RESULT_SOCKET_ERROR;
    default:
        return CORE_RESULT_SSL_ERROR;
    }
}

// The loop of SendAll and ReceiveAll: step moves bytes from offset at onward and reports how
// many; a step that moves none ends the loop with stalled.
template <class Step>
CORE_RESULT MoveAll(uint32_t length, uint32_t pauseMs, uint32_t* done, CORE_RESULT stalled, Step step)
{
    // Trace with length 10: steps that move 4, 4 and 2 bytes end with total 10 and OK. If the
    // third step moves 0, the loop returns stalled with *done left at 8.
    uint32_t total = 0;
    while (total < length)
    {
        uint32_t moved = 0;
        const CORE_RESULT r = step(total, &moved);
        if (r != CORE_RESULT_OK)
            return r;
        total += moved;
        if (done)
            *done = total;
        // The pause also follows the last chunk, and a step that moved nothing, before the loop
        // ends.
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        // A step that succeeds without moving a byte would otherwise repeat forever.
        if (moved == 0)
            return stalled;
    }
    return CORE_RESULT_OK;
}

} // namespace

// ---- Start-up counts -----------------------------------------------------------------------------

CORE_RESULT Core_SocketStartup()
{
    // Linux sockets need no library start-up; the count keeps the calls paired.
    g_socketCount.fetch_add(1);
    return CORE_RESULT_OK;
}

CORE_RESULT Core_SocketCleanup()
{
    // fetch_sub returns the old value. Old 0 gives -1, an unpaired clean-up, so the count is set
    // back to 0 instead of staying negative.
    if (g_socketCount.fetch_sub(1) - 1 < 0)
    {
        g_socketCount.store(0);
        return CORE_RESULT_NOT_INITIALIZED;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_SslStartup()
{
    // Only the call that raises the count from 0 to 1 initialises TLS.
    if (g_sslCount.fetch_add(1) + 1 == 1 && !Platform_TlsInit())
    {
        // The count is rolled back on failure, so the next start-up call tries to initialise
        // again.
        g_sslCount.fetch_sub(1);
        return CORE_RESULT_NOT_INITIALIZED;
    }
    return CORE_RESULT_OK;
}

CORE_RESULT Core_SslCleanup()
{
    // Same pairing rule as the socket count, but an unpaired call yields CORE_RESULT_FAILED.
    if (g_sslCount.fetch_sub(1) - 1 < 0)
    {
        g_sslCount.store(0);
        return CORE_RESULT_FAILED;
    }
    // OpenSSL 3 releases its state at process exit; nothing to undo at zero.
    return CORE_RESULT_OK;
}

int32_t Core_GetSocketStartupCount()
{
    return g_socketCount.load();
}

int32_t Core_GetSslStartupCount()
{
    return g_sslCount.load();
}

CORE_RESULT Core_SslDebuggingOn()
{
    Platform_TlsSetDebug(true);
    return CORE_RESULT_OK;
}

void Core_SslDebuggingOff()
{
    Platform_TlsSetDebug(false);
}

// ---- Core_CSocketBase ----------------------------------------------------------------------------

Core_CSocketBase::Core_CSocketBase()
{
    // SOCK_CLOEXEC keeps the descriptor from passing into programs started through exec.
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
    {
        SocketFailure();
        // A failed socket() leaves the object invalid, and the error is kept for
        // Core_GetLastSocketError.
        m_socket = CORE_INVALID_SOCKET;
    }
}

// Any negative descriptor is stored as CORE_INVALID_SOCKET, so IsValid depends only on the sign.
Core_CSocketBase::Core_CSocketBase(CORE_SOCKET socket) : m_socket(socket < 0 ? CORE_INVALID_SOCKET : socket)
{
}

// The descriptor is left open here; Core_CSecureSocket's destructor is the one that closes it.
Core_CSocketBase::~Core_CSocketBase() = default;

CORE_RESULT Core_CSocketBase::Ioctl(unsigned long command, int* value)
{
    if (value == nullptr)
        return CORE_RESULT_INVALID_ARG;
    if (!IsValid())
        return CORE_RESULT_SOCKET_ERROR;
    if (ioctl(m_socket, command, value) != 0)
        return SocketFailure();
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CSocketBase::GetBytesAvailable(uint32_t* count)
{
    if (count == nullptr)
        return CORE_RESULT_INVALID_ARG;
    int value = 0;
    // FIONREAD reports the bytes waiting to be read. On failure, or for a negative value, *count
    // is 0 while the failing result is still returned.
    const CORE_RESULT r = Ioctl(FIONREAD, &value);
    *count = r == CORE_RESULT_OK && value > 0 ? static_cast<uint32_t>(value) : 0;
    return r;
}

CORE_RESULT Core_CSocketBase::Bind(const sockaddr* address, socklen_t length)
{
    if (address == nullptr)
        return CORE_RESULT_INVALID_ARG;
    if (!IsValid())
        return CORE_RESULT_SOCKET_ERROR;
    if (bind(m_socket, address, length) != 0)
        return SocketFailure();
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CSocketBase::Listen(int backlog)
{
    if (!IsValid())
        return CORE_RESULT_SOCKET_ERROR;
    if (listen(m_socket, backlog) != 0)
        return SocketFailure();
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CSocketBase::GetLocalAddress(sockaddr_in* address) const
{
    if (address == nullptr)
        return CORE_RESULT_INVALID_ARG;
    if (!IsValid())
        return CORE_RESULT_SOCKET_ERROR;
    // getsockname reads len as the room in *address; a larger address would be cut off to that
    // size.
    socklen_t len = sizeof *address;
    if (getsockname(m_socket, reinterpret_cast<sockaddr*>(address), &len) != 0)
        return SocketFailure();
    return CORE_RESULT_OK;
}

CORE_RESULT Core_CSocketBase::SendAll(const void* data, uint32_t length, uint32_t pauseMs, uint32_t* done)
{
    if (done)
        *done = 0;
    // A null pointer is accepted with length 0, and MoveAll then returns OK without calling Send.
    if (data == nullptr && length > 0)
        return CORE_RESULT_INVALID_ARG;
    const auto* p = static_cast<const uint8_t*>(data);
    // No progress: looping on would never end.
    return MoveAll(length, pauseMs, done, CORE_RESULT_SOCKET_ERROR,
                   [&](uint32_t at, uint32_t* moved) { return Send(p + at, length - at, moved); });
}

CORE_RESULT Core_CSocketBase::ReceiveAll(void* buffer, uint32_t length, uint32_t pauseMs, uint32_t* done)
{
    if (done)
        *done = 0;
    // As with SendAll, a null buffer is allowed only for length 0.
    if (buffer == nullptr && length > 0)
        return CORE_RESULT_INVALID_ARG;
    auto* p = static_cast<uint8_t*>(buffer);
    // Nothing received: the peer has closed before the buffer was full.
    return MoveAll(length, pauseMs, done, CORE_RESULT_END_REACHED,
                   [&](uint32_t at, uint32_t* moved) { return Receive(p + at, length - at, moved); });
}

CORE_RESULT Core_CSocketBase::Close(bool immediate)
{
    // Closing an already closed object succeeds, so Close may be called more than once.
    if (m_socket < 0)
        return CORE_RESULT_OK;
    int listening = 0;
    socklen_t len = sizeof listening;
    // Listening sockets, and sockets whose option query fails, skip the half-close and are shut
    // down in both directions at once.
    if (!immediate && getsockopt(m_socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 &&
        listening == 0)
    {
        shutdown(m_socket, SHUT_WR);
        // Collect what the peer still sends so that it sees an orderly end, not a reset.
        if (WaitFor(m_socket, POLLIN, 5000) == CORE_RESULT_OK)
        {
            char scratch[64];
            (void)recv(m_socket, scratch, sizeof scratch, MSG_DONTWAIT);
        }
        shutdown(m_socket, SHUT_RD);
    }
    else
    {
        shutdown(m_socket, SHUT_RDWR);
    }
    // The descriptor is marked invalid even when close fails, so a later Close returns OK at once.
    const int rc = close(m_socket);
    m_socket = CORE_INVALID_SOCKET;
    if (rc != 0)
        return SocketFailure();
    return CORE_RESULT_OK;
}

// ---- Core_CSslContext ----------------------------------------------------------------------------

Core_CSslContext::Core_CSslContext()
{
    // Either context may be null; each method that uses one checks it and fails with
    // CORE_RESULT_SSL_ERROR.
    m_pServer = Platform_TlsNewContext(true);
    m_pClient = Platform_TlsNewContext(false);
}

Core_CSslContext::~Core_CSslContext()
{
    Platform_TlsFreeContext(m_pClient);
    Platform_TlsFreeContext(m_pServer);
}

CORE_RESULT Core_CSslContext::LoadVerifyLocations(const char16_t* caFile)
{
    if (caFile == nullptr)
        return CORE_RESULT_INVALID_ARG;
    if (m_pClient == nullptr)
        return CORE_RESULT_SSL_ERROR;
    // Trusted certificates affect only the client context, so they are used only by sockets that
    // connect as the client side.
    return Platform_TlsLoadVerifyFile(m_pClient, ToUtf8(caFile).c_str()) ? CORE_RESULT_OK
                                                                         : CORE_RESULT_SSL_ERROR;
}

CORE_RESULT Core_CSslContext::UseCertificateAndKey(const char16_t* certFile, const char16_t* keyFile)
{
    if (certFile == nullptr || keyFile == nullptr)
        return CORE_RESULT_INVALID_ARG;
    if (m_pServer == nullptr)
        return CORE_RESULT_SSL_ERROR;
    // Certificate and key go only into the server context, which Accept and server-side Connect
    // use.
    return Platform_TlsUseCertificateAndKey(m_pServer, ToUtf8(certFile).c_str(), ToUtf8(keyFile).c_str())
               ? CORE_RESULT_OK
               : CORE_RESULT_SSL_ERROR;
}

// ---- Core_CSecureSocket --------------------------------------------------------------------------

Core_CSecureSocket::Core_CSecureSocket(Core_CSslContext* context, int side)
    : m_nSide(side), m_pContext(context)
{
}

// Used by Accept. The object takes over both the descriptor and the channel, and its Close frees
// the channel.
Core_CSecureSocket::Core_CSecureSocket(Core_CSslContext* context, CORE_SOCKET socket, int side,
                                       Platform_TlsChannel* channel)
    : Core_CSocketBase(socket), m_nSide(side), m_pContext(context), m_pChannel(channel)
{
}

Core_CSecureSocket::~Core_CSecureSocket()
{
    // Close is not virtual in the base class. Called through a Core_CSocketBase pointer, the base
    // version runs, which sends no closing alert and keeps the channel until this destructor.
    Close(false); // frees the channel too
}

void Core_CSecureSocket::SetHostName(const char16_t* hostName)
{
    // An empty name is later passed to the channel as null.
    m_hostName = ToUtf8(hostName);
}

CORE_RESULT Core_CSecureSocket::Close(bool immediate)
{
    // The closing alert goes out only for a live channel and a graceful close; a send timeout of 0
    // is replaced by 5000 ms here.
    if (m_pChannel != nullptr && IsValid() && !immediate)
        Platform_TlsShutdown(m_pChannel, m_nSendTimeout > 0 ? m_nSendTimeout : 5000);
    const CORE_RESULT r = Core_CSocketBase::Close(immediate);
    // The channel is freed after the descriptor is closed, and on every path, so a failed close
    // still releases it.
    Platform_TlsFreeChannel(m_pChannel);
    m_pChannel = nullptr;
    return r;
}

CORE_RESULT Core_CSecureSocket::Send(const void* data, uint32_t length, uint32_t* sent)
{
    if (sent)
        *sent = 0;
    if (!IsValid())
        return CORE_RESULT_SOCKET_ERROR;
    if (m_pChannel == nullptr)
        return CORE_RESULT_SSL_ERROR;
    if (data == nullptr && length > 0)
        return CORE_RESULT_INVALID_ARG;
    // A zero-length send succeeds without touching the channel, so no TLS record is written.
    if (length == 0)
        return CORE_RESULT_OK;
    size_t done = 0;
    const Platform_TlsStatus s =
        Platform_TlsWrite(m_pChannel, data, length, m_nSendTimeout, &done, &m_nLastSslError);
    if (s == PLATFORM_TLS_CLOSED)
        return CORE_RESULT_SSL_ERROR; // nothing can be sent into a session the peer has ended
    if (sent)
        *sent = static_cast<uint32_t>(done);
    return MapTls(s);
}

CORE_RESULT Core_CSecureSocket::SendGather(const tagCORE_SOCKETBUFFER* buffers, uint32_t count,
                                           uint32_t* sent)
{
    if (!IsValid())
        return CORE_RESULT_SOCKET_ERROR;
    if (m_pChannel == nullptr)
        return CORE_RESULT_SSL_ERROR;
    if (buffers == nullptr || sent == nullptr)
        return CORE_RESULT_INVALID_ARG;
    *sent = 0;
    // All pieces are copied into one buffer so that they go out through a single TLS write. Unlike
    // Send, this method requires sent to be non-null.
    std::vector<uint8_t> joined;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (buffers[i].pData == nullptr && buffers[i].nLength > 0)
            return CORE_RESULT_INVALID_ARG;
        const auto* p = static_cast<const uint8_t*>(buffers[i].pData);
        joined.insert(joined.end(), p, p + buffers[i].nLength);
    }
    // Each piece may be up to 4 GiB, so the total can exceed uint32_t; two pieces of 3,000,000,000
    // bytes make 6,000,000,000, which is refused.
    if (joined.size() > 0xFFFFFFFFu)
        return CORE_RESULT_INVALID_ARG;
    return Send(joined.data(), static_cast<uint32_t>(joined.size()), sent);
}

CORE_RESULT Core_CSecureSocket::Receive(void* buffer, uint32_t length, uint32_t* received)
{
    if (received)
        *received = 0;
    if (!IsValid())
        return CORE_RESULT_SOCKET_ERROR;
    if (m_pChannel == nullptr)
        return CORE_RESULT_SSL_ERROR;
    if (buffer == nullptr && length > 0)
        return CORE_RESULT_INVALID_ARG;
    // A zero-length receive returns OK with 0 bytes without reading, even though 0 bytes otherwise
    // means the peer has closed.
    if (length == 0)
        return CORE_RESULT_OK;
    size_t done = 0;
    const Platform_TlsStatus s =
        Platform_TlsRead(m_pChannel, buffer, length, m_nReceiveTimeout, &done, &m_nLastSslError);
    // On a closed session done is what was read, and MapTls returns OK, so 0 here tells the caller
    // that the peer has ended the session.
    if (received)
        *received = static_cast<uint32_t>(done);
    return MapTls(s);
}

CORE_RESULT Core_CSecureSocket::Connect(const sockaddr* address, socklen_t length)
{
    if (!IsValid())
        return CORE_RESULT_SOCKET_ERROR;
    if (m_pContext == nullptr)
        return CORE_RESULT_SSL_ERROR;
    if (address == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // Any channel from an earlier connection is dropped before a new one is built.
    Platform_TlsFreeChannel(m_pChannel);
    m_pChannel = nullptr;

    // Connect without blocking so that the send time-out also bounds an unanswered attempt.
    const int flags = fcntl(m_socket, F_GETFL);
    // The non-blocking flag is never cleared, so the socket stays non-blocking for all later
    // calls.
    if (flags < 0 || fcntl(m_socket, F_SETFL, flags | O_NONBLOCK) != 0)
        return SocketFailure();
    if (connect(m_socket, address, length) != 0)
    {
        // An interrupted connect goes on in the background, so it is awaited just like
        // EINPROGRESS.
        if (errno != EINPROGRESS && errno != EINTR)
            return SocketFailure();
        // A send timeout of 0 becomes an unlimited wait in WaitFor.
        const CORE_RESULT w = WaitFor(m_socket, POLLOUT, m_nSendTimeout);
        if (w != CORE_RESULT_OK)
            return w;
        int error = 0;
        socklen_t len = sizeof error;
        // SO_ERROR holds the outcome of the background connect.
        if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
            return SocketFailure();
        if (error != 0)
        {
            // The connect error is put into errno so that SocketFailure records it, just as for a
            // direct failure.
            errno = error;
            return SocketFailure();
        }
    }

    const bool server = m_nSide == CORE_SSL_SIDE_SERVER;
    const uint32_t* ip = nullptr;
    uint32_t peer = 0;
    // The length check ensures a complete sockaddr_in is read. Other address families pass no IP,
    // in which case ip stays null.
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in)))
    {
        peer = reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
        ip = &peer;
    }
    // The side chosen at construction picks the context, so a socket built with the server side
    // runs the server end of TLS over an outgoing connection.
    m_pChannel =
        Platform_TlsNewChannel(server ? m_pContext->GetServerContext() : m_pContext->GetClientContext(),
                               m_socket, server, m_hostName.empty() ? nullptr : m_hostName.c_str(), ip);
    if (m_pChannel == nullptr)
    {
        // The socket is closed when no channel can be built, so this object cannot be connected
        // again and needs to be replaced.
        Core_CSocketBase::Close(false);
        return CORE_RESULT_SSL_ERROR;
    }
    return CORE_RESULT_OK;
}

Core_CSecureSocket* Core_CSecureSocket::Accept(sockaddr* address, socklen_t* length)
{
    if (!IsValid() || m_pContext == nullptr)
        return nullptr;
    // The wait happens only with a receive timeout. A timeout, or a failed wait, returns nullptr
    // just as an accept failure does.
    if (m_nReceiveTimeout > 0 && WaitFor(m_socket, POLLIN, m_nReceiveTimeout) != CORE_RESULT_OK)
        return nullptr;
    int fd;
    do
    {
        // An interrupted accept is retried. The new descriptor gets SOCK_CLOEXEC, and address and
        // length are filled in as accept4 does.
        fd = accept4(m_socket, address, length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        SocketFailure();
        return nullptr;
    }
    Platform_TlsChannel* channel =
        Platform_TlsNewChannel(m_pContext->GetServerContext(), fd, true, nullptr, nullptr);
    if (channel == nullptr)
    {
        // Without a channel, the accepted descriptor is closed here, since nothing else owns it
        // yet.
        close(fd);
        return nullptr;
    }
    // Accepted sockets are always server side whatever this socket's side is; the caller owns the
    // returned object.
    auto* accepted = new Core_CSecureSocket(m_pContext, fd, CORE_SSL_SIDE_SERVER, channel);
    // The accepted socket gets the listener's timeouts.
    accepted->SetReceiveTimeout(m_nReceiveTimeout);
    accepted->SetSendTimeout(m_nSendTimeout);
    return accepted;
}

// ---- Utility functions ---------------------------------------------------------------------------

CORE_RESULT Core_ResolveAddress(const char16_t* host, sockaddr_in* address, uint16_t port)
{
    if (host == nullptr || address == nullptr)
        return CORE_RESULT_INVALID_ARG;
    // The record is zeroed first, so it stays all zero on every failure path.
    std::memset(address, 0, sizeof *address);
    const std::string name = ToUtf8(host);
    Core_CIPAddress ip;
    // A dotted IPv4 address is used as is, and only other text goes to the resolver.
    if (ip.ParseA(name.c_str()) != CORE_RESULT_OK)
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // An empty name is not sent to the resolver and fails as an unknown host.
        const int rc = name.empty() ? EAI_NONAME : getaddrinfo(name.c_str(), nullptr, &hints, &found);
        if (rc != 0 || found == nullptr)
        {
            // Resolver errors use numbers from the name table: EAI_AGAIN gives 11002 and EAI_FAIL
            // 11003, while EAI_NONAME and all others fall to 11001.
            t_lastSocketError = rc == EAI_AGAIN    ? 11002
                                : rc == EAI_FAIL   ? 11003
                                : rc == EAI_NODATA ? 11004
                                                   : 11001;
            if (found)
                freeaddrinfo(found);
            return CORE_RESULT_FAILED;
        }
        // Only the first result is used, and the hints limit it to an IPv4 stream address.
        ip.SetAddress(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
        freeaddrinfo(found);
    }
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    address->sin_addr.s_addr = ip.GetAddress();
    return CORE_RESULT_OK;
}

CORE_RESULT Core_FindFreePort(const Core_CIPAddress& address, uint16_t first, uint16_t last, uint16_t* port)
{
    if (port == nullptr)
        return CORE_RESULT_INVALID_ARG;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        SocketFailure();
        return CORE_RESULT_FAILED;
    }
    // p is an int, so last 65535 can end the loop. A uint16_t would wrap from 65535 to 0 and never
    // pass last. If first > last, no port is tried.
    for (int p = first; p <= last; ++p)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(p));
        sa.sin_addr.s_addr = address.GetAddress();
        if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
        {
            *port = static_cast<uint16_t>(p);
            // The port is returned after the probe socket is closed, so it is only known to have
            // been free at the moment of the test.
            close(fd);
            return CORE_RESULT_OK;
        }
    }
    close(fd);
    return CORE_RESULT_DOES_NOT_EXIST;
}

CORE_RESULT Core_WaitReadable(CORE_SOCKET socket, int32_t timeoutMs)
{
    // A negative descriptor fails without waiting and without changing the stored error.
    if (socket < 0)
        return CORE_RESULT_SOCKET_ERROR;
    return WaitFor(socket, POLLIN, timeoutMs);
}

CORE_RESULT Core_Receive(CORE_SOCKET socket, void* buffer, uint32_t size, uint32_t* received,
                         int32_t timeoutMs)
{
    if (received)
        *received = 0;
    if (buffer == nullptr && size > 0)
        return CORE_RESULT_INVALID_ARG;
    const CORE_RESULT w = Core_WaitReadable(socket, timeoutMs);
    if (w != CORE_RESULT_OK)
        return w;
    ssize_t n;
    do
    {
        // After the wait, MSG_DONTWAIT keeps recv from blocking. A return of 0 yields OK with 0
        // bytes, meaning that the peer has closed.
        n = recv(socket, buffer, size, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return SocketFailure();
    if (received)
        *received = static_cast<uint32_t>(n);
    return CORE_RESULT_OK;
}

int32_t Core_GetLastSocketError()
{
    // This is the value from the calling thread's last failure, and a success does not reset it.
    return t_lastSocketError;
}

const char16_t* Core_GetSocketErrorName(int32_t code)
{
    struct Entry
    {
        int32_t code;
        const char16_t* name;
    };
    static const Entry kNames[] = {
        {6, u"WSA_INVALID_HANDLE"},     {8, u"WSA_NOT_ENOUGH_MEMORY"},
        {87, u"WSA_INVALID_PARAMETER"}, {995, u"WSA_OPERATION_ABORTED"},
        {996, u"WSA_IO_INCOMPLETE"},    {997, u"WSA_IO_PENDING"},
        {10004, u"WSAEINTR"},           {10013, u"WSAEACCES"},
        {10014, u"WSAEFAULT"},          {10022, u"WSAEINVAL"},
        {10024, u"WSAEMFILE"},          {10035, u"WSAEWOULDBLOCK"},
        {10036, u"WSAEINPROGRESS"},     {10037, u"WSAEALREADY"},
        {10038, u"WSAENOTSOCK"},        {10039, u"WSAEDESTADDRREQ"},
        {10040, u"WSAEMSGSIZE"},        {10041, u"WSAEPROTOTYPE"},
        {10042, u"WSAENOPROTOOPT"},     {10043, u"WSAEPROTONOSUPPORT"},
        {10045, u"WSAEOPNOTSUPP"},      {10046, u"WSAEPFNOSUPPORT"},
        {10047, u"WSAEAFNOSUPPORT"},    {10048, u"WSAEADDRINUSE"},
        {10049, u"WSAEADDRNOTAVAIL"},   {10050, u"WSAENETDOWN"},
        {10051, u"WSAENETUNREACH"},     {10052, u"WSAENETRESET"},
        {10053, u"WSAECONNABORTED"},    {10054, u"WSAECONNRESET"},
        {10055, u"WSAENOBUFS"},         {10056, u"WSAEISCONN"},
        {10057, u"WSAENOTCONN"},        {10058, u"WSAESHUTDOWN"},
        {10060, u"WSAETIMEDOUT"},       {10061, u"WSAECONNREFUSED"},
        {10064, u"WSAEHOSTDOWN"},       {10065, u"WSAEHOSTUNREACH"},
        {10067, u"WSAEPROCLIM"},        {10091, u"WSASYSNOTREADY"},
        {10092, u"WSAVERNOTSUPPORTED"}, {10093, u"WSANOTINITIALISED"},
        {10101, u"WSAEDISCON"},         {10109, u"WSATYPE_NOT_FOUND"},
        {11001, u"WSAHOST_NOT_FOUND"},  {11002, u"WSATRY_AGAIN"},
        {11003, u"WSANO_RECOVERY"},     {11004, u"WSANO_DATA"},
    };
    // Code 0 is answered before the search because the table has no entry for it.
    if (code == 0)
        return u"0";
    // A linear search; codes passed through from errno that happen to match an entry get that
    // entry's name.
    for (const Entry& e : kNames)
    {
        if (e.code == code)
            return e.name;
    }
    return u"???";
}

const char16_t* Core_GetSslErrorName(int32_t code)
{
    static const char16_t* const kNames[] = {
        u"SSL_ERROR_NONE",
        u"SSL_ERROR_SSL",
        u"SSL_ERROR_WANT_READ",
        u"SSL_ERROR_WANT_WRITE",
        u"SSL_ERROR_WANT_X509_LOOKUP",
        u"SSL_ERROR_SYSCALL",
        u"SSL_ERROR_ZERO_RETURN",
        u"SSL_ERROR_WANT_CONNECT",
        u"SSL_ERROR_WANT_ACCEPT",
        u"SSL_ERROR_WANT_ASYNC",
        u"SSL_ERROR_WANT_ASYNC_JOB",
        u"SSL_ERROR_WANT_CLIENT_HELLO_CB",
        u"SSL_ERROR_WANT_RETRY_VERIFY",
    };
    if (code < 0 || code >= static_cast<int32_t>(sizeof kNames / sizeof kNames[0]))
        return u"???";
    return kNames[code];
}

void Core_SetCertificateSubject(const tagCORE_CERTSUBJECT& subject)
{
    // The lock makes the replacement whole as seen by readers in other threads.
    std::lock_guard<std::mutex> guard(g_subjectLock);
    g_subject = subject;
}

tagCORE_CERTSUBJECT Core_GetCertificateSubject()
{
    std::lock_guard<std::mutex> guard(g_subjectLock);
    // A copy is returned, so the caller's copy stays unchanged when the subject is replaced later.
    return g_subject;
}

CORE_RESULT Core_CreateSelfSignedCertificate(const char16_t* commonName, const char16_t* certFile,
                                             const char16_t* keyFile, int32_t days)
{
    // Days must be positive; a zero or negative count is refused before any file is written.
    if (commonName == nullptr || certFile == nullptr || keyFile == nullptr || days <= 0)
        return CORE_RESULT_INVALID_ARG;
    // The subject is copied once under the lock, so a concurrent Core_SetCertificateSubject cannot
    // change it partway through.
    const tagCORE_CERTSUBJECT s = Core_GetCertificateSubject();
    const Platform_CertSubject subject{s.country, s.state, s.locality, s.organisation, s.unit, s.email};
    std::string error;
    switch (Platform_TlsCreateSelfSigned(ToUtf8(commonName).c_str(), ToUtf8(certFile).c_str(),
                                         ToUtf8(keyFile).c_str(), days, subject, &error))
    {
    case PLATFORM_CERT_OK:
        return CORE_RESULT_OK;
    case PLATFORM_CERT_INVALID_ARG:
        return CORE_RESULT_INVALID_ARG;
    case PLATFORM_CERT_WRITE_ERROR:
        return CORE_RESULT_WRITE_ERROR;
    // Every platform result other than the three named ones, including unknown ones, becomes
    // CORE_RESULT_SSL_ERROR.
    default:
        return CORE_RESULT_SSL_ERROR;
    }
}
