// One keystroke in the real main window's filter field (offscreen) with a million links listed:
// the time from the key to the narrowed list painted. Each case starts from its own text in the
// field, and only the last key is timed.

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <benchmark/benchmark.h>

#include "BackgroundWork.h"
#include "HtmlGenerator.h"
#include "LinkListModel.h"
#include "MainU.h"

using velmora::TMainForm;

namespace {

constexpr int kAnchors = 1'000'000;

struct Keystroke
{
    const char* before; // the field's text before the key
    Qt::Key key;
    char text; // the key's character, 0 for Backspace
};

// Typing the first key searches every link; a key that extends the text searches only what is
// shown; Backspace (and any text that is not an extension) searches every link again.
const Keystroke kKeystrokes[] = {
    {"", Qt::Key_P, 'p'},              // the first key: every link, nearly all match
    {"", Qt::Key_Q, 'q'},              // the first key: every link, none match
    {"page-1", Qt::Key_2, '2'},        // extending: only the rows still shown
    {"page-12", Qt::Key_Backspace, 0}, // widening: every link again
    {"section-4", Qt::Key_2, '2'},     // extending a text that matches a hundredth
};

// Until the window's job, if any, has ended and its outcome is shown.
void waitForWork(TMainForm& window)
{
    auto* work = window.findChild<velmora::BackgroundWork*>(QStringLiteral("BackgroundWork"));
    while (work->isRunning()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QApplication::processEvents();
}

void BM_FilterKeystroke(benchmark::State& state)
{
    const auto& keystroke = kKeystrokes[state.range(0)];
    TMainForm window;
    window.show();
    window.openFile(QString::fromStdString(anchorListFile(kAnchors).string()));
    waitForWork(window);
    auto* list = window.findChild<QListView*>(QStringLiteral("LNKListBox"));
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("FilterEdit"));
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QApplication::processEvents();
    int shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        field->setText(QString::fromLatin1(keystroke.before));
        list->viewport()->repaint();
        QApplication::processEvents();
        state.ResumeTiming();

        QTest::keyClick(field, keystroke.key, Qt::NoModifier);
        // A long list is filtered on the worker: answered means its rows are in, the list laid
        // out and painted again.
        waitForWork(window);
        list->viewport()->repaint();
        QApplication::processEvents();
        shown = window.linkListModel()->rowCount();
    }
    state.counters["shown"] = shown;
    state.SetLabel(std::string("\"") + keystroke.before + "\" + "
                   + (keystroke.text != 0 ? std::string(1, keystroke.text) : "Backspace"));
}

} // namespace

BENCHMARK(BM_FilterKeystroke)
    ->DenseRange(0, std::size(kKeystrokes) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
