// The Open command of the real main window (offscreen) on files of a million and of ten million
// anchors: the time from the command to the list shown, the process's peak memory, and the
// longest time the window's event loop could not answer meanwhile.

#include <algorithm>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "BackgroundWork.h"
#include "HtmlGenerator.h"
#include "LinkListModel.h"
#include "MainU.h"

using velmora::BackgroundWork;
using velmora::TMainForm;

namespace {

// How often a stand-in for the user's clicks and repaints asks the event loop for a turn.
constexpr int kTickMs = 10;
// The list lays out its rows in batches after it is shown; quiet this many ticks, it is done.
constexpr int kSettledTicks = 5;

void BM_OpenLinks(benchmark::State& state)
{
    const QString file =
        QString::fromStdString(anchorListFile(static_cast<int>(state.range(0))).string());
    TMainForm window;
    window.show();
    auto* list = window.findChild<QListView*>(QStringLiteral("LNKListBox"));
    auto* work = window.findChild<BackgroundWork*>(QStringLiteral("BackgroundWork"));

    qint64 longestGap = 0;
    double laidOutMs = 0;
    for (auto _ : state) {
        QElapsedTimer sinceOpen;
        QElapsedTimer sinceTick;
        QEventLoop loop;
        QTimer tick;
        int sameRange = 0;
        int lastMaximum = -1;
        qint64 rangeChangedAt = 0;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
            if (work->isRunning()) {
                return;
            }
            const int maximum = list->verticalScrollBar()->maximum();
            if (maximum != lastMaximum) {
                lastMaximum = maximum;
                rangeChangedAt = sinceOpen.elapsed();
                sameRange = 0;
            } else if (++sameRange == kSettledTicks) {
                loop.quit();
            }
        });
        // The list is shown once the window has taken the links and painted the first rows.
        QObject::connect(work, &BackgroundWork::ended, &loop, [&] {
            QTimer::singleShot(0, &loop, [&] {
                list->viewport()->repaint();
                state.SetIterationTime(static_cast<double>(sinceOpen.nsecsElapsed()) * 1e-9);
            });
        });
        sinceOpen.start();
        sinceTick.start();
        tick.start(kTickMs);
        window.openFile(file);
        loop.exec();
        QObject::disconnect(work, &BackgroundWork::ended, &loop, nullptr);
        laidOutMs = static_cast<double>(rangeChangedAt);
    }
    if (window.linkListModel()->rowCount() != state.range(0)) {
        state.SkipWithError("not every link was listed");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["links"] = window.linkListModel()->rowCount();
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["all_rows_laid_out_ms"] = laidOutMs;
    // A gap of one tick is an event loop that never waited.
    state.counters["loop_blocked_ms"] =
        static_cast<double>(std::max<qint64>(0, longestGap - kTickMs));
}

} // namespace

// Smaller first: the peak memory is the process's so far.
BENCHMARK(BM_OpenLinks)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
