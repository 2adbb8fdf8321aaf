/*
 * Benchmarks tstring formatting, number-to-text conversion, UTF-8 and UTF-16 conversion, and
 * wildcard matching. Most benchmarks reuse one output string across iterations, so buffers already
 * grown by earlier calls are not reallocated. Passing the result to DoNotOptimize keeps the
 * compiler from dropping the measured work.
 */
#include "core/StrFunc.h"
#include "core/TString.h"

#include <benchmark/benchmark.h>

#include <string>

static void BM_FormatMixed(benchmark::State& state)
{
    const tstring name(u"Flow rate");
    const std::string unit = "m3/h";
    tstring s;
    for (auto _ : state)
    {
        // One format string mixes a tstring argument, a double with precision 3, a std::string
        // under %S, a 64-bit integer, a negative long and zero-padded hex.
        s.Format(u"%s = %.3f %S (%I64d, %ld, 0x%08X)", name, 1234.5678, unit, int64_t(9000000000LL), -42,
                 0xBEEFu);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_FormatMixed);

static void BM_FormatInteger(benchmark::State& state)
{
    tstring s;
    int n = 0;
    for (auto _ : state)
    {
        // Pre-incrementing n gives each call a new argument, whose digit count grows slowly as the
        // run goes on.
        s.Format(u"%d", ++n);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_FormatInteger);

static void BM_FromDouble(benchmark::State& state)
{
    tstring s;
    double d = 0.1;
    for (auto _ : state)
    {
        s.FromDouble(d);
        // Adding 1.37 each iteration gives FromDouble a different value on every call.
        d += 1.37;
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_FromDouble);

// Appends whole copies of a 25-byte piece holding UTF-8 sequences of two, three and four bytes
// until the size reaches n, so n = 64 yields 75 bytes.
static std::string MixedUtf8(size_t n)
{
    std::string s;
    while (s.size() < n)
        s += "Temperature \xC2\xB0"
             "C \xE2\x82\xAC \xF0\x9F\x98\x80 ";
    return s;
}

static void BM_Utf8ToUtf16(benchmark::State& state)
{
    const std::string in = MixedUtf8(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        std::u16string out = Core_Utf8ToUtf16(in);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts the UTF-8 input in bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Utf8ToUtf16)->Arg(64)->Arg(64 * 1024);

static void BM_Utf16ToUtf8(benchmark::State& state)
{
    const tstring in(MixedUtf8(static_cast<size_t>(state.range(0))));
    std::string out;
    for (auto _ : state)
    {
        in.ToUTF8(out);
        benchmark::DoNotOptimize(out.data());
    }
    // in.size() is in UTF-16 units, so multiplying by 2 counts the input in bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size() * 2));
}
BENCHMARK(BM_Utf16ToUtf8)->Arg(64)->Arg(64 * 1024);

static void BM_WildcardBacktracking(benchmark::State& state)
{
    // The text has no 'b', so the pattern can never match; a matcher that backtracks over the four
    // stars has many splits to try before failing.
    const std::u16string text(1000, u'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(Core_WildcardMatch(u"*a*a*a*a*b", text.c_str()));
}
BENCHMARK(BM_WildcardBacktracking);
