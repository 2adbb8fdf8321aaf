// The registry store's reads and writes on a settings-sized file (every read checks the file
// again, every write replaces it), the load of a store of many keys with one read of each
// value, and compression of a response-sized body.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Registry.h"
#include "core/Zip.h"

namespace
{

// A store folder of its own for the run, filled like the program's settings key.
class Store
{
public:
    Store()
    {
        const char* tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvo-regbench-XXXXXX";
        if (mkdtemp(templ.data()))
            m_dir = templ;
        setenv("TARVO_REGISTRY_DIR", m_dir.c_str(), 1);
        m_key.Open(HKEY_CURRENT_USER, u"Software\\Tarvo\\GUI", true);
        for (int i = 0; i < 29; ++i)
        {
            tstring name;
            name.Format(u"Setting%d", i);
            m_key.WriteString(name.c_str(), u"a typical value of a setting");
        }
    }
    ~Store()
    {
        m_key.Close();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    Core_CRegistryKey& Key() { return m_key; }

private:
    std::string m_dir;
    Core_CRegistryKey m_key;
};

void BM_RegistryReadString(benchmark::State& state)
{
    Store store;
    tstring value;
    for (auto _ : state)
    {
        store.Key().ReadString(u"Setting17", value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_RegistryReadString);

void BM_RegistryWriteDWORD(benchmark::State& state)
{
    Store store;
    uint32_t n = 0;
    for (auto _ : state)
        store.Key().WriteDWORD(u"Counter", ++n);
}
BENCHMARK(BM_RegistryWriteDWORD);

// A store file of n keys, each with one value, in scrambled order; two variants that differ in
// every value, so that each load parses afresh.
std::string LargeStoreText(uint32_t n, uint32_t nVariant)
{
    std::string text = "REGEDIT4\n\n";
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t k = static_cast<uint32_t>((static_cast<uint64_t>(i) * 7919u) % n);
        char sz[96];
        snprintf(sz, sizeof sz, "[HKEY_CURRENT_USER\\Software\\Bulk\\k%06u]\n\"n\"=dword:%08x\n\n", k, k + nVariant);
        text += sz;
    }
    return text;
}

// Loading (parsing) a store of range(0) keys and reading every value in one operation. The
// work per key is constant apart from a logarithmic sort and search; the largest store no
// longer fits the processor's caches, which costs it a few times more per key (the old
// quadratic store took minutes for it).
void BM_RegistryLoadLargeStore(benchmark::State& state)
{
    Store store;
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const std::string texts[2] = {LargeStoreText(n, 0), LargeStoreText(n, 1)};
    const std::string file = PlatReg_GetStoreFile(HKEY_CURRENT_USER);
    std::vector<std::u16string> keys;
    for (uint32_t i = 0; i < n; ++i)
    {
        char sz[32];
        snprintf(sz, sizeof sz, "Software\\Bulk\\k%06u", i);
        keys.emplace_back(sz, sz + strlen(sz));
    }
    auto write = [&](const std::string& text) { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; };
    auto readAll = [&] {
        PlatReg_CReadScope scope;
        uint32_t nSum = 0;
        for (const std::u16string& key : keys)
        {
            uint32_t nValue = 0;
            Core_RegReadDWORDAt(HKEY_CURRENT_USER, key.c_str(), u"n", nValue);
            nSum += nValue;
        }
        benchmark::DoNotOptimize(nSum);
    };
    // The first load grows the heap; the measured ones (a single one for the largest store)
    // must not pay for that, or the time per key would seem to grow with the store.
    write(texts[1]);
    readAll();
    uint32_t nRound = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        write(texts[nRound++ % 2]);
        state.ResumeTiming();
        readAll();
    }
}
BENCHMARK(BM_RegistryLoadLargeStore)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

struct Buffer
{
    const std::vector<uint8_t>* in;
    size_t pos = 0;
    size_t out = 0;
};

CORE_RESULT ReadAll(void* ctx, uint8_t* buf, uint32_t cap, uint32_t* count, bool* end)
{
    Buffer* b = static_cast<Buffer*>(ctx);
    size_t n = std::min<size_t>(cap, b->in->size() - b->pos);
    std::copy_n(b->in->begin() + static_cast<std::ptrdiff_t>(b->pos), n, buf);
    b->pos += n;
    *count = static_cast<uint32_t>(n);
    *end = b->pos == b->in->size();
    return CORE_RESULT_OK;
}

CORE_RESULT Discard(void* ctx, const uint8_t*, uint32_t len, bool)
{
    static_cast<Buffer*>(ctx)->out += len;
    return CORE_RESULT_OK;
}

CORE_RESULT Keep(void* ctx, const uint8_t* data, uint32_t len, bool)
{
    auto* v = static_cast<std::vector<uint8_t>*>(ctx);
    v->insert(v->end(), data, data + len);
    return CORE_RESULT_OK;
}

// XML-like text compresses about as a device's documents do.
std::vector<uint8_t> Document(size_t size)
{
    std::mt19937 rng(1);
    std::string text;
    while (text.size() < size)
        text +=
            "<tag id=\"" + std::to_string(rng() % 1000) + "\" value=\"" + std::to_string(rng()) + "\"/>\n";
    text.resize(size);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void BM_Deflate(benchmark::State& state)
{
    std::vector<uint8_t> doc = Document(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        Buffer b{&doc};
        Core_Deflate(ReadAll, &b, Discard, &b, false);
        benchmark::DoNotOptimize(b.out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Deflate)->Arg(4096)->Arg(256 << 10);

void BM_Inflate(benchmark::State& state)
{
    std::vector<uint8_t> doc = Document(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> packed;
    Buffer src{&doc};
    Core_Deflate(ReadAll, &src, Keep, &packed, false);
    for (auto _ : state)
    {
        Buffer b{&packed};
        Core_Inflate(ReadAll, &b, Discard, &b);
        benchmark::DoNotOptimize(b.out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Inflate)->Arg(4096)->Arg(256 << 10);

} // namespace
