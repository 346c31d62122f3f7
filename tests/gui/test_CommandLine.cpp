#include <QDir>
#include <QTemporaryDir>

#include "CommandLine.h"
#include "GuiTestSupport.h"
#include "MainU.h"

using velmora::TMainForm;

// The window opens the file named on its command line, as the desktop's "Open with" starts it.
class TestCommandLine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void cleanup() { QCOMPARE(dropPendingAnswers(), 0); }

    void namedFileIsOpened_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("title");
        const QStringList links{"one.htm", "two.htm"};
        QTest::newRow("absolute path") << "{dir}/page.htm" << links << "Velmora - page.htm";
        // From a terminal, a name is relative to the folder the command was given in.
        QTest::newRow("relative path") << "page.htm" << links << "Velmora - page.htm";
        QTest::newRow("after --") << "--\n{dir}/-page.htm" << links << "Velmora - -page.htm";
        QTest::newRow("no file named") << "" << QStringList() << "Velmora";
    }
    void namedFileIsOpened()
    {
        QFETCH(QString, argument);
        QFETCH(QStringList, links);
        QFETCH(QString, title);
        for (const char* name : {"page.htm", "-page.htm"}) {
            writeTestFile(m_dir.filePath(QLatin1String(name)),
                          "<a href=\"ONE.htm\">1</a> <a href='two.htm'>2</a>");
        }
        const QString previousFolder = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        QStringList arguments{QStringLiteral("velmora")};
        if (!argument.isEmpty()) {
            arguments << argument.replace(QStringLiteral("{dir}"), m_dir.path()).split(u'\n');
        }

        TMainForm window;
        window.show();
        const velmora::CommandLine commandLine(arguments);
        commandLine.openFileIn(window);
        QVERIFY(waitForWorkToEnd(&window));
        QDir::setCurrent(previousFolder);

        QCOMPARE(listed(window), links);
        QCOMPARE(window.windowTitle(), title);
    }

    // The same box as a file chosen with the Open command that is gone when it is read.
    void missingFileGetsTheOpenCommandsErrorBox()
    {
        TMainForm window;
        window.show();
        ShownMessage seen;
        acceptNextMessageBox(seen);
        const velmora::CommandLine commandLine(
            {QStringLiteral("velmora"), m_dir.filePath(QStringLiteral("missing.htm"))});
        commandLine.openFileIn(window);
        QVERIFY(waitForWorkToEnd(&window));
        QCOMPARE(seen, openErrorBox());
        QVERIFY(listed(window).isEmpty());
    }
};

QTEST_MAIN(TestCommandLine)
#include "test_CommandLine.moc"
