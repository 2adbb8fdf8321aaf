#pragma once
// Stream sockets and TLS-protected stream sockets, the process-wide start-up counts of the socket
// and TLS layers, address resolution, a free-port search and the names of socket and TLS errors.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/NetAddress.h"
#include "core/Result.h"
#include "core/TString.h"
#include "platform/Tls.h"

// A socket descriptor; CORE_INVALID_SOCKET (-1) means none. Descriptor 0 is a valid socket.
typedef int CORE_SOCKET;
inline constexpr CORE_SOCKET CORE_INVALID_SOCKET = -1;

// Start-up counts. The socket layer needs no start-up on Linux; the count is kept so that
// callers pair their calls as they must on other systems, and the TLS count starts OpenSSL.
CORE_RESULT Core_SocketStartup();
CORE_RESULT Core_SocketCleanup(); // CORE_RESULT_NOT_INITIALIZED below zero
CORE_RESULT Core_SslStartup();
CORE_RESULT Core_SslCleanup(); // CORE_RESULT_FAILED below zero
int32_t Core_GetSocketStartupCount();
int32_t Core_GetSslStartupCount();
// Handshake and alert tracing on standard error.
CORE_RESULT Core_SslDebuggingOn();
void Core_SslDebuggingOff();

// One piece of a gathered send.
struct tagCORE_SOCKETBUFFER
{
    const void* pData;
    uint32_t nLength;
};

class Core_CSocketBase
{
public:
    Core_CSocketBase(); // a new IPv4 TCP socket (IsValid tells whether it was made)
    explicit Core_CSocketBase(CORE_SOCKET socket);
    // Does not close the socket: derived classes decide how a connection ends.
    virtual ~Core_CSocketBase();
    Core_CSocketBase(const Core_CSocketBase&) = delete;
    Core_CSocketBase& operator=(const Core_CSocketBase&) = delete;

    virtual CORE_RESULT Send(const void* data, uint32_t length, uint32_t* sent) = 0;
    virtual CORE_RESULT SendGather(const tagCORE_SOCKETBUFFER* buffers, uint32_t count, uint32_t* sent) = 0;
    // A completed receive of 0 bytes means the peer has ended the connection.
    virtual CORE_RESULT Receive(void* buffer, uint32_t length, uint32_t* received) = 0;
    virtual CORE_RESULT Connect(const sockaddr* address, socklen_t length) = 0;
    virtual Core_CSocketBase* Accept(sockaddr* address, socklen_t* length) = 0;
    virtual bool IsSecure() const = 0;

    bool IsValid() const { return m_socket >= 0; }
    CORE_SOCKET GetSocket() const { return m_socket; }
    // Milliseconds; 0 means no limit.
    void SetReceiveTimeout(uint32_t ms) { m_nReceiveTimeout = ms; }
    void SetSendTimeout(uint32_t ms) { m_nSendTimeout = ms; }
    uint32_t GetReceiveTimeout() const { return m_nReceiveTimeout; }
    uint32_t GetSendTimeout() const { return m_nSendTimeout; }

    CORE_RESULT Ioctl(unsigned long command, int* value);
    CORE_RESULT GetBytesAvailable(uint32_t* count);
    CORE_RESULT Bind(const sockaddr* address, socklen_t length);
    CORE_RESULT Listen(int backlog);
    // The local address the socket is bound to (after Bind, or after Connect).
    CORE_RESULT GetLocalAddress(sockaddr_in* address) const;

    // Send / Receive until the whole length is done, sleeping pauseMs after each call. A call
    // that moves no byte ends the loop: CORE_RESULT_SOCKET_ERROR for a send, and
    // CORE_RESULT_END_REACHED for a receive whose peer has closed. done (optional) receives the
    // bytes moved.
    CORE_RESULT SendAll(const void* data, uint32_t length, uint32_t pauseMs, uint32_t* done = nullptr);
    CORE_RESULT ReceiveAll(void* buffer, uint32_t length, uint32_t pauseMs, uint32_t* done = nullptr);

    // Graceful unless immediate: the sending side is shut down and what the peer still sends is
    // read for at most 5000 ms before the socket is closed. CORE_RESULT_OK without a socket.
    CORE_RESULT Close(bool immediate);

protected:
    CORE_SOCKET m_socket = CORE_INVALID_SOCKET;
    uint32_t m_nReceiveTimeout = 0;
    uint32_t m_nSendTimeout = 0;
};

// The pair of TLS contexts that secure sockets use: server and client, TLS 1.2 and newer.
class Core_CSslContext
{
public:
    Core_CSslContext();
    virtual ~Core_CSslContext();
    Core_CSslContext(const Core_CSslContext&) = delete;
    Core_CSslContext& operator=(const Core_CSslContext&) = delete;

    // Adds the certificates of a PEM file to the ones the client trusts.
    CORE_RESULT LoadVerifyLocations(const char16_t* caFile);
    // The server's certificate (chain) and private key, PEM files.
    CORE_RESULT UseCertificateAndKey(const char16_t* certFile, const char16_t* keyFile);
    Platform_TlsContext* GetServerContext() const { return m_pServer; }
    Platform_TlsContext* GetClientContext() const { return m_pClient; }

private:
    Platform_TlsContext* m_pServer = nullptr;
    Platform_TlsContext* m_pClient = nullptr;
};

inline constexpr int CORE_SSL_SIDE_SERVER = 1;
inline constexpr int CORE_SSL_SIDE_CLIENT = 0;

class Core_CSecureSocket : public Core_CSocketBase
{
public:
    Core_CSecureSocket(Core_CSslContext* context, int side);
    Core_CSecureSocket(Core_CSslContext* context, CORE_SOCKET socket, int side, Platform_TlsChannel* channel);
    ~Core_CSecureSocket() override;

    CORE_RESULT Send(const void* data, uint32_t length, uint32_t* sent) override;
    CORE_RESULT SendGather(const tagCORE_SOCKETBUFFER* buffers, uint32_t count, uint32_t* sent) override;
    CORE_RESULT Receive(void* buffer, uint32_t length, uint32_t* received) override;
    CORE_RESULT Connect(const sockaddr* address, socklen_t length) override;
    Core_CSecureSocket* Accept(sockaddr* address, socklen_t* length) override;
    bool IsSecure() const override { return true; }

    // The name the client checks the server's certificate for (and sends as server name).
    // Without one the address connected to must be named in the certificate.
    void SetHostName(const char16_t* hostName);
    // Sends the closing alert of the TLS session first, then closes as the base does.
    CORE_RESULT Close(bool immediate);
    // OpenSSL's SSL_get_error code of the last failed read or write (0 = none).
    int GetLastSslError() const { return m_nLastSslError; }

private:
    int m_nSide;
    Core_CSslContext* m_pContext;
    Platform_TlsChannel* m_pChannel = nullptr;
    std::string m_hostName;
    int m_nLastSslError = 0;
};

// A dotted address, or else a host name looked up for IPv4. CORE_RESULT_FAILED zeroes the record.
CORE_RESULT Core_ResolveAddress(const char16_t* host, sockaddr_in* address, uint16_t port);
// The first port from first to last (in order) that a TCP socket can bind to on the address.
CORE_RESULT Core_FindFreePort(const Core_CIPAddress& address, uint16_t first, uint16_t last, uint16_t* port);
// timeoutMs <= 0 waits without limit.
CORE_RESULT Core_WaitReadable(CORE_SOCKET socket, int32_t timeoutMs);
CORE_RESULT Core_Receive(CORE_SOCKET socket, void* buffer, uint32_t size, uint32_t* received,
                         int32_t timeoutMs);
// The calling thread's last socket error, in the socket-error numbering of the name table
// (WSAEWOULDBLOCK 10035 ...); errors without such a number are given as errno.
int32_t Core_GetLastSocketError();
const char16_t* Core_GetSocketErrorName(int32_t code);
// Names of OpenSSL's SSL_get_error codes ("SSL_ERROR_WANT_READ" ...); "???" for others.
const char16_t* Core_GetSslErrorName(int32_t code);

// Subject fields of generated certificates (UTF-8, at most 63 bytes each are used).
struct tagCORE_CERTSUBJECT
{
    std::string country, state, locality, organisation, unit, email;
};
void Core_SetCertificateSubject(const tagCORE_CERTSUBJECT& subject);
tagCORE_CERTSUBJECT Core_GetCertificateSubject();
// A new RSA-3072 key (file mode 0600) and a self-signed SHA-256 certificate for commonName.
CORE_RESULT Core_CreateSelfSignedCertificate(const char16_t* commonName, const char16_t* certFile,
                                             const char16_t* keyFile, int32_t days);
