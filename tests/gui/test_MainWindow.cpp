#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListView>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolBar>

#include <sys/stat.h>

#include "ErrorReport.h"
#include "GuiTestSupport.h"
#include "LinkListModel.h"
#include "MainU.h"

using velmora::TMainForm;

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        return writeTestFile(m_dir.filePath(name), bytes);
    }

    static bool saveEnabled(TMainForm& window)
    {
        return findNamed<QToolButton>(&window, "SaveButton")->isEnabled();
    }
    static void openThroughDialog(TMainForm& window, const QString& path)
    {
        chooseInNextFileDialog(path);
        clickToolButton(&window, "OpenButton");
        QVERIFY(waitForWorkToEnd(&window));
    }

    QTemporaryDir m_dir;

private Q_SLOTS:
    void cleanup() { QCOMPARE(dropPendingAnswers(), 0); }

    void startState()
    {
        TMainForm window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora"));
        QCOMPARE(status(window), QStringLiteral("Welcome to Velmora!"));
        QVERIFY(listed(window).isEmpty());
        QVERIFY(!saveEnabled(window));
        QCOMPARE(findNamed<QGroupBox>(&window, "GroupBox1")->title(), QStringLiteral("Links:"));

        // The toolbar, left to right: name, tool tip, check button, standard shortcut.
        const struct
        {
            const char* name;
            const char* toolTip;
            bool checkable;
            QKeySequence shortcut;
        } expected[] = {
            {"ToolButton1", "Exit", false, QKeySequence(QKeySequence::Quit)},
            {nullptr, nullptr, false, {}},
            {"OpenButton", "Open HTML file", false, QKeySequence(QKeySequence::Open)},
            {"SaveButton", "Save links list", false, QKeySequence(QKeySequence::Save)},
            {nullptr, nullptr, false, {}},
            {"OptionsAutorun", "Auto-Run", true, {}},
            {"OptionsHtml", "Read as HTML (every link, as a browser sees it)", true, {}},
            {nullptr, nullptr, false, {}},
            {"ToolButton4", "Help...", false, QKeySequence(QKeySequence::HelpContents)},
            {"ToolButton9", "About...", false, {}},
        };
        const auto actions = findNamed<QToolBar>(&window, "ToolBar1")->actions();
        QCOMPARE(actions.size(), qsizetype(std::size(expected)));
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const auto& want = expected[i];
            if (want.name == nullptr) {
                QVERIFY(actions[i]->isSeparator());
                continue;
            }
            QCOMPARE(actions[i]->objectName(), QLatin1String(want.name));
            QCOMPARE(actions[i]->toolTip(), QLatin1String(want.toolTip));
            QCOMPARE(actions[i]->isCheckable(), want.checkable);
            QCOMPARE(actions[i]->shortcut(), want.shortcut);
            QVERIFY2(!actions[i]->icon().pixmap(16, 16).isNull(), want.name);
        }
        // No start-up entry exists, so Auto-Run is shown off.
        QVERIFY(!findNamed<QToolButton>(&window, "OptionsAutorun")->isChecked());

        auto* open = findNamed<QFileDialog>(&window, "OpenDialog1");
        QCOMPARE(open->windowTitle(), QStringLiteral("Select an HTML file..."));
        QCOMPARE(open->nameFilters(),
                 QStringList({"HTM files (*.htm)",
                              "HTML files (*.html)",
                              "All supported files (*.htm *.html)"}));
        QCOMPARE(open->selectedNameFilter(), QStringLiteral("All supported files (*.htm *.html)"));
        QCOMPARE(open->defaultSuffix(), QStringLiteral("htm"));
        QCOMPARE(open->fileMode(), QFileDialog::ExistingFile);
        auto* save = findNamed<QFileDialog>(&window, "SaveDialog1");
        QCOMPARE(save->windowTitle(), QStringLiteral("Save links list into..."));
        QCOMPARE(save->nameFilters(),
                 QStringList({"text files (*.txt)", "CSV files (*.csv)", "JSON files (*.json)"}));
        QCOMPARE(save->defaultSuffix(), QStringLiteral("txt"));
        QVERIFY(save->testOption(QFileDialog::DontConfirmOverwrite));
    }

    void openListsLinksAndCount_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("status");
        QTest::newRow("three links") << QByteArray("<a href=\"a.htm\"><A HREF='B.htm'><a href=c>")
                                     << QStringList{"a.htm", "b.htm", "c"} << "3 links found";
        QTest::newRow("one link") << QByteArray("<p><a href=\"only.htm\">x</a>")
                                  << QStringList{"only.htm"} << "1 links found";
        QTest::newRow("no anchors")
            << QByteArray("<p>plain</p>") << QStringList{} << "0 links found";
        QTest::newRow("UTF-8 and other bytes")
            << QByteArray("<a href=\"caf\xC3\xA9.htm\"><a href=\"caf\xE9.htm\">")
            << QStringList{QStringLiteral("caf\u00E9.htm"), QStringLiteral("caf\u00E9.htm")}
            << "2 links found";
    }

    void openListsLinksAndCount()
    {
        QFETCH(QByteArray, html);
        QFETCH(QStringList, links);
        QFETCH(QString, status);
        TMainForm window;
        openThroughDialog(window, writeFile(QStringLiteral("index.htm"), html));
        QCOMPARE(listed(window), links);
        QCOMPARE(::status(window), status);
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora - index.htm"));
        QCOMPARE(saveEnabled(window), !links.isEmpty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void listKeepsTheExactBytes()
    {
        TMainForm window;
        openThroughDialog(window, writeFile(QStringLiteral("bytes.htm"), "<a href=\"caf\xE9\">"));
        QCOMPARE(window.linkListModel()->links(), velmora::LinkList{"caf\xE9"});
        const QModelIndex first = window.linkListModel()->index(0, 0);
        QCOMPARE(first.data(Qt::ToolTipRole).toString(), QStringLiteral("caf\u00E9"));
        QCOMPARE(window.linksSource(), m_dir.filePath(QStringLiteral("bytes.htm")));
    }

    void secondFileReplacesTheFirst()
    {
        TMainForm window;
        openThroughDialog(window, writeFile(QStringLiteral("first.htm"), "<a href=\"x.htm\">"));
        QVERIFY(saveEnabled(window));
        openThroughDialog(window, writeFile(QStringLiteral("second.htm"), "no anchors"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora - second.htm"));
        QVERIFY(listed(window).isEmpty());
        QCOMPARE(status(window), QStringLiteral("0 links found"));
        QVERIFY(!saveEnabled(window));
    }

    void cancelChangesNothing()
    {
        TMainForm window;
        openThroughDialog(window, writeFile(QStringLiteral("page.htm"), "<a href=\"x.htm\">"));
        cancelNextFileDialog();
        clickToolButton(&window, "OpenButton");
        QCOMPARE(listed(window), QStringList{"x.htm"});
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora - page.htm"));
        QCOMPARE(status(window), QStringLiteral("1 links found"));
        QVERIFY(saveEnabled(window));
    }

    // Tests run as root, who can read any file whatever its mode; this one fails for root too.
    void unreadableFileShowsTheErrorBox()
    {
        TMainForm window;
        openThroughDialog(window, writeFile(QStringLiteral("page.htm"), "<a href=\"x.htm\">"));
        ShownMessage seen;
        const QCursor* cursorWhileShown = reinterpret_cast<const QCursor*>(1);
        acceptNextMessageBox(seen, [&] { cursorWhileShown = QApplication::overrideCursor(); });
        window.openFile(QStringLiteral("/proc/self/mem")); // the dialog would list all of /proc
        QVERIFY(waitForWorkToEnd(&window));
        QCOMPARE(seen, openErrorBox());
        QCOMPARE(cursorWhileShown, nullptr);
        QVERIFY(listed(window).isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora - mem"));
        QCOMPARE(status(window), QStringLiteral("Extracting links from the file..."));
        QVERIFY(saveEnabled(window)); // as the previous file left it
    }

    // A chosen file that is gone by the time it is read is a failure, not "0 links found".
    void vanishedFileShowsTheErrorBox()
    {
        TMainForm window;
        ShownMessage seen;
        acceptNextMessageBox(seen);
        window.openFile(m_dir.filePath(QStringLiteral("gone.htm")));
        QVERIFY(waitForWorkToEnd(&window));
        QCOMPARE(seen, openErrorBox());
        QVERIFY(!saveEnabled(window));
    }

    // Neither may hang the window: a pipe nobody writes to, and a device that never ends.
    void fileThatNeverEndsShowsTheErrorBox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("pipe") << QStringLiteral("pipe.htm");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero.htm");
    }

    void fileThatNeverEndsShowsTheErrorBox()
    {
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        if (name == u"pipe.htm") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        }
        TMainForm window;
        ShownMessage seen;
        acceptNextMessageBox(seen);
        openThroughDialog(window, path);
        QCOMPARE(seen, openErrorBox());
        QVERIFY(listed(window).isEmpty());
        QVERIFY(!saveEnabled(window));
    }

    void droppedHtmlFileIsOpened()
    {
        TMainForm window;
        const QString page = writeFile(QStringLiteral("dropped.HTML"), "<a href=\"d.htm\">");
        const QString other = writeFile(QStringLiteral("notes.txt"), "<a href=\"t.htm\">");
        for (const QString& file : {other, page}) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(file)});
            // As a drag does it: the drop goes to whoever accepted the drag's entry.
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(&window, &enter);
            QCOMPARE(enter.isAccepted(), file == page);
            QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(&window, &drop);
            QVERIFY(waitForWorkToEnd(&window));
        }
        QCOMPARE(listed(window), QStringList{"d.htm"});
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora - dropped.HTML"));
    }

    void exitClosesTheWindow()
    {
        TMainForm window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        clickToolButton(&window, "ToolButton1");
        QVERIFY(!window.isVisible());
    }

    void errorReportAddsAFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Cannot create file /tmp/links"
                                << "Cannot create file /tmp/links.";
        QTest::newRow("digit") << "Error 5"
                               << "Error 5.";
        QTest::newRow("exclamation") << "Oops!"
                                     << "Oops!";
        QTest::newRow("parenthesis") << "Oops (5)"
                                     << "Oops (5)";
        QTest::newRow("single quote") << "Failed to set data for 'Velmora'"
                                      << "Failed to set data for 'Velmora'";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("slash") << "In /tmp/"
                               << "In /tmp/.";
    }

    void errorReportAddsAFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        TMainForm window;
        ShownMessage seen;
        acceptNextMessageBox(seen);
        velmora::runReportingFailures(&window,
                                      [&] { throw std::runtime_error(message.toStdString()); });
        QCOMPARE(seen, errorReport(shown));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_MainWindow.moc"
