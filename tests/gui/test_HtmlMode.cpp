// The HTML mode toggle: it re-reads the open file, is remembered, and its links open against the
// page's <base href> under every refusal rule of the classic mode.

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>
#include <QToolButton>

#include "GuiTestSupport.h"
#include "LinkListModel.h"
#include "MainU.h"
#include "WindowSettings.h"
#include "ZipFixture.h"

using velmora::TMainForm;

class TestHtmlMode : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void cleanup() { QCOMPARE(dropPendingAnswers(), 0); }

    void toggleRereadsTheOpenFileAndIsRemembered()
    {
        const QByteArray page =
            "<a class=\"x\" href=\"One.htm\">1</a><!-- <a href=\"no.htm\"> -->\n"
            "<A\nHREF=two.htm><a href=\"three.htm?a=1&amp;b=2\">";
        {
            TMainForm window;
            QVERIFY(!shownDown(window, "OptionsHtml")); // off by default
            QCOMPARE(findNamed<QToolButton>(&window, "OptionsHtml")->toolTip(),
                     QStringLiteral("Read as HTML (every link, as a browser sees it)"));
            openPage(window, m_dir.path(), page);
            QCOMPARE(listed(window), (QStringList{"no.htm", "three.htm?a=1&amp;b=2"}));

            clickToolButton(&window, "OptionsHtml");
            QVERIFY(waitForWorkToEnd(&window));
            QVERIFY(shownDown(window, "OptionsHtml"));
            QCOMPARE(listed(window), (QStringList{"One.htm", "two.htm", "three.htm?a=1&b=2"}));
            QCOMPARE(status(window), QStringLiteral("3 links found"));
            clickToolButton(&window, "ToolButton1");
        }
        QVERIFY(velmora::WindowSettings::load().html);
        {
            TMainForm window;
            QVERIFY(shownDown(window, "OptionsHtml"));
            openPage(window, m_dir.path(), page);
            QCOMPARE(listed(window).size(), 3);
            clickToolButton(&window, "OptionsHtml");
            QVERIFY(waitForWorkToEnd(&window));
            QCOMPARE(listed(window).size(), 2);
            QCOMPARE(status(window), QStringLiteral("2 links found"));
            clickToolButton(&window, "ToolButton1");
        }
        QVERIFY(!velmora::WindowSettings::load().html);
    }

    void linksOpenAgainstTheBaseHref_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("status");
        QTest::newRow("web base, relative link")
            << QByteArray("http://example.com/docs/") << QByteArray("page.htm")
            << "http://example.com/docs/page.htm"
            << "1 links found";
        QTest::newRow("web base, link from the site's root")
            << QByteArray("http://example.com/docs/") << QByteArray("/root.htm")
            << "http://example.com/root.htm"
            << "1 links found";
        QTest::newRow("relative base, against the file's folder")
            << QByteArray("sub/") << QByteArray("page.htm") << "{dir}/sub/page.htm"
            << "1 links found";
        QTest::newRow("no base") << QByteArray() << QByteArray("page.htm") << "{dir}/page.htm"
                                 << "1 links found";
        QTest::newRow("script base refused")
            << QByteArray("javascript:alert(1)//") << QByteArray("x") << QString()
            << "Not opened: Velmora opens only web, mail, FTP and file links, not "
               "\"javascript:\".";
        QTest::newRow("program still refused")
            << QByteArray("sub/") << QByteArray("setup.exe") << QString()
            << "Not opened: this link would start a program.";
        QTest::newRow("program named as an archive")
            << QByteArray("sub/") << QByteArray("archive.zip") << QString()
            << "Not opened: this link would start a program.";
        // A reference hides "#" from the eye, not from a mail program.
        QTest::newRow("mail attaching behind a reference")
            << QByteArray()
            << QByteArray("mailto:a@b.example?subject=x&#x23;&amp;attachment=~/.ssh/id_rsa")
            << QString() << "Not opened: this mail link asks to attach files.";
        QTest::newRow("mail written afresh")
            << QByteArray() << QByteArray("mailto:a@b.example?subject=Hi&amp;x-extra=1#top")
            << "mailto:a@b.example?subject=Hi"
            << "1 links found";
    }

    void linksOpenAgainstTheBaseHref()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, link);
        QFETCH(QString, opened);
        QFETCH(QString, status);
        // Local links open only when their file is there.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("sub"))));
        for (const char* name : {"page.htm", "sub/page.htm", "sub/setup.exe"}) {
            writeTestFile(m_dir.filePath(QLatin1String(name)), "");
        }
        writeTestFile(m_dir.filePath(QStringLiteral("sub/archive.zip")), javaArchive());
        RecordingShellOpen shell;
        TMainForm window;
        if (!shownDown(window, "OptionsHtml")) {
            clickToolButton(&window, "OptionsHtml");
        }
        const QByteArray baseTag = base.isEmpty() ? QByteArray() : "<base href=\"" + base + "\">";
        openPage(window, m_dir.path(), baseTag + "<a href=\"" + link + "\">");
        auto* view = findNamed<QListView>(&window, "LNKListBox");
        QCOMPARE(view->model()->rowCount(), 1);
        view->setCurrentIndex(view->model()->index(0, 0));
        // What Enter on the selected link does, as a double-click does.
        view->findChild<QAction*>(QStringLiteral("OpenLinkAction"))->trigger();
        const QString dir = QString::fromLatin1(QUrl::fromLocalFile(m_dir.path()).toEncoded());
        QStringList reached;
        for (const QUrl& url : shell.opened) {
            reached << QString::fromLatin1(url.toEncoded());
        }
        QCOMPARE(reached,
                 opened.isEmpty() ? QStringList()
                                  : QStringList{QString(opened).replace("{dir}", dir)});
        QCOMPARE(::status(window), status);
    }
};

QTEST_MAIN(TestHtmlMode)
#include "test_HtmlMode.moc"
