/*
 * Benchmarks Core_CMap with integer keys and Core_CCIStringMap with text keys, plus Core_CVarValue
 * conversions to text. Insert benchmarks build a new map from a small initial argument of 4 in
 * each iteration, so growth is part of the time. Lookup benchmarks build the map once and then
 * cycle through its keys, so every lookup finds an entry. Variant benchmarks pick one prepared
 * value per run through range(0).
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "core/FileTime.h"
#include "core/Map.h"
#include "core/TString.h"
#include "core/VarValue.h"

namespace
{
// Keys "Attribute.Name0", "Attribute.Name1", … are distinct but share a long common prefix.
std::vector<tstring> MakeKeys(int n)
{
    std::vector<tstring> keys;
    keys.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        keys.push_back(tstring().Format(u"Attribute.Name%d", i));
    return keys;
}
} // namespace

static void BM_IntMapInsert(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        Core_CMap<int, int> map(4);
        for (int i = 0; i < n; ++i)
            map.Set(i * 7919, i);
        benchmark::DoNotOptimize(map.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_IntMapInsert)->Arg(16)->Arg(1024)->Arg(65536);

static void BM_IntMapLookup(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Core_CMap<int, int> map(4);
    for (int i = 0; i < n; ++i)
        map.Set(i * 7919, i);
    int k = 0;
    for (auto _ : state)
    {
        int v = 0;
        // (k % n) walks through every inserted key in order, so each lookup targets a present key.
        benchmark::DoNotOptimize(map.Lookup((k % n) * 7919, v));
        benchmark::DoNotOptimize(v);
        ++k;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntMapLookup)->Arg(16)->Arg(1024)->Arg(65536);

static void BM_CIStringMapInsert(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<tstring> keys = MakeKeys(n);
    for (auto _ : state)
    {
        Core_CCIStringMap<int> map(4);
        for (int i = 0; i < n; ++i)
            map.Set(keys[static_cast<size_t>(i)].c_str(), i);
        benchmark::DoNotOptimize(map.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CIStringMapInsert)->Arg(16)->Arg(1024);

static void BM_CIStringMapLookup(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<tstring> keys = MakeKeys(n);
    Core_CCIStringMap<int> map(4);
    for (int i = 0; i < n; ++i)
        map.Set(keys[static_cast<size_t>(i)].c_str(), i);
    // Upper-casing after insertion means each lookup key differs from its stored key in letter
    // case only, e.g. "ATTRIBUTE.NAME3" against "Attribute.Name3".
    for (tstring& k : keys)
        k.MakeUpper(); // lookups in another letter case
    size_t i = 0;
    for (auto _ : state)
    {
        int v = 0;
        benchmark::DoNotOptimize(map.Lookup(keys[i % keys.size()].c_str(), v));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CIStringMapLookup)->Arg(16)->Arg(1024);

static void BM_VarValueTextA(benchmark::State& state)
{
    FILETIME ft{};
    Core_MakeFileTime(&ft, 2013, 9, 9, 14, 5, 6, 7);
    const Core_CVarValue values[] = {Core_CVarValue(-123456789), Core_CVarValue(3.14159265358979),
                                     Core_CVarValue(2.5f), Core_CVarValue(ft), Core_CVarValue(u"some text")};
    // range(0) selects an integer, double, float, file time or text value; DenseRange(0, 4) runs
    // each of the five once.
    const Core_CVarValue& v = values[state.range(0)];
    char buf[64];
    for (auto _ : state)
    {
        CORE_RESULT r;
        // The result code in r is written but not checked; every conversion writes into the same
        // 64-byte buffer.
        benchmark::DoNotOptimize(v.GetTextA(buf, sizeof buf, &r));
    }
}
BENCHMARK(BM_VarValueTextA)->DenseRange(0, 4);

static void BM_VarValueToString(benchmark::State& state)
{
    // Only the integer and double cases are measured here, matching DenseRange(0, 1).
    const Core_CVarValue values[] = {Core_CVarValue(-123456789), Core_CVarValue(3.14159265358979)};
    const Core_CVarValue& v = values[state.range(0)];
    tstring text;
    for (auto _ : state)
        benchmark::DoNotOptimize(v.ToString(text));
}
BENCHMARK(BM_VarValueToString)->DenseRange(0, 1);

static void BM_VarValueFormatMask(benchmark::State& state)
{
    const Core_CVarValue v(1234.5678);
    tstring text;
    for (auto _ : state)
    {
        v.Format(u"0.00 kg", text);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_VarValueFormatMask);
