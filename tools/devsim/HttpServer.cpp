#include "tools/devsim/HttpServer.h"

#include <sys/socket.h>

#include <atomic>
#include <exception>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

struct DevSim_CHttpServer::Impl
{
    net::io_context m_io;
    std::unique_ptr<tcp::acceptor> m_acceptor;
    tcp::endpoint m_endpoint;
};

struct DevSim_CHttpServer::Connection
{
    explicit Connection(tcp::socket s) : m_socket(std::move(s)) {}
    tcp::socket m_socket;
    std::thread m_thread;
    std::atomic<bool> m_bDone{false};
};

namespace
{
// Large bodies leave in pieces of this size, so a 50 MB answer never sits in memory twice.
constexpr size_t PIECE_BYTES = 64 * 1024;

// Requests never carry a body; the request line of a 512-tag page is a few kilobytes.
constexpr uint32_t HEADER_LIMIT = 64 * 1024;

constexpr size_t MAX_CONNECTIONS = 256;

bool OpenAcceptor(net::io_context& io, const tcp::endpoint& endpoint, std::unique_ptr<tcp::acceptor>& acceptor,
                  std::string& error)
{
    boost::system::error_code ec;
    auto a = std::make_unique<tcp::acceptor>(io);
    a->open(endpoint.protocol(), ec);
    if (!ec)
        a->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        a->bind(endpoint, ec);
    if (!ec)
        a->listen(net::socket_base::max_listen_connections, ec);
    if (ec)
    {
        error = ec.message();
        return false;
    }
    acceptor = std::move(a);
    return true;
}

void WriteHeader(tcp::socket& socket, const DevSim_SResponse& response, bool chunked, uint64_t length,
                 bool keepAlive, boost::system::error_code& ec)
{
    http::response<http::empty_body> head{static_cast<http::status>(response.m_nStatus), 11};
    if (!response.m_sReason.empty())
        head.reason(response.m_sReason);
    head.set(http::field::server, "Tarvo device simulator");
    head.set(http::field::content_type, response.m_sContentType);
    if (chunked)
        head.chunked(true);
    else
        head.content_length(length);
    head.keep_alive(keepAlive);
    http::response_serializer<http::empty_body> serializer{head};
    http::write_header(socket, serializer, ec);
}
} // namespace

DevSim_CHttpServer::DevSim_CHttpServer() : m_pImpl(std::make_unique<Impl>()) {}

DevSim_CHttpServer::~DevSim_CHttpServer()
{
    Stop();
}

bool DevSim_CHttpServer::Start(const std::string& address, uint16_t port, Handler handler, std::string& error,
                               Complaint complaint)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bRunning)
    {
        error = "already running";
        return false;
    }
    boost::system::error_code ec;
    const net::ip::address ip = net::ip::make_address(address, ec);
    if (ec)
    {
        error = "not an IP address: " + address;
        return false;
    }
    if (!OpenAcceptor(m_pImpl->m_io, tcp::endpoint(ip, port), m_pImpl->m_acceptor, error))
        return false;
    m_pImpl->m_endpoint = m_pImpl->m_acceptor->local_endpoint();
    m_nPort = m_pImpl->m_endpoint.port();
    m_handler = std::move(handler);
    m_complaint = std::move(complaint);
    m_bStop = false;
    m_bAway = false;
    m_bRunning = true;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void DevSim_CHttpServer::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_bRunning)
            return;
        m_bStop = true;
        // shutdown wakes a blocked accept; the acceptor itself is closed by its own thread.
        if (m_pImpl->m_acceptor)
            ::shutdown(m_pImpl->m_acceptor->native_handle(), SHUT_RDWR);
        DropConnections();
    }
    m_wake.notify_all();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::list<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        connections.swap(m_connections);
    }
    for (auto& c : connections)
        if (c->m_thread.joinable())
            c->m_thread.join();
    std::lock_guard<std::mutex> guard(m_lock);
    m_pImpl->m_acceptor.reset();
    m_bRunning = false;
}

void DevSim_CHttpServer::GoAway(uint32_t ms)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_bRunning || m_bStop)
            return;
        m_bAway = true;
        m_awayUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        if (m_pImpl->m_acceptor)
            ::shutdown(m_pImpl->m_acceptor->native_handle(), SHUT_RDWR);
    }
    m_wake.notify_all();
}

bool DevSim_CHttpServer::IsAway() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bAway;
}

bool DevSim_CHttpServer::Wait(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bStop; });
    return !m_bStop;
}

void DevSim_CHttpServer::DropConnections()
{
    for (auto& c : m_connections)
        if (!c->m_bDone && c->m_socket.is_open())
            ::shutdown(c->m_socket.native_handle(), SHUT_RDWR);
}

void DevSim_CHttpServer::ReapConnections()
{
    for (auto it = m_connections.begin(); it != m_connections.end();)
    {
        if ((*it)->m_bDone)
        {
            (*it)->m_thread.join();
            it = m_connections.erase(it);
        }
        else
            ++it;
    }
}

void DevSim_CHttpServer::AcceptLoop()
{
    for (;;)
    {
        tcp::socket socket(m_pImpl->m_io);
        boost::system::error_code ec;
        m_pImpl->m_acceptor->accept(socket, ec);

        std::unique_lock<std::mutex> lock(m_lock);
        ReapConnections();
        if (m_bStop)
            break;
        if (m_bAway)
        {
            // The device is gone: nothing listens and every open connection breaks.
            m_pImpl->m_acceptor.reset();
            DropConnections();
            m_wake.wait_until(lock, m_awayUntil, [this] { return m_bStop; });
            if (m_bStop)
                break;
            std::string error;
            // The port may linger in TIME_WAIT for a moment; reuse_address covers the usual case.
            for (int attempt = 0; attempt < 50 && !m_bStop; ++attempt)
            {
                if (OpenAcceptor(m_pImpl->m_io, m_pImpl->m_endpoint, m_pImpl->m_acceptor, error))
                    break;
                m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_bStop; });
            }
            m_bAway = false;
            if (!m_pImpl->m_acceptor)
                break;
            continue;
        }
        if (ec)
        {
            // Out of descriptors or a similar passing failure: do not spin.
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_bStop; });
            continue;
        }
        if (m_connections.size() >= MAX_CONNECTIONS)
        {
            // A thread per connection needs a bound; a device refuses more at some point too.
            socket.close(ec);
            continue;
        }
        // The head and the body of an answer go out in separate writes: with Nagle's rule on, the
        // body waits for the client's acknowledgement of the head, which a client may delay by
        // 40 ms on a kept connection. Left on only to behave as the devices that do so.
        if (!m_bNagle)
            socket.set_option(tcp::no_delay(true), ec);
        auto connection = std::make_shared<Connection>(std::move(socket));
        m_connections.push_back(connection);
        connection->m_thread = std::thread([this, connection] { Serve(connection); });
    }
    m_pImpl->m_acceptor.reset();
}

void DevSim_CHttpServer::Serve(std::shared_ptr<Connection> connection)
{
    tcp::socket& socket = connection->m_socket;
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    std::string remote;
    {
        const tcp::endpoint peer = socket.remote_endpoint(ec);
        if (!ec)
            remote = peer.address().to_string();
    }
    bool bReset = false;
    for (;;)
    {
        http::request_parser<http::empty_body> parser;
        parser.header_limit(HEADER_LIMIT);
        parser.body_limit(0);
        http::read(socket, buffer, parser, ec);
        if (ec)
        {
            // A closed or dropped connection is the normal end; anything else was a request we
            // could not read, which the client should hear about as much as the log.
            if (ec != http::error::end_of_stream && ec != net::error::eof && ec != net::error::connection_reset &&
                ec != net::error::operation_aborted && ec != net::error::not_connected && ec != net::error::bad_descriptor)
            {
                if (m_complaint)
                    m_complaint(remote, ec.message());
                DevSim_SResponse refusal;
                refusal.m_nStatus = 400;
                refusal.m_sContentType = "text/plain";
                WriteHeader(socket, refusal, false, 0, false, ec);
            }
            break;
        }
        const auto& message = parser.get();
        const bool keepAlive = message.keep_alive();

        DevSim_SRequest request;
        request.m_sMethod = std::string(message.method_string());
        request.m_sTarget = std::string(message.target());
        const size_t question = request.m_sTarget.find('?');
        request.m_sPath = request.m_sTarget.substr(0, question);
        if (question != std::string::npos)
            request.m_sQuery = request.m_sTarget.substr(question + 1);
        request.m_sRemote = remote;

        DevSim_SResponse response;
        if (message.method() != http::verb::get)
        {
            response.m_nStatus = 405;
            response.m_sContentType = "text/plain";
            response.m_sBody = "Only GET is served\n";
        }
        else
        {
            try
            {
                m_handler(request, response);
            }
            catch (const std::exception& e)
            {
                // One bad request must not end the simulator.
                response = DevSim_SResponse();
                response.m_nStatus = 500;
                response.m_sReason = "Simulator error";
                response.m_sContentType = "text/plain";
                response.m_sBody = std::string(e.what()) + "\n";
            }
        }

        if (response.m_nDelayMs && !Wait(response.m_nDelayMs))
            break;

        bool keep = keepAlive;
        switch (response.m_nDelivery)
        {
        case DEVSIM_DELIVERY_RESET:
            socket.set_option(net::socket_base::linger(true, 0), ec);
            keep = false;
            bReset = true;
            break;
        case DEVSIM_DELIVERY_RESET_MIDWAY:
            WriteHeader(socket, response, false, response.m_sBody.size(), false, ec);
            // The client must have read the bytes before the reset, which would discard them.
            Wait(100);
            socket.set_option(net::socket_base::linger(true, 0), ec);
            keep = false;
            break;
        case DEVSIM_DELIVERY_SILENT:
            Wait(response.m_nHoldMs);
            keep = false;
            break;
        case DEVSIM_DELIVERY_TRUNCATED:
            WriteHeader(socket, response, false, response.m_sBody.size(), false, ec);
            if (!ec)
                net::write(socket, net::buffer(response.m_sBody.data(), response.m_sBody.size() / 2), ec);
            keep = false;
            break;
        case DEVSIM_DELIVERY_CHUNKED:
        {
            WriteHeader(socket, response, true, 0, keepAlive, ec);
            // Several chunks, so a reader that stops after the first one shows.
            const size_t piece = std::max<size_t>(1, std::min<size_t>(PIECE_BYTES, response.m_sBody.size() / 3 + 1));
            for (size_t at = 0; !ec && at < response.m_sBody.size(); at += piece)
            {
                const size_t n = std::min(piece, response.m_sBody.size() - at);
                net::write(socket, http::make_chunk(net::buffer(response.m_sBody.data() + at, n)), ec);
            }
            if (!ec)
                net::write(socket, http::make_chunk_last(), ec);
            break;
        }
        case DEVSIM_DELIVERY_PADDED:
        {
            // The declaration must stay first, so the padding comment goes between it and the root.
            std::string body = response.m_sBody;
            std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
            if (body.compare(0, 5, "<?xml") == 0)
            {
                const size_t end = body.find("?>");
                if (end != std::string::npos)
                {
                    head = body.substr(0, end + 2) + "\n";
                    body.erase(0, end + 2);
                }
            }
            head += "<!--";
            const std::string tail = "-->";
            const uint64_t total = head.size() + response.m_nPadBytes + tail.size() + body.size();
            WriteHeader(socket, response, false, total, keepAlive, ec);
            if (!ec)
                net::write(socket, net::buffer(head), ec);
            const std::string pad(PIECE_BYTES, ' ');
            for (uint64_t left = response.m_nPadBytes; !ec && left > 0;)
            {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, pad.size()));
                net::write(socket, net::buffer(pad.data(), n), ec);
                left -= n;
            }
            if (!ec)
                net::write(socket, net::buffer(tail), ec);
            if (!ec)
                net::write(socket, net::buffer(body), ec);
            break;
        }
        default:
        {
            WriteHeader(socket, response, false, response.m_sBody.size(), keepAlive, ec);
            if (!ec && !response.m_sBody.empty())
                net::write(socket, net::buffer(response.m_sBody), ec);
            break;
        }
        }
        if (response.m_nAwayMs)
        {
            // Gone before the client learns of it: the listener first, then this connection.
            GoAway(response.m_nAwayMs);
            std::lock_guard<std::mutex> guard(m_lock);
            socket.set_option(net::socket_base::linger(true, 0), ec);
            socket.close(ec);
            connection->m_bDone = true;
            return;
        }
        if (ec || !keep)
            break;
    }
    // Closed under the lock: Stop and GoAway shut sockets down by descriptor, which must not
    // be reused by then.
    std::lock_guard<std::mutex> guard(m_lock);
    if (socket.is_open())
    {
        // A reset is one: an orderly end of the sending side first would tell the client more.
        if (!bReset)
            socket.shutdown(tcp::socket::shutdown_send, ec);
        socket.close(ec);
    }
    connection->m_bDone = true;
}
