// The text work of every device request (query values encoded, answers' queries parsed,
// addresses parsed) and the event hand-off between the user-interface thread and a worker.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "core/NetAddress.h"
#include "core/QueryString.h"
#include "platform/Event.h"

namespace
{

void BM_UrlEncodeValue(benchmark::State& state)
{
    const tstring value(u"Temperatur Einlass \u00b0C & Druck/Stufe 2");
    tstring out;
    for (auto _ : state)
    {
        Web_UrlEncodeString(value, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_UrlEncodeValue);

void BM_UrlDecodeValue(benchmark::State& state)
{
    const char16_t* text = u"Temperatur+Einlass+%C2%B0C+%26+Druck%2FStufe+2";
    char16_t buf[128];
    for (auto _ : state)
    {
        Web_UrlDecode(text, buf, 128);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_UrlDecodeValue);

void BM_QueryParse(benchmark::State& state)
{
    const tstring query(u"userkey=4f3a9c&language=de&ids=1%2C2%2C3%2C4&units=1&fields=value%2Cunit&flag");
    Web_CQueryString q;
    tstring v;
    for (auto _ : state)
    {
        q.Parse(query);
        q.GetValue(u"IDS", v);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_QueryParse);

void BM_ParseIPAddress(benchmark::State& state)
{
    Core_CIPAddress a;
    for (auto _ : state)
    {
        a.Parse(u"192.168.100.254");
        benchmark::DoNotOptimize(a.GetAddress());
    }
}
BENCHMARK(BM_ParseIPAddress);

// One round trip: set an auto-reset event for a waiting thread, which answers on another.
void BM_EventPingPong(benchmark::State& state)
{
    Platform_CEvent ping, pong, stop(true);
    std::thread peer([&] {
        Platform_CEvent* list[] = {&stop, &ping};
        while (Platform_CEvent::WaitAny(list, 2, PLATFORM_INFINITE) == 1)
            pong.Set();
    });
    for (auto _ : state)
    {
        ping.Set();
        pong.Wait(PLATFORM_INFINITE);
    }
    stop.Set();
    peer.join();
}
BENCHMARK(BM_EventPingPong)->UseRealTime();

} // namespace
