// How long the window's long work goes on after a stop (Cancel, Esc, closing the window): the
// jobs as the worker runs them, on a page whose base is 1 MB long and which has 100,000 relative
// links, so that each link shown with Absolute on is a megabyte. Each round starts the job on a
// thread of its own, asks it to stop 200 ms later, and times from that request to the job's end.

#include <chrono>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "LinkFileJobs.h"
#include "ShownLinks.h"
#include "WorkControl.h"

namespace {

constexpr auto kWorkBeforeStop = std::chrono::milliseconds(200);
constexpr const char* kDocument = "file:///tmp/page.htm";

const velmora::LinkTable& longBasePage()
{
    static const velmora::LinkTable table = [] {
        velmora::LinkTable page;
        page.base = "http://example.com/" + std::string(1'000'000, 'd') + "/";
        for (int i = 0; i < 100'000; ++i) {
            page.links.push_back("p" + std::to_string(i) + ".htm");
            page.offsets.push_back(static_cast<std::uint64_t>(i));
        }
        return page;
    }();
    return table;
}

// Runs `job` on a thread, asks it to stop after kWorkBeforeStop, and reports the time from that
// request to the job's end.
template <typename Job>
void timeStop(benchmark::State& state, Job job)
{
    for (auto _ : state) {
        velmora::WorkControl control;
        std::thread worker([&] { job(control); });
        std::this_thread::sleep_for(kWorkBeforeStop);
        const auto asked = std::chrono::steady_clock::now();
        control.requestStop();
        worker.join();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    }
}

// Unique with Absolute on, as worked out after a read or on the toggle.
void BM_StopUniqueAbsolute(benchmark::State& state)
{
    const auto& table = longBasePage();
    timeStop(state, [&table](velmora::WorkControl& control) {
        velmora::ShownLinks shown;
        shown.setUnique(true);
        shown.setAbsolute(true);
        benchmark::DoNotOptimize(shown.reset(&table, kDocument, &control));
    });
}
BENCHMARK(BM_StopUniqueAbsolute)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A save of the list with Absolute on, to a device that keeps nothing.
void BM_StopSaveAbsolute(benchmark::State& state)
{
    const auto& table = longBasePage();
    velmora::ShownLinks shown;
    shown.setAbsolute(true);
    shown.reset(&table, kDocument);
    timeStop(state, [&](velmora::WorkControl& control) {
        velmora::ShownLinks::Reader reader(shown);
        bool replaced = false;
        velmora::writeLinkFile(
            "/dev/null",
            velmora::ExportFormat::List,
            shown.size(),
            [&](std::size_t row) {
                return velmora::OutputRecord{reader.link(row), {}, table.offsets[row], {}};
            },
            [&](std::size_t row) { return std::uint64_t{table.links[row].size() + 2}; },
            &control,
            replaced);
    });
}
BENCHMARK(BM_StopSaveAbsolute)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
