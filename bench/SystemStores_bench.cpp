// The registry store's reads and writes on a settings-sized file (every read checks the file
// again, every write replaces it), and compression of a response-sized body.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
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
