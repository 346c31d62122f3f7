#include <memory>

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "MainU.h"
#include "platform/StartupEntry.h"

using velmora::TMainForm;

namespace {

// Every character that means something inside a quoted Exec argument, and some that mean
// something to a shell.
const QString kAwkwardFolder = QStringLiteral("it's \"my\" $HOME `id` back\\slash (x) & caf\u00E9");
// ... as the entry must hold it: \" \$ \` \\ inside quotes, then every backslash doubled.
const QByteArray kAwkwardExec = QByteArrayLiteral(
    "it's \\\\\"my\\\\\" \\\\$HOME \\\\`id\\\\` back\\\\\\\\slash (x) & caf\xC3\xA9");

// Sets or clears the immutable flag of a folder: not even root may then add or remove entries.
bool setImmutable(const QByteArray& folder, bool immutable)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

QByteArray entryFor(const QByteArray& execPath)
{
    return "[Desktop Entry]\nType=Application\nName=Velmora\nExec=\"" + execPath + "\"\n";
}

} // namespace

class TestAutoRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ConfigFolders> m_folders;

    QByteArray entry() const { return ConfigFolders::read(m_folders->entryFile()); }
    bool entryExists() const { return QFile::exists(m_folders->entryFile()); }

    // The running program, as far as the start-up entry knows, in a folder of awkward name.
    QString useAwkwardProgram() const
    {
        const QString program = m_folders->path(kAwkwardFolder + QStringLiteral("/velmora"));
        velmora::StartupEntry::replaceProgram(program);
        return program;
    }
    QByteArray awkwardExec() const
    {
        return QFile::encodeName(m_folders->root()) + '/' + kAwkwardExec + "/velmora";
    }

private Q_SLOTS:
    void init() { m_folders = std::make_unique<ConfigFolders>(m_dir.path()); }
    void cleanup()
    {
        velmora::StartupEntry::replaceProgram(QString());
        m_folders.reset(); // before any check, which would end cleanup() early
        QCOMPARE(dropPendingAnswers(), 0);
    }

    // Restoring sets the toggle's look only; the entry is neither written nor removed.
    void toggleAtStart_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<bool>("shownDown");
        QTest::newRow("first start, no entry") << QByteArray() << false << false;
        QTest::newRow("first start, entry") << QByteArray() << true << true;
        QTest::newRow("stored up, entry") << QByteArray("[Setup]\nRun=0\n") << true << false;
        QTest::newRow("stored down, no entry") << QByteArray("[Setup]\nRun=1\n") << false << true;
    }

    void toggleAtStart()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, entry);
        QFETCH(bool, shownDown);
        if (!settings.isEmpty()) {
            ConfigFolders::write(m_folders->settingsFile(), settings);
        }
        const QByteArray someonesEntry = entryFor("/opt/other/velmora");
        if (entry) {
            ConfigFolders::write(m_folders->entryFile(), someonesEntry);
        }
        TMainForm window;
        QCOMPARE(autoRunShownDown(window), shownDown);
        QCOMPARE(entryExists(), entry);
        if (entry) {
            QCOMPARE(this->entry(), someonesEntry);
        }
    }

    void enableDisableEnable()
    {
        useAwkwardProgram();
        TMainForm window;
        ShownMessage seen;
        acceptNextMessageBox(seen);
        QVERIFY(!autoRunShownDown(window));

        clickToolButton(&window, "OptionsAutorun");
        QVERIFY(autoRunShownDown(window));
        QCOMPARE(entry(), entryFor(awkwardExec()));

        clickToolButton(&window, "OptionsAutorun");
        QVERIFY(!autoRunShownDown(window));
        QVERIFY(!entryExists());

        // The program has moved since: its new path replaces the old one.
        velmora::StartupEntry::replaceProgram(QStringLiteral("/opt/moved/velmora"));
        clickToolButton(&window, "OptionsAutorun");
        QVERIFY(autoRunShownDown(window));
        QCOMPARE(entry(), entryFor("/opt/moved/velmora"));
        // An entry written over an earlier one.
        clickToolButton(&window, "OptionsAutorun");
        clickToolButton(&window, "OptionsAutorun");
        QCOMPARE(entry(), entryFor("/opt/moved/velmora"));
        QVERIFY(QDir(m_folders->autostartFolder()).entryList(QDir::Files | QDir::Hidden)
                == QStringList{QStringLiteral("velmora.desktop")});

        QCOMPARE(dropPendingAnswers(), 1); // no message box came
        QVERIFY(!seen.shown);
    }

    void entryPassesTheValidator()
    {
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (validator.isEmpty()) {
            QSKIP("desktop-file-validate (desktop-file-utils) is not installed");
        }
        useAwkwardProgram();
        velmora::StartupEntry::forThisProgram().enable();
        QProcess check;
        check.start(validator, {m_folders->entryFile()});
        QVERIFY(check.waitForFinished());
        QCOMPARE(check.readAll(), QByteArray()); // not even a hint
        QCOMPARE(check.exitCode(), 0);
    }

    // Every user's login reads the entry.
    void entryIsReadableByAllWhateverTheUmask()
    {
        const mode_t previous = umask(077);
        velmora::StartupEntry(QStringLiteral("/opt/velmora/velmora")).enable();
        umask(previous);
        const auto mode = [](const QString& path) {
            struct stat status
            { };
            return ::stat(QFile::encodeName(path).constData(), &status) == 0
                       ? int(status.st_mode & 07777)
                       : -1;
        };
        QCOMPARE(mode(m_folders->entryFile()), 0644);
        QCOMPARE(mode(m_folders->autostartFolder()), 0755);
        QCOMPARE(mode(m_folders->systemFolder()), 0755);
    }

    void refusedEntryIsReported_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("autostart folder is a file") << "/opt/velmora/velmora" << true;
        QTest::newRow("percent sign in the path") << "/opt/100%/velmora" << false;
        QTest::newRow("control character in the path") << "/opt/a\nb/velmora" << false;
    }

    void refusedEntryIsReported()
    {
        QFETCH(QString, program);
        QFETCH(bool, blocked);
        if (blocked) {
            // Tests run as root, whom no permission stops.
            ConfigFolders::write(m_folders->autostartFolder(), "in the way");
        }
        velmora::StartupEntry::replaceProgram(program);
        TMainForm window;
        ShownMessage seen;
        acceptNextMessageBox(seen);
        clickToolButton(&window, "OptionsAutorun");
        QCOMPARE(seen, errorReport(QStringLiteral("Failed to set data for 'Velmora'")));
        QVERIFY(!autoRunShownDown(window));
        QVERIFY(!entryExists());
        // The entry's own failure, not one of the settings store.
        QVERIFY_THROWS_EXCEPTION(velmora::StartupEntryError,
                                 velmora::StartupEntry::forThisProgram().enable());
    }

    void disablingWithoutAnEntryShowsNothing()
    {
        ConfigFolders::write(m_folders->settingsFile(), "[Setup]\nRun=1\n");
        TMainForm window;
        QVERIFY(autoRunShownDown(window));
        ShownMessage seen;
        acceptNextMessageBox(seen);
        clickToolButton(&window, "OptionsAutorun");
        QVERIFY(!autoRunShownDown(window));
        QCOMPARE(dropPendingAnswers(), 1); // no message box came
        QVERIFY(!seen.shown);
    }

    // The entry cannot be removed (its folder is immutable: tests run as root, whom no
    // permission stops), so the toggle stays down, telling the truth, and nothing is reported.
    void failedRemovalLeavesTheToggleDown()
    {
        TMainForm window;
        if (!autoRunShownDown(window)) {
            clickToolButton(&window, "OptionsAutorun");
        }
        QVERIFY(entryExists());
        const QByteArray folder = QFile::encodeName(m_folders->autostartFolder());
        if (!setImmutable(folder, true)) {
            QSKIP("this file system cannot make a folder immutable");
        }
        const auto unlock = qScopeGuard([&folder] { setImmutable(folder, false); });
        ShownMessage seen;
        acceptNextMessageBox(seen);
        clickToolButton(&window, "OptionsAutorun");
        QVERIFY(entryExists());
        QVERIFY(autoRunShownDown(window));
        QCOMPARE(dropPendingAnswers(), 1); // no message box came
    }

    void desktopEntryText_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("exec"); // empty: refused
        QTest::newRow("plain") << "/usr/bin/velmora" << QByteArray("\"/usr/bin/velmora\"");
        QTest::newRow("spaces") << "/opt/my apps/velmora" << QByteArray("\"/opt/my apps/velmora\"");
        QTest::newRow("double quote")
            << "/opt/a\"b/velmora" << QByteArray("\"/opt/a\\\\\"b/velmora\"");
        QTest::newRow("dollar") << "/opt/$x/velmora" << QByteArray("\"/opt/\\\\$x/velmora\"");
        QTest::newRow("backquote")
            << "/opt/`x`/velmora" << QByteArray("\"/opt/\\\\`x\\\\`/velmora\"");
        QTest::newRow("backslash")
            << "/opt/a\\b/velmora" << QByteArray("\"/opt/a\\\\\\\\b/velmora\"");
        QTest::newRow("shell characters, kept as they are")
            << "/opt/it's ~#&;*?()<>|=/velmora" << QByteArray("\"/opt/it's ~#&;*?()<>|=/velmora\"");
        QTest::newRow("not ASCII") << QStringLiteral("/opt/caf\u00E9/velmora")
                                   << QByteArray("\"/opt/caf\xC3\xA9/velmora\"");
        QTest::newRow("percent sign") << "/opt/100%/velmora" << QByteArray();
        QTest::newRow("line break") << "/opt/a\nb/velmora" << QByteArray();
        QTest::newRow("tab") << "/opt/a\tb/velmora" << QByteArray();
        QTest::newRow("delete") << "/opt/a\x7f"
                                   "b/velmora"
                                << QByteArray();
        QTest::newRow("C1 control") << QStringLiteral("/opt/a\u0085b/velmora") << QByteArray();
        QTest::newRow("relative") << "bin/velmora" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }

    void desktopEntryText()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, exec);
        const auto text = velmora::desktopEntryText(program);
        QCOMPARE(text.has_value(), !exec.isEmpty());
        if (text) {
            QCOMPARE(*text, "[Desktop Entry]\nType=Application\nName=Velmora\nExec=" + exec + "\n");
        }
    }

    void autostartFolder_data()
    {
        QTest::addColumn<QByteArray>("xdgConfigDirs");
        QTest::addColumn<QString>("folder");
        QTest::newRow("unset or empty") << QByteArray() << "/etc/xdg/autostart";
        QTest::newRow("one") << QByteArray("/opt/xdg") << "/opt/xdg/autostart";
        QTest::newRow("the first of several")
            << QByteArray("/opt/xdg:/etc/xdg") << "/opt/xdg/autostart";
        QTest::newRow("empty and relative ones skipped")
            << QByteArray("::relative:/opt/xdg/") << "/opt/xdg/autostart";
        QTest::newRow("only relative ones") << QByteArray("relative") << "/etc/xdg/autostart";
    }

    void autostartFolder()
    {
        QFETCH(QByteArray, xdgConfigDirs);
        QFETCH(QString, folder);
        QCOMPARE(velmora::autostartFolder(xdgConfigDirs), folder);
    }

    void windowsRunValue()
    {
        QCOMPARE(velmora::windowsRunValue(QStringLiteral("C:/Program Files/Velmora/velmora.exe")),
                 QStringLiteral("\"C:\\Program Files\\Velmora\\velmora.exe\""));
        QCOMPARE(velmora::windowsRunValue(QStringLiteral("D:\\velmora.exe")),
                 QStringLiteral("\"D:\\velmora.exe\""));
    }
};

QTEST_MAIN(TestAutoRun)
#include "test_AutoRun.moc"
