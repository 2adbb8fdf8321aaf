// How long the interface thread is held by one large device answer: the alarms display of the
// default theme, against the simulator through a peer that answers every alarm list with
// 100,000 alarms (3.9 MB, under the answer cap). Each iteration sends the poll as the timer
// does and lets the request worker run the exchange (not timed); then the interface thread
// takes the answer as its message loop does (timed: the message handling of that one answer,
// whatever it costs, parse included where it is done there). Counters: the longest stretch
// (ui_max_ms) and the mean one (ui_mean_ms); the aim is below 100 ms on a quiet machine.
// "Steady" answers carry the held cache id, as a poll of an unchanged list does; "Changed"
// answers a new one each time, so the list is rebuilt.
//
// Measured on the shared 8-core build machine under load (RelWithDebInfo -O2), ui_max_ms / ui_mean_ms:
//   parsed on the interface thread:  Steady 164-334 / 60-96,  Changed 286-419 / 72-104
//   parsed on the request worker:    Steady 16-18 / 6-7,      Changed 19 / 7
//
// ReportBigCell: the report display taking a report with one cell of 3.9 MB of text. Same
// machine, first_ui_ms (the program's first report, which also sets up the report fonts) /
// ui_max_ms / ui_mean_ms:
// OneText, the cell one text (the engine keeps 16,384 characters of a piece, so its layout is
// small; reading the 3.9 MB is not), three runs:
//   parsed on the interface thread:  190-378 / 144-279 / 74-129
//   parsed on the request worker:    55-94 / 23-51 / 14-20
//   (instrumented, before: the parse 54-414 ms, the check layout 5-7 ms, 31 ms the first
//   time, the preview's render of page 1 9-11 ms)
// Lines, the cell about 39,000 lines of about 100 characters (one run before, two after): the
// interface thread is held by the layout, not the parse, and stays so after the move:
//   parsed on the interface thread:  2,971 / 2,718 / 2,583
//   parsed on the request worker:    4,072-4,217 / 3,717-3,824 / 2,896-3,781
//   (instrumented, after: the display's check layout 1.35-1.57 s, the preview's render,
//   which lays the report out again, 2.37-2.63 s)
//   laid out on the request worker too, and only the lines near the page drawn (one run,
//   quieter machine: the same case measured 3,360 / 3,203 / 3,148 just before):
//                                    133 / 59 / 50
//
// DeviceRoad: a stored report opened and the alarm button tapped 0.5 s later; the time from the
// tap until "/alarms" reaches the device. Same machine, milliseconds, mean / longest of five taps
// (two runs before, three after; the whole read of the long report takes about 1 s here):
//   read on the request worker, ahead of the next request:
//     39,000 rows (2.6 MB) 232-589 / 760-1,366      130 rows 5.1-5.4 / 9.2-9.9
//   read on the queue's reader, given up when the report is left:
//     39,000 rows 6.3-7.6 / 8.5-15.4                 130 rows 4.1-6.5 / 5.8-19.7
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "gui/model/WebRequestQueue.h"
#include "gui2/AlarmsDisplay.h"
#include "gui2/AppView.h"
#include "gui2/DevicePeer.h"
#include "gui2/History.h"
#include "gui2/LiveProgram.h"
#include "gui2/ReportDisplay.h"
#include "gui2/ReportPreview.h"

namespace
{

// Waits (30 s at most) until the worker completed an answer; false when none came.
bool WaitForAnswer(GUI::CWebRequestQueue* pQueue)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pQueue->GetCompletedCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pQueue->GetCompletedCount() != 0;
}

// The interface thread's stretches of a run: the longest and the mean one, as counters.
struct SStretches
{
    void Add(double fMs)
    {
        m_fMax = std::max(m_fMax, fMs);
        m_fSum += fMs;
        ++m_nCount;
    }
    void Report(benchmark::State& state) const
    {
        state.counters["ui_max_ms"] = m_fMax;
        state.counters["ui_mean_ms"] = m_nCount ? m_fSum / static_cast<double>(m_nCount) : 0.0;
    }
    double m_fMax = 0;
    double m_fSum = 0;
    int64_t m_nCount = 0;
};

constexpr int ALARM_COUNT = 100000;

// The 100,000-alarm answer with the cache id; about 3.8 MB.
std::string AlarmsAnswer(int nCacheId)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<alarms cacheid=\"" + std::to_string(nCacheId) +
                    "\">\r\n";
    s.reserve(3900000);
    for (int i = 0; i < ALARM_COUNT; ++i)
    {
        const std::string n = std::to_string(i + 1);
        s += "<alarm id=\"" + n + "\" text=\"Alarm " + n + "\"/>\n";
    }
    s += "</alarms>\r\n";
    return s;
}

void UiStretch(benchmark::State& state, bool bChanged)
{
    Test_CLiveProgram program;
    Test_CDevicePeer peer(program.Sim());
    if (!peer.Start() || !program.SetDevicePort(peer.Port()))
    {
        state.SkipWithError("the device peer did not start");
        return;
    }
    std::atomic<int> nCacheId{1000};
    const std::string steady = AlarmsAnswer(1000);
    peer.SetBodyRewrite("/alarms", [&](const std::string&, std::string& sBody) {
        sBody = bChanged ? AlarmsAnswer(++nCacheId) : steady;
    });
    if (!program.StartOn(u"/20/", 480, 800) ||
        program.View().GetLocationType() != GUI2::GUI2_DISPLAY_ALARMS)
    {
        state.SkipWithError("the program did not reach the alarms page");
        return;
    }
    if (steady.size() >= GUI::WEBREQUEST_MAX_BODY)
    {
        state.SkipWithError("the answer is above the answer cap");
        return;
    }
    // The first answer must have filled the list, or the bench measures nothing.
    const GUI2::CAlarmsDisplay* pDisplay = nullptr;
    for (GUI2::CElement* p = program.FindVisible(u"view.items"); p && !pDisplay; p = p->GetParent())
        pDisplay = dynamic_cast<const GUI2::CAlarmsDisplay*>(p);
    if (!pDisplay || !pDisplay->GetAlarms() || pDisplay->GetAlarms()->GetItems().size() != ALARM_COUNT)
    {
        state.SkipWithError("the alarms display does not hold the 100,000 alarms");
        return;
    }
    state.counters["answer_bytes"] = static_cast<double>(steady.size());
    GUI::CWebRequestQueue* pQueue = program.App().GetRequestQueue();
    SStretches stretches;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The poll goes out as the timer sends it; the worker runs the exchange meanwhile.
        program.App().m_nNow += 2000;
        program.App().OnPollTimer();
        if (!WaitForAnswer(pQueue))
        {
            state.SkipWithError("no answer within 30 s");
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        program.Pump();
        stretches.Add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    stretches.Report(state);
}

void BM_UiStretch_Alarms100k_Steady(benchmark::State& state)
{
    UiStretch(state, false);
}
BENCHMARK(BM_UiStretch_Alarms100k_Steady)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_UiStretch_Alarms100k_Changed(benchmark::State& state)
{
    UiStretch(state, true);
}
BENCHMARK(BM_UiStretch_Alarms100k_Changed)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- A report with one 3.9 MB cell ----

// A one-row report whose second cell holds about 3.9 MB of words: as one text (bLines false;
// the report engine keeps the first REPORT_MAX_PIECE_LENGTH characters of a piece, the whole
// text is still read) or as lines of about 100 characters (bLines true), every one laid out.
std::string BigCellReport(bool bLines)
{
    std::string sCell;
    sCell.reserve(4000000);
    std::string sLine;
    for (int i = 0; sCell.size() + sLine.size() < 3890000; ++i)
    {
        sLine += "Flow " + std::to_string(i) + " m3/h ";
        if (bLines && sLine.size() >= 100)
        {
            sCell += "<line text=\"" + sLine + "\"/>";
            sLine.clear();
        }
    }
    sCell = bLines ? "<cell>" + sCell + "</cell>" : "<cell text=\"" + sLine + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><report colwidth=\"400\" charwidth=\"20\" "
           "charheight=\"45\"><font size=\"10\" color=\"#000000\"/><pageheader><left><line text=\"Big cell\" "
           "bold=\"1\"/></left></pageheader><rows><row><cell text=\"Row 1\"/>" +
           sCell +
           "</row></rows><pagesetup landscape=\"0\" paperlength=\"2970\" paperwidth=\"2100\" "
           "margintop=\"100\" marginbottom=\"100\" marginleft=\"100\" marginright=\"100\"/></report>";
}

// Each iteration opens a stored report of the simulator under a title not seen before (its own
// location name, so not from the display's cache); the peer answers every fetch with the
// big-cell report. The timed stretch is the message handling of that one answer: the parse
// where it is done there, the display's check layout and the preview's render of page 1. The
// first report the program opens also sets up the report engine's fonts, whatever its size: it
// is opened before the timed iterations and given apart (first_ui_ms).
void UiStretchReport(benchmark::State& state, bool bLines)
{
    Test_CLiveProgram program;
    Test_CDevicePeer peer(program.Sim());
    if (!peer.Start() || !program.SetDevicePort(peer.Port()))
    {
        state.SkipWithError("the device peer did not start");
        return;
    }
    const std::string sReport = BigCellReport(bLines);
    // The answer waits for the gate, so the untimed handling of the navigation cannot take it.
    std::atomic<bool> bGate{true};
    peer.SetBodyRewrite("/getreport", [&](const std::string&, std::string& sBody) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!bGate.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sBody = sReport;
    });
    if (!program.StartOn(u"/50/51/", 480, 800) || sReport.size() >= GUI::WEBREQUEST_MAX_BODY)
    {
        state.SkipWithError("the program did not reach the reports page, or the answer is above the cap");
        return;
    }
    state.counters["answer_bytes"] = static_cast<double>(sReport.size());
    GUI::CWebRequestQueue* pQueue = program.App().GetRequestQueue();
    int nReport = 0;
    // Opens the next report and times the handling of its answer; an error text on failure.
    auto openNext = [&](double& fMs) -> const char* {
        tstring sName;
        sName.FromUTF8("Big " + std::to_string(++nReport) + "&1:daily_20260614.xml");
        bGate.store(false);
        program.View().Navigate(GUI2::GUI2_DISPLAY_REPORT, sName, u"1", true);
        program.Pump();
        bGate.store(true);
        if (!WaitForAnswer(pQueue))
            return "no answer within 30 s";
        const auto start = std::chrono::steady_clock::now();
        program.Pump();
        fMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const GUI2::CReportPreview* pPreview = nullptr;
        for (GUI2::CElement* p = program.FindVisible(u"view.report"); p && !pPreview; p = p->GetParent())
            if (auto* pDisplay = dynamic_cast<GUI2::CReportDisplay*>(p))
                pPreview = pDisplay->GetPreview();
        if (!pPreview || !pPreview->GetReportInstance() || !pPreview->IsRendered())
            return "the report display does not show the big-cell report";
        return nullptr;
    };
    double fFirst = 0;
    if (const char* pszError = openNext(fFirst))
    {
        state.SkipWithError(pszError);
        return;
    }
    state.counters["first_ui_ms"] = fFirst;
    SStretches stretches;
    for (auto _ : state)
    {
        double fMs = 0;
        if (const char* pszError = openNext(fMs))
        {
            state.SkipWithError(pszError);
            break;
        }
        state.SetIterationTime(fMs / 1000.0);
        stretches.Add(fMs);
    }
    stretches.Report(state);
}

void BM_UiStretch_ReportBigCell_OneText(benchmark::State& state)
{
    UiStretchReport(state, false);
}
BENCHMARK(BM_UiStretch_ReportBigCell_OneText)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_UiStretch_ReportBigCell_Lines(benchmark::State& state)
{
    UiStretchReport(state, true);
}
BENCHMARK(BM_UiStretch_ReportBigCell_Lines)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The device road while a report is read ----

// A stored report of nRows rows (Test_ReportDocument, about 75 bytes a row) is opened, and the
// operator taps the alarm button 0.5 s later, as on the panel: the time (manual) is from the tap
// until "/alarms" reaches the device. The program handles nothing in those 0.5 s, as a panel
// whose report has not come yet; after the measurement it settles on the alarms display.
void DeviceRoad(benchmark::State& state)
{
    const int nRows = static_cast<int>(state.range(0));
    Test_CLiveProgram program;
    Test_CDevicePeer peer(program.Sim());
    if (!peer.Start() || !program.SetDevicePort(peer.Port()))
    {
        state.SkipWithError("the device peer did not start");
        return;
    }
    const std::string sReport = Test_ReportDocument("Year", nRows);
    peer.SetBodyRewrite("/getreport", [&](const std::string&, std::string& sBody) { sBody = sReport; });
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> bWatch{false};
    std::atomic<int64_t> nArrival{0};
    peer.SetQueryRewrite("/alarms", [&](std::string&) {
        int64_t nNone = 0;
        if (bWatch.load())
            nArrival.compare_exchange_strong(nNone, Clock::now().time_since_epoch().count());
    });
    if (!program.StartOn(u"/50/51/", 480, 800) || sReport.size() >= GUI::WEBREQUEST_MAX_BODY)
    {
        state.SkipWithError("the program did not reach the reports page, or the report is above the cap");
        return;
    }
    state.counters["answer_bytes"] = static_cast<double>(sReport.size());
    int nReport = 0;
    double fMax = 0;
    for (auto _ : state)
    {
        tstring sName;
        sName.FromUTF8("Year " + std::to_string(++nReport) + "&1:daily_20260614.xml");
        program.View().Navigate(GUI2::GUI2_DISPLAY_REPORT, sName, u"1", true);
        program.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        nArrival.store(0);
        bWatch.store(true);
        const Clock::time_point tap = Clock::now();
        if (!program.Tap(u"alarmbutton"))
        {
            state.SkipWithError("no alarm button");
            break;
        }
        // The display change the tap posted, as the message loop takes it at once.
        program.Pump();
        while (nArrival.load() == 0 && Clock::now() - tap < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        bWatch.store(false);
        if (nArrival.load() == 0)
        {
            state.SkipWithError("\"/alarms\" did not reach the device within 30 s");
            break;
        }
        const double fMs = std::chrono::duration<double, std::milli>(
                               Clock::time_point(Clock::duration(nArrival.load())) - tap)
                               .count();
        state.SetIterationTime(fMs / 1000.0);
        fMax = std::max(fMax, fMs);
        if (!program.Settle())
        {
            state.SkipWithError("the program did not settle");
            break;
        }
    }
    state.counters["alarms_after_tap_max_ms"] = fMax;
}

void BM_DeviceRoad_ReportThenAlarms(benchmark::State& state)
{
    DeviceRoad(state);
}
// The report of the field (39,000 rows) and a normal one (130 rows, three pages).
BENCHMARK(BM_DeviceRoad_ReportThenAlarms)
    ->Arg(39000)
    ->Arg(130)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
