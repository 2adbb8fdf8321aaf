// A registry file as an administrator (or a broken editor) may leave it: whatever is read must
// not crash, and whatever the store understood must survive being written back unchanged.
// The parser and the writer run from memory; the files are read back through the public
// functions without any sync, and the store's own write path, which syncs, runs on the first
// input of a fuzzing process and on every input of the corpus replay.
#include "platform/RegistryStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace
{

std::string g_dir;
// Set by libFuzzer (the replay program does not call the initializer): the syncing write path
// then runs once, not for every input.
bool g_bFuzzing = false;
bool g_bWrittenOnce = false;

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "%s\n", what);
        abort();
    }
}

// Rewrites the file in place and cuts it to length: truncating a file to nothing and writing it
// again makes ext4 flush it on close, which would cost more than everything else here.
void WriteFile(const std::string& path, const void* data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    Check(fd >= 0, "the store file cannot be opened");
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = pwrite(fd, static_cast<const char*>(data) + done, size - done, static_cast<off_t>(done));
        Check(n > 0, "the store file cannot be written");
        done += static_cast<size_t>(n);
    }
    Check(ftruncate(fd, static_cast<off_t>(size)) == 0, "the store file cannot be cut");
    close(fd);
}

void Cleanup()
{
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

void Init()
{
    if (!g_dir.empty())
        return;
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvo-regfuzz-XXXXXX";
    if (!mkdtemp(templ.data()))
        abort();
    g_dir = templ;
    setenv("TARVO_REGISTRY_DIR", g_dir.c_str(), 1);
    atexit(Cleanup);
}

void AppendUnits(std::string& out, const std::u16string& s)
{
    out += std::to_string(s.size()) + ":";
    for (char16_t c : s)
    {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
}

// Everything reachable below a key, in enumeration order.
void Dump(HKEY key, std::string& out, int depth)
{
    uint32_t keys = 0, values = 0;
    if (PlatReg_QueryInfo(key, &keys, nullptr, &values, nullptr) != PLATREG_OK)
        abort();
    for (uint32_t i = 0; i < values; ++i)
    {
        std::u16string name;
        if (PlatReg_EnumValue(key, i, name) != PLATREG_OK)
            abort();
        uint32_t type = 0, size = 0;
        if (PlatReg_QueryValue(key, name.c_str(), &type, nullptr, &size) != PLATREG_OK)
            abort();
        std::string data(size, '\0');
        if (size && PlatReg_QueryValue(key, name.c_str(), &type, data.data(), &size) != PLATREG_OK)
            abort();
        out += "V";
        AppendUnits(out, name);
        out += std::to_string(type) + ":" + std::to_string(size) + ":" + data;
    }
    for (uint32_t i = 0; i < keys; ++i)
    {
        std::u16string name;
        if (PlatReg_EnumKey(key, i, name) != PLATREG_OK)
            abort();
        out += "K";
        AppendUnits(out, name);
        HKEY sub = nullptr;
        if (PlatReg_OpenKey(key, name.c_str(), false, &sub) != PLATREG_OK)
            abort();
        Dump(sub, out, depth + 1);
        PlatReg_CloseKey(sub);
        out += "E";
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_bFuzzing = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Init();
    const std::string input(reinterpret_cast<const char*>(data), size);

    // From memory: what the store understood, written in its own form, reads back unchanged.
    bool errors = false;
    const std::string written = PlatReg_RewriteText(HKEY_CURRENT_USER, input, &errors);
    bool again = true;
    Check(PlatReg_RewriteText(HKEY_CURRENT_USER, written, &again) == written,
          "the written file does not rewrite to itself");
    Check(!again, "the store cannot read a file it wrote");

    // Through the public functions: the input and what was written hold the same keys and values,
    // so nothing the writer drops or changes can hide behind a stable text. Reading through the
    // files costs three quarters of the time, so a fuzzing process does it for one input in
    // eight, chosen by content so that a failing input fails again when it is replayed.
    const std::string file = PlatReg_GetStoreFile(HKEY_CURRENT_USER);
    if (g_bFuzzing && std::hash<std::string>()(input) % 8 != 0)
        return 0;
    WriteFile(file, input.data(), input.size());
    std::string before;
    Dump(HKEY_CURRENT_USER, before, 0);
    WriteFile(file, written.data(), written.size());
    std::string after;
    Dump(HKEY_CURRENT_USER, after, 0);
    Check(before == after, "the written file does not read back as it was understood");

    if (g_bFuzzing && g_bWrittenOnce)
        return 0;
    g_bWrittenOnce = true;

    // The store's own write path (any change writes the whole file from what it understood) must
    // write exactly what the rewrite gave.
    WriteFile(file, input.data(), input.size());
    HKEY probe = nullptr;
    if (PlatReg_OpenKey(HKEY_CURRENT_USER, u"zz-fuzz-probe", false, &probe) == PLATREG_OK)
    {
        PlatReg_CloseKey(probe); // the input holds the probe's name itself
        return 0;
    }
    if (PlatReg_OpenKey(HKEY_CURRENT_USER, u"zz-fuzz-probe", true, &probe) != PLATREG_OK)
        return 0;
    PlatReg_CloseKey(probe);
    Check(PlatReg_DeleteTree(HKEY_CURRENT_USER, u"zz-fuzz-probe") == PLATREG_OK, "the probe key stays");
    std::ifstream in(file, std::ios::binary);
    const std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Check(onDisk == written, "the store wrote another file than the rewrite gives");
    std::filesystem::remove(file + ".bak");
    return 0;
}
