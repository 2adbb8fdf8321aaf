// A registry file as an administrator (or a broken editor) may leave it: whatever is read must
// not crash, and whatever the store understood must survive being written back unchanged.
#include "platform/RegistryStore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

std::string g_dir;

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Init();
    {
        std::ofstream f(PlatReg_GetStoreFile(HKEY_CURRENT_USER), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string before;
    Dump(HKEY_CURRENT_USER, before, 0);

    // Any change makes the store write the whole file from what it understood.
    HKEY probe = nullptr;
    if (PlatReg_OpenKey(HKEY_CURRENT_USER, u"zz-fuzz-probe", false, &probe) == PLATREG_OK)
    {
        PlatReg_CloseKey(probe); // the input holds the probe's name itself
        return 0;
    }
    if (PlatReg_OpenKey(HKEY_CURRENT_USER, u"zz-fuzz-probe", true, &probe) != PLATREG_OK)
        return 0;
    PlatReg_CloseKey(probe);
    if (PlatReg_DeleteTree(HKEY_CURRENT_USER, u"zz-fuzz-probe") != PLATREG_OK)
        abort();
    std::string after;
    Dump(HKEY_CURRENT_USER, after, 0);
    if (before != after)
    {
        fprintf(stderr, "the written file does not read back as it was understood\n");
        abort();
    }
    std::filesystem::remove(PlatReg_GetStoreFile(HKEY_CURRENT_USER) + ".bak");
    return 0;
}
