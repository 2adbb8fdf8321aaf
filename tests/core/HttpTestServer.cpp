/*
 * Runs a minimal HTTP/1.1 server on an ephemeral loopback port so tests can script replies and
 * inspect the requests a client sent. Start binds and spawns AcceptLoop, which polls the listening
 * socket, the stop event and the wake event. Take gives each accepted socket its own worker thread
 * running Serve. Serve reads request heads and hands each to ServeOne, which parses it, records it
 * and runs the handler registered by Route, with a Connection object for writing the reply.
 * HoldConnections and AdmitConnections use m_holdLock, m_bHold/m_bHolding and m_holdChanged to
 * park the acceptor so connection attempts can be left waiting. Stop must run before the object
 * goes away and is safe to repeat.
 */
#include "HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

#include "core/StrFunc.h"

// Matches names without regard to case and returns the first match. A missing header and a header
// with an empty value both give an empty string.
std::string HttpTestServer::Request::Header(const std::string& name) const
{
    for (const auto& h : headers)
    {
        if (Core_StrCompareNoCase(h.first.c_str(), name.c_str()) == 0)
            return h.second;
    }
    return "";
}

bool HttpTestServer::Connection::Send(const std::string& bytes)
{
    // send may write only part of the bytes, so this loops until all are out. EINTR is retried,
    // and a zero or failed send returns false. MSG_NOSIGNAL keeps a peer that has gone away from
    // raising SIGPIPE.
    size_t off = 0;
    while (off < bytes.size())
    {
        const ssize_t n = send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

bool HttpTestServer::Connection::Pause(uint32_t ms)
{
    // Sleeps on the stop event, so a pause ends early when the server stops; it returns true only
    // if the full time passed.
    return m_stop.Wait(ms) == PLATFORM_WAIT_TIMEOUT;
}

HttpTestServer::HttpTestServer() = default;

HttpTestServer::~HttpTestServer()
{
    Stop();
}

void HttpTestServer::Route(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A second registration for the same path replaces the first. Keys are bare paths, because
    // ServeOne strips any query before the lookup.
    m_routes[path] = std::move(handler);
}

bool HttpTestServer::Start()
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    // The zeroed address leaves port 0, so the system picks a free port and getsockname reads it
    // back into m_port.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    {
        close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = ntohs(sa.sin_port);
    // The acceptor starts only after m_listen and m_port are set, since it polls m_listen at once.
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void HttpTestServer::Stop()
{
    // Workers and the acceptor watch m_stop in their polls, so setting it first lets every join
    // below return.
    m_stop.Set();
    if (m_acceptor.joinable())
        m_acceptor.join();
    // The acceptor is joined before the swap, so no new worker can be added afterwards. The
    // workers are joined outside m_lock because ServeOne takes that lock and would otherwise
    // deadlock.
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        workers.swap(m_workers);
    }
    for (auto& t : workers)
        t.join();
    // The descriptors are reset to -1 so the destructor's second call closes nothing twice.
    if (m_listen >= 0)
    {
        close(m_listen);
        m_listen = -1;
    }
    if (m_filler >= 0)
    {
        close(m_filler);
        m_filler = -1;
    }
}

bool HttpTestServer::HoldConnections()
{
    {
        // The acceptor reads m_bHold only at the top of its loop, so m_wake interrupts its poll.
        // The wait then lasts until it confirms through m_bHolding that it no longer polls
        // m_listen, and gives up after 30 s.
        std::unique_lock<std::mutex> lock(m_holdLock);
        m_bHold = true;
        m_wake.Set();
        if (!m_holdChanged.wait_for(lock, std::chrono::seconds(30), [this] { return m_bHolding; }))
            return false;
    }
    // What the system accepted before the acceptor stopped taking it is served as usual.
    for (;;)
    {
        // The zero timeout makes this a drain of connections already queued, not a wait for new
        // ones.
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 0) != 1)
            break;
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            break;
        Take(fd);
    }
    // A queue of no places holds one connection; the system drops the attempts after it.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(m_port);
    m_filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // A backlog of 0 leaves room for one queued connection. The nonblocking filler takes that
    // place, and later attempts stay pending without being accepted.
    bool bFilled = m_filler >= 0 && listen(m_listen, 0) == 0;
    if (bFilled && connect(m_filler, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
    {
        pollfd p{m_filler, POLLOUT, 0};
        int nError = 0;
        socklen_t nLength = sizeof nError;
        // A nonblocking connect normally reports EINPROGRESS. Success is judged by the socket
        // turning writable within 5 s with no SO_ERROR.
        bFilled = errno == EINPROGRESS && poll(&p, 1, 5000) == 1 &&
                  getsockopt(m_filler, SOL_SOCKET, SO_ERROR, &nError, &nLength) == 0 && nError == 0;
    }
    if (!bFilled)
    {
        // Whatever came in instead is served.
        if (m_filler >= 0)
            close(m_filler);
        m_filler = -1;
        AdmitConnections();
    }
    return bFilled;
}

void HttpTestServer::AdmitConnections()
{
    // Restores the backlog that Start set, so pending attempts can complete.
    listen(m_listen, 16);
    if (m_filler >= 0)
    {
        // Its own end is first in the queue: taken and let go here, never served.
        pollfd p{m_listen, POLLIN, 0};
        const int fd = poll(&p, 1, 0) == 1 ? accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        if (fd >= 0)
            close(fd);
        close(m_filler);
        m_filler = -1;
    }
    // The acceptor resumes taking connections after m_wake makes it reread m_bHold.
    std::lock_guard<std::mutex> lock(m_holdLock);
    m_bHold = false;
    m_wake.Set();
}

bool HttpTestServer::IsConnectAttemptWaiting(uint16_t nPort)
{
    std::ifstream table("/proc/net/tcp");
    std::string sLine;
    char szPort[8];
    // The kernel table lists ports as four uppercase hex digits, so the port is formatted the same
    // way for a text comparison.
    snprintf(szPort, sizeof szPort, "%04X", nPort);
    while (std::getline(table, sLine))
    {
        // "  n: local:port remote:port st ...": a SYN_SENT (02) socket towards the port.
        std::istringstream in(sLine);
        std::string sSlot, sLocal, sRemote, sState;
        in >> sSlot >> sLocal >> sRemote >> sState;
        // Only the last four characters of the remote field, after "ADDR:", are compared, so any
        // remote IPv4 address on that port matches; the size check makes sure there is room for
        // them.
        if (sState == "02" && sRemote.size() > 5 && sRemote.substr(sRemote.size() - 4) == szPort)
            return true;
    }
    return false;
}

std::string HttpTestServer::Url(const std::string& target) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + target;
}

std::vector<HttpTestServer::Request> HttpTestServer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

// extraHeaders must end each of its lines with CRLF, because only the single blank-line CRLF is
// added after it. Without a length the body ends when the connection closes, which Connection:
// close also announces.
std::string HttpTestServer::Reply(int status, const std::string& reason, const std::string& body,
                                  const std::string& extraHeaders, bool withLength)
{
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    if (withLength)
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    r += "Connection: close\r\n" + extraHeaders + "\r\n" + body;
    return r;
}

// Always sends Content-Length and no Connection: close, so the client can find the end of the body
// and reuse the connection.
std::string HttpTestServer::KeepAliveReply(int status, const std::string& reason, const std::string& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nContent-Type: text/xml\r\n\r\n" + body;
}

uint16_t HttpTestServer::ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    // Because the port was bound but never put to listening before release, connecting to it is
    // refused.
    close(fd); // bound but never listening, then released: connections are refused
    return ntohs(sa.sin_port);
}

void HttpTestServer::AcceptLoop()
{
    for (;;)
    {
        bool bHold = false;
        {
            // Taken up here, so the test fills the queue only once nothing here takes from it.
            std::lock_guard<std::mutex> lock(m_holdLock);
            bHold = m_bHold;
            // m_bHolding changes only here, on the acceptor's own thread, so a notified waiter
            // knows the acceptor has acted on the new value.
            if (m_bHolding != bHold)
            {
                m_bHolding = bHold;
                m_holdChanged.notify_all();
            }
        }
        // A negative descriptor is left out of the poll.
        pollfd fds[3] = {
            {bHold ? -1 : m_listen, POLLIN, 0}, {m_stop.GetFd(), POLLIN, 0}, {m_wake.GetFd(), POLLIN, 0}};
        // The infinite timeout is safe because stop and wake both come in as descriptors in this
        // same poll.
        if (poll(fds, 3, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stop is checked before wake and accept, so a pending connection is not taken once
        // stopping has begun.
        if (fds[1].revents & POLLIN)
            return;
        if (fds[2].revents & POLLIN)
        {
            // The wake token is consumed so the next poll blocks again, then the loop rereads the
            // hold flag.
            m_wake.TryTake();
            continue;
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Take(fd);
    }
}

void HttpTestServer::Take(int fd)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Connection numbers start at 1. Numbering and adding the worker share m_lock with Stop's
    // swap, so no worker is missed.
    const unsigned nConnection = ++m_nConnections;
    m_workers.emplace_back([this, fd, nConnection] { Serve(fd, nConnection); });
}

void HttpTestServer::Serve(int fd, unsigned nConnection)
{
    std::string buffered;
    bool bFirst = true;
    bool bReset = false;
    for (;;)
    {
        // Read the request head (a GET has no body).
        char buf[1024];
        // A head is read until the blank line, the 64 KiB cap, a 10 s silence, end of stream or
        // stop. Any bytes after the blank line stay in buffered as the start of the next request.
        while (buffered.find("\r\n\r\n") == std::string::npos && buffered.size() < 65536)
        {
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop.GetFd(), POLLIN, 0}};
            if (poll(fds, 2, 10000) <= 0 || (fds[1].revents & POLLIN))
                break;
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            buffered.append(buf, static_cast<size_t>(n));
        }
        const size_t headEnd = buffered.find("\r\n\r\n");
        // A kept connection that the client closed, or left idle, ends quietly.
        if (headEnd == std::string::npos && !bFirst)
            break;
        bFirst = false;
        const std::string head = headEnd == std::string::npos ? buffered : buffered.substr(0, headEnd + 4);
        buffered.erase(0, head.size());
        if (!ServeOne(fd, nConnection, head, bReset))
            break;
    }
    // bReset comes from the handler through ServeOne. An orderly end sends FIN with shutdown
    // before close.
    if (bReset)
    {
        // Closed with a linger of 0: a reset, no orderly end first.
        const linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    else
        shutdown(fd, SHUT_WR);
    close(fd);
}

bool HttpTestServer::ServeOne(int fd, unsigned nConnection, const std::string& head, bool& bReset)
{
    Request req;
    req.connection = nConnection;
    const size_t lineEnd = head.find("\r\n");
    if (lineEnd != std::string::npos)
    {
        const std::string line = head.substr(0, lineEnd);
        // A request line needs two spaces; otherwise method and target stay empty.
        const size_t sp1 = line.find(' ');
        const size_t sp2 = line.find(' ', sp1 + 1);
        if (sp1 != std::string::npos && sp2 != std::string::npos)
        {
            req.method = line.substr(0, sp1);
            req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        }
        size_t pos = lineEnd + 2;
        for (;;)
        {
            const size_t end = head.find("\r\n", pos);
            // A CRLF right at pos is the blank line ending the head. A line without a colon is
            // skipped.
            if (end == std::string::npos || end == pos)
                break;
            const std::string h = head.substr(pos, end - pos);
            const size_t colon = h.find(':');
            if (colon != std::string::npos)
            {
                size_t v = colon + 1;
                // Only spaces after the colon are trimmed; trailing whitespace and tabs stay in
                // the value.
                while (v < h.size() && h[v] == ' ')
                    ++v;
                req.headers.emplace_back(h.substr(0, colon), h.substr(v));
            }
            pos = end + 2;
        }
    }
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The request is recorded before its handler runs, so Requests() sees it even while the
        // handler is still blocked. The handler is copied under the lock and called outside it.
        m_requests.push_back(req);
        const std::string path = req.target.substr(0, req.target.find('?'));
        auto it = m_routes.find(path);
        if (it != m_routes.end())
            handler = it->second;
    }
    Connection conn(fd, m_stop);
    if (handler)
        handler(req, conn);
    else
        conn.Send(Reply(404, "Not Found", "no such page"));
    bReset = conn.m_bReset;
    std::string connectionHeader = req.Header("Connection");
    for (char& c : connectionHeader)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The connection is kept only if the server allows keep-alive, the handler did not ask to
    // close, the client's Connection header is not exactly "close" in any case, and the request
    // line parsed.
    return m_bKeepAlive && !conn.m_bClose && connectionHeader != "close" && !req.method.empty();
}
