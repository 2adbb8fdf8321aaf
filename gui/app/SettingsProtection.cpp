/*
 * Encrypts and decrypts secret setting texts with AES-256-GCM under a 32-byte key kept in a file
 * in the store folder. ProtectSettingText loads the key or creates it, turns the text into
 * little-endian UTF-16 bytes, authenticates the lower-cased value name with it, and lays out
 * magic, nonce, cipher text and tag in one blob. UnprotectSettingText checks that layout, loads
 * the key without ever creating it, and reverses the steps. Key bytes and plain-text buffers are
 * wiped before they are released.
 */
#include "gui/app/SettingsProtection.h"

#include "core/FileFunc.h"
#include "platform/RegistryStore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace GUI
{
namespace
{

constexpr size_t KEY_BYTES = 32;
constexpr size_t NONCE_BYTES = 12;
constexpr size_t TAG_BYTES = 16;
constexpr char MAGIC[4] = {'T', 'G', 'P', '1'};

// Key bytes that are wiped when they go out of scope.
struct CMachineKey
{
    uint8_t bytes[KEY_BYTES];
    // Runs on every return path, including the early failures in the callers, so no copy of the
    // key outlives its use.
    ~CMachineKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

bool ReadAll(int fd, uint8_t* p, size_t n)
{
    while (n > 0)
    {
        // Loops because read may return fewer bytes than asked; an interrupted call is retried,
        // while an error or an end of file (r == 0) before n bytes have arrived fails, so a short
        // file is never taken as a key.
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Only a regular file of exactly the key's size is a key; anything else is left for an
// administrator to look at rather than silently replaced.
bool LoadKey(const std::string& path, CMachineKey& key)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st;
    // The size is checked before anything is read, so a 33-byte file is rejected without its first
    // 32 bytes being used.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(KEY_BYTES) &&
              ReadAll(fd, key.bytes, KEY_BYTES);
    ::close(fd);
    return ok;
}

bool MakeDirectories(const std::string& dir)
{
    // Missing ancestors are made first, from the top down: for "/a/b/c" with only "/a" present,
    // "/a/b" is made before "/a/b/c". An existing path that is not a directory fails.
    if (dir.empty())
        return false;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash)))
        return false;
    // EEXIST counts as success because another process may make the same folder between the stat
    // and the mkdir.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The key is written under a temporary name and linked into place, so a reader never sees a
// half-written key and of two creators racing exactly one key survives.
bool CreateKey(const std::string& path, CMachineKey& key)
{
    std::string dir = PlatReg_GetStoreDirectory();
    if (!MakeDirectories(dir))
        return false;
    // mkstemp replaces the six X's with a unique suffix and opens the file exclusively, so the
    // temporary name never clashes with the key or with another creator's file.
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    // The mode is narrowed before the key bytes are written, and fsync runs before the link, so
    // the linked name only ever points at a complete key on disk.
    bool ok = ::fchmod(fd, 0600) == 0 && RAND_bytes(key.bytes, KEY_BYTES) == 1 &&
              Core_WriteAllFd(fd, key.bytes, KEY_BYTES) && ::fsync(fd) == 0;
    ::close(fd);
    // When another creator linked first, its key is loaded over the freshly generated bytes and
    // used instead; the temporary name is removed in every case.
    if (ok && ::link(tmp.c_str(), path.c_str()) != 0)
        ok = errno == EEXIST && LoadKey(path, key);
    ::unlink(tmp.c_str());
    return ok;
}

// Lower-casing makes "Password" and "password" authenticate alike.
std::string AadFor(const tstring& sName)
{
    tstring lower(sName);
    lower.MakeLower();
    return lower.ToUTF8();
}

} // namespace

std::string GetMachineKeyPath()
{
    return PlatReg_GetStoreDirectory() + "/machine.key";
}

CORE_RESULT ProtectSettingText(const tstring& sName, const tstring& sText, std::vector<uint8_t>& blob)
{
    const std::string path = GetMachineKeyPath();
    CMachineKey key;
    if (!LoadKey(path, key) && !CreateKey(path, key))
        return CORE_RESULT_CANNOT_OPEN;

    // Each char16_t becomes two bytes, low byte first: u'A' (0x0041) gives 0x41 0x00, so n units
    // give 2n cipher bytes.
    std::vector<uint8_t> plain(sText.size() * 2);
    for (size_t i = 0; i < sText.size(); ++i)
    {
        plain[2 * i] = static_cast<uint8_t>(sText[i]);
        plain[2 * i + 1] = static_cast<uint8_t>(sText[i] >> 8);
    }
    const std::string aad = AadFor(sName);

    // The blob is 4 + 12 + 2n + 16 bytes; a four-character PIN gives 40.
    std::vector<uint8_t> out(sizeof MAGIC + NONCE_BYTES + plain.size() + TAG_BYTES);
    memcpy(out.data(), MAGIC, sizeof MAGIC);
    uint8_t* nonce = out.data() + sizeof MAGIC;
    uint8_t* cipher = nonce + NONCE_BYTES;
    uint8_t* tag = cipher + plain.size();

    // A fresh random nonce per call makes two encryptions of the same text differ.
    bool ok = RAND_bytes(nonce, NONCE_BYTES) == 1;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // The name goes in as associated data with a null output, so it is authenticated without
    // producing cipher text.
    ok = ok && ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, NONCE_BYTES, nullptr) == 1 &&
         EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.bytes, nonce) == 1 &&
         EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const uint8_t*>(aad.data()),
                           static_cast<int>(aad.size())) == 1;
    // An empty text skips this update; its blob is the 32-byte minimum and the tag covers only the
    // name.
    if (ok && !plain.empty())
        ok = EVP_EncryptUpdate(ctx, cipher, &len, plain.data(), static_cast<int>(plain.size())) == 1;
    ok = ok && EVP_EncryptFinal_ex(ctx, cipher + plain.size(), &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, TAG_BYTES, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // Wiped whether or not encryption succeeded; blob is replaced only on success.
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!ok)
        return CORE_RESULT_FAILED;
    blob.swap(out);
    return CORE_RESULT_OK;
}

CORE_RESULT UnprotectSettingText(const tstring& sName, const uint8_t* pBlob, size_t nSize, tstring& sText)
{
    // Anything shorter than 32 bytes or without the magic is rejected before the key file is
    // touched.
    if (!pBlob || nSize < sizeof MAGIC + NONCE_BYTES + TAG_BYTES || memcmp(pBlob, MAGIC, sizeof MAGIC) != 0)
        return CORE_RESULT_CONVERSION_ERROR;
    const size_t nCipher = nSize - sizeof MAGIC - NONCE_BYTES - TAG_BYTES;
    // An odd length cannot hold whole UTF-16 units.
    if (nCipher % 2 != 0)
        return CORE_RESULT_CONVERSION_ERROR;
    CMachineKey key;
    if (!LoadKey(GetMachineKeyPath(), key))
        return CORE_RESULT_CANNOT_OPEN;

    const uint8_t* nonce = pBlob + sizeof MAGIC;
    const uint8_t* cipher = nonce + NONCE_BYTES;
    uint8_t tag[TAG_BYTES];
    memcpy(tag, cipher + nCipher, TAG_BYTES);
    const std::string aad = AadFor(sName);

    // The 16 spare bytes keep plain.data() + nCipher inside the buffer, also when nCipher is 0.
    std::vector<uint8_t> plain(nCipher + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, NONCE_BYTES, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.bytes, nonce) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const uint8_t*>(aad.data()),
                                static_cast<int>(aad.size())) == 1;
    if (ok && nCipher > 0)
        ok = EVP_DecryptUpdate(ctx, plain.data(), &len, cipher, static_cast<int>(nCipher)) == 1;
    // The tag must be set before the final step, which fails when the key, nonce, name, cipher
    // text or tag do not match, so an altered or renamed value ends as
    // CORE_RESULT_CONVERSION_ERROR.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, TAG_BYTES, tag) == 1 &&
         EVP_DecryptFinal_ex(ctx, plain.data() + nCipher, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (ok)
    {
        tstring text;
        text.reserve(nCipher / 2);
        // Reverses the encoding: bytes 0x41 0x00 give u'A'.
        for (size_t i = 0; i < nCipher; i += 2)
            text.push_back(static_cast<char16_t>(plain[i] | (plain[i + 1] << 8)));
        sText.swap(text);
    }
    // The plain bytes are wiped on both paths; sText changes only on success.
    OPENSSL_cleanse(plain.data(), plain.size());
    return ok ? CORE_RESULT_OK : CORE_RESULT_CONVERSION_ERROR;
}

} // namespace GUI
