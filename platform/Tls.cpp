/*
 * Runs TLS on OpenSSL: the platform's contexts and channels are OpenSSL's SSL_CTX and SSL objects
 * under other names. Reads, writes and the shutdown all go through RunIo, which repeats the
 * OpenSSL call with SIGPIPE held back and, whenever OpenSSL wants the socket, polls it until one
 * deadline for the whole call. Platform_TlsCreateSelfSigned builds an RSA key and a self-signed
 * certificate in memory, then writes each file whole under a temporary name. Failures land in
 * OpenSSL's per-thread error queue and the thread's last system error; TakeErrors drains the queue
 * into text.
 */
#include "platform/Tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/LastError.h"
#include "platform/Poll.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Atomic because the info callback may run on any thread that drives a channel.
std::atomic<bool> g_debug{false};

void InfoCallback(const SSL* ssl, int where, int ret)
{
    // The callback is installed on every context and only this flag decides whether it prints, so
    // tracing can be switched on for channels that already exist.
    if (!g_debug.load())
        return;
    // For an alert, ret holds the alert code and SSL_CB_READ tells a received alert from a sent
    // one.
    if (where & SSL_CB_ALERT)
        std::fprintf(stderr, "TLS alert %s: %s\n", (where & SSL_CB_READ) ? "received" : "sent",
                     SSL_alert_desc_string_long(ret));
    else if (where & SSL_CB_HANDSHAKE_DONE)
        std::fprintf(stderr, "TLS handshake done: %s %s\n", SSL_get_version(ssl), SSL_get_cipher_name(ssl));
}

// Writing to a socket whose peer has gone raises SIGPIPE, which would end the whole program;
// OpenSSL writes with write(), so the signal is held back around each call and discarded.
class CSigpipeGuard
{
public:
    CSigpipeGuard()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // Noting a SIGPIPE that was pending before the call lets the destructor discard only one
        // raised during the call.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        m_blocked = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old) == 0;
    }
    ~CSigpipeGuard()
    {
        if (!m_blocked)
            return;
        if (!m_wasPending)
        {
            const timespec zero{0, 0};
            // With a zero time-out sigtimedwait takes a pending SIGPIPE without waiting; it is
            // repeated only when interrupted.
            while (sigtimedwait(&m_pipe, nullptr, &zero) < 0 && errno == EINTR)
            {
            }
        }
        // Restores the mask as it was, so a SIGPIPE the thread already blocked stays blocked.
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

private:
    sigset_t m_pipe, m_old;
    bool m_wasPending = false;
    bool m_blocked = false;
};

// Waits for the socket as OpenSSL asked; false on time-out (timedOut set) or failure.
bool WaitSocket(int fd, bool forRead, bool infinite, Clock::time_point deadline, bool& timedOut)
{
    timedOut = false;
    switch (Platform_PollUntil(fd, static_cast<short>(forRead ? POLLIN : POLLOUT), infinite, deadline))
    {
    case Platform_PollResult::Ready:
        return true; // readable, writable, or an error/hang-up that the next call reports
    case Platform_PollResult::Timeout:
        timedOut = true;
        return false;
    // Any other poll result counts as a failure, with errno recorded as the last error.
    default:
        Platform_SetLastErrorFromErrno();
        return false;
    }
}

// Repeats op until it moves data or fails; op answers OpenSSL's result and stores the byte count
// in its argument. Handshakes run inside the same loop, since OpenSSL performs them within the
// first read or write.
template <class Op>
Platform_TlsStatus RunIo(Platform_TlsChannel* channel, uint32_t timeoutMs, int* sslError, Op op, size_t* done)
{
    if (done)
        *done = 0;
    if (sslError)
        *sslError = SSL_ERROR_NONE;
    if (channel == nullptr)
        return PLATFORM_TLS_ERROR;
    const int fd = SSL_get_fd(channel);
    const bool infinite = timeoutMs == 0;
    // Fixed once before the loop, so all retries and waits of one call share the whole time-out;
    // timeoutMs 0 is passed on as infinite.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        // An empty queue makes SSL_get_error and ERR_peek_error see only this attempt's errors.
        ERR_clear_error();
        size_t n = 0;
        int ret;
        {
            // The guard covers only the OpenSSL call, so the signal mask is back to normal during
            // the wait.
            CSigpipeGuard guard;
            ret = op(&n);
        }
        if (ret > 0)
        {
            if (done)
                *done = n;
            return PLATFORM_TLS_OK;
        }
        const int err = SSL_get_error(channel, ret);
        if (sslError)
            *sslError = err;
        bool forRead;
        switch (err)
        {
        case SSL_ERROR_WANT_READ:
            forRead = true;
            break;
        case SSL_ERROR_WANT_WRITE:
            forRead = false;
            break;
        case SSL_ERROR_ZERO_RETURN:
            return PLATFORM_TLS_CLOSED;
        // A queued OpenSSL error makes this a TLS failure; with an empty queue the socket itself
        // failed.
        case SSL_ERROR_SYSCALL:
            Platform_SetLastErrorFromErrno();
            return ERR_peek_error() != 0 ? PLATFORM_TLS_ERROR : PLATFORM_TLS_SOCKET_ERROR;
        default:
            return PLATFORM_TLS_ERROR;
        }
        bool timedOut = false;
        // After the wait the loop calls op again with the same arguments.
        if (!WaitSocket(fd, forRead, infinite, deadline, timedOut))
            return timedOut ? PLATFORM_TLS_TIMEOUT : PLATFORM_TLS_SOCKET_ERROR;
    }
}

struct X509Deleter
{
    void operator()(X509* x) const { X509_free(x); }
};
struct PKeyDeleter
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioDeleter
{
    void operator()(BIO* b) const { BIO_free(b); }
};

// Drains the whole queue, oldest first, joined with "; "; empty when nothing was queued.
std::string TakeErrors()
{
    std::string text;
    unsigned long e;
    while ((e = ERR_get_error()) != 0)
    {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    return text;
}

// Writes the whole file under a temporary name and renames it over the target, so that a
// crash never leaves half a key behind; the mode is set before any byte is written.
bool WriteWhole(const std::string& path, const std::string& data, mode_t mode, std::string* error)
{
    // mkostemp replaces the XXXXXX with unique characters; the file lies in the target's
    // directory, so the rename replaces the target in one step.
    std::string tmp = path + ".XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
    {
        Platform_SetLastErrorFromErrno();
        if (error)
            *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // The error of the first step that failed is the one reported; later steps (the close, the
    // clean-up) must not overwrite it.
    int failure = fchmod(fd, mode) == 0 ? 0 : errno;
    size_t off = 0;
    while (failure == 0 && off < data.size())
    {
        const ssize_t n = write(fd, data.data() + off, data.size() - off);
        // A zero-byte write is turned into EIO so the loop cannot spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failure = errno;
        else if (n == 0)
            failure = EIO;
        else
            off += static_cast<size_t>(n);
    }
    // fsync puts the data on disk before the rename makes it visible under the real name.
    if (failure == 0 && fsync(fd) != 0)
        failure = errno;
    if (close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && rename(tmp.c_str(), path.c_str()) != 0)
        failure = errno;
    if (failure != 0)
    {
        Platform_SetLastErrorFromErrno(failure);
        // The temporary file is removed on any failure; after a successful rename nothing is left
        // to remove.
        unlink(tmp.c_str());
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

bool AddName(X509_NAME* name, const char* field, const std::string& value)
{
    // Empty fields are skipped and count as success, so the caller's chain goes on.
    if (value.empty())
        return true;
    // Subject fields are limited to 63 bytes, cut at a whole UTF-8 character.
    size_t len = value.size() > 63 ? 63 : value.size();
    // Example: 64 bytes whose byte 63 continues a two-byte character starting at byte 62: len
    // drops from 63 to 62, keeping bytes 0..61.
    while (len > 0 && len < value.size() && (static_cast<unsigned char>(value[len]) & 0xC0) == 0x80)
        --len;
    // -1 appends the entry at the end of the name; 0 puts it in a new set of its own.
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(value.data()),
                                      static_cast<int>(len), -1, 0) == 1;
}

bool AddExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject, so "hash" is taken from its own public key,
    // which the caller sets before adding extensions.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext adds a copy, so this extension is freed here either way.
    X509_EXTENSION_free(ext);
    return ok;
}

// The one subject alternative name, made as a record rather than from configuration text: a
// name holding "," or "IP:" must never add names of its own choosing to the certificate.
bool AddAltName(X509* cert, const char* commonName)
{
    GENERAL_NAME* entry = GENERAL_NAME_new();
    if (entry == nullptr)
        return false;
    in_addr parsed{};
    bool ok;
    // A dotted IPv4 address goes in as its 4 bytes; any other name as a DNS name.
    if (inet_pton(AF_INET, commonName, &parsed) == 1)
    {
        ASN1_OCTET_STRING* ip = ASN1_OCTET_STRING_new();
        ok = ip != nullptr &&
             ASN1_OCTET_STRING_set(ip, reinterpret_cast<const unsigned char*>(&parsed), 4) == 1;
        if (ip != nullptr)
            GENERAL_NAME_set0_value(entry, GEN_IPADD, ip);
    }
    else
    {
        ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
        ok = dns != nullptr && ASN1_STRING_set(dns, commonName, -1) == 1;
        if (dns != nullptr)
            GENERAL_NAME_set0_value(entry, GEN_DNS, dns);
    }
    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    // An entry that was not pushed still belongs to this function and is freed alone.
    if (!ok || names == nullptr || sk_GENERAL_NAME_push(names, entry) == 0)
    {
        GENERAL_NAME_free(entry);
        sk_GENERAL_NAME_free(names);
        return false;
    }
    // The extension is encoded from a copy, so the names are freed whether adding worked or not.
    ok = X509_add1_ext_i2d(cert, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT) == 1;
    GENERAL_NAMES_free(names);
    return ok;
}

std::string BioText(BIO* bio)
{
    char* data = nullptr;
    // The pointer refers into the BIO's buffer; the bytes are copied out before the BIO is freed.
    const long len = BIO_get_mem_data(bio, &data);
    return len > 0 ? std::string(data, static_cast<size_t>(len)) : std::string();
}

} // namespace

bool Platform_TlsInit()
{
    // Loading the error strings gives TakeErrors readable text.
    return OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) == 1;
}

void Platform_TlsSetDebug(bool on)
{
    g_debug.store(on);
}

Platform_TlsContext* Platform_TlsNewContext(bool server)
{
    if (!Platform_TlsInit())
        return nullptr;
    SSL_CTX* ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
    if (ctx == nullptr)
        return nullptr;
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1)
    {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    SSL_CTX_set_info_callback(ctx, &InfoCallback);
    // Partial writes let SSL_write_ex finish with fewer bytes than asked, reported through sent;
    // the moving buffer lets a retry after WANT_WRITE pass the same data from another address.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (!server)
    {
        // Without a callback a failed verification ends the handshake; the default paths are the
        // system's trust store.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(ctx);
    }
    return ctx;
}

void Platform_TlsFreeContext(Platform_TlsContext* context)
{
    SSL_CTX_free(context);
}

bool Platform_TlsLoadVerifyFile(Platform_TlsContext* context, const char* path)
{
    if (context == nullptr || path == nullptr)
        return false;
    return SSL_CTX_load_verify_locations(context, path, nullptr) == 1;
}

bool Platform_TlsUseCertificateAndKey(Platform_TlsContext* context, const char* certPath, const char* keyPath)
{
    if (context == nullptr || certPath == nullptr || keyPath == nullptr)
        return false;
    // The chain, then the key, then a check that the key belongs to the certificate; the first
    // failure ends the chain.
    return SSL_CTX_use_certificate_chain_file(context, certPath) == 1 &&
           SSL_CTX_use_PrivateKey_file(context, keyPath, SSL_FILETYPE_PEM) == 1 &&
           SSL_CTX_check_private_key(context) == 1;
}

Platform_TlsChannel* Platform_TlsNewChannel(Platform_TlsContext* context, int fd, bool server,
                                            const char* hostName, const uint32_t* ipv4)
{
    if (context == nullptr || fd < 0)
        return nullptr;
    SSL* ssl = SSL_new(context);
    if (ssl == nullptr)
        return nullptr;
    bool ok = SSL_set_fd(ssl, fd) == 1;
    if (ok)
    {
        const int flags = fcntl(fd, F_GETFL);
        // Non-blocking, OpenSSL answers WANT_READ or WANT_WRITE instead of blocking, and RunIo
        // does the waiting with its time-out.
        ok = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    }
    if (ok && !server)
    {
        if (hostName != nullptr && *hostName != 0)
        {
            // A name that is a dotted address is checked as an address; others as a DNS name.
            in_addr parsed{};
            if (inet_pton(AF_INET, hostName, &parsed) == 1)
            {
                // An address is checked against the certificate's IP names; no server name is sent
                // for it.
                ok = X509_VERIFY_PARAM_set1_ip(SSL_get0_param(ssl),
                                               reinterpret_cast<const unsigned char*>(&parsed), 4) == 1;
            }
            else
            {
                // The name goes out as the server name and becomes the name the certificate must
                // carry.
                ok = SSL_set_tlsext_host_name(ssl, hostName) == 1 && SSL_set1_host(ssl, hostName) == 1;
            }
        }
        else if (ipv4 != nullptr)
        {
            // The four bytes are used as given, already in network order.
            ok = X509_VERIFY_PARAM_set1_ip(SSL_get0_param(ssl), reinterpret_cast<const unsigned char*>(ipv4),
                                           4) == 1;
        }
        else
        {
            ok = false; // a client that cannot name its peer cannot verify it
        }
    }
    if (!ok)
    {
        // The socket is not closed here.
        SSL_free(ssl);
        return nullptr;
    }
    // Setting the role now lets the handshake start within the first read or write.
    if (server)
        SSL_set_accept_state(ssl);
    else
        SSL_set_connect_state(ssl);
    return ssl;
}

void Platform_TlsFreeChannel(Platform_TlsChannel* channel)
{
    SSL_free(channel);
}

Platform_TlsStatus Platform_TlsRead(Platform_TlsChannel* channel, void* buffer, size_t length,
                                    uint32_t timeoutMs, size_t* received, int* sslError)
{
    // The lambda takes the arguments by reference; RunIo calls it again on each retry.
    return RunIo(
        channel, timeoutMs, sslError, [&](size_t* n) { return SSL_read_ex(channel, buffer, length, n); },
        received);
}

Platform_TlsStatus Platform_TlsWrite(Platform_TlsChannel* channel, const void* data, size_t length,
                                     uint32_t timeoutMs, size_t* sent, int* sslError)
{
    return RunIo(
        channel, timeoutMs, sslError, [&](size_t* n) { return SSL_write_ex(channel, data, length, n); },
        sent);
}

void Platform_TlsShutdown(Platform_TlsChannel* channel, uint32_t timeoutMs)
{
    // Without a finished handshake there is no session to close, so nothing is sent.
    if (channel == nullptr || !SSL_is_init_finished(channel))
        return;
    int err = 0;
    RunIo(
        channel, timeoutMs, &err,
        [&](size_t*) {
            const int r = SSL_shutdown(channel);
            // SSL_shutdown answers 1 when both alerts were exchanged and 0 when only ours went
            // out; both end the loop, a negative answer lets RunIo wait and retry.
            return r >= 0 ? 1 : r; // 0 = our alert went out; the peer's answer is not awaited
        },
        nullptr);
    // Errors of the shutdown are dropped so a later Platform_TlsTakeErrorText does not report
    // them.
    ERR_clear_error();
}

std::string Platform_TlsTakeErrorText()
{
    return TakeErrors();
}

Platform_CertResult Platform_TlsCreateSelfSigned(const char* commonName, const char* certPath,
                                                 const char* keyPath, int days,
                                                 const Platform_CertSubject& subject, std::string* error)
{
    if (commonName == nullptr || certPath == nullptr || keyPath == nullptr || days <= 0)
    {
        if (error)
            *error = "invalid argument";
        return PLATFORM_CERT_INVALID_ARG;
    }
    if (!Platform_TlsInit())
        return PLATFORM_CERT_CRYPTO_ERROR;
    // An empty queue lets fail report only the errors of this call.
    ERR_clear_error();
    auto fail = [&](const char* what) {
        if (error)
        {
            *error = what;
            const std::string detail = TakeErrors();
            if (!detail.empty())
                *error += ": " + detail;
        }
        return PLATFORM_CERT_CRYPTO_ERROR;
    };

    std::unique_ptr<EVP_PKEY, PKeyDeleter> key(EVP_RSA_gen(3072));
    if (!key)
        return fail("key generation failed");

    std::unique_ptr<X509, X509Deleter> cert(X509_new());
    // Version value 2 means X.509 v3, which extensions need.
    if (!cert || X509_set_version(cert.get(), 2) != 1)
        return fail("certificate creation failed");

    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return fail("no random serial number");
    serial[0] &= 0x7F; // a positive number
    serial[0] |= 0x01; // never zero, never short
    // Sixteen bytes make a 128-bit number, kept below 2^127 by the mask.
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialOk =
        bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(bn);
    if (!serialOk)
        return fail("serial number not set");

    // Valid from now until the given number of days from now.
    if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) == nullptr ||
        X509_time_adj_ex(X509_getm_notAfter(cert.get()), days, 0, nullptr) == nullptr)
        return fail("validity not set");

    X509_NAME* name = X509_get_subject_name(cert.get());
    if (!AddName(name, "C", subject.country) || !AddName(name, "ST", subject.state) ||
        !AddName(name, "L", subject.locality) || !AddName(name, "O", subject.organisation) ||
        !AddName(name, "OU", subject.unit) || !AddName(name, "emailAddress", subject.email) ||
        !AddName(name, "CN", commonName))
        return fail("subject not accepted");
    // Issuer equal to subject makes the certificate self-signed.
    if (X509_set_issuer_name(cert.get(), name) != 1 || X509_set_pubkey(cert.get(), key.get()) != 1)
        return fail("certificate not filled");

    if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(cert.get(), NID_subject_key_identifier, "hash") || !AddAltName(cert.get(), commonName))
        return fail("extensions not accepted");

    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return fail("signing failed");

    // The private key is encoded into OpenSSL's secure-heap memory; the certificate into ordinary
    // memory.
    std::unique_ptr<BIO, BioDeleter> keyBio(BIO_new(BIO_s_secmem()));
    std::unique_ptr<BIO, BioDeleter> certBio(BIO_new(BIO_s_mem()));
    if (!keyBio || !certBio ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(certBio.get(), cert.get()) != 1)
        return fail("PEM encoding failed");

    std::string keyPem = BioText(keyBio.get());
    // The key is written first, and the certificate only when that succeeded.
    const bool ok =
        WriteWhole(keyPath, keyPem, 0600, error) && WriteWhole(certPath, BioText(certBio.get()), 0644, error);
    // The copy of the key in ordinary memory is wiped before it is released.
    OPENSSL_cleanse(keyPem.data(), keyPem.size());
    return ok ? PLATFORM_CERT_OK : PLATFORM_CERT_WRITE_ERROR;
}
