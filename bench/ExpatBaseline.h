#pragma once
// The yardstick of the parsing benchmarks: expat alone over a document, fed in the same
// 4096-byte chunks as our parsers read, counting start tags so nothing is optimised away.
// Header-only: each benchmark program is one source file.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <string>

inline void XMLCALL Bench_CountStart(void* counter, const XML_Char*, const XML_Char**)
{
    ++*static_cast<size_t*>(counter);
}

inline void XMLCALL Bench_NoEnd(void*, const XML_Char*) {}

// Parses d with expat once per iteration and reports the bytes processed.
inline void Bench_ExpatAlone(benchmark::State& state, const std::string& d)
{
    for (auto _ : state)
    {
        size_t count = 0;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &count);
        XML_SetElementHandler(parser, Bench_CountStart, Bench_NoEnd);
        for (size_t pos = 0; pos < d.size(); pos += 4096)
        {
            const size_t n = d.size() - pos < 4096 ? d.size() - pos : 4096;
            XML_Parse(parser, d.data() + pos, static_cast<int>(n), XML_FALSE);
        }
        XML_Parse(parser, nullptr, 0, XML_TRUE);
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}
