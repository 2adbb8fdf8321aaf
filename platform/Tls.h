#pragma once
// TLS on OpenSSL 3 for the core library's secure sockets: contexts that speak TLS 1.2 and newer
// only, channels over a connected socket with time-outs on every wait, and the generator of a
// key with its self-signed certificate.

#include <cstddef>
#include <cstdint>
#include <string>

struct ssl_ctx_st;
struct ssl_st;
typedef ssl_ctx_st Platform_TlsContext;
typedef ssl_st Platform_TlsChannel;

enum Platform_TlsStatus : int
{
    PLATFORM_TLS_OK = 0,
    PLATFORM_TLS_TIMEOUT,      // the wait for the socket expired
    PLATFORM_TLS_CLOSED,       // the peer ended the TLS session cleanly (nothing read)
    PLATFORM_TLS_ERROR,        // handshake, verification or protocol failure
    PLATFORM_TLS_SOCKET_ERROR, // the socket or the wait failed
};

// Library start-up (idempotent); false when OpenSSL cannot be initialised.
bool Platform_TlsInit();
// Handshake and alert tracing to standard error, for a maintainer at the console.
void Platform_TlsSetDebug(bool on);

// Server side: TLS 1.2 at least. Client side: TLS 1.2 at least, the peer's certificate verified
// against the system's trust store and the files added with Platform_TlsLoadVerifyFile.
Platform_TlsContext* Platform_TlsNewContext(bool server);
void Platform_TlsFreeContext(Platform_TlsContext* context);
bool Platform_TlsLoadVerifyFile(Platform_TlsContext* context, const char* path);
bool Platform_TlsUseCertificateAndKey(Platform_TlsContext* context, const char* certPath,
                                      const char* keyPath);

// A channel over a connected socket, which is switched to non-blocking mode. A client channel
// checks the peer's certificate for hostName when given (also sent as server name), else for
// the IPv4 address (network order) when given. Handshakes run within the first read or write.
Platform_TlsChannel* Platform_TlsNewChannel(Platform_TlsContext* context, int fd, bool server,
                                            const char* hostName, const uint32_t* ipv4);
void Platform_TlsFreeChannel(Platform_TlsChannel* channel);

// timeoutMs 0 waits without limit. sslError receives OpenSSL's SSL_get_error code of the call.
Platform_TlsStatus Platform_TlsRead(Platform_TlsChannel* channel, void* buffer, size_t length,
                                    uint32_t timeoutMs, size_t* received, int* sslError);
Platform_TlsStatus Platform_TlsWrite(Platform_TlsChannel* channel, const void* data, size_t length,
                                     uint32_t timeoutMs, size_t* sent, int* sslError);
// Sends the closing alert when the session was established (waits at most timeoutMs to send it).
void Platform_TlsShutdown(Platform_TlsChannel* channel, uint32_t timeoutMs);

// The reason of the last failure on this thread (OpenSSL's error queue, emptied), for logs.
std::string Platform_TlsTakeErrorText();

struct Platform_CertSubject
{
    std::string country, state, locality, organisation, unit, email; // UTF-8; empty fields are left out
};

enum Platform_CertResult : int
{
    PLATFORM_CERT_OK = 0,
    PLATFORM_CERT_INVALID_ARG,
    PLATFORM_CERT_CRYPTO_ERROR, // generation, signing or encoding failed
    PLATFORM_CERT_WRITE_ERROR,  // a file could not be written
};

// An RSA-3072 key (written 0600, replacing an existing file) and a self-signed SHA-256
// certificate for commonName valid for the given days; the name also goes into the subject
// alternative names (as an IP address when it is a dotted quad). error receives the reason.
Platform_CertResult Platform_TlsCreateSelfSigned(const char* commonName, const char* certPath,
                                                 const char* keyPath, int days,
                                                 const Platform_CertSubject& subject, std::string* error);
