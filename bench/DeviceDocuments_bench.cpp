// The cost of our layer over expat on the two largest answers a device sends often: a first
// tags answer of 512 tags with every field, and a logs page of 100 events. Each document is
// parsed by expat alone (create, 4096-byte chunks, free; a start handler that only counts)
// and by the real document parser from a memory stream; compare the bytes_per_second of the
// pairs. The aim is at least 70% of expat's own throughput.
#include <benchmark/benchmark.h>

#include <expat.h>

#include <string>

#include "ExpatBaseline.h"
#include "core/Stream.h"
#include "gui/model/Logs.h"
#include "gui/model/Tags.h"

namespace
{
const std::string& TagsAnswer()
{
    static const std::string document = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tags cacheid=\"4711\">\r\n";
        for (int i = 0; i < 512; ++i)
        {
            const std::string n = std::to_string(i);
            s += "<tag index=\"" + n + "\" id=\"" + std::to_string(1000 + i) + "\" name=\"qv" + n +
                 "\" unit=\"m\xC2\xB3/h\" unitid=\"16777217\" level=\"2\" value=\"" +
                 std::to_string(i * 37 % 1000) + ".25\" format=\"%.2f\" desc=\"Volume flow at line " + n +
                 " &amp; meter run\" writable=\"1\" text=\"Flow rate " + n +
                 "\" min=\"0\" max=\"1E+04\"/>\r\n";
        }
        s += "</tags>\r\n";
        return s;
    }();
    return document;
}

const std::string& LogsAnswer()
{
    static const std::string document = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<logs iterator=\"E+1100+1001\" "
                        "endreached=\"0\">\r\n";
        for (int i = 0; i < 100; ++i)
        {
            const std::string n = std::to_string(1100 - i);
            s += "<log time=\"14/12/26 10:" + std::to_string(10 + i % 50) + ":0" + std::to_string(i % 10) +
                 "\" text=\"Event " + n + ": setpoint of run " + std::to_string(i % 4) +
                 " changed by operator\" tot=\"" + std::to_string(i * 13) + "\"/>\r\n";
        }
        s += "</logs>\r\n";
        return s;
    }();
    return document;
}

template <class P> void DocumentParser(benchmark::State& state, P& parser, const std::string& d, size_t items)
{
    Core_CMemStream stream;
    stream.Write(reinterpret_cast<const uint8_t*>(d.data()), static_cast<uint32_t>(d.size()));
    for (auto _ : state)
    {
        stream.Rewind();
        auto* pDoc = parser.ParseStream(&stream);
        if (pDoc == nullptr || pDoc->GetItems().size() != items)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(pDoc);
        delete pDoc;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_Tags512_ExpatAlone(benchmark::State& state)
{
    Bench_ExpatAlone(state, TagsAnswer());
}
BENCHMARK(BM_Tags512_ExpatAlone);

void BM_Tags512_TagsParser(benchmark::State& state)
{
    GUI::CTagsParser parser(nullptr, false);
    DocumentParser(state, parser, TagsAnswer(), 512);
}
BENCHMARK(BM_Tags512_TagsParser);

void BM_Logs100_ExpatAlone(benchmark::State& state)
{
    Bench_ExpatAlone(state, LogsAnswer());
}
BENCHMARK(BM_Logs100_ExpatAlone);

void BM_Logs100_LogsParser(benchmark::State& state)
{
    GUI::CLogsParser parser(nullptr);
    DocumentParser(state, parser, LogsAnswer(), 100);
}
BENCHMARK(BM_Logs100_LogsParser);
} // namespace
