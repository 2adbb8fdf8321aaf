#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the web client's tests: one thread accepts, one
// thread per connection answers through a handler chosen by the request path. Handlers write
// raw bytes, so they can send any reply, well-formed or not, quickly or slowly. By default a
// connection carries one request; with SetKeepAlive(true) it carries requests until the client
// or the handler (Connection::Close) ends it. A test may hold new connections off for a while
// (HoldConnections), as a device that takes no connection.

#include <atomic>
#include <condition_variable>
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

    // New connections wait: the server stops taking them and fills its listening queue (a
    // connection of its own, never taken), so the system drops the attempts that come; the
    // connections taken already carry on. A waiting client tries again by itself (its system
    // sends the attempt again after 1, 2, 4... s). False when the queue could not be filled (a
    // client's connection came in between); the server then holds nothing.
    bool HoldConnections();
    // Connections are taken again; a waiting client's next try gets through.
    void AdmitConnections();
    // A client's attempt to connect to the server waits (the system's socket table holds one).
    bool IsConnectionWaiting() const { return IsConnectAttemptWaiting(m_port); }
    // A client's attempt to connect to that loopback port waits (a SYN_SENT socket towards it in
    // the system's socket table).
    static bool IsConnectAttemptWaiting(uint16_t nPort);

private:
    void AcceptLoop();
    // Serves the accepted connection on a thread of its own.
    void Take(int fd);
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
    // Holding new connections: asked by the test, then taken up by the acceptor, which leaves
    // the listening socket alone until it is asked to take connections again (m_wake).
    std::mutex m_holdLock;
    std::condition_variable m_holdChanged;
    bool m_bHold = false;
    bool m_bHolding = false;
    Platform_CEvent m_wake{false, false};
    // The connection that fills the listening queue while new ones are held.
    int m_filler = -1;
};
