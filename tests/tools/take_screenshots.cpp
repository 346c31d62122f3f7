// Shows the real windows, as the program does, and saves a picture of each:
//   take_screenshots HTML-FILE OUTPUT-FOLDER
// writes main-window.png (the links of HTML-FILE listed) and about.png (the About window).

#include <cstdio>

#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "BackgroundWork.h"
#include "MainU.h"
#include "VelmoraApplication.h"
#include "about/InfoUnit.h"

using velmora::BackgroundWork;
using velmora::TInfoForm;
using velmora::TMainForm;
using velmora::VelmoraApplication;

namespace {

bool save(QWidget& window, const QString& path)
{
    // Let pending paints and the layout settle before the picture is taken.
    QTest::qWait(300);
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "take_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    VelmoraApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: take_screenshots HTML-FILE OUTPUT-FOLDER\n", stderr);
        return 2;
    }
    const QDir output(args[2]);
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "take_screenshots: cannot create %s\n", qPrintable(args[2]));
        return 1;
    }

    TMainForm mainForm;
    mainForm.setInfoForm(new TInfoForm(&mainForm));
    mainForm.show();
    if (!QTest::qWaitForWindowExposed(&mainForm)) {
        std::fputs("take_screenshots: the main window never showed\n", stderr);
        return 1;
    }
    mainForm.openFile(args[1]);
    // The file is read on a worker thread; the picture is of the list it gave.
    auto* work = mainForm.findChild<BackgroundWork*>(QStringLiteral("BackgroundWork"));
    if (!QTest::qWaitFor([work] { return !work->isRunning(); }, 30000)) {
        std::fputs("take_screenshots: the file was never read\n", stderr);
        return 1;
    }
    bool ok = save(mainForm, output.filePath(QStringLiteral("main-window.png")));

    // The About window is opened as a user opens it, and pictured while its modal loop runs.
    bool pictured = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* about = qobject_cast<TInfoForm*>(QApplication::activeModalWidget());
        if (about == nullptr || !QTest::qWaitForWindowExposed(about)) {
            return;
        }
        poll.stop();
        ok = save(*about, output.filePath(QStringLiteral("about.png"))) && ok;
        pictured = true;
        about->findChild<QPushButton*>(QStringLiteral("OvalButton1"))->click();
    });
    poll.start(50);
    mainForm.findChild<QToolButton*>(QStringLiteral("ToolButton9"))->click();
    if (!pictured) {
        std::fputs("take_screenshots: the About window never showed\n", stderr);
        return 1;
    }
    return ok ? 0 : 1;
}
