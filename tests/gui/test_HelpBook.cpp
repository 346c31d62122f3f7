#include <optional>
#include <utility>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestSupport.h"
#include "HelpBook.h"
#include "MainU.h"

using velmora::TMainForm;

namespace {

// Sets environment variables (nullptr: unsets them) for as long as it lives.
class EnvironmentOverride
{
public:
    EnvironmentOverride(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        for (const auto& [name, value] : values) {
            m_saved.emplace_back(name,
                                 qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                 : std::nullopt);
            if (value != nullptr) {
                qputenv(name, value);
            } else {
                qunsetenv(name);
            }
        }
    }
    ~EnvironmentOverride()
    {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

} // namespace

// Which form of the help goes to the desktop, from where.
class TestHelpBook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCOMPARE(dropPendingAnswers(), 0); }

    // The Help button, with the build's help beside the program, on a desktop whose only program
    // is a test's viewer entry: the real desktop is asked whether something opens CHM files.
    void helpButtonOpensWhatTheDesktopCanShow_data()
    {
        QTest::addColumn<QByteArray>("viewerTypes");
        QTest::addColumn<QString>("opened");
        QTest::newRow("CHM viewer") << QByteArray("application/vnd.ms-htmlhelp;") << "velmora.chm";
        QTest::newRow("CHM viewer under the older type name")
            << QByteArray("application/x-chm;") << "velmora.chm";
        QTest::newRow("no CHM viewer") << QByteArray("text/plain;") << "html/index.htm";
    }
    void helpButtonOpensWhatTheDesktopCanShow()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows answers from its own file associations, not from XDG folders");
#endif
        QFETCH(QByteArray, viewerTypes);
        QFETCH(QString, opened);
        const QDir programFolder(QCoreApplication::applicationDirPath());
        QVERIFY2(programFolder.exists(QStringLiteral("velmora.chm"))
                     && programFolder.exists(QStringLiteral("html/index.htm")),
                 "the build puts the help beside the executables");
        QTemporaryDir desktop;
        writeTestFile(desktop.filePath(QStringLiteral("home/applications/viewer.desktop")),
                      "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\nMimeType="
                          + viewerTypes + "\n");
        // The file types stay the system's: only the programs are the test's.
        // The folder holding the database, not the first one named mime: a user's own may
        // hold only packages of their own.
        const QString typeCache = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                         QStringLiteral("mime/mime.cache"));
        QVERIFY2(!typeCache.isEmpty(), "the shared MIME database is installed");
        const QString fileTypes = QFileInfo(typeCache).absolutePath();
        QVERIFY(QDir(desktop.path()).mkpath(QStringLiteral("system")));
        QVERIFY(QFile::link(fileTypes, desktop.filePath(QStringLiteral("system/mime"))));
        const QByteArray home = QFile::encodeName(desktop.filePath(QStringLiteral("home")));
        const QByteArray system = QFile::encodeName(desktop.filePath(QStringLiteral("system")));
        // Nothing of the desktop the tests run under decides which desktop is asked.
        const EnvironmentOverride isolated{{"XDG_DATA_HOME", home.constData()},
                                           {"XDG_DATA_DIRS", system.constData()},
                                           {"XDG_CURRENT_DESKTOP", nullptr},
                                           {"DESKTOP_SESSION", nullptr},
                                           {"KDE_FULL_SESSION", nullptr},
                                           {"GNOME_DESKTOP_SESSION_ID", nullptr},
                                           {"MATE_DESKTOP_SESSION_ID", nullptr},
                                           {"DBUS_SESSION_BUS_ADDRESS", nullptr},
                                           {"DISPLAY", nullptr}};
        TMainForm window;
        RecordingShellOpen shell;
        clickToolButton(&window, "ToolButton4");
        QCOMPARE(shell.opened,
                 std::vector<QUrl>{QUrl::fromLocalFile(programFolder.filePath(opened))});
    }

    void entryPage_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("chmViewer");
        QTest::addColumn<QString>("opened");
        const QStringList installed{"docs/velmora.chm", "docs/html/index.htm"};
        const QStringList beside{"bin/velmora.chm", "bin/html/index.htm"};
        QTest::newRow("installed, CHM viewer") << installed << true << "docs/velmora.chm";
        QTest::newRow("installed, no CHM viewer") << installed << false << "docs/html/index.htm";
        QTest::newRow("beside the program first")
            << beside + installed << true << "bin/velmora.chm";
        QTest::newRow("beside the program, no CHM viewer")
            << beside + installed << false << "bin/html/index.htm";
        QTest::newRow("CHM file beside, pages installed")
            << QStringList{"bin/velmora.chm", "docs/html/index.htm"} << false
            << "docs/html/index.htm";
        QTest::newRow("pages only")
            << QStringList{"docs/html/index.htm"} << true << "docs/html/index.htm";
        // The desktop may still offer to pick a program for it.
        QTest::newRow("CHM file only, no viewer")
            << QStringList{"bin/velmora.chm"} << false << "bin/velmora.chm";
        QTest::newRow("no help") << QStringList() << true << "";
        QTest::newRow("folders named like the help")
            << QStringList{"bin/velmora.chm/", "docs/html/index.htm/"} << true << "";
    }
    void entryPage()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, chmViewer);
        QFETCH(QString, opened);
        QTemporaryDir dir;
        for (const QString& file : files) {
            if (file.endsWith(u'/')) {
                QVERIFY(QDir(dir.path()).mkpath(file));
            } else {
                writeTestFile(dir.filePath(file), "help");
            }
        }
        QStringList asked;
        const velmora::HelpBook help(
            {dir.filePath(QStringLiteral("bin")), dir.filePath(QStringLiteral("docs"))},
            [&asked, chmViewer](const QString& file) {
                asked << file;
                return chmViewer;
            });

        const QUrl page = help.entryPage();

        QCOMPARE(page, opened.isEmpty() ? QUrl() : QUrl::fromLocalFile(dir.filePath(opened)));
        // The desktop is asked about the help file found, and only when there is one.
        const QString chm = files.contains(QStringLiteral("bin/velmora.chm"))
                                ? dir.filePath(QStringLiteral("bin/velmora.chm"))
                                : dir.filePath(QStringLiteral("docs/velmora.chm"));
        QCOMPARE(asked, QFileInfo(chm).isFile() ? QStringList{chm} : QStringList());
    }
};

QTEST_MAIN(TestHelpBook)
#include "test_HelpBook.moc"
