// Parsing a generated 5 MB document: expat alone (the floor), the element-tree document
// parser and the table-driven parser with a two-level vocabulary.
#include <benchmark/benchmark.h>

#include <expat.h>

#include <string>

#include "ExpatBaseline.h"
#include "core/Stream.h"
#include "xml/Element.h"
#include "xml/GenericParser.h"

namespace
{
const std::string& Document()
{
    // The static local is built on the first call only; all later calls and all benchmarks share
    // the same string.
    static const std::string document = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tags>\r\n";
        // Elements are appended until the text reaches 5 MiB (5242880 bytes), so the result is
        // slightly larger, plus the closing tag.
        for (int i = 0; s.size() < 5u * 1024 * 1024; ++i)
        {
            // Each element carries seven attributes, including a multi-byte UTF-8 unit, a colour
            // value and entity references, so the parsers must decode as well as split.
            s += "<tag id=\"" + std::to_string(i) + "\" name=\"Flow rate " + std::to_string(i) +
                 "\" value=\"" + std::to_string(i * 37 % 100000) +
                 ".25\" unit=\"m\xC2\xB3/h\" color=\"#FF8000\" writable=\"1\" text=\"&lt;ok&gt;\"/>\r\n";
        }
        s += "</tags>\r\n";
        return s;
    }();
    return document;
}

void FeedStream(Core_CMemStream& stream)
{
    // Clearing first keeps each parse to exactly one document; callers pause timing around this
    // copy.
    stream.Clear();
    const std::string& d = Document();
    stream.Write(reinterpret_cast<const uint8_t*>(d.data()), static_cast<uint32_t>(d.size()));
}

void BM_ExpatAlone(benchmark::State& state)
{
    Bench_ExpatAlone(state, Document());
}
BENCHMARK(BM_ExpatAlone)->Unit(benchmark::kMillisecond);

void BM_DocumentParser(benchmark::State& state)
{
    Core_CMemStream stream;
    XML_CDocument document;
    for (auto _ : state)
    {
        state.PauseTiming();
        FeedStream(stream);
        state.ResumeTiming();
        bool ok = document.ParseStream(&stream);
        benchmark::DoNotOptimize(ok);
        // A failed parse marks the run as an error rather than reporting a time for a broken
        // input.
        if (!ok)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_DocumentParser)->Unit(benchmark::kMillisecond);

class BenchTag : public XML_CGenericItem
{
public:
    // Reads six of the seven attributes, covering integer, string, colour and boolean conversions;
    // the text attribute is left unread.
    void ReadAttributes(const XML_CTagAttributes& a) override
    {
        a.GetInt(u"id", m_nId);
        a.GetString(u"name", m_sName);
        a.GetString(u"value", m_sValue);
        a.GetString(u"unit", m_sUnit);
        a.GetColor(u"color", m_nColor);
        a.GetBool(u"writable", m_bWritable);
    }
    int32_t m_nId = 0;
    tstring m_sName, m_sValue, m_sUnit;
    uint32_t m_nColor = 0;
    bool m_bWritable = false;
};

class BenchTags : public XML_CGenericCollection<BenchTag*>
{
};

class BenchParser : public XML_CGenericParser<BenchTags>
{
public:
    BenchParser() : XML_CGenericParser<BenchTags>(nullptr)
    {
        // The root "tags" gets id 0 and "tag" is registered as its child with id 1; CreateItem
        // turns id 0 into the collection and any other id into a BenchTag.
        RegisterRootTag(u"tags", 0);
        RegisterChildTag(0, u"tag", 1);
    }
    XML_CGenericItem* CreateItem(int id) override
    {
        return id == 0 ? static_cast<XML_CGenericItem*>(new BenchTags) : new BenchTag;
    }
};

void BM_GenericParser(benchmark::State& state)
{
    Core_CMemStream stream;
    BenchParser parser;
    for (auto _ : state)
    {
        state.PauseTiming();
        FeedStream(stream);
        state.ResumeTiming();
        // The parser returns a new tree each iteration; deleting it inside the loop puts the
        // freeing into the timed section as well.
        BenchTags* tags = parser.ParseStream(&stream);
        if (tags == nullptr)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(tags);
        delete tags;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_GenericParser)->Unit(benchmark::kMillisecond);
} // namespace
