#include <memory>
#include <optional>

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QProgressBar>
#include <QTemporaryDir>

#include "GuiTestSupport.h"
#include "HeldWork.h"
#include "LinkFileJobs.h"
#include "LinkListModel.h"
#include "MainU.h"
#include "WorkControl.h"
#include "platform/NativePath.h"

using velmora::TMainForm;

namespace {

// Counts the paint events a widget gets.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

enum class Ending { ToTheEnd, CancelButton, EscKey, ExitButton, WindowDestroyed };

} // namespace

class TestLongWork : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // A page that takes many blocks to read, and its links as a links list file.
    QString m_page;
    QByteArray m_pageList;
    static constexpr int kAnchors = 65536;
    // A page long enough for Unique to be worked out on the worker, each link in it twice.
    QString m_twice;
    static constexpr int kTwiceAnchors = 70000;

    static bool enabled(TMainForm& window, const char* name)
    {
        return findNamed<QToolButton>(&window, name)->isEnabled();
    }
    // What changes the list or how a file is read, all held alike while a job runs.
    static QList<bool> listCommandsEnabled(TMainForm& window)
    {
        auto* list = findNamed<QListView>(&window, "LNKListBox");
        return {enabled(window, "OptionsHtml"),
                list->findChild<QAction*>(QStringLiteral("UniqueAction"))->isEnabled(),
                list->findChild<QAction*>(QStringLiteral("AbsoluteAction"))->isEnabled(),
                findNamed<QLineEdit>(&window, "FilterEdit")->isEnabled()};
    }
    static QProgressBar* bar(TMainForm& window)
    {
        return findNamed<QProgressBar>(&window, "WorkProgressBar");
    }
    static Qt::CursorShape cursor()
    {
        const QCursor* shown = QApplication::overrideCursor();
        return shown == nullptr ? Qt::ArrowCursor : shown->shape();
    }
    static void showWindow(TMainForm& window)
    {
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    static void open(TMainForm& window, const QString& page)
    {
        window.openFile(page);
        QVERIFY(waitForWorkToEnd(&window));
    }
    static void end(TMainForm& window, HeldWork& held, Ending ending)
    {
        switch (ending) {
            case Ending::ToTheEnd:
                held.releaseAll();
                break;
            case Ending::CancelButton:
                QTest::mouseClick(findNamed<QPushButton>(&window, "CancelButton"), Qt::LeftButton);
                break;
            case Ending::EscKey:
                QTest::keyClick(findNamed<QListView>(&window, "LNKListBox"), Qt::Key_Escape);
                break;
            case Ending::ExitButton:
                clickToolButton(&window, "ToolButton1");
                QVERIFY(!window.isVisible());
                return;
            case Ending::WindowDestroyed:
                return;
        }
        QVERIFY(waitForWorkToEnd(&window));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QByteArray html;
        for (int i = 0; i < kAnchors; ++i) {
            const QByteArray link = "https://example.com/pages/page-"
                                    + QByteArray::number(i).rightJustified(6, '0') + ".htm";
            html += "<li><a href=\"" + link + "\">Page " + QByteArray::number(i) + "</a></li>\n";
            m_pageList += link + "\r\n";
        }
        m_page = writeTestFile(m_dir.filePath(QStringLiteral("big.htm")), html);
        QByteArray twice;
        for (int i = 0; i < kTwiceAnchors; ++i) {
            twice += "<a href=\"p" + QByteArray::number(i / 2) + ".htm\">\n";
        }
        m_twice = writeTestFile(m_dir.filePath(QStringLiteral("twice.htm")), twice);
    }
    void cleanup()
    {
        QCOMPARE(dropPendingAnswers(), 0);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void heldReadShowsProgress_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("read to the end") << Ending::ToTheEnd;
        QTest::newRow("Cancel button") << Ending::CancelButton;
        QTest::newRow("Esc key") << Ending::EscKey;
    }

    void heldReadShowsProgress()
    {
        QFETCH(Ending, ending);
        std::optional<HeldWork> held;
        TMainForm window;
        showWindow(window);
        // A list already shown, for the read to replace.
        open(window, writeTestFile(m_dir.filePath(QStringLiteral("small.htm")), "<a href=x>"));
        QVERIFY(enabled(window, "SaveButton"));

        held.emplace();
        window.openFile(m_page);
        // At once, as before the work moved off the window's thread.
        QCOMPARE(window.linkListModel()->rowCount(), 0);
        QCOMPARE(status(window), QStringLiteral("Extracting links from the file..."));
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora - big.htm"));
        QCOMPARE(cursor(), Qt::WaitCursor);
        QVERIFY(!enabled(window, "OpenButton"));
        QVERIFY(!enabled(window, "SaveButton"));
        QCOMPARE(listCommandsEnabled(window), QList<bool>(4, false));
        QVERIFY(enabled(window, "ToolButton1"));
        QVERIFY(enabled(window, "ToolButton9"));

        QTRY_COMPARE(held->blocksReached(), 1);
        QTRY_VERIFY(bar(window)->isVisible()); // after about half a second
        const int first = bar(window)->value();
        QVERIFY2(first > 0 && first < bar(window)->maximum(), qPrintable(QString::number(first)));

        // The window answers: it lays itself out and paints again.
        auto* list = findNamed<QListView>(&window, "LNKListBox");
        const PaintCounter paints(list->viewport());
        const int width = list->width();
        window.resize(window.size() + QSize(60, 40));
        QTRY_VERIFY(paints.count > 0);
        QCOMPARE(list->width(), width + 60);

        held->releaseBlock();
        QTRY_COMPARE(held->blocksReached(), 2);
        QTRY_VERIFY(bar(window)->value() > first);
        QCOMPARE(window.linkListModel()->rowCount(), 0); // nothing half-read

        end(window, *held, ending);
        QVERIFY(!bar(window)->isVisible());
        QCOMPARE(cursor(), Qt::ArrowCursor);
        QVERIFY(enabled(window, "OpenButton"));
        QCOMPARE(listCommandsEnabled(window), QList<bool>(4, true));
        if (ending == Ending::ToTheEnd) {
            QCOMPARE(window.linkListModel()->rowCount(), kAnchors);
            QCOMPARE(status(window), QStringLiteral("%1 links found").arg(kAnchors));
            QVERIFY(enabled(window, "SaveButton"));
        } else {
            QCOMPARE(window.linkListModel()->rowCount(), 0);
            QCOMPARE(status(window), QStringLiteral("Cancelled"));
            QVERIFY(!enabled(window, "SaveButton"));
        }
    }

    // A drop is refused while a file is read, and not kept for later either.
    void dropWhileReadingIsRefused()
    {
        HeldWork held;
        TMainForm window;
        showWindow(window);
        const QString other =
            writeTestFile(m_dir.filePath(QStringLiteral("other.htm")), "<a href=o>");
        window.openFile(m_page);
        QTRY_COMPARE(held.blocksReached(), 1);

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(other)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &enter);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&window, &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(status(window), QStringLiteral("Busy: the dropped file was not opened"));

        held.releaseAll();
        QVERIFY(waitForWorkToEnd(&window));
        QTest::qWait(50); // room for a queued open, were there one
        QVERIFY(waitForWorkToEnd(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora - big.htm"));
        QCOMPARE(window.linkListModel()->rowCount(), kAnchors);
        QCOMPARE(status(window), QStringLiteral("%1 links found").arg(kAnchors));
    }

    void closingStopsARead_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("Exit button") << Ending::ExitButton;
        QTest::newRow("window destroyed") << Ending::WindowDestroyed;
    }

    // No question, no message, no hang: the window goes and the worker with it.
    void closingStopsARead()
    {
        QFETCH(Ending, ending);
        HeldWork held;
        auto window = std::make_unique<TMainForm>();
        showWindow(*window);
        window->openFile(m_page);
        QTRY_COMPARE(held.blocksReached(), 1);
        end(*window, held, ending);
        window.reset();
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(held.blocksReached(), 1);
    }

    void togglesAfterAStoppedReadListNothing_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("toggle");
        for (const bool cancelled : {true, false}) {
            for (const char* toggle : {"UniqueAction", "AbsoluteAction", "OptionsHtml"}) {
                QTest::addRow("%s, %s", cancelled ? "cancelled" : "file gone", toggle)
                    << cancelled << QString::fromLatin1(toggle);
            }
        }
    }

    // A read that did not end leaves no file open: the previous one is not listed again, and a
    // toggle claims no links.
    void togglesAfterAStoppedReadListNothing()
    {
        QFETCH(bool, cancelled);
        QFETCH(QString, toggle);
        std::optional<HeldWork> held;
        TMainForm window;
        showWindow(window);
        open(window, writeTestFile(m_dir.filePath(QStringLiteral("small.htm")), "<a href=x>"));

        if (cancelled) {
            held.emplace();
            window.openFile(m_page);
            QTRY_COMPARE(held->blocksReached(), 1);
            end(window, *held, Ending::CancelButton);
            QCOMPARE(status(window), QStringLiteral("Cancelled"));
            held.reset(); // a read the toggle might start runs freely
        } else {
            ShownMessage seen;
            acceptNextMessageBox(seen);
            window.openFile(m_dir.filePath(QStringLiteral("gone.htm")));
            QVERIFY(waitForWorkToEnd(&window));
            QVERIFY(seen.shown);
        }
        const QString statusBefore = status(window);

        // On and off again.
        for (int click = 0; click < 2; ++click) {
            if (toggle == u"OptionsHtml") {
                clickToolButton(&window, "OptionsHtml");
            } else {
                findNamed<QListView>(&window, "LNKListBox")->findChild<QAction*>(toggle)->trigger();
            }
            QVERIFY(waitForWorkToEnd(&window));
            QCOMPARE(window.linkListModel()->rowCount(), 0);
            QCOMPARE(status(window), statusBefore);
        }
        QVERIFY(window.linksSource().isEmpty());
    }

    void uniqueOnALongListRunsAsAJob_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("worked out") << Ending::ToTheEnd;
        QTest::newRow("Cancel button") << Ending::CancelButton;
    }

    // Unique on a long list is worked out on the worker; stopped, the list and the toggle stay as
    // they were.
    void uniqueOnALongListRunsAsAJob()
    {
        QFETCH(Ending, ending);
        std::optional<HeldWork> held;
        TMainForm window;
        showWindow(window);
        open(window, m_twice);
        const QString found = QStringLiteral("%1 links found").arg(kTwiceAnchors);
        QCOMPARE(status(window), found);

        held.emplace();
        auto* unique = findNamed<QListView>(&window, "LNKListBox")
                           ->findChild<QAction*>(QStringLiteral("UniqueAction"));
        unique->trigger();
        QTRY_COMPARE(held->blocksReached(), 1);
        QCOMPARE(cursor(), Qt::WaitCursor);
        QVERIFY(!enabled(window, "OpenButton"));
        QCOMPARE(listCommandsEnabled(window), QList<bool>(4, false));
        QCOMPARE(window.linkListModel()->rowCount(), kTwiceAnchors); // as before, meanwhile

        end(window, *held, ending);
        QCOMPARE(cursor(), Qt::ArrowCursor);
        QCOMPARE(listCommandsEnabled(window), QList<bool>(4, true));
        if (ending == Ending::ToTheEnd) {
            QVERIFY(unique->isChecked());
            QCOMPARE(window.linkListModel()->rowCount(), kTwiceAnchors / 2);
            QCOMPARE(status(window),
                     QStringLiteral("%1, %2 of %3 links shown")
                         .arg(found)
                         .arg(kTwiceAnchors / 2)
                         .arg(kTwiceAnchors));
        } else {
            QVERIFY(!unique->isChecked());
            QCOMPARE(window.linkListModel()->rowCount(), kTwiceAnchors);
            QCOMPARE(status(window), found);
        }
    }

    // A short list whose links Absolute joins to a base of a megabyte is worked out on the
    // worker too, where Cancel reaches it: at once it would hold the window for seconds.
    void uniqueUnderALongBaseRunsAsAJob()
    {
        const QString page = m_dir.filePath(QStringLiteral("long-base.htm"));
        QByteArray html =
            "<base href=\"http://example.com/" + QByteArray(1024 * 1024, 'd') + "/\">";
        for (int i = 0; i < 200; ++i) {
            html += "<a href=\"page" + QByteArray::number(i % 100) + ".htm\">";
        }
        writeTestFile(page, html);
        std::optional<HeldWork> held;
        TMainForm window;
        showWindow(window);
        if (!shownDown(window, "OptionsHtml")) {
            clickToolButton(&window, "OptionsHtml");
        }
        open(window, page);
        QCOMPARE(status(window), QStringLiteral("200 links found"));
        auto* view = findNamed<QListView>(&window, "LNKListBox");
        view->findChild<QAction*>(QStringLiteral("AbsoluteAction"))->trigger();

        held.emplace();
        auto* unique = view->findChild<QAction*>(QStringLiteral("UniqueAction"));
        unique->trigger();
        QTRY_COMPARE(held->blocksReached(), 1);
        QCOMPARE(cursor(), Qt::WaitCursor);
        end(window, *held, Ending::CancelButton);
        QVERIFY(!unique->isChecked());
        QCOMPARE(window.linkListModel()->rowCount(), 200);
    }

    // A long list answers as a short one: the keys move the current row (and the selection)
    // and keep it in view, the last row is reached, and a click selects the row under it.
    void longListAnswersKeysAndClicks()
    {
        TMainForm window;
        showWindow(window);
        open(window, m_page);
        auto* list = findNamed<QListView>(&window, "LNKListBox");
        list->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), list);
        const auto row = [list](int number) { return list->model()->index(number, 0); };
        const auto current = [list] {
            const auto selected = list->selectionModel()->selectedRows();
            return selected.size() == 1 && selected.constFirst() == list->currentIndex()
                       ? list->currentIndex().row()
                       : -1;
        };
        // Top to bottom: a row may be wider than the view.
        const auto inView = [list](const QModelIndex& index) {
            const QRect rect = list->visualRect(index);
            return rect.top() >= 0 && rect.bottom() <= list->viewport()->rect().bottom();
        };

        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(current(), 1);
        QTest::keyClick(list, Qt::Key_PageDown);
        QVERIFY(current() > 2);
        QVERIFY(inView(list->currentIndex()));
        QVERIFY(!inView(row(current() + 1)));

        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(current(), kAnchors - 1);
        QVERIFY(inView(row(kAnchors - 1)));
        const QRect last = list->visualRect(row(kAnchors - 1));
        QCOMPARE(list->indexAt(last.center()), row(kAnchors - 1));
        QCOMPARE(list->indexAt(last.center() - QPoint(0, last.height())), row(kAnchors - 2));
        QVERIFY(!list->indexAt(last.center() + QPoint(0, last.height())).isValid());
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(current(), kAnchors - 2);

        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(current(), 0);
        QCOMPARE(list->visualRect(row(0)).top(), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row(2)).center());
        QCOMPARE(current(), 2);
        QCOMPARE(list->model()->data(list->currentIndex()).toString(),
                 QStringLiteral("https://example.com/pages/page-000002.htm"));
    }

    // On a long list the filter is worked out on the worker, matching the links resolved: the
    // list shows the last rows meanwhile, typing goes on and starts the job again, and Cancel
    // leaves the filter as shown.
    void filterOnALongListRunsAsAJob()
    {
        std::optional<HeldWork> held;
        TMainForm window;
        showWindow(window);
        open(window, m_twice);
        const QString found = QStringLiteral("%1 links found").arg(kTwiceAnchors);
        auto* list = findNamed<QListView>(&window, "LNKListBox");
        list->findChild<QAction*>(QStringLiteral("AbsoluteAction"))->trigger();

        held.emplace();
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        auto* field = findNamed<QLineEdit>(&window, "FilterEdit");
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // Spans the folder's last "/" and the links as written.
        QTest::keyClicks(field, QStringLiteral("/P12"));
        QTRY_COMPARE(held->blocksReached(), 2); // "/" stopped by the next key, "/P12" held
        QCOMPARE(window.linkListModel()->rowCount(), kTwiceAnchors);
        QCOMPARE(status(window), found);
        QCOMPARE(cursor(), Qt::ArrowCursor);
        QVERIFY(field->isEnabled());
        QVERIFY(!enabled(window, "OpenButton"));
        QVERIFY(!enabled(window, "SaveButton"));

        QTest::keyClicks(field, QStringLiteral("34"));
        QTRY_COMPARE(held->blocksReached(), 3);
        held->releaseBlock();
        held->releaseBlock();
        held->releaseBlock();
        QVERIFY(waitForWorkToEnd(&window));
        // p1234.htm and p12340.htm to p12349.htm, each twice.
        QCOMPARE(window.linkListModel()->rowCount(), 22);
        QCOMPARE(status(window),
                 QStringLiteral("%1, 22 of %2 links shown").arg(found).arg(kTwiceAnchors));
        QVERIFY(listed(window).constFirst().endsWith(QStringLiteral("/p1234.htm")));
        QVERIFY(enabled(window, "SaveButton"));

        // A text that is not a longer form of the last goes through every link again.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("p"));
        QTRY_COMPARE(held->blocksReached(), 4);
        QTRY_VERIFY(bar(window)->isVisible());
        end(window, *held, Ending::CancelButton);
        QCOMPARE(field->text(), QStringLiteral("/P1234"));
        QCOMPARE(window.linkListModel()->rowCount(), 22);

        // Esc in the field is the field's, job or not: it clears the filter and hides it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("q"));
        QTRY_COMPARE(held->blocksReached(), 5);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(waitForWorkToEnd(&window));
        QVERIFY(!field->isVisible());
        QCOMPARE(window.linkListModel()->rowCount(), kTwiceAnchors);
        QCOMPARE(status(window), found);
    }

    void stoppedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("saved to the end") << Ending::ToTheEnd;
        QTest::newRow("Cancel button") << Ending::CancelButton;
        QTest::newRow("Exit button") << Ending::ExitButton;
        QTest::newRow("window destroyed") << Ending::WindowDestroyed;
    }

    void stoppedSaveKeepsTheOldFile()
    {
        QFETCH(Ending, ending);
        std::optional<HeldWork> held;
        auto window = std::make_unique<TMainForm>();
        showWindow(*window);
        open(*window, m_page);
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        const QByteArray old = "old.htm\r\nkept.htm\r\n";
        const QString target = writeTestFile(folder + QStringLiteral("/links.txt"), old);

        held.emplace();
        chooseInNextFileDialog(target);
        clickToolButton(window.get(), "SaveButton");
        QTRY_COMPARE(held->blocksReached(), 1);
        QCOMPARE(status(*window), QStringLiteral("Saving file... please stand by"));
        QCOMPARE(cursor(), Qt::WaitCursor);
        QVERIFY(!enabled(*window, "OpenButton"));
        QVERIFY(!enabled(*window, "SaveButton"));
        QCOMPARE(listCommandsEnabled(*window), QList<bool>(4, false));
        QTRY_VERIFY(bar(*window)->isVisible());
        QVERIFY(bar(*window)->value() > 0);
        held->releaseBlock();
        QTRY_COMPARE(held->blocksReached(), 2);
        // Midway: the new list is being written beside the old one.
        QCOMPARE(entries(folder).size(), 2);

        end(*window, *held, ending);
        if (ending == Ending::WindowDestroyed) {
            window.reset();
        }
        if (ending == Ending::ToTheEnd) {
            QCOMPARE(readAll(target), m_pageList);
            QCOMPARE(status(*window), QStringLiteral("File: \"links.txt\" saved!"));
        } else {
            QCOMPARE(readAll(target), old);
        }
        QCOMPARE(entries(folder), QStringList{QStringLiteral("links.txt")});
        if (ending == Ending::CancelButton) {
            QCOMPARE(status(*window), QStringLiteral("Cancelled"));
            QCOMPARE(window->linkListModel()->rowCount(), kAnchors);
            QVERIFY(enabled(*window, "SaveButton"));
            QCOMPARE(listCommandsEnabled(*window), QList<bool>(4, true));
            QVERIFY(!bar(*window)->isVisible());
        }
    }

    // A row weighs its link as found, but with Absolute on a long base makes the link written
    // hundreds of kilobytes: a stop is heard within a few such rows, not after 64 KiB of weight.
    void stopHeardWithinAFewLongRows()
    {
        const std::string link(256 * 1024, 'x');
        velmora::WorkControl control;
        control.requestStop();
        std::size_t made = 0;
        bool replaced = false;
        const QString target = m_dir.filePath(QStringLiteral("long-rows.txt"));
        const auto outcome = velmora::writeLinkFile(
            velmora::toNativePath(target),
            velmora::ExportFormat::List,
            200,
            [&](std::size_t) {
                ++made;
                return velmora::OutputRecord{link, {}, 0, {}};
            },
            [](std::size_t) { return std::uint64_t{10}; },
            &control,
            replaced);
        QCOMPARE(outcome, velmora::ScanOutcome::Stopped);
        QVERIFY2(made <= 4, qPrintable(QString::number(made)));
        QVERIFY(!QFile::exists(target));
    }
};

QTEST_MAIN(TestLongWork)
#include "test_LongWork.moc"
