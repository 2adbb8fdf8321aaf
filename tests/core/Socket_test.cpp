/*
 * Tests the socket layer: the send and receive loops over a scripted socket, reference-counted
 * startup of sockets and SSL, error names, address resolution, free-port search, receive
 * time-outs, and TLS through Core_CSecureSocket. The Tls fixture creates one self-signed
 * certificate and key for the whole suite, and for each test a loopback listener on a port the
 * system picks. ServeOnce runs the server side on a thread that stores its results in fields, and
 * a test reads them only after joining that thread. Each client gets its own context, and trusts
 * the certificate only when the test loads it.
 */
#include "core/Socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "TestTempDir.h"
#include "platform/LastError.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Appends the _XXXXXX template suffix; callers treat an empty result as failure.
std::string SocketTempDir(const char* stem)
{
    return Test_MakeTempDir(std::string(stem) + "_XXXXXX");
}

// A socket whose transfers are scripted: it tells whether the loops end on a zero transfer.
class CScriptedSocket : public Core_CSocketBase
{
public:
    // Every Send and Receive reports min(length, perCall) bytes, so perCall 0 acts as a stalled
    // peer. calls counts both kinds, so a test can tell how many turns a loop took, and Receive
    // fills with 'r' so the buffer holds defined bytes.
    explicit CScriptedSocket(CORE_SOCKET s, uint32_t perCall) : Core_CSocketBase(s), m_perCall(perCall) {}
    CORE_RESULT Send(const void*, uint32_t length, uint32_t* sent) override
    {
        ++calls;
        *sent = length < m_perCall ? length : m_perCall;
        return CORE_RESULT_OK;
    }
    CORE_RESULT SendGather(const tagCORE_SOCKETBUFFER*, uint32_t, uint32_t*) override
    {
        return CORE_RESULT_FAILED;
    }
    CORE_RESULT Receive(void* buffer, uint32_t length, uint32_t* received) override
    {
        ++calls;
        *received = length < m_perCall ? length : m_perCall;
        std::memset(buffer, 'r', *received);
        return CORE_RESULT_OK;
    }
    CORE_RESULT Connect(const sockaddr*, socklen_t) override { return CORE_RESULT_FAILED; }
    Core_CSocketBase* Accept(sockaddr*, socklen_t*) override { return nullptr; }
    bool IsSecure() const override { return false; }
    int calls = 0;

private:
    uint32_t m_perCall;
};

TEST(Socket, DescriptorZeroIsAValidSocket)
{
    // Descriptor 0 counts as valid; only CORE_INVALID_SOCKET marks the absence of a socket.
    CScriptedSocket zero(0, 1);
    EXPECT_TRUE(zero.IsValid());
    EXPECT_EQ(zero.GetSocket(), 0);
    CScriptedSocket none(CORE_INVALID_SOCKET, 1);
    EXPECT_FALSE(none.IsValid());
    // Closing a socket that holds no descriptor still reports OK.
    EXPECT_EQ(none.Close(false), CORE_RESULT_OK);
    EXPECT_EQ(Core_WaitReadable(CORE_INVALID_SOCKET, 10), CORE_RESULT_SOCKET_ERROR);
}

TEST(Socket, SendAllAndReceiveAllStopWhenNothingMoves)
{
    char buf[10];
    uint32_t done = 99;
    CScriptedSocket stalled(CORE_INVALID_SOCKET, 0);
    // A 0-byte transfer ends each loop after a single call: SendAll reports a socket error,
    // ReceiveAll the end of the stream, and done reads 0 afterwards instead of its starting 99.
    EXPECT_EQ(stalled.SendAll("0123456789", 10, 0, &done), CORE_RESULT_SOCKET_ERROR);
    EXPECT_EQ(stalled.calls, 1);
    EXPECT_EQ(stalled.ReceiveAll(buf, 10, 0, &done), CORE_RESULT_END_REACHED);
    EXPECT_EQ(stalled.calls, 2);
    EXPECT_EQ(done, 0u);

    CScriptedSocket trickle(CORE_INVALID_SOCKET, 3);
    // With 3 bytes per call, 10 bytes take 3 + 3 + 3 + 1, which is 4 calls, the last one clipped
    // to the bytes remaining.
    EXPECT_EQ(trickle.SendAll("0123456789", 10, 0, &done), CORE_RESULT_OK);
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(trickle.calls, 4);
    EXPECT_EQ(trickle.ReceiveAll(buf, 10, 0, &done), CORE_RESULT_OK);
    EXPECT_EQ(done, 10u);
}

TEST(Socket, StartupCountsPairUp)
{
    // Each startup raises the count and each cleanup lowers it. A cleanup at 0 returns
    // CORE_RESULT_NOT_INITIALIZED and leaves the count at 0, and a later startup works again.
    ASSERT_EQ(Core_GetSocketStartupCount(), 0);
    EXPECT_EQ(Core_SocketStartup(), CORE_RESULT_OK);
    EXPECT_EQ(Core_SocketStartup(), CORE_RESULT_OK);
    EXPECT_EQ(Core_SocketCleanup(), CORE_RESULT_OK);
    EXPECT_EQ(Core_GetSocketStartupCount(), 1);
    EXPECT_EQ(Core_SocketCleanup(), CORE_RESULT_OK);
    EXPECT_EQ(Core_SocketCleanup(), CORE_RESULT_NOT_INITIALIZED);
    EXPECT_EQ(Core_GetSocketStartupCount(), 0);
    EXPECT_EQ(Core_SocketStartup(), CORE_RESULT_OK);
    EXPECT_EQ(Core_GetSocketStartupCount(), 1);
    EXPECT_EQ(Core_SocketCleanup(), CORE_RESULT_OK);

    // The SSL count is taken as found, because other code in the process may already hold it. The
    // extra cleanup is tried only when the count started at 0; there it fails and keeps the count
    // at 0.
    const int32_t ssl = Core_GetSslStartupCount();
    EXPECT_EQ(Core_SslStartup(), CORE_RESULT_OK);
    EXPECT_EQ(Core_SslCleanup(), CORE_RESULT_OK);
    EXPECT_EQ(Core_GetSslStartupCount(), ssl);
    if (ssl == 0)
    {
        EXPECT_EQ(Core_SslCleanup(), CORE_RESULT_FAILED);
        EXPECT_EQ(Core_GetSslStartupCount(), 0);
    }
}

TEST(Socket, ErrorNames)
{
    EXPECT_EQ(std::u16string(Core_GetSocketErrorName(0)), u"0");
    EXPECT_EQ(std::u16string(Core_GetSocketErrorName(10035)), u"WSAEWOULDBLOCK");
    EXPECT_EQ(std::u16string(Core_GetSocketErrorName(10054)), u"WSAECONNRESET");
    EXPECT_EQ(std::u16string(Core_GetSocketErrorName(11001)), u"WSAHOST_NOT_FOUND");
    EXPECT_EQ(std::u16string(Core_GetSocketErrorName(10044)), u"???");
    EXPECT_EQ(std::u16string(Core_GetSslErrorName(SSL_ERROR_WANT_READ)), u"SSL_ERROR_WANT_READ");
    EXPECT_EQ(std::u16string(Core_GetSslErrorName(SSL_ERROR_ZERO_RETURN)), u"SSL_ERROR_ZERO_RETURN");
    EXPECT_EQ(std::u16string(Core_GetSslErrorName(SSL_ERROR_SSL)), u"SSL_ERROR_SSL");
    EXPECT_EQ(std::u16string(Core_GetSslErrorName(-219)), u"???");
    EXPECT_EQ(std::u16string(Core_GetSslErrorName(99)), u"???");
}

TEST(Socket, ResolveAddress)
{
    sockaddr_in sa{};
    ASSERT_EQ(Core_ResolveAddress(u"192.168.000.010", &sa, 80), CORE_RESULT_OK);
    // "010" is read as 10, which with 192.168.0 makes 0xC0A8000A; an octal reading would give 8
    // for the last part.
    EXPECT_EQ(sa.sin_addr.s_addr, htonl(0xC0A8000A)); // decimal, never octal
    EXPECT_EQ(sa.sin_port, htons(80));
    ASSERT_EQ(Core_ResolveAddress(u"localhost", &sa, 443), CORE_RESULT_OK);
    EXPECT_EQ(sa.sin_family, AF_INET);
    EXPECT_EQ(sa.sin_addr.s_addr, htonl(0x7F000001));
    // A failed lookup leaves sin_family at 0 and its reason in the last socket error.
    EXPECT_EQ(Core_ResolveAddress(u"no-such-host.invalid", &sa, 80), CORE_RESULT_FAILED);
    EXPECT_EQ(sa.sin_family, 0);
    EXPECT_GE(Core_GetLastSocketError(), 11001);
    EXPECT_LE(Core_GetLastSocketError(), 11004);
    EXPECT_EQ(Core_ResolveAddress(nullptr, &sa, 80), CORE_RESULT_INVALID_ARG);
}

TEST(Socket, FindFreePort)
{
    Core_CIPAddress loopback;
    loopback.SetBytes(127, 0, 0, 1);
    // Hold one port; a range of only that port has nothing free.
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    // Port 0 in sa lets the system choose a free port, which getsockname reads back; listening
    // keeps that port held.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    const uint16_t taken = ntohs(sa.sin_port);
    uint16_t port = 0;
    // Range ends are inclusive, so taken..taken covers one port, while a range whose start exceeds
    // its end, like 2000..1999, holds none. Both report CORE_RESULT_DOES_NOT_EXIST.
    EXPECT_EQ(Core_FindFreePort(loopback, taken, taken, &port), CORE_RESULT_DOES_NOT_EXIST);
    EXPECT_EQ(Core_FindFreePort(loopback, 2000, 1999, &port), CORE_RESULT_DOES_NOT_EXIST);
    close(holder);
    // Once the holder is closed, the same one-port range yields that port.
    EXPECT_EQ(Core_FindFreePort(loopback, taken, taken, &port), CORE_RESULT_OK);
    EXPECT_EQ(port, taken);
}

TEST(Socket, ReceiveWithTimeout)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    char buf[8];
    uint32_t got = 9;
    const auto start = Clock::now();
    // On time-out, got is set to 0 from its starting 9, and about the 100 ms limit must have
    // passed.
    EXPECT_EQ(Core_Receive(pair[0], buf, sizeof buf, &got, 100), CORE_RESULT_TIMEOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(write(pair[1], "abc", 3), 3);
    EXPECT_EQ(Core_Receive(pair[0], buf, sizeof buf, &got, 10000), CORE_RESULT_OK);
    EXPECT_EQ(got, 3u);
    close(pair[1]);
    // Core_Receive reports a peer's close as OK with 0 bytes, whereas ReceiveAll reports
    // CORE_RESULT_END_REACHED.
    EXPECT_EQ(Core_Receive(pair[0], buf, sizeof buf, &got, 10000), CORE_RESULT_OK);
    EXPECT_EQ(got, 0u); // the peer has closed
    close(pair[0]);
}

// One key and certificate for the whole suite: RSA key generation is slow.
class Tls : public ::testing::Test
{
protected:
    // Runs once before the suite. The certificate is issued for localhost, and
    // GeneratedKeyAndCertificate checks what this call wrote.
    static void SetUpTestSuite()
    {
        dir_ = SocketTempDir("tls");
        ASSERT_FALSE(dir_.empty());
        cert_ = tstring(dir_ + "/cert.pem");
        key_ = tstring(dir_ + "/key.pem");
        ASSERT_EQ(Core_CreateSelfSignedCertificate(u"localhost", cert_.c_str(), key_.c_str(), 30),
                  CORE_RESULT_OK);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    // Each test gets a fresh server context and listener. Port 0 in sa makes the system pick a
    // port, which GetLocalAddress stores in address_ for clients to connect to.
    void SetUp() override
    {
        ASSERT_EQ(serverContext_.UseCertificateAndKey(cert_.c_str(), key_.c_str()), CORE_RESULT_OK);
        listener_ = std::make_unique<Core_CSecureSocket>(&serverContext_, CORE_SSL_SIDE_SERVER);
        ASSERT_TRUE(listener_->IsValid());
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(listener_->Bind(reinterpret_cast<sockaddr*>(&sa), sizeof sa), CORE_RESULT_OK);
        ASSERT_EQ(listener_->Listen(4), CORE_RESULT_OK);
        ASSERT_EQ(listener_->GetLocalAddress(&address_), CORE_RESULT_OK);
        // Generous limits let a slow handshake finish, while a stuck one still ends instead of
        // hanging the test.
        listener_->SetReceiveTimeout(30000);
        listener_->SetSendTimeout(30000);
    }
    // Joining here covers tests that return early through a failed ASSERT: destroying a
    // still-joinable std::thread calls std::terminate.
    void TearDown() override
    {
        if (server_.joinable())
            server_.join();
    }

    // Connects a client to the listener with generous time-outs; it checks the server's
    // certificate for host.
    CORE_RESULT ConnectClient(Core_CSecureSocket& client, const char16_t* host)
    {
        client.SetHostName(host);
        client.SetReceiveTimeout(30000);
        client.SetSendTimeout(30000);
        return client.Connect(reinterpret_cast<sockaddr*>(&address_), sizeof address_);
    }

    // Accepts one connection, reads 5 bytes and answers "world".
    void ServeOnce()
    {
        // The thread writes serverResult_ and serverEnd_, and join orders those writes before the
        // test's reads.
        server_ = std::thread([this] {
            std::unique_ptr<Core_CSecureSocket> peer(listener_->Accept(nullptr, nullptr));
            if (!peer)
            {
                serverResult_ = CORE_RESULT_FAILED;
                return;
            }
            char buf[5];
            // "world" is sent only when the 5 bytes read are exactly "hello", so a garbled request
            // gets no reply.
            serverResult_ = peer->ReceiveAll(buf, 5, 0);
            if (serverResult_ == CORE_RESULT_OK && std::string(buf, 5) == "hello")
                serverResult_ = peer->SendAll("world", 5, 0);
            // Read on until the client's closing alert: a clean end reads as a 0-byte receive.
            if (serverResult_ == CORE_RESULT_OK)
                serverEnd_ = peer->ReceiveAll(buf, 1, 0);
        });
    }

    static std::string dir_;
    static tstring cert_, key_;
    Core_CSslContext serverContext_;
    std::unique_ptr<Core_CSecureSocket> listener_;
    sockaddr_in address_{};
    std::thread server_;
    // Both start as CORE_RESULT_UNKNOWN_ERROR, so a server thread that never set them cannot pass
    // for success.
    CORE_RESULT serverResult_ = CORE_RESULT_UNKNOWN_ERROR;
    CORE_RESULT serverEnd_ = CORE_RESULT_UNKNOWN_ERROR;
};
// Out-of-class definitions of the static members shared by the suite.
std::string Tls::dir_;
tstring Tls::cert_, Tls::key_;

TEST_F(Tls, GeneratedKeyAndCertificate)
{
    struct stat st
    {
    };
    ASSERT_EQ(stat(key_.ToUTF8().c_str(), &st), 0);
    // Only the owner may read and write the private key file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    FILE* f = std::fopen(cert_.ToUTF8().c_str(), "r");
    ASSERT_NE(f, nullptr);
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(X509_get_signature_nid(cert), NID_sha256WithRSAEncryption);
    EVP_PKEY* pub = X509_get0_pubkey(cert);
    ASSERT_NE(pub, nullptr);
    // The certificate uses a 3072-bit RSA key signed with SHA-256 and matches the host it was
    // issued for.
    EXPECT_EQ(EVP_PKEY_get_bits(pub), 3072);
    EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);
    X509_free(cert);

    const std::string other = dir_ + "/none";
    // A last argument of 0 is refused before anything is written, so neither file exists
    // afterwards; a null name is refused as well.
    EXPECT_EQ(Core_CreateSelfSignedCertificate(u"x", tstring(other + ".crt").c_str(),
                                               tstring(other + ".key").c_str(), 0),
              CORE_RESULT_INVALID_ARG);
    EXPECT_FALSE(std::filesystem::exists(other + ".crt"));
    EXPECT_FALSE(std::filesystem::exists(other + ".key"));
    EXPECT_EQ(Core_CreateSelfSignedCertificate(nullptr, cert_.c_str(), key_.c_str(), 1),
              CORE_RESULT_INVALID_ARG);
}

TEST_F(Tls, AFailedCertificateWriteReportsTheErrorOfTheStepThatFailed)
{
    // The certificate's place is taken by a folder: the final rename fails with EISDIR, and
    // that, not whatever an earlier call left behind, is the error the caller sees.
    const std::string blocked = dir_ + "/blocked";
    ASSERT_TRUE(std::filesystem::create_directory(blocked));
    std::ofstream(blocked + "/keep") << "x";
    // errno is preset to an unrelated value, so the check below fails if the reported error is a
    // stale one rather than the rename's EISDIR.
    errno = ENOENT;
    EXPECT_EQ(Core_CreateSelfSignedCertificate(u"x", tstring(blocked).c_str(),
                                               tstring(dir_ + "/blocked.key").c_str(), 1),
              CORE_RESULT_WRITE_ERROR);
    EXPECT_EQ(Platform_GetLastError(), static_cast<uint32_t>(EISDIR));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(entry.path().string().find(".XXXXXX"), std::string::npos) << entry.path();
}

TEST(Certificate, ANameCannotSmuggleInFurtherAlternativeNames)
{
    const std::string dir = SocketTempDir("certname");
    ASSERT_FALSE(dir.empty());
    const tstring cert(dir + "/c.pem"), key(dir + "/k.pem");
    // The comma-separated name stays one literal name and is not split into further entries. The
    // certificate carries exactly one subject alternative name, and neither the address nor any
    // single part matches on its own.
    ASSERT_EQ(Core_CreateSelfSignedCertificate(u"dev.example,IP:10.1.2.3,DNS:bank.example", cert.c_str(),
                                               key.c_str(), 1),
              CORE_RESULT_OK);
    FILE* f = std::fopen(cert.ToUTF8().c_str(), "r");
    ASSERT_NE(f, nullptr);
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(x, nullptr);
    EXPECT_NE(X509_check_ip_asc(x, "10.1.2.3", 0), 1);
    EXPECT_NE(X509_check_host(x, "bank.example", 0, 0, nullptr), 1);
    EXPECT_NE(X509_check_host(x, "dev.example", 0, 0, nullptr), 1);
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(sk_GENERAL_NAME_num(names), 1);
    GENERAL_NAMES_free(names);
    X509_free(x);
    std::filesystem::remove_all(dir);
}

TEST_F(Tls, OwnClientAndServerExchangeData)
{
    ServeOnce();
    Core_CSslContext clientContext;
    ASSERT_EQ(clientContext.LoadVerifyLocations(cert_.c_str()), CORE_RESULT_OK);
    {
        Core_CSecureSocket client(&clientContext, CORE_SSL_SIDE_CLIENT);
        ASSERT_EQ(ConnectClient(client, u"localhost"), CORE_RESULT_OK);
        EXPECT_TRUE(client.IsSecure());
        EXPECT_EQ(client.SendAll("hello", 5, 0), CORE_RESULT_OK);
        char buf[5];
        EXPECT_EQ(client.ReceiveAll(buf, 5, 0), CORE_RESULT_OK);
        EXPECT_EQ(std::string(buf, 5), "world");
    } // the destructor sends the closing alert
    server_.join();
    EXPECT_EQ(serverResult_, CORE_RESULT_OK);
    // At the end of the block the client's destructor sent the closing alert, so the server's
    // final one-byte read reports CORE_RESULT_END_REACHED.
    EXPECT_EQ(serverEnd_, CORE_RESULT_END_REACHED);
}

TEST_F(Tls, ClientRefusesUntrustedOrMisnamedServer)
{
    struct Case
    {
        bool trust;
        const char16_t* host;
    };
    // Covers three ways to fail: the certificate is not trusted, it is trusted but names another
    // host, or the host is an address the certificate does not list.
    const Case cases[] = {{false, u"localhost"}, {true, u"device.example"}, {true, u"127.0.0.2"}};
    for (const Case& c : cases)
    {
        ServeOnce();
        Core_CSslContext clientContext;
        if (c.trust)
        {
            ASSERT_EQ(clientContext.LoadVerifyLocations(cert_.c_str()), CORE_RESULT_OK);
        }
        {
            Core_CSecureSocket client(&clientContext, CORE_SSL_SIDE_CLIENT);
            // Connect still returns OK. The refusal surfaces on the first SendAll as
            // CORE_RESULT_SSL_ERROR, with SSL_ERROR_SSL as the library's reason.
            ASSERT_EQ(ConnectClient(client, c.host), CORE_RESULT_OK);
            EXPECT_EQ(client.SendAll("hello", 5, 0), CORE_RESULT_SSL_ERROR);
            EXPECT_EQ(client.GetLastSslError(), SSL_ERROR_SSL);
            client.Close(true);
        }
        server_.join();
        // Only that the server side failed is asserted, not which code it reports.
        EXPECT_NE(serverResult_, CORE_RESULT_OK);
    }
}

TEST_F(Tls, ServerRefusesTls10Client)
{
    // Our own minimum must refuse the old client, not merely the library's default security
    // level (which a system configuration may lower).
    SSL_CTX_set_security_level(serverContext_.GetServerContext(), 0);
    ServeOnce();
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(ctx, nullptr);
    // OpenSSL 3 forbids TLS 1.0 at its default security level; lower it so that the client
    // really offers TLS 1.0 and 1.1 only, as an old device would.
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    // The client offers at most TLS 1.1, so the handshake has to fail on the server's minimum
    // version.
    ASSERT_EQ(SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION), 1);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    // A raw descriptor and plain OpenSSL calls are used, so none of the wrapper's client settings
    // take part.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address_), sizeof address_), 0);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    EXPECT_NE(SSL_connect(ssl), 1);
    SSL_free(ssl);
    close(fd);
    SSL_CTX_free(ctx);
    server_.join();
    // CORE_RESULT_SSL_ERROR rather than CORE_RESULT_FAILED shows that Accept still returned a
    // socket, and that the refused handshake surfaced in its first ReceiveAll.
    EXPECT_EQ(serverResult_, CORE_RESULT_SSL_ERROR);
}

TEST_F(Tls, SendWithoutChannelOrSocket)
{
    Core_CSslContext clientContext;
    Core_CSecureSocket unconnected(&clientContext, CORE_SSL_SIDE_CLIENT);
    uint32_t sent = 7;
    // A socket with a descriptor but no established channel refuses Send with
    // CORE_RESULT_SSL_ERROR and sets sent to 0 from 7.
    EXPECT_EQ(unconnected.Send("x", 1, &sent), CORE_RESULT_SSL_ERROR);
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(unconnected.Close(true), CORE_RESULT_OK);
    EXPECT_FALSE(unconnected.IsValid());
    // After Close the descriptor is gone, so every transfer reports CORE_RESULT_SOCKET_ERROR
    // instead.
    EXPECT_EQ(unconnected.Send("x", 1, &sent), CORE_RESULT_SOCKET_ERROR);
    char buf[1];
    EXPECT_EQ(unconnected.Receive(buf, 1, &sent), CORE_RESULT_SOCKET_ERROR);
    tagCORE_SOCKETBUFFER pieces[1] = {{"x", 1}};
    EXPECT_EQ(unconnected.SendGather(pieces, 1, &sent), CORE_RESULT_SOCKET_ERROR);
    EXPECT_EQ(unconnected.Accept(nullptr, nullptr), nullptr);
    EXPECT_EQ(clientContext.LoadVerifyLocations(nullptr), CORE_RESULT_INVALID_ARG);
    EXPECT_EQ(clientContext.LoadVerifyLocations(u"/nonexistent/ca.pem"), CORE_RESULT_SSL_ERROR);
    // Key and certificate paths passed in swapped order are refused.
    EXPECT_EQ(serverContext_.UseCertificateAndKey(key_.c_str(), cert_.c_str()), CORE_RESULT_SSL_ERROR);
}

TEST_F(Tls, GatheredSendArrivesAsOne)
{
    ServeOnce();
    Core_CSslContext clientContext;
    ASSERT_EQ(clientContext.LoadVerifyLocations(cert_.c_str()), CORE_RESULT_OK);
    {
        Core_CSecureSocket client(&clientContext, CORE_SSL_SIDE_CLIENT);
        ASSERT_EQ(ConnectClient(client, u"localhost"), CORE_RESULT_OK);
        // The empty middle piece with its null pointer is skipped. The server's 5-byte ReceiveAll
        // gets "hello" and answers, which shows the pieces arrived in order.
        tagCORE_SOCKETBUFFER pieces[3] = {{"he", 2}, {nullptr, 0}, {"llo", 3}};
        uint32_t sent = 0;
        EXPECT_EQ(client.SendGather(pieces, 3, &sent), CORE_RESULT_OK);
        EXPECT_EQ(sent, 5u);
        // A null piece array is refused even with a non-zero count.
        EXPECT_EQ(client.SendGather(nullptr, 3, &sent), CORE_RESULT_INVALID_ARG);
        char buf[5];
        EXPECT_EQ(client.ReceiveAll(buf, 5, 0), CORE_RESULT_OK);
        EXPECT_EQ(std::string(buf, 5), "world");
    }
    server_.join();
    EXPECT_EQ(serverResult_, CORE_RESULT_OK);
}

TEST_F(Tls, ReceiveTimesOutOnASilentPeer)
{
    // The server accepts and handshakes but never sends.
    server_ = std::thread([this] {
        // Unlike ServeOnce, this server never answers, so the client's receive can only end by
        // time-out.
        std::unique_ptr<Core_CSecureSocket> peer(listener_->Accept(nullptr, nullptr));
        if (!peer)
            return;
        char buf[5];
        serverResult_ = peer->ReceiveAll(buf, 5, 0);
    });
    Core_CSslContext clientContext;
    ASSERT_EQ(clientContext.LoadVerifyLocations(cert_.c_str()), CORE_RESULT_OK);
    {
        Core_CSecureSocket client(&clientContext, CORE_SSL_SIDE_CLIENT);
        ASSERT_EQ(ConnectClient(client, u"localhost"), CORE_RESULT_OK);
        EXPECT_EQ(client.SendAll("hel", 3, 0), CORE_RESULT_OK);
        // Lowers only the receive limit, to 200 ms, after the handshake; the 150 ms lower bound
        // checks that the wait really took place.
        client.SetReceiveTimeout(200);
        char buf[1];
        uint32_t got = 0;
        const auto start = Clock::now();
        EXPECT_EQ(client.Receive(buf, 1, &got), CORE_RESULT_TIMEOUT);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
        // The connection stays usable after the time-out: these 2 bytes complete the server's
        // 5-byte ReceiveAll, which then reports OK.
        EXPECT_EQ(client.SendAll("lo", 2, 0), CORE_RESULT_OK);
    }
    server_.join();
    EXPECT_EQ(serverResult_, CORE_RESULT_OK);
}

} // namespace
