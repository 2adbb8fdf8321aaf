// Archives from anywhere: extraction may fail, but never crashes and never writes anything
// outside its destination folder.
#include "core/Zip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

fs::path g_root;

void Cleanup()
{
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

void Init()
{
    if (!g_root.empty())
        return;
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvo-unzipfuzz-XXXXXX";
    if (!mkdtemp(templ.data()))
        abort();
    g_root = templ;
    atexit(Cleanup);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Init();
    fs::path sandbox = g_root / "box";
    fs::path archive = sandbox / "in.zip";
    fs::path dest = sandbox / "a" / "dst";
    std::error_code ec;
    fs::remove_all(sandbox, ec);
    fs::create_directories(sandbox);
    {
        std::ofstream f(archive, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Core_UnzipToDirectory(tstring(archive.string()).c_str(), tstring(dest.string()).c_str());
    // Only the archive and the destination's folders may exist beside what is inside it.
    for (auto& e : fs::recursive_directory_iterator(g_root))
    {
        fs::path p = e.path();
        if (p == sandbox || p == archive || p == sandbox / "a" || p == dest)
            continue;
        fs::path rel = fs::relative(p, dest, ec);
        if (ec || rel.empty() || *rel.begin() == "..")
        {
            fprintf(stderr, "written outside the destination: %s\n", p.c_str());
            abort();
        }
    }
    return 0;
}
