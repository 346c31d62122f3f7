// The Open command of the real main window (offscreen) on files of a million and of ten million
// anchors: the time from the command to the list shown, the process's peak memory, and the
// longest time the window's event loop could not answer meanwhile; then the same longest time
// for what the user does next with the list: Unique, Absolute and one key in the filter field
// (with Absolute off and on, and the time until its rows are shown), and the peak memory after
// all of them.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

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

struct Answer
{
    double shownMs = 0;   // from the command to the list painted with its outcome
    double blockedMs = 0; // the longest the event loop could not answer
};

// Runs `command` from the window's event loop and waits for the list to settle: the work it
// started ended and the list laid out.
Answer runCommand(TMainForm& window, const std::function<void()>& command)
{
    auto* list = window.findChild<QListView*>(QStringLiteral("LNKListBox"));
    auto* work = window.findChild<BackgroundWork*>(QStringLiteral("BackgroundWork"));
    Answer answer;
    qint64 longestGap = 0;
    QElapsedTimer sinceCommand;
    QElapsedTimer sinceTick;
    QEventLoop loop;
    QTimer tick;
    bool shown = false;
    int sameRange = 0;
    int lastMaximum = -1;
    const auto showNow = [&] {
        list->viewport()->repaint();
        answer.shownMs = static_cast<double>(sinceCommand.nsecsElapsed()) * 1e-6;
        shown = true;
    };
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        if (work->isRunning() || !shown) {
            return;
        }
        const int maximum = list->verticalScrollBar()->maximum();
        if (maximum != lastMaximum) {
            lastMaximum = maximum;
            sameRange = 0;
        } else if (++sameRange == kSettledTicks) {
            loop.quit();
        }
    });
    // A command that starts work is answered when the window has taken its outcome.
    QObject::connect(
        work, &BackgroundWork::ended, &loop, [&] { QTimer::singleShot(0, &loop, showNow); });
    QTimer::singleShot(0, &loop, [&] {
        sinceCommand.start();
        command();
        if (!work->isRunning()) {
            showNow();
        }
    });
    sinceTick.start();
    tick.start(kTickMs);
    loop.exec();
    QObject::disconnect(work, &BackgroundWork::ended, &loop, nullptr);
    // A gap of one tick is an event loop that never waited.
    answer.blockedMs = static_cast<double>(std::max<qint64>(0, longestGap - kTickMs));
    return answer;
}

// A memory figure of the process's status, in MiB: VmHWM (the most held so far) or VmRSS (held
// now).
double statusMiB(const std::string& field = "VmHWM:")
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stod(line.substr(field.size())) / 1024.0;
        }
    }
    return 0;
}

double peakMiB()
{
    return statusMiB();
}

void BM_OpenLinks(benchmark::State& state)
{
    const QString file = QString::fromStdString(
        anchorListFile(static_cast<int>(state.range(0)), state.range(1) != 0).string());
    TMainForm window;
    window.show();
    auto* list = window.findChild<QListView*>(QStringLiteral("LNKListBox"));
    const auto action = [list](const char* name) {
        return list->findChild<QAction*>(QLatin1String(name));
    };

    double openBlockedMs = 0;
    for (auto _ : state) {
        // From the second run on, the open also lets go of the list before.
        const Answer open = runCommand(window, [&] { window.openFile(file); });
        state.SetIterationTime(open.shownMs * 1e-3);
        openBlockedMs = std::max(openBlockedMs, open.blockedMs);
    }
    if (window.linkListModel()->rowCount() != state.range(0)) {
        state.SkipWithError("not every link was listed");
        return;
    }
    state.counters["links"] = window.linkListModel()->rowCount();
    state.counters["peak_MiB"] = peakMiB();
    state.counters["open_blocked_ms"] = openBlockedMs;

    // Each toggle on and off again; the first is the one that does the work. Unique off gives
    // back what Unique on took.
    state.counters["rss_before_unique_MiB"] = statusMiB("VmRSS:");
    for (const char* name : {"UniqueAction", "AbsoluteAction"}) {
        const Answer on = runCommand(window, [&] { action(name)->trigger(); });
        const Answer off = runCommand(window, [&] { action(name)->trigger(); });
        const std::string counter = name == std::string("UniqueAction") ? "unique" : "absolute";
        state.counters[counter + "_on_blocked_ms"] = on.blockedMs;
        state.counters[counter + "_on_ms"] = on.shownMs;
        state.counters[counter + "_off_blocked_ms"] = off.blockedMs;
        state.counters["rss_after_" + counter + "_off_MiB"] = statusMiB("VmRSS:");
    }
    // The first key typed searches every link ("p" is in each of them); with Absolute on, a
    // relative link is matched as the folder's address followed by the link, and the folder
    // holds a "p" too ("/tmp/"), so "q", in neither, is typed as well: it searches each link
    // whole. On a long list the key is worked out on the worker: the time until the list shows
    // the rows beside the longest block meanwhile.
    action("FilterAction")->trigger();
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("FilterEdit"));
    const auto typeKey = [&](const std::string& counter, Qt::Key key, const QString& text) {
        const Answer answer = runCommand(window, [field, key, text] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(field, &press);
        });
        state.counters[counter + "_blocked_ms"] = answer.blockedMs;
        state.counters[counter + "_ms"] = answer.shownMs;
        field->clear();
    };
    typeKey("filter_key", Qt::Key_P, QStringLiteral("p"));
    runCommand(window, [&] { action("AbsoluteAction")->trigger(); });
    typeKey("filter_key_absolute", Qt::Key_P, QStringLiteral("p"));
    typeKey("filter_key_absolute_q", Qt::Key_Q, QStringLiteral("q"));
    // Unique compares the links resolved, on the worker: the time until the list is shown.
    state.counters["unique_absolute_on_ms"] =
        runCommand(window, [&] { action("UniqueAction")->trigger(); }).shownMs;
    runCommand(window, [&] { action("UniqueAction")->trigger(); });
    runCommand(window, [&] { action("AbsoluteAction")->trigger(); });
    state.counters["peak_after_toggles_MiB"] = peakMiB();
}

} // namespace

// Smaller first: the peak memory is the process's so far. The second argument makes the links
// relative, so that Absolute resolves each (run it alone for its own peak).
BENCHMARK(BM_OpenLinks)
    ->ArgNames({"anchors", "relative"})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Args({10'000'000, 0})
    ->Args({10'000'000, 1})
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
