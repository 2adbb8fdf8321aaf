#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the web client's tests: one thread accepts, one
// thread per connection answers through a handler chosen by the request path. Handlers write
// raw bytes, so they can send any reply, well-formed or not, quickly or slowly. By default a
// connection carries one request; with SetKeepAlive(true) it carries requests until the client
// or the handler (Connection::Close) ends it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"

class HttpTestServer
{
public:
    struct Request
    {
        std::string method;
        std::string target; // path and query, as sent
        std::vector<std::pair<std::string, std::string>> headers;
        std::string Header(const std::string& name) const; // first, any case; "" when absent
        unsigned connection = 0; // which connection it came on: 1 for the first accepted
    };

    // What a handler can do with its connection.
    class Connection
    {
    public:
        // False once the peer has gone.
        bool Send(const std::string& bytes);
        // Waits up to ms, ending early (false) when the server stops.
        bool Pause(uint32_t ms);
        // Ends the connection after this handler, whatever the reply said.
        void Close() { m_bClose = true; }
        // Ends it after this handler with a reset (no orderly close), as a device that restarts.
        void Reset() { m_bClose = m_bReset = true; }

    private:
        friend class HttpTestServer;
        Connection(int fd, Platform_CEvent& stop) : m_fd(fd), m_stop(stop) {}
        int m_fd;
        Platform_CEvent& m_stop;
        bool m_bClose = false;
        bool m_bReset = false;
    };

    using Handler = std::function<void(const Request&, Connection&)>;

    HttpTestServer();
    ~HttpTestServer(); // stops at once: slow handlers see Pause return false

    void Route(const std::string& path, Handler handler); // path without the query
    bool Start();                                         // binds an ephemeral port on 127.0.0.1
    void SetKeepAlive(bool bOn) { m_bKeepAlive = bOn; }   // before Start
    void Stop();
    uint16_t Port() const { return m_port; }
    std::string Url(const std::string& target) const;
    // Requests seen so far (in arrival order).
    std::vector<Request> Requests() const;

    // Common replies.
    static std::string Reply(int status, const std::string& reason, const std::string& body,
                             const std::string& extraHeaders = "", bool withLength = true);
    // A reply with its length and without "Connection: close", for keep-alive connections.
    static std::string KeepAliveReply(int status, const std::string& reason, const std::string& body);

    // A port on 127.0.0.1 that refuses connections (bound, then released).
    static uint16_t ClosedPort();

private:
    void AcceptLoop();
    void Serve(int fd, unsigned nConnection);
    // One request of the connection; false when the connection ends after it (bReset: with a
    // reset).
    bool ServeOne(int fd, unsigned nConnection, const std::string& head, bool& bReset);

    int m_listen = -1;
    uint16_t m_port = 0;
    Platform_CEvent m_stop{true, false};
    std::thread m_acceptor;
    mutable std::mutex m_lock;
    std::vector<std::thread> m_workers;
    std::map<std::string, Handler> m_routes;
    std::vector<Request> m_requests;
    bool m_bKeepAlive = false;
    unsigned m_nConnections = 0;
};
