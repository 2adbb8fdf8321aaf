#pragma once
// The simulator's HTTP listener on Boost.Beast: one thread accepts, one thread per connection
// (at most 256 at once) reads GET requests and writes what the handler decided, in one of the
// delivery forms below (the device's faults are delivery forms of an otherwise normal answer),
// with the handler's own reason phrase. The head and the body of an answer are separate writes;
// by default every connection sends without delay (TCP_NODELAY), and SetNagle makes the
// listener behave as many small device servers do, with Nagle's rule left on, so a body waits
// for the client's acknowledgement of the head. The handler runs on
// the connection's thread and must be thread-safe. Every wait (slow answers, answers held back,
// an absence) ends at once when the server stops; Stop joins every thread it started.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// How an answer leaves the device.
enum : int32_t
{
    DEVSIM_DELIVERY_NORMAL = 0,    // status line, headers, the whole body with Content-Length
    DEVSIM_DELIVERY_CHUNKED = 1,   // the body in chunks, no Content-Length
    DEVSIM_DELIVERY_TRUNCATED = 2, // Content-Length of the whole body, half of it sent, then closed
    DEVSIM_DELIVERY_RESET = 3,     // nothing sent; the connection is reset (no orderly close first)
    DEVSIM_DELIVERY_SILENT = 4,    // nothing sent; the connection is held open for m_nHoldMs
    DEVSIM_DELIVERY_PADDED = 5,    // the body after an XML comment of m_nPadBytes bytes, streamed
    // The head alone, then the connection is reset: a failure that no client may
    // take for a kept connection the device had closed (those are retried on a new one).
    DEVSIM_DELIVERY_RESET_MIDWAY = 6,
};

struct DevSim_SRequest
{
    std::string m_sMethod;
    std::string m_sTarget; // as on the request line
    std::string m_sPath;   // the target before '?', not decoded
    std::string m_sQuery;  // the raw text after '?'
    std::string m_sRemote; // peer address
};

struct DevSim_SResponse
{
    int m_nStatus = 200;
    std::string m_sReason; // empty: the standard phrase of the status
    std::string m_sContentType = "text/xml; charset=utf-8";
    std::string m_sBody;
    int32_t m_nDelivery = DEVSIM_DELIVERY_NORMAL;
    uint32_t m_nDelayMs = 0;  // waited before anything is sent
    uint32_t m_nHoldMs = 0;   // DEVSIM_DELIVERY_SILENT
    uint64_t m_nPadBytes = 0; // DEVSIM_DELIVERY_PADDED
    uint32_t m_nAwayMs = 0;   // after delivery the listener closes for this long, dropping every connection
};

class DevSim_CHttpServer
{
public:
    typedef std::function<void(const DevSim_SRequest&, DevSim_SResponse&)> Handler;
    // Told (on the connection's thread) why a request could not be read, e.g. a raw blank in it.
    typedef std::function<void(const std::string& remote, const std::string& what)> Complaint;

    DevSim_CHttpServer();
    ~DevSim_CHttpServer(); // Stop
    DevSim_CHttpServer(const DevSim_CHttpServer&) = delete;
    DevSim_CHttpServer& operator=(const DevSim_CHttpServer&) = delete;

    // Binds an IPv4 or IPv6 address (port 0: any free port) and starts accepting. False with a
    // reason in error when the address cannot be bound or the server already runs.
    bool Start(const std::string& address, uint16_t port, Handler handler, std::string& error,
               Complaint complaint = Complaint());
    // Closes the listener and every connection, joins every thread. Idempotent.
    void Stop();
    // True: connections accepted from now on leave Nagle's rule on (no TCP_NODELAY).
    void SetNagle(bool bOn) { m_bNagle = bOn; }
    // The bound port (0 before Start).
    uint16_t GetPort() const { return m_nPort; }
    // Closes the listener and every connection now and listens again on the same port after ms.
    void GoAway(uint32_t ms);
    bool IsAway() const;

private:
    struct Impl;
    struct Connection;

    void AcceptLoop();
    void Serve(std::shared_ptr<Connection> connection);
    // Waits up to ms; false when the server stops meanwhile.
    bool Wait(uint32_t ms);
    void DropConnections();
    void ReapConnections();

    std::unique_ptr<Impl> m_pImpl;
    Handler m_handler;
    Complaint m_complaint;
    uint16_t m_nPort = 0;
    std::thread m_acceptThread;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bStop = false;
    bool m_bRunning = false;
    bool m_bAway = false;
    std::atomic<bool> m_bNagle{false};
    std::chrono::steady_clock::time_point m_awayUntil;
    std::list<std::shared_ptr<Connection>> m_connections;
};
