/*
 * Tests the path-based local socket helpers inside a throwaway runtime folder. SetUp creates a
 * fresh folder with mkdtemp and points XDG_RUNTIME_DIR at it, so LocalSocket_GetPrivateRuntimeDir
 * builds its tarvo-gui folder there; TearDown removes it all. The tests cover the runtime folder's
 * ownership and mode rules, then listen, accept and connect, peer credentials, a bulk transfer
 * with timeouts, and connect results once nobody listens.
 */
#include "platform/LocalSocket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

class LocalSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tmp = getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the XXXXXX in place and creates the
        // folder.
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvo-sock-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        // Unsetting keeps later tests from inheriting the folder. The error_code overload keeps a
        // failed removal from throwing.
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string m_dir;
};

TEST_F(LocalSocketTest, RuntimeFolderIsPrivateAndNeverALink)
{
    std::string dir;
    ASSERT_TRUE(LocalSocket_GetPrivateRuntimeDir(dir));
    EXPECT_EQ(dir, m_dir + "/tarvo-gui");
    struct stat st;
    // lstat describes the entry itself, so a link is never judged by its target.
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder of ours left open to others is closed again.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_TRUE(LocalSocket_GetPrivateRuntimeDir(dir));
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted in its place is refused, whatever it points at.
    fs::remove(dir);
    fs::create_directory(m_dir + "/elsewhere");
    fs::create_directory_symlink(m_dir + "/elsewhere", dir);
    EXPECT_FALSE(LocalSocket_GetPrivateRuntimeDir(dir));
    fs::remove(dir);
    // So is a file.
    fs::path file = m_dir + "/tarvo-gui";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_FALSE(LocalSocket_GetPrivateRuntimeDir(dir));
    fs::remove(file);

    // Only root can hand the folder to another user id, so the ownership check runs only as root.
    if (geteuid() == 0)
    {
        // A folder someone else owns is not ours to use.
        fs::create_directory(file);
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(file.c_str(), 0700), 0);
        EXPECT_FALSE(LocalSocket_GetPrivateRuntimeDir(dir));
    }
}

TEST_F(LocalSocketTest, ListenConnectExchangeAndPeerCredentials)
{
    std::string dir;
    ASSERT_TRUE(LocalSocket_GetPrivateRuntimeDir(dir));
    std::string path = dir + "/s.sock";
    int listener = -1;
    ASSERT_EQ(LocalSocket_Listen(path, listener), LOCALSOCKET_OK);
    // Listening leaves no path.new entry behind, and the socket file is readable and writable by
    // its owner only.
    EXPECT_FALSE(fs::exists(path + ".new"));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    int accepted = -1;
    // With no client pending, Accept returns TIMEOUT.
    EXPECT_EQ(LocalSocket_Accept(listener, accepted), LOCALSOCKET_TIMEOUT); // nothing pending
    int client = -1;
    ASSERT_EQ(LocalSocket_Connect(path, 1000, client), LOCALSOCKET_OK);
    ASSERT_EQ(LocalSocket_Accept(listener, accepted), LOCALSOCKET_OK);
    uint32_t pid = 0, uid = 0;
    // Both ends live in this process, so the peer is this pid and effective uid.
    ASSERT_TRUE(LocalSocket_GetPeerCredentials(accepted, pid, uid));
    EXPECT_EQ(pid, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(uid, static_cast<uint32_t>(geteuid()));

    // More than a socket buffer holds goes across while the other side reads.
    std::string big(1 << 20, 'q');
    std::string got(big.size(), '\0');
    // The reader must run at the same time. Otherwise SendAll would stall once the buffer fills
    // and hit its 10000 timeout.
    std::thread reader(
        [&] { EXPECT_EQ(LocalSocket_RecvAll(accepted, got.data(), got.size(), 10000), LOCALSOCKET_OK); });
    EXPECT_EQ(LocalSocket_SendAll(client, big.data(), big.size(), 10000), LOCALSOCKET_OK);
    reader.join();
    EXPECT_EQ(got, big);

    char c;
    // With nothing sent, the read times out after 50. Once the client closes, the same read
    // reports CLOSED.
    EXPECT_EQ(LocalSocket_RecvAll(accepted, &c, 1, 50), LOCALSOCKET_TIMEOUT);
    close(client);
    EXPECT_EQ(LocalSocket_RecvAll(accepted, &c, 1, 1000), LOCALSOCKET_CLOSED);
    close(accepted);
    close(listener);

    // The path stays behind with nobody listening: a connect is refused, not left waiting.
    EXPECT_EQ(LocalSocket_Connect(path, 1000, client), LOCALSOCKET_REFUSED);
    EXPECT_EQ(LocalSocket_Connect(dir + "/missing.sock", 1000, client), LOCALSOCKET_REFUSED);
    // A path this long gives ERROR, unlike the missing file, which gives REFUSED.
    EXPECT_EQ(LocalSocket_Connect(dir + "/" + std::string(200, 'x'), 1000, client), LOCALSOCKET_ERROR);
}

} // namespace
