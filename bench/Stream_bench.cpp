// Memory streams, the stream writer and the byte codecs on typical sizes (a response body,
// an XML document being written).
#include <benchmark/benchmark.h>

#include <string>

#include "core/Encoding.h"
#include "core/Stream.h"
#include "core/StreamWriter.h"

namespace
{

// A sink that keeps nothing, so that only the writer's own work is measured.
class NullStream : public Core_CStream
{
public:
    // Write only adds the length to m_total and copies nothing, so a writer draining into this
    // sink is measured on its formatting and buffering alone.
    CORE_RESULT Write(const uint8_t*, uint32_t length) override
    {
        m_total += length;
        return CORE_RESULT_OK;
    }
    CORE_RESULT Flush() override { return CORE_RESULT_OK; }
    // Read reports an exhausted stream at once: zero bytes, end set and CORE_RESULT_END_REACHED,
    // so any reading loop stops on its first call.
    CORE_RESULT Read(uint8_t*, uint32_t, uint32_t& count, bool& end) override
    {
        count = 0;
        end = true;
        return CORE_RESULT_END_REACHED;
    }
    CORE_RESULT GetSize(uint32_t& size) override
    {
        // GetSize reports the bytes accepted so far, narrowed to 32 bits.
        size = static_cast<uint32_t>(m_total);
        return CORE_RESULT_OK;
    }
    uint64_t m_total = 0;
};

// Each iteration builds a fresh stream with a 1024 argument, writes 1 MiB in pieces of range(0)
// bytes, then reads it back in 4 KiB chunks until Read stops returning OK.
void BM_MemStreamWriteRead(benchmark::State& state)
{
    std::string piece(static_cast<size_t>(state.range(0)), 'x');
    const uint32_t total = 1 << 20;
    uint8_t buffer[4096];
    for (auto _ : state)
    {
        Core_CMemStream stream(1024);
        // The loop runs while written is below total, so 100-byte pieces give ceil(1048576 / 100)
        // = 10486 writes (1048600 bytes); 16 and 4096 divide 1 MiB exactly.
        for (uint32_t written = 0; written < total; written += static_cast<uint32_t>(piece.size()))
            stream.WriteData(piece.data(), static_cast<uint32_t>(piece.size()));
        uint32_t count = 0;
        bool end = false;
        while (stream.Read(buffer, sizeof buffer, count, end) == CORE_RESULT_OK)
            benchmark::DoNotOptimize(buffer[0]);
    }
    // Throughput is credited with total per iteration, not with the bytes actually written or read
    // back.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}
BENCHMARK(BM_MemStreamWriteRead)->Arg(16)->Arg(100)->Arg(4096);

// The text has 4096 fragments; every 16th holds markup characters and a non-ASCII letter (4
// units), the rest "plain text " (11 units): 256 × 4 + 3840 × 11 = 43264 UTF-16 units.
void BM_WriterEscapedText(benchmark::State& state)
{
    tstring text;
    for (int i = 0; i < 4096; ++i)
        text += (i % 16 == 0) ? u"<&\"\u00e9" : u"plain text ";
    NullStream sink;
    for (auto _ : state)
    {
        // A new writer with a 4096 argument is built each iteration, so its setup is timed too;
        // items are counted in UTF-16 units of the input.
        Core_CStreamWriter writer(sink, 4096);
        writer.WriteString(text);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WriterEscapedText);

void BM_WriterWideText(benchmark::State& state)
{
    // 65536 copies of one ASCII letter, the plainest input for the wide-text path.
    std::u16string text(65536, u'a');
    NullStream sink;
    for (auto _ : state)
    {
        Core_CStreamWriter writer(sink, 4096);
        writer.WriteWide(text.data(), text.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WriterWideText);

void BM_Base64EncodeStream(benchmark::State& state)
{
    Core_CMemStream source(1024);
    std::string data(65536, '\x5A');
    source.WriteData(data.data(), static_cast<uint32_t>(data.size()));
    NullStream sink;
    for (auto _ : state)
    {
        // Rewind before each encode makes every iteration read the same 64 KiB from the start; the
        // source is filled only once, outside timing.
        source.Rewind();
        Core_Base64EncodeStream(source, sink);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Base64EncodeStream);

void BM_HexDecodeStream(benchmark::State& state)
{
    Core_CMemStream source(1024);
    std::string digits;
    // 32768 repetitions of "A5" give 65536 hex digits; bytes processed counts these input digits,
    // not the 32768 bytes they decode to.
    for (int i = 0; i < 32768; ++i)
        digits += "A5";
    source.WriteData(digits.data(), static_cast<uint32_t>(digits.size()));
    NullStream sink;
    for (auto _ : state)
    {
        source.Rewind();
        Core_HexDecodeStream(source, sink);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(digits.size()));
}
BENCHMARK(BM_HexDecodeStream);

} // namespace
