// The Open command of the real main window (offscreen) on a file of a million anchors: the time
// from the command to the list shown, and the process's peak memory.

#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QListView>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "LinkListModel.h"
#include "MainU.h"

namespace {

constexpr int kAnchors = 1'000'000;

std::filesystem::path millionAnchorFile()
{
    const auto path = std::filesystem::temp_directory_path() / "velmora-bench-1M-anchors.htm";
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < kAnchors; ++i) {
            out << "<li><a href=\"https://www.example.com/section-" << (i % 100) << "/page-" << i
                << ".html\">Page " << i << "</a></li>\n";
        }
    }
    return path;
}

void BM_OpenMillionLinks(benchmark::State& state)
{
    const QString file = QString::fromStdString(millionAnchorFile().string());
    TMainForm window;
    window.show();
    auto* list = window.findChild<QListView*>(QStringLiteral("LNKListBox"));
    for (auto _ : state) {
        window.openFile(file);
        // Shown means laid out and painted.
        list->viewport()->repaint();
        QApplication::processEvents();
    }
    if (window.linkListModel()->rowCount() != kAnchors) {
        state.SkipWithError("not every link was listed");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["links"] = window.linkListModel()->rowCount();
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK(BM_OpenMillionLinks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
