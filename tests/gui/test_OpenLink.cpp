#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>

#include "GuiTestSupport.h"
#include "MainU.h"

class TestOpenLink : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        return writeTestFile(m_dir.filePath(name), bytes);
    }

    // A shown window listing the anchors of `html`, opened through the Open dialog.
    void openPage(TMainForm& window, const QByteArray& html)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        chooseInNextFileDialog(writeFile(QStringLiteral("index.htm"), html));
        clickToolButton(&window, "OpenButton");
        QVERIFY(waitForWorkToEnd(&window));
        auto* view = list(window);
        QVERIFY(view->model()->rowCount() > 0);
        // The keys go where a user's would: to the list, in the active window (which the closed
        // dialog may still hold for a moment).
        window.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        view->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), view);
        QTRY_VERIFY(!view->visualRect(view->model()->index(0, 0)).isEmpty());
    }

    static QListView* list(TMainForm& window)
    {
        return findNamed<QListView>(&window, "LNKListBox");
    }
    static QString status(TMainForm& window)
    {
        return findNamed<QLabel>(&window, "StatusText")->text();
    }
    static QPoint rowCentre(TMainForm& window, int row)
    {
        auto* view = list(window);
        return view->visualRect(view->model()->index(row, 0)).center();
    }
    // Through the window, as the system delivers it: press, release, press, double-click.
    static void doubleClickAt(TMainForm& window, QPoint inViewport)
    {
        const QPoint pos = list(window)->viewport()->mapTo(&window, inViewport);
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, pos);
    }
    static void doubleClickRow(TMainForm& window, int row)
    {
        doubleClickAt(window, rowCentre(window, row));
    }
    static void selectRow(TMainForm& window, int row)
    {
        QTest::mouseClick(list(window)->viewport(), Qt::LeftButton, {}, rowCentre(window, row));
    }
    static QString encoded(const QUrl& url) { return QString::fromLatin1(url.toEncoded()); }

private Q_SLOTS:
    void cleanup() { QCOMPARE(dropPendingAnswers(), 0); }

    void doubleClickOpensOrSaysWhyNot_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("status");
        const QString found = QStringLiteral("2 links found");
        QTest::newRow("relative, with fragment")
            << QByteArray("sub/page%201.htm#top") << "{dir}/sub/page%201.htm#top" << found;
        QTest::newRow("web") << QByteArray("https://example.com/a?b=1")
                             << "https://example.com/a?b=1" << found;
        QTest::newRow("root-relative")
            << QByteArray("/index.htm") << QString()
            << "Not opened: a link starting with \"/\" has no base to resolve against in a local "
               "file.";
        QTest::newRow("javascript")
            << QByteArray("javascript:alert(1)") << QString()
            << "Not opened: Velmora opens only web, mail, FTP and file links, not "
               "\"javascript:\".";
        QTest::newRow("program") << QByteArray("setup.exe") << QString()
                                 << "Not opened: this link would start a program.";
    }

    void doubleClickOpensOrSaysWhyNot()
    {
        QFETCH(QByteArray, link);
        QFETCH(QString, opened);
        QFETCH(QString, status);
        RecordingShellOpen shell;
        TMainForm window;
        openPage(window, "<a href=\"first.htm\"><a href=\"" + link + "\">");
        doubleClickRow(window, 1);
        const QString dir = QString::fromLatin1(QUrl::fromLocalFile(m_dir.path()).toEncoded());
        QStringList reached;
        for (const QUrl& url : shell.opened) {
            reached << encoded(url);
        }
        QCOMPARE(reached,
                 opened.isEmpty() ? QStringList()
                                  : QStringList{QString(opened).replace("{dir}", dir)});
        QCOMPARE(TestOpenLink::status(window), status);
    }

    void enterOpensTheSelectedLink()
    {
        RecordingShellOpen shell;
        TMainForm window;
        openPage(window, "<a href=\"a.htm\"><a href=\"http://example.com/\">");
        selectRow(window, 1);
        QVERIFY(shell.opened.empty());
        QTest::keyClick(list(window), Qt::Key_Return);
        QTest::keyClick(list(window), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(shell.opened, std::vector<QUrl>(2, QUrl(QStringLiteral("http://example.com/"))));
    }

    void nothingSelectedOpensNothing()
    {
        RecordingShellOpen shell;
        TMainForm window;
        openPage(window, "<a href=\"a.htm\">");
        auto* view = list(window);
        QVERIFY(!view->selectionModel()->hasSelection());
        // Below the only row: empty space.
        const QPoint below = rowCentre(window, 0) + QPoint(0, 5 * view->sizeHintForRow(0));
        QVERIFY(!view->indexAt(below).isValid());
        doubleClickAt(window, below);
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(shell.opened.empty());
        QCOMPARE(status(window), QStringLiteral("1 links found"));
    }

    void copyAndContextMenu()
    {
        RecordingShellOpen shell;
        TMainForm window;
        openPage(window, "<a href=\"one.htm\"><a href=\"caf\xE9 2.htm\">");
        auto* view = list(window);
        QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList menu;
        for (const QAction* action : view->actions()) {
            menu << action->text();
        }
        QCOMPARE(menu, QStringList({"Open link", "Copy link"}));

        // Nothing selected (though the list has a current row): nothing copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

        selectRow(window, 1);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("caf\u00E9 2.htm"));

        selectRow(window, 0);
        for (QAction* action : view->actions()) {
            action->trigger();
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one.htm"));
        QCOMPARE(shell.opened, std::vector<QUrl>{QUrl::fromLocalFile(m_dir.filePath("one.htm"))});
    }

    // The one test through Qt's own desktop services, which start xdg-open with the address as
    // its only argument. Qt looks for xdg-open on PATH before anything else (BROWSER and the
    // desktop only matter without it) and remembers what it found, so the recorder is put first
    // on PATH before anything in this process opens a link.
    void desktopServicesRunXdgOpen()
    {
        if (QGuiApplication::platformName() == u"offscreen"
            || QGuiApplication::platformName() == u"minimal") {
            QSKIP("Qt's offscreen platform has no desktop services; the OpenLinkOnX11 test runs "
                  "this one under Xvfb");
        }
        // Qt splits the launcher's path at blanks: the recorder's folder must have none.
        QVERIFY(!m_dir.path().contains(u' '));
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString record = m_dir.filePath(QStringLiteral("xdg-open.args"));
        const QString script = bin + QStringLiteral("/xdg-open");
        writeFile(QStringLiteral("bin/xdg-open"),
                  "#!/bin/sh\n"
                  "printf '%s\\n' \"$#\" \"$@\" > \"$0.part\" && mv \"$0.part\" '"
                      + record.toUtf8() + "'\n");
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner));
        qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));

        TMainForm window;
        openPage(window, "<a href=\"my page.htm?q=a b;c#x\">");
        doubleClickRow(window, 0);
        const QString expected = QStringLiteral("1\n%1/my%20page.htm?q=a%20b;c#x\n")
                                     .arg(encoded(QUrl::fromLocalFile(m_dir.path())));
        const auto recorded = [&record] {
            QFile file(record);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(recorded(), expected, 10000);
    }
};

QTEST_MAIN(TestOpenLink)
#include "test_OpenLink.moc"
