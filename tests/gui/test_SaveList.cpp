#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QToolTip>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

#include "GuiTestSupport.h"
#include "LinkListModel.h"
#include "MainU.h"

using velmora::TMainForm;

namespace {

const QString kSaving = QStringLiteral("Saving file... please stand by");

#ifdef Q_OS_LINUX
// A tmpfs of 64 KiB mounted over a folder for as long as it lives.
class TinyFileSystem
{
public:
    explicit TinyFileSystem(const QString& folder)
        : m_folder(QFile::encodeName(folder))
    {
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k")
            != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    ~TinyFileSystem()
    {
        if (m_error.isEmpty()) {
            ::umount2(m_folder.constData(), MNT_DETACH);
        }
    }
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;

    // Empty once mounted.
    const QString& error() const { return m_error; }

private:
    QByteArray m_folder;
    QString m_error;
};
#endif

} // namespace

class TestSaveList : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // The window lists the anchors of `html`, opened through the Open dialog.
    void openPage(TMainForm& window, const QByteArray& html)
    {
        ::openPage(window, m_dir.path(), html);
        QVERIFY(findNamed<QToolButton>(&window, "SaveButton")->isEnabled());
    }

    static void saveAs(TMainForm& window, const QString& typed)
    {
        chooseInNextFileDialog(typed);
        clickToolButton(&window, "SaveButton");
        QVERIFY(waitForWorkToEnd(&window));
    }

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() { QCOMPARE(dropPendingAnswers(), 0); }

    void savesTheExactBytes_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("three links")
            << QByteArray("<a href=\"a.htm\"><a href=\"b.htm\"><a href=\"c.htm\">")
            << QByteArray("a.htm\r\nb.htm\r\nc.htm\r\n");
        QTest::newRow("one link") << QByteArray("<p><A HREF=\"Only.HTM\">x</a>")
                                  << QByteArray("only.htm\r\n");
        QTest::newRow("non-ASCII bytes")
            << QByteArray("<a href=\"caf\xE9.htm\"><a href=\"\xC3\xA9t\xC3\xA9 1.htm\">")
            << QByteArray("caf\xE9.htm\r\n\xC3\xA9t\xC3\xA9 1.htm\r\n");
    }

    void savesTheExactBytes()
    {
        QFETCH(QByteArray, html);
        QFETCH(QByteArray, saved);
        TMainForm window;
        openPage(window, html);
        const QString target = m_dir.filePath(QStringLiteral("links.txt"));
        QFile::remove(target);
        saveAs(window, target);
        QCOMPARE(readAll(target), saved);
        QCOMPARE(status(window), QStringLiteral("File: \"links.txt\" saved!"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A link of a gigabyte: shown cut short in the list and its tool tip, saved whole.
    void hugeLinkIsListedHoveredAndSavedWhole()
    {
        constexpr qint64 kLinkSize = qint64(1) << 30;
        const QByteArray block = QByteArray("0123456789abcdef").repeated(64 * 1024);
        const QString page = m_dir.filePath(QStringLiteral("huge.htm"));
        {
            QFile file(page);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("<a href=\"") > 0);
            for (qint64 written = 0; written < kLinkSize; written += block.size()) {
                QCOMPARE(file.write(block), block.size());
            }
            QVERIFY(file.write("\">x</a>") > 0);
        }
        TMainForm window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        chooseInNextFileDialog(page);
        clickToolButton(&window, "OpenButton");
        QVERIFY(waitForWorkToEnd(&window));
        QCOMPARE(status(window), QStringLiteral("1 links found"));

        auto* view = findNamed<QListView>(&window, "LNKListBox");
        const QModelIndex row = view->model()->index(0, 0);
        const QString shown = row.data(Qt::DisplayRole).toString();
        QVERIFY(shown.size() < 2100);
        QVERIFY(shown.startsWith(QLatin1String("0123456789abcdef")));
        QVERIFY(shown.endsWith(QStringLiteral("\u2026 (1073741824 bytes in all)")));
        view->viewport()->repaint();
        QHelpEvent hover(QEvent::ToolTip,
                         view->visualRect(row).center(),
                         view->viewport()->mapToGlobal(view->visualRect(row).center()));
        QCoreApplication::sendEvent(view->viewport(), &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), shown);
        QToolTip::hideText();

        const QString target = m_dir.filePath(QStringLiteral("huge.txt"));
        saveAs(window, target);
        QCOMPARE(status(window), QStringLiteral("File: \"huge.txt\" saved!"));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.size(), kLinkSize + 2);
        for (qint64 read = 0; read < kLinkSize; read += block.size()) {
            if (saved.read(block.size()) != block) {
                QFAIL(qPrintable(QStringLiteral("the saved link differs near byte %1").arg(read)));
            }
        }
        QCOMPARE(saved.readAll(), QByteArray("\r\n"));
        saved.close();
        QFile::remove(target);
        QFile::remove(page);
    }

    void replacesAnExistingFileWithoutAsking()
    {
        TMainForm window;
        openPage(window, "<a href=\"new.htm\">");
        const QString target =
            writeTestFile(m_dir.filePath(QStringLiteral("old.txt")), QByteArray(10000, 'x'));
        saveAs(window, target);
        QCOMPARE(readAll(target), QByteArray("new.htm\r\n"));
        QCOMPARE(status(window), QStringLiteral("File: \"old.txt\" saved!"));
    }

    void typedNameGetsTxt()
    {
        TMainForm window;
        openPage(window, "<a href=\"x.htm\">");
        saveAs(window, m_dir.filePath(QStringLiteral("list")));
        QCOMPARE(readAll(m_dir.filePath(QStringLiteral("list.txt"))), QByteArray("x.htm\r\n"));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("list"))));
        QCOMPARE(status(window), QStringLiteral("File: \"list.txt\" saved!"));
    }

    void cancelWritesNothing()
    {
        TMainForm window;
        openPage(window, "<a href=\"x.htm\">");
        const QStringList before = entries(m_dir.path());
        cancelNextFileDialog();
        clickToolButton(&window, "SaveButton");
        QCOMPARE(entries(m_dir.path()), before);
        QCOMPARE(status(window), QStringLiteral("1 links found"));
    }

    void refusedSaveIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("becomesFolder");
        QTest::newRow("folder missing") << QStringLiteral("missing/list.txt") << false;
        // The dialog steps into a folder typed as the name: this one appears only afterwards.
        QTest::newRow("target is a folder") << QStringLiteral("taken.txt") << true;
    }

    void refusedSaveIsReported()
    {
        QFETCH(QString, name);
        QFETCH(bool, becomesFolder);
        TMainForm window;
        openPage(window, "<a href=\"a.htm\"><a href=\"b.htm\">");
        const QString target = m_dir.filePath(name);
        const QStringList before = entries(m_dir.path());

        whenModalShown<QFileDialog>([target, becomesFolder](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
            QMetaObject::invokeMethod(dialog, "accept");
            if (becomesFolder && dialog->result() == QDialog::Accepted) {
                QDir().mkpath(target);
            }
        });
        ShownMessage seen;
        acceptNextMessageBox(seen);
        clickToolButton(&window, "SaveButton");
        QVERIFY(waitForWorkToEnd(&window));

        QCOMPARE(seen, errorReport(QStringLiteral("Cannot create file %1.").arg(target)));
        QCOMPARE(status(window), kSaving);
        QCOMPARE(window.linkListModel()->rowCount(), 2);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Nothing new beside the target, and the folder still empty.
        QStringList after = before;
        if (becomesFolder) {
            after << name;
            after.sort();
            QVERIFY(entries(target).isEmpty());
        }
        QCOMPARE(entries(m_dir.path()), after);
    }

    // A save that runs out of space must leave the old file as it was, however the file system
    // reports it (some only when the file is flushed or closed).
    void fullDiskKeepsTheOldFile()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs a Linux tmpfs");
#else
        const QString folder = m_dir.filePath(QStringLiteral("tiny"));
        QVERIFY(QDir().mkpath(folder));
        const TinyFileSystem tiny(folder);
        if (!tiny.error().isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("cannot mount a 64 KiB tmpfs (%1); this test needs "
                                            "root or CAP_SYS_ADMIN")
                                 .arg(tiny.error())));
        }
        const QByteArray old = "old.htm\r\nkept.htm\r\n";
        const QString target = writeTestFile(folder + QStringLiteral("/links.txt"), old);

        // About 128 KiB of links: twice what the file system holds.
        QByteArray html;
        for (int i = 0; i < 4000; ++i) {
            html += "<a href=\"page-" + QByteArray::number(i).rightJustified(6, '0')
                    + "-of-many.htm\">";
        }
        TMainForm window;
        openPage(window, html);
        ShownMessage seen;
        acceptNextMessageBox(seen);
        saveAs(window, target);

        QCOMPARE(seen,
                 errorReport(
                     QStringLiteral("Cannot write file %1: No space left on device.").arg(target)));
        QCOMPARE(status(window), kSaving);
        QCOMPARE(readAll(target), old);
        QCOMPARE(entries(folder), QStringList{QStringLiteral("links.txt")});
#endif
    }
};

QTEST_MAIN(TestSaveList)
#include "test_SaveList.moc"
