#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "MainU.h"
#include "WindowFrame.h"
#include "platform/SettingsStore.h"

using velmora::TMainForm;

namespace {

// Where a file dialog starts: its folder and the name filled in.
struct DialogStart
{
    QString folder;
    QString name;
};

DialogStart startOf(QFileDialog* dialog)
{
    DialogStart seen;
    whenModalShown<QFileDialog>([&seen](QFileDialog* shown) {
        seen = {shown->directory().absolutePath(),
                findNamed<QLineEdit>(shown, "fileNameEdit")->text()};
        shown->reject();
    });
    dialog->exec();
    return seen;
}

DialogStart startOf(TMainForm& window, const char* dialogName)
{
    return startOf(findNamed<QFileDialog>(&window, dialogName));
}

void show(TMainForm& window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

// As a user's drag does it: the window system changes the inner size.
void dragToOuterSize(TMainForm& window, const QSize& outer)
{
    window.resize(outer - (window.frameGeometry().size() - window.size()));
}

} // namespace

class TestWindowSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ConfigFolders> m_folders;

    void writeSettings(const QByteArray& ini)
    {
        ConfigFolders::write(m_folders->settingsFile(), ini);
    }
    QString file(const QString& name) const { return m_folders->path(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // The placement cases are written for the offscreen platform's one screen.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 800));
    }
    void init() { m_folders = std::make_unique<ConfigFolders>(m_dir.path()); }
    void cleanup()
    {
        m_folders.reset(); // before any check, which would end cleanup() early
        QCOMPARE(dropPendingAnswers(), 0);
    }

    void firstStart()
    {
        TMainForm window;
        show(window);
        QCOMPARE(window.frameGeometry(), QRect(15, 15, 251, 201));
        if (QGuiApplication::platformName() == u"offscreen") {
            QVERIFY(window.frameGeometry() != window.geometry()); // a frame 2 pixels wide
        }
        QVERIFY(!autoRunShownDown(window)); // there is no start-up entry
        QCOMPARE(startOf(window, "OpenDialog1").name, QString());
        QCOMPARE(startOf(window, "SaveDialog1").name, QString());
        // Nothing is written before the window closes.
        QVERIFY(!QFile::exists(m_folders->settingsFile()));
    }

    // Every value comes back in the next window, as the last window left it.
    void roundTrip()
    {
        const QString pages = file(QStringLiteral("my pages"));
        QDir().mkpath(pages);
        const QString first = pages + QStringLiteral("/caf\u00E9.htm");
        const QString second = pages + QStringLiteral("/second.htm");
        const QString links = pages + QStringLiteral("/links.txt");
        for (const QString& page : {first, second}) {
            ConfigFolders::write(page, "<a href=\"x.htm\">");
        }
        writeSettings(QStringLiteral("[Setup]\ntop=40\nleft=60\nH=260\nW=320\nRun=1\nOfolder=%1\n")
                          .arg(first)
                          .toUtf8());
        {
            TMainForm window;
            show(window);
            QCOMPARE(window.frameGeometry(), QRect(60, 40, 320, 260));
            QVERIFY(autoRunShownDown(window));
            const DialogStart open = startOf(window, "OpenDialog1");
            QCOMPARE(open.folder, pages);
            QCOMPARE(open.name, QStringLiteral("caf\u00E9.htm"));
            QCOMPARE(startOf(window, "SaveDialog1").name, QString());

            chooseInNextFileDialog(second);
            clickToolButton(&window, "OpenButton");
            QVERIFY(waitForWorkToEnd(&window));
            QCOMPARE(window.linksSource(), second);
            // Whoever shows the save dialog, the file chosen in it is remembered.
            chooseInNextFileDialog(links);
            findNamed<QFileDialog>(&window, "SaveDialog1")->exec();
            dragToOuterSize(window, QSize(400, 300));
            QTRY_COMPARE(window.frameGeometry().size(), QSize(400, 300));
            clickToolButton(&window, "OptionsAutorun"); // up: no entry to remove
            QVERIFY(!autoRunShownDown(window));
            clickToolButton(&window, "ToolButton1");
            QVERIFY(!window.isVisible());
        }
        QCOMPARE(
            ConfigFolders::read(m_folders->settingsFile()),
            QStringLiteral("[Setup]\ntop=40\nleft=60\nH=300\nW=400\nRun=0\nOfolder=%1\nHtml=0\n"
                           "Sfolder=%2\nUnique=0\nAbsolute=0\n")
                .arg(second, links)
                .toUtf8());

        TMainForm window;
        show(window);
        QCOMPARE(window.frameGeometry(), QRect(60, 40, 400, 300));
        QVERIFY(!autoRunShownDown(window));
        const DialogStart open = startOf(window, "OpenDialog1");
        QCOMPARE(open.folder, pages);
        QCOMPARE(open.name, QStringLiteral("second.htm"));
        const DialogStart save = startOf(window, "SaveDialog1");
        QCOMPARE(save.folder, pages);
        QCOMPARE(save.name, QStringLiteral("links.txt"));
    }

    // While the program runs, each dialog starts from the file last chosen in it, as it does
    // after a restart, even when that file was typed as a path into another folder.
    void dialogFollowsTheLastChoice_data()
    {
        QTest::addColumn<QByteArray>("dialogName");
        QTest::addColumn<QString>("chosenName");
        QTest::newRow("Open") << QByteArray("OpenDialog1") << QStringLiteral("second.htm");
        QTest::newRow("Save") << QByteArray("SaveDialog1") << QStringLiteral("links.txt");
    }

    void dialogFollowsTheLastChoice()
    {
        QFETCH(QByteArray, dialogName);
        QFETCH(QString, chosenName);
        const QString first = file(QStringLiteral("first/first.htm"));
        const QString other = file(QStringLiteral("other folder"));
        ConfigFolders::write(first, "<a href=\"x.htm\">");
        ConfigFolders::write(other + QStringLiteral("/second.htm"), "<a href=\"y.htm\">");
        writeSettings(QStringLiteral("[Setup]\nOfolder=%1\nSfolder=%2\n")
                          .arg(first, file(QStringLiteral("first/old.txt")))
                          .toUtf8());
        TMainForm window;
        show(window);
        auto* dialog = findNamed<QFileDialog>(&window, dialogName.constData());
        QCOMPARE(startOf(dialog).folder, file(QStringLiteral("first")));

        chooseInNextFileDialog(other + u'/' + chosenName);
        QCOMPARE(dialog->exec(), int(QDialog::Accepted));
        for (int run = 0; run < 2; ++run) { // and again after a cancelled run
            const DialogStart next = startOf(dialog);
            QCOMPARE(next.folder, other);
            QCOMPARE(next.name, chosenName);
        }
    }

    // A cancelled dialog keeps the file it started from.
    void cancelledDialogKeepsItsFile()
    {
        const QString page = file(QStringLiteral("page.htm"));
        writeSettings(QStringLiteral("[Setup]\nOfolder=%1\n").arg(page).toUtf8());
        {
            TMainForm window;
            cancelNextFileDialog();
            clickToolButton(&window, "OpenButton");
            window.close();
        }
        QVERIFY(ConfigFolders::read(m_folders->settingsFile())
                    .contains(QStringLiteral("\nOfolder=%1\n").arg(page).toUtf8()));
    }

    void minimumSize_data()
    {
        QTest::addColumn<QSize>("dragged");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("narrow") << QSize(180, 240) << QSize(251, 240);
        QTest::newRow("low") << QSize(300, 150) << QSize(300, 201);
        QTest::newRow("both") << QSize(100, 100) << QSize(251, 201);
        QTest::newRow("at the limit") << QSize(250, 200) << QSize(250, 200);
        QTest::newRow("large") << QSize(640, 480) << QSize(640, 480);
    }

    void minimumSize()
    {
        QFETCH(QSize, dragged);
        QFETCH(QSize, shown);
        TMainForm window;
        show(window);
        dragToOuterSize(window, dragged);
        QTRY_COMPARE(window.frameGeometry().size(), shown);
    }

    // Stored outer bounds that leave no title bar on the screen (800 x 800 offscreen) are brought
    // back to the default position; sides longer than the screen are cut down to it.
    void storedFrameIsBroughtOnScreen_data()
    {
        QTest::addColumn<QByteArray>("stored"); // left, top, width, height
        QTest::addColumn<QRect>("shown");
        QTest::newRow("on a removed screen")
            << QByteArray("-1700 200 300 250") << QRect(15, 15, 300, 250);
        QTest::newRow("far out") << QByteArray("5000 5000 300 250") << QRect(15, 15, 300, 250);
        QTest::newRow("title bar above the screen")
            << QByteArray("100 -230 300 250") << QRect(15, 15, 300, 250);
        QTest::newRow("larger than the screen")
            << QByteArray("-5000 0 2000 1500") << QRect(0, 0, 800, 800);
        QTest::newRow("at the largest numbers")
            << QByteArray("2147483647 2147483647 2147483647 2147483647") << QRect(0, 0, 800, 800);
        QTest::newRow("mostly off, title bar reachable")
            << QByteArray("700 700 300 250") << QRect(700, 700, 300, 250);
        QTest::newRow("larger than the screen, at home")
            << QByteArray("15 15 5000 4000") << QRect(0, 0, 800, 800);
        QTest::newRow("largest size")
            << QByteArray("15 15 2147483647 2147483647") << QRect(0, 0, 800, 800);
        QTest::newRow("only wider than the screen")
            << QByteArray("100 120 1000 300") << QRect(0, 120, 800, 300);
        QTest::newRow("only higher than the screen")
            << QByteArray("100 120 300 900") << QRect(100, 0, 300, 800);
        QTest::newRow("as large as the screen, moved")
            << QByteArray("10 20 800 800") << QRect(10, 20, 800, 800);
    }

    void storedFrameIsBroughtOnScreen()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QRect, shown);
        const QList<QByteArray> bounds = stored.split(' ');
        writeSettings("[Setup]\nleft=" + bounds[0] + "\ntop=" + bounds[1] + "\nW=" + bounds[2]
                      + "\nH=" + bounds[3] + "\n");
        TMainForm window;
        show(window);
        QCOMPARE(window.frameGeometry(), shown);
    }

    void reachableFrame_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("placed");
        // Two screens side by side; the primary one's work area leaves a 32-pixel panel on top.
        QTest::newRow("on the second screen")
            << QRect(2000, 100, 300, 250) << QRect(2000, 100, 300, 250);
        QTest::newRow("across both screens")
            << QRect(1850, 100, 300, 250) << QRect(1850, 100, 300, 250);
        QTest::newRow("100 pixels on the right edge")
            << QRect(3100, 100, 300, 250) << QRect(3100, 100, 300, 250);
        QTest::newRow("99 pixels on the right edge")
            << QRect(3101, 100, 300, 250) << QRect(15, 47, 300, 250);
        QTest::newRow("20 pixels of the top edge")
            << QRect(100, -20, 300, 250) << QRect(100, -20, 300, 250);
        QTest::newRow("19 pixels of the top edge")
            << QRect(100, -21, 300, 250) << QRect(15, 47, 300, 250);
        QTest::newRow("20 pixels at the bottom")
            << QRect(100, 1060, 300, 250) << QRect(100, 1060, 300, 250);
        QTest::newRow("19 pixels at the bottom")
            << QRect(100, 1061, 300, 250) << QRect(15, 47, 300, 250);
        QTest::newRow("below the shorter screen")
            << QRect(2000, 1030, 300, 250) << QRect(15, 47, 300, 250);
        QTest::newRow("on a removed third screen")
            << QRect(3500, 100, 300, 250) << QRect(15, 47, 300, 250);
        QTest::newRow("too large for the work area")
            << QRect(-3000, 0, 2500, 1200) << QRect(0, 32, 1920, 1048);
        QTest::newRow("too wide at home") << QRect(-3000, 0, 1910, 250) << QRect(10, 47, 1910, 250);
        QTest::newRow("no size") << QRect(100, 100, 0, 0) << QRect(15, 47, 0, 0);
    }

    void reachableFrame()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, placed);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        QCOMPARE(velmora::reachableFrame(frame, screens, QRect(0, 32, 1920, 1048)), placed);
    }

    void fittedFrame_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("fitted");
        // A work area that leaves a 32-pixel panel on top of two screens side by side.
        QTest::newRow("inside") << QRect(100, 100, 300, 250) << QRect(100, 100, 300, 250);
        QTest::newRow("spanning both screens")
            << QRect(-100, 500, 3200, 1048) << QRect(-100, 500, 3200, 1048);
        QTest::newRow("too wide") << QRect(100, 100, 3201, 250) << QRect(0, 100, 3200, 250);
        QTest::newRow("too high") << QRect(100, -400, 300, 1049) << QRect(100, 32, 300, 1048);
    }

    void fittedFrame()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, fitted);
        QCOMPARE(velmora::fittedFrame(frame, QRect(0, 32, 3200, 1048)), fitted);
    }

    // Values that cannot be read count as absent; the window shows the defaults instead.
    void unreadableValuesGiveDefaults_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("autoRun");
        QTest::addColumn<QString>("openName");
        const QRect defaults(15, 15, 251, 201);
        QTest::newRow("empty file") << QByteArray() << defaults << false << QString();
        QTest::newRow("text for a number") << QByteArray("[Setup]\ntop=abc\nleft=40\n")
                                           << QRect(40, 15, 251, 201) << false << QString();
        QTest::newRow("2147483648") << QByteArray("[Setup]\nH=2147483648\nW=300\n")
                                    << QRect(15, 15, 300, 201) << false << QString();
        QTest::newRow("-2147483649") << QByteArray("[Setup]\nleft=-2147483649\ntop=40\n")
                                     << QRect(15, 40, 251, 201) << false << QString();
        QTest::newRow("negative height beside a good position")
            << QByteArray("[Setup]\ntop=40\nleft=50\nH=-5\nW=300\n") << QRect(50, 40, 300, 201)
            << false << QString();
        QTest::newRow("zero width") << QByteArray("[Setup]\ntop=40\nleft=50\nW=0\n")
                                    << QRect(50, 40, 251, 201) << false << QString();
        QTest::newRow("hexadecimal")
            << QByteArray("[Setup]\ntop=0x20\n") << defaults << false << QString();
        QTest::newRow("yes for Run")
            << QByteArray("[Setup]\nRun=yes\n") << defaults << false << QString();
        QTest::newRow("any other number for Run")
            << QByteArray("[Setup]\nRun=5\n") << defaults << true << QString();
        QTest::newRow("list for a file name")
            << QByteArray("[Setup]\nOfolder=/tmp/a.htm,/tmp/b.htm\n") << defaults << false
            << QString();
        QTest::newRow("bytes for a file name")
            << QByteArray("[Setup]\nOfolder=@ByteArray(/tmp/a.htm)\n") << defaults << false
            << QString();
        QTest::newRow("number for a file name")
            << QByteArray("[Setup]\nOfolder=42\n") << defaults << false << QStringLiteral("42");
        QTest::newRow("names in another case")
            << QByteArray("[Setup]\nTOP=40\nh=300\nw=400\nrun=1\n") << defaults << false
            << QString();
        QTest::newRow("outside the section")
            << QByteArray("top=40\n[Other]\nleft=40\n") << defaults << false << QString();
        // The lines after a header without "]" belong to no section known for sure.
        QTest::newRow("broken header") << QByteArray("[Setup\ntop=40\n[Setup]\nleft=40\n")
                                       << QRect(40, 15, 251, 201) << false << QString();
        QTest::newRow("broken header elsewhere")
            << QByteArray("[Setup]\ntop=40\nleft=40\n[Other\nx=1\n") << QRect(40, 40, 251, 201)
            << false << QString();
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe[Setup]\x00\x01top=40", 19) << defaults
                                << false << QString();
    }

    void unreadableValuesGiveDefaults()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QRect, frame);
        QFETCH(bool, autoRun);
        QFETCH(QString, openName);
        writeSettings(stored);
        {
            TMainForm window;
            show(window);
            QCOMPARE(window.frameGeometry(), frame);
            QCOMPARE(autoRunShownDown(window), autoRun);
            QCOMPARE(startOf(window, "OpenDialog1").name, openName);
            window.close();
        }
        // Closing writes the values over those that could not be read.
        const auto key =
            velmora::SettingsStore::openSetupKey(velmora::SettingsStore::Open::IfExists);
        QVERIFY(key);
        QCOMPARE(key->readInteger(QStringLiteral("top")), frame.top());
        QCOMPARE(key->readInteger(QStringLiteral("W")), frame.width());
        QCOMPARE(key->readBool(QStringLiteral("Run")), autoRun);
    }

    // A boolean reads as a number or as the words QSettings writes for one.
    void booleanSpellings_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("read"); // -1: as if absent
        QTest::newRow("1") << QByteArray("1") << 1;
        QTest::newRow("0") << QByteArray("0") << 0;
        QTest::newRow("other number") << QByteArray("-3") << 1;
        QTest::newRow("true") << QByteArray("true") << 1;
        QTest::newRow("false") << QByteArray("false") << 0;
        QTest::newRow("TRUE") << QByteArray("TRUE") << 1;
        QTest::newRow("False") << QByteArray("False") << 0;
        QTest::newRow("quoted") << QByteArray("\"true\"") << 1;
        QTest::newRow("yes") << QByteArray("yes") << -1;
        QTest::newRow("longer word") << QByteArray("truest") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }

    void booleanSpellings()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, read);
        writeSettings("[Setup]\nHtml=" + stored + "\n");
        const auto key =
            velmora::SettingsStore::openSetupKey(velmora::SettingsStore::Open::IfExists);
        QVERIFY(key);
        const auto value = key->readBool(QStringLiteral("Html"));
        QCOMPARE(value.has_value(), read != -1);
        if (value) {
            QCOMPARE(int(*value), read);
        }
    }

    // "Html=true", as QSettings writes it, shows the toggle down and stays on.
    void htmlTrueFromQSettings()
    {
        writeSettings("[Setup]\nHtml=true\nRun=TRUE\n");
        {
            TMainForm window;
            QVERIFY(shownDown(window, "OptionsHtml"));
            QVERIFY(autoRunShownDown(window));
            window.close();
        }
        const QByteArray stored = ConfigFolders::read(m_folders->settingsFile());
        QVERIFY2(stored.contains("\nHtml=1\n") && stored.contains("\nRun=1\n"), stored);
    }

    void parseInt32_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("number");
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("negative") << "-8" << true << -8;
        QTest::newRow("plus sign") << "+15" << true << 15;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
        QTest::newRow("one above") << "2147483648" << false << 0;
        QTest::newRow("one below") << "-2147483649" << false << 0;
        QTest::newRow("wraps to 0 in 32 bits") << "4294967296" << false << 0;
        QTest::newRow("far above") << "99999999999999999999999" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("space") << " 1" << false << 0;
        QTest::newRow("fraction") << "1.5" << false << 0;
        QTest::newRow("other digits") << QStringLiteral("\u0661") << false << 0;
    }

    void parseInt32()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, number);
        const auto parsed = velmora::parseInt32(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QCOMPARE(*parsed, number);
        }
    }

    // Lines that are not Velmora's values, understood or not, stay as they were, where they were;
    // the values are read around them and written over where they stand. The window is
    // dragged to 400 x 300 before it closes.
    void keepsTheLinesAround_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QByteArray>("written");
        const QByteArray rest = "Run=0\nHtml=0\nOfolder=\nSfolder=\nUnique=0\nAbsolute=0\n";
        QTest::newRow("comments")
            << QByteArray("# Velmora\n[Setup]\n; where it was\ntop=40\nleft=60 ; last run\n"
                          "# size\nW=320\nH=260\n")
            << QRect(60, 40, 320, 260)
            << "# Velmora\n[Setup]\n; where it was\ntop=40\nleft=60 ; last run\n# size\nW=400\n"
               "H=300\n"
                   + rest;
        QByteArray crlf = rest;
        crlf.replace("\n", "\r\n");
        QTest::newRow("other sections, unknown lines, CRLF, no last line break")
            << QByteArray("[Other]\r\nW=1\r\nnot a setting\r\n[Setup]\r\ntop=40\r\nleft=60\r\n"
                          "W=x,y\r\n[Setup\r\nH=10\r\n[Last]\r\nH=12")
            << QRect(60, 40, 251, 201)
            << "[Other]\r\nW=1\r\nnot a setting\r\n[Setup]\r\ntop=40\r\nleft=60\r\nW=400\r\n"
               "H=300\r\n"
                   + crlf + "[Setup\r\nH=10\r\n[Last]\r\nH=12";
        QTest::newRow("no section yet")
            << QByteArray("; settings\nW=320") << QRect(15, 15, 251, 201)
            << "; settings\nW=320\n\n[Setup]\ntop=15\nleft=15\nH=300\nW=400\n" + rest;
        QTest::newRow("a value twice")
            << QByteArray("[Setup]\nW=300\n[Setup]\nW=320\nH=260\n") << QRect(15, 15, 320, 260)
            << "[Setup]\nW=400\n[Setup]\nW=400\nH=300\ntop=15\nleft=15\n" + rest;
    }

    void keepsTheLinesAround()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QRect, frame);
        QFETCH(QByteArray, written);
        writeSettings(stored);
        {
            TMainForm window;
            show(window);
            QCOMPARE(window.frameGeometry(), frame);
            dragToOuterSize(window, QSize(400, 300));
            QTRY_COMPARE(window.frameGeometry().size(), QSize(400, 300));
            window.close();
        }
        QCOMPARE(ConfigFolders::read(m_folders->settingsFile()), written);
    }

    // A settings file that is a pipe is neither read nor written: opening it would wait for a
    // writer. The window starts with the defaults, and the pipe stays.
    void pipeInTheSettingsFilePlace()
    {
        const QString path = m_folders->settingsFile();
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QCOMPARE(mkfifo(name.constData(), 0600), 0);
        // Should anything wait on the pipe, this writer lets it go on and tells.
        std::atomic<bool> done = false;
        std::atomic<bool> someoneWaited = false;
        std::thread writer([&] {
            while (!done) {
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    someoneWaited = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        {
            TMainForm window;
            show(window);
            QCOMPARE(window.frameGeometry(), QRect(15, 15, 251, 201));
            window.close();
        }
        const bool opened =
            velmora::SettingsStore::openSetupKey(velmora::SettingsStore::Open::Creating)
                .has_value();
        done = true;
        writer.join();
        QVERIFY(!someoneWaited);
        QVERIFY(!opened);
        struct stat status = {};
        QCOMPARE(::stat(name.constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
    }

    // Texts go to the file as QSettings writes them and come back as it reads them, both ways.
    void textsAsQSettingsHasThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("path") << QStringLiteral("/home/me/my links.txt");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks around") << QStringLiteral("  a b\t ");
        QTest::newRow("list and comment marks") << QStringLiteral("a,b;c=d, e");
        QTest::newRow("quotes and backslashes") << QStringLiteral("C:\\dir\\\"x\" \\");
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc\r") + QChar(1)
                                                   + QStringLiteral("f") + QChar(0)
                                                   + QStringLiteral("7e") + QChar(0x1b);
        QTest::newRow("typed look") << QStringLiteral("@ByteArray(x)");
        QTest::newRow("at signs") << QStringLiteral("@@ @");
        QTest::newRow("beyond ASCII") << QStringLiteral("caf\u00E9 \u2713 \U0001D11E \u007F");
    }

    void textsAsQSettingsHasThem()
    {
        QFETCH(QString, text);
        const QString name = QStringLiteral("Ofolder");
        {
            QSettings settings(m_folders->settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Setup/") + name, text);
        }
        const auto read =
            velmora::SettingsStore::openSetupKey(velmora::SettingsStore::Open::IfExists);
        QVERIFY(read);
        QCOMPARE(read->readString(name), text);

        // Written by Velmora into a file of its own, read by QSettings from a copy of it.
        const QString copy = file(QStringLiteral("copy.conf"));
        QVERIFY(QFile::remove(m_folders->settingsFile()));
        auto written = velmora::SettingsStore::openSetupKey(velmora::SettingsStore::Open::Creating);
        QVERIFY(written);
        written->writeString(name, text);
        QVERIFY(QFile::copy(m_folders->settingsFile(), copy));
        const QVariant back =
            QSettings(copy, QSettings::IniFormat).value(QStringLiteral("Setup/") + name);
        QCOMPARE(back.typeId(), int(QMetaType::QString));
        QCOMPARE(back.toString(), text);
    }

    // Deferred writes land together at sync(); a refusal then names the first of them.
    void deferredWritesAreStoredTogether()
    {
        using velmora::SettingsStore;
        auto key = SettingsStore::openSetupKey(SettingsStore::Open::Creating);
        QVERIFY(key);
        key->deferWrites();
        key->writeInteger(QStringLiteral("top"), 7);
        key->writeString(QStringLiteral("Ofolder"), QStringLiteral("/tmp/a.htm"));
        QVERIFY(!QFile::exists(m_folders->settingsFile()));
        key->sync();
        QCOMPARE(ConfigFolders::read(m_folders->settingsFile()),
                 QByteArray("[Setup]\ntop=7\nOfolder=/tmp/a.htm\n"));

        QVERIFY(QFile::remove(m_folders->settingsFile()));
        auto refused = SettingsStore::openSetupKey(SettingsStore::Open::Creating);
        QVERIFY(refused);
        refused->deferWrites();
        refused->writeInteger(QStringLiteral("top"), 1);
        refused->writeInteger(QStringLiteral("left"), 2);
        // Tests run as root, whom no permission stops: a folder in the file's place does.
        QVERIFY(QDir().mkpath(m_folders->settingsFile()));
        try {
            refused->sync();
            QFAIL("the refused write was not reported");
        } catch (const velmora::SettingsError& error) {
            QCOMPARE(QString::fromStdString(error.what()),
                     QStringLiteral("Failed to set data for 'top'"));
        }
    }

    void storeOpensAMissingKeyOnlyWhenCreating()
    {
        using velmora::SettingsStore;
        QVERIFY(!SettingsStore::openSetupKey(SettingsStore::Open::IfExists));
        QVERIFY(!QFile::exists(m_folders->settingsFile()));
        auto key = SettingsStore::openSetupKey(SettingsStore::Open::Creating);
        QVERIFY(key);
        key->writeString(QStringLiteral("Sfolder"), QStringLiteral("/tmp/a b/links.txt"));
        key->deleteValue(QStringLiteral("Sfolder"));
        QVERIFY(SettingsStore::openSetupKey(SettingsStore::Open::IfExists));
        QCOMPARE(ConfigFolders::read(m_folders->settingsFile()), QByteArray("[Setup]\n"));
    }

    // Saving fails silently and the window closes all the same.
    void refusedSaveIsNotReported()
    {
        ConfigFolders::write(file(QStringLiteral("home/Dremholt")), "a file, not a folder");
        TMainForm window;
        show(window);
        ShownMessage seen;
        acceptNextMessageBox(seen);
        clickToolButton(&window, "ToolButton1");
        QVERIFY(!window.isVisible());
        QCOMPARE(dropPendingAnswers(), 1); // no message box came
        QVERIFY(!seen.shown);
    }
};

QTEST_MAIN(TestWindowSettings)
#include "test_WindowSettings.moc"
