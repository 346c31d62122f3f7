#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "GuiTestSupport.h"
#include "MainU.h"
#include "ZipFixture.h"
#include "widgets/StatusLabel.h"

using velmora::StatusLabel;
using velmora::TMainForm;

class TestOpenLink : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        return writeTestFile(m_dir.filePath(name), bytes);
    }

    // A shown window listing the anchors of `html`, the keys going to the list.
    void openPage(TMainForm& window, const QByteArray& html)
    {
        ::openPage(window, m_dir.path(), html);
        QVERIFY(list(window)->model()->rowCount() > 0);
    }

    // A program that appends its arguments to `record`, made the desktop's default handler of
    // each of `types` (";" between them) in configuration folders of the test's own; `argument`
    // is its Exec line's field code. False when the program cannot be made runnable.
    bool installRecordingHandler(const QString& record,
                                 const QByteArray& types,
                                 const QByteArray& argument)
    {
        const QString recorder =
            writeFile(QStringLiteral("record"),
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.toUtf8() + "'\n");
        writeFile(QStringLiteral("data/applications/recorder.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.toUtf8()
                      + ' ' + argument + "\nMimeType=" + types + ";\n");
        QByteArray defaults = "[Default Applications]\n";
        for (const QByteArray& type : types.split(';')) {
            defaults += type + "=recorder.desktop\n";
        }
        writeFile(QStringLiteral("config/mimeapps.list"), defaults);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        return QFile::setPermissions(recorder, QFile::ReadOwner | QFile::ExeOwner);
    }

    static QListView* list(TMainForm& window)
    {
        return findNamed<QListView>(&window, "LNKListBox");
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
        QTest::newRow("program spelt as a folder")
            << QByteArray("setup.exe/") << QString()
            << "Not opened: this link would start a program.";
        QTest::newRow("missing") << QByteArray("missing.htm") << QString()
                                 << "Not opened: the file is not there.";
    }

    void doubleClickOpensOrSaysWhyNot()
    {
        QFETCH(QByteArray, link);
        QFETCH(QString, opened);
        QFETCH(QString, status);
        writeFile(QStringLiteral("sub/page 1.htm"), "");
        writeFile(QStringLiteral("setup.exe"), "");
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
        QCOMPARE(::status(window), status);
    }

    // In the default narrow window a refusal does not fit: it ends in an ellipsis, with the
    // whole sentence as the tool tip, and the window does not grow for it.
    void longStatusIsElidedWithAToolTip()
    {
        TMainForm window;
        openPage(window, "<a href=\"first.htm\"><a href=\"javascript:alert(1)\">");
        const int width = window.frameGeometry().width();
        doubleClickRow(window, 1);
        auto* line = findNamed<StatusLabel>(&window, "StatusText");
        const QString sentence =
            QStringLiteral("Not opened: Velmora opens only web, mail, FTP and file links, not "
                           "\"javascript:\".");
        QCOMPARE(line->text(), sentence);
        QVERIFY(line->isElided());
        QCOMPARE(line->toolTip(), sentence);
        QCOMPARE(window.frameGeometry().width(), width);

        window.resize(1600, window.height());
        QTRY_VERIFY(!line->isElided());
        QCOMPARE(line->toolTip(), QString());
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
        writeFile(QStringLiteral("one.htm"), "");
        openPage(window, "<a href=\"one.htm\"><a href=\"caf\xE9 2.htm\">");
        auto* view = list(window);
        QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList menu;
        for (const QAction* action : view->actions()) {
            menu << action->text();
        }
        QCOMPARE(menu,
                 QStringList({"Open link",
                              "Copy link",
                              "Copy all links",
                              "",
                              "Filter...",
                              "Unique links",
                              "Absolute links"}));

        // Nothing selected (though the list has a current row): nothing copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

        selectRow(window, 1);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("caf\u00E9 2.htm"));

        selectRow(window, 0);
        // Open link, then Copy link.
        for (QAction* action : view->actions().mid(0, 2)) {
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

        writeFile(QStringLiteral("my page.htm"), "");
        TMainForm window;
        openPage(window, "<a href=\"my page.htm?q=a b;c#x\">");
        doubleClickRow(window, 0);
        const QString expected = QStringLiteral("1\n%1/my%20page.htm#x\n")
                                     .arg(encoded(QUrl::fromLocalFile(m_dir.path())));
        const auto recorded = [&record] {
            QFile file(record);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(recorded(), expected, 10000);
    }

    // The real xdg-open, as a GNOME desktop runs it (through gio), with a recording program as
    // the default handler of every type involved: of all the spellings of a program below, none
    // may reach it, and the plain file that does arrives under its checked name.
    void realXdgOpenReceivesOnlyCheckedFiles()
    {
        if (QGuiApplication::platformName() != u"xcb") {
            QSKIP("needs an X server; the OpenLinkGnomeXdgOpen test runs this one under Xvfb");
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()) {
            QSKIP("xdg-open or gio is not installed");
        }
        const QString record = m_dir.filePath(QStringLiteral("handler.log"));
        QVERIFY(installRecordingHandler(record,
                                        "text/plain;text/html;inode/directory;"
                                        "application/x-executable;application/x-shellscript;"
                                        "application/x-desktop;application/octet-stream;"
                                        "application/x-sharedlib",
                                        "%u"));
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");

        const QString site = QFileInfo(m_dir.path()).canonicalFilePath();
        // Links are lower-cased when listed: absolute ones name the folder by a lower-case alias.
        const QString alias =
            QDir::tempPath()
            + QStringLiteral("/velmora-open-%1").arg(QCoreApplication::applicationPid());
        QFile::remove(alias);
        QVERIFY(QFile::link(site, alias));
        const auto removeAlias = qScopeGuard([&alias] { QFile::remove(alias); });
        const QByteArray sitePath = QUrl::fromLocalFile(alias).toEncoded().mid(7);
        writeFile(QStringLiteral("plain.txt"), "text\n");
        writeFile(QStringLiteral("script.sh"), "#!/bin/sh\ntouch /tmp/velmora-was-run\n");
        writeFile(QStringLiteral("app.desktop"),
                  "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/true\n");
        writeFile(QStringLiteral("launcher"),
                  "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/true\n");
        writeFile(QStringLiteral("shell-script"), "#!/bin/sh\necho hi\n");
        writeFile(QStringLiteral("payload"),
                  "\x7F"
                  "ELF");
        QVERIFY(QFile::setPermissions(m_dir.filePath(QStringLiteral("payload")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray refused[] = {
            "payload/",
            "script.sh/",
            "app.desktop/",
            "file:payload/",
            "payload/.",
            "payload\\",
            "file:///nonexistent/.." + sitePath + "/payload",
            "file://" + sitePath + "/plain.txt/../payload",
            "file://evilhost" + sitePath + "/payload",
            "file://localhost." + sitePath + "/payload",
            "launcher",
            "shell-script",
        };
        QByteArray html;
        for (const QByteArray& link : refused) {
            html += "<a href=\"" + link + "\">";
        }
        // Two spellings of the plain file, the second with a query that reads like a path.
        html += "<a href=\"sub/../plain.txt\"><a href=\"plain.txt?/../payload\">";

        TMainForm window;
        openPage(window, html);
        const int rows = list(window)->model()->rowCount();
        QCOMPARE(rows, int(std::size(refused)) + 2);
        QStringList statuses;
        for (int row = 0; row < rows; ++row) {
            // Far more rows than the window shows: chosen from the keyboard, as a user would.
            list(window)->setCurrentIndex(list(window)->model()->index(row, 0));
            QTest::keyClick(list(window), Qt::Key_Return);
            statuses << status(window);
        }
        // Each refused one says so; an open after a refusal leaves no stale refusal behind.
        QCOMPARE(statuses.filter(QStringLiteral("Not opened")).size(), int(std::size(refused)));
        QCOMPARE(statuses.mid(int(std::size(refused))),
                 QStringList(2, QString::number(rows) + QStringLiteral(" links found")));
        const auto recorded = [&record] {
            QFile file(record);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // The allowed links arrive; had a refused one been handed over, it would be there
        // before them, as the links were opened in order.
        const QString plain = site + QStringLiteral("/plain.txt\n");
        QTRY_COMPARE_WITH_TIMEOUT(recorded().size(), 2 * plain.size(), 10000);
        QTest::qWait(500);
        QCOMPARE(recorded(), plain + plain);
    }

    // The real xdg-open, with a recording program as the default handler of the archive and
    // program types: a program whose name says document must not reach it, whether the
    // desktop judges by the shared MIME database (GNOME, through gio) or by `file`'s magic
    // (a desktop xdg-open does not know), while a zip document does.
    void realXdgOpenSeesNoProgramByContent()
    {
        if (QGuiApplication::platformName() != u"xcb") {
            QSKIP("needs an X server; the OpenLinkByContentXdgOpen test runs this one under Xvfb");
        }
        for (const char* tool : {"xdg-open", "gio", "file"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                QSKIP("xdg-open, gio or file is not installed");
            }
        }
        const QString record = m_dir.filePath(QStringLiteral("handler.log"));
        QVERIFY(installRecordingHandler(record,
                                        "application/zip;application/x-java-archive;"
                                        "application/java-archive;text/html;"
                                        "application/x-ms-dos-executable;application/x-dosexec;"
                                        "application/octet-stream",
                                        "%f"));
        for (const char* variable : {"DESKTOP_SESSION",
                                     "KDE_FULL_SESSION",
                                     "GNOME_DESKTOP_SESSION_ID",
                                     "MATE_DESKTOP_SESSION_ID"}) {
            qunsetenv(variable);
        }

        writeFile(QStringLiteral("archive.zip"), javaArchive());
        writeFile(QStringLiteral("archive.html"), javaArchive());
        writeFile(QStringLiteral("program.html"), QByteArray("MZ\x90\0\x03\0\0\0", 8));
        writeFile(QStringLiteral("document.zip"), zipArchive({{"readme.txt", "hi", {}}}));
        TMainForm window;
        openPage(window,
                 "<a href=\"archive.zip\"><a href=\"archive.html\"><a href=\"program.html\">"
                 "<a href=\"document.zip\">");
        const auto recorded = [&record] {
            QFile file(record);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const QString document =
            QFileInfo(m_dir.filePath(QStringLiteral("document.zip"))).canonicalFilePath() + u'\n';
        QString expected;
        for (const QByteArray& desktop : {QByteArray(), QByteArray("GNOME")}) {
            if (desktop.isEmpty()) {
                qunsetenv("XDG_CURRENT_DESKTOP");
            } else {
                qputenv("XDG_CURRENT_DESKTOP", desktop);
            }
            QStringList statuses;
            for (int row = 0; row < 4; ++row) {
                list(window)->setCurrentIndex(list(window)->model()->index(row, 0));
                QTest::keyClick(list(window), Qt::Key_Return);
                statuses << status(window);
            }
            // A program handed over would arrive about when the document does.
            expected += document;
            QTRY_COMPARE_WITH_TIMEOUT(recorded().count(document), expected.count(document), 10000);
            QTest::qWait(500);
            QCOMPARE(recorded(), expected);
            QCOMPARE(statuses,
                     QStringList(3, QStringLiteral("Not opened: this link would start a program."))
                         << QStringLiteral("4 links found"));
        }
    }
};

QTEST_MAIN(TestOpenLink)
#include "test_OpenLink.moc"
