#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "LinkTarget.h"

namespace {

const QString kNoBase = QStringLiteral(
    "Not opened: a link starting with \"/\" has no base to resolve against in a local file.");
const QString kProgram = QStringLiteral("Not opened: this link would start a program.");

QString notOpened(const char* scheme)
{
    return QStringLiteral("Not opened: Velmora opens only web, mail, FTP and file links, not "
                          "\"%1:\".")
        .arg(QLatin1String(scheme));
}

} // namespace

class TestLinkTarget : public QObject
{
    Q_OBJECT

private:
    // The page the links come from lies in "site dir", beside a program and a folder.
    QTemporaryDir m_dir;
    QString m_site;

    void makeFile(const QString& name, QFile::Permissions permissions)
    {
        QFile file(QDir(m_site).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(permissions));
    }

    // {site} and {root} stand for the page's folder and the one above it, as file URLs.
    QString expand(QString expected) const
    {
        const auto asUrl = [](const QString& folder) {
            return QString::fromLatin1(QUrl::fromLocalFile(folder).toEncoded());
        };
        return expected.replace(QLatin1String("{site}"), asUrl(m_site))
            .replace(QLatin1String("{root}"), asUrl(m_dir.path()));
    }

    static QString outcome(const velmora::LinkTarget& target)
    {
        return target.canOpen() ? QString::fromLatin1(target.url().toEncoded()) : target.refusal();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_site = m_dir.filePath(QStringLiteral("site dir"));
        QVERIFY(QDir().mkpath(m_site + QStringLiteral("/docs")));
        makeFile(QStringLiteral("index.htm"), QFile::ReadOwner | QFile::WriteOwner);
        makeFile(QStringLiteral("page.htm"), QFile::ReadOwner | QFile::WriteOwner);
        makeFile(QStringLiteral("run-me"),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
        makeFile(QStringLiteral("group-tool"), QFile::ReadOwner | QFile::ExeGroup);
    }

    void resolve_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QString>("expected");

        // Relative links are read against the page's folder, as a browser reads them.
        QTest::newRow("page beside") << QByteArray("page.htm") << "{site}/page.htm";
        QTest::newRow("parent folder") << QByteArray("../img/a.png") << "{root}/img/a.png";
        QTest::newRow("subfolder and fragment")
            << QByteArray("sub/x.html#top") << "{site}/sub/x.html#top";
        QTest::newRow("query and fragment")
            << QByteArray("x.htm?a=1&b=2#f") << "{site}/x.htm?a=1&b=2#f";
        QTest::newRow("fragment only") << QByteArray("#top") << "{site}/index.htm#top";
        QTest::newRow("folder") << QByteArray("docs/") << "{site}/docs/";
        QTest::newRow("file: without slashes") << QByteArray("file:page.htm") << "{site}/page.htm";
        QTest::newRow("backslashes") << QByteArray("sub\\x.htm#a\\b") << "{site}/sub/x.htm#a%5Cb";
        QTest::newRow("blanks and line breaks")
            << QByteArray(" \tpa\r\nge.htm \r\n") << "{site}/page.htm";

        // The link's bytes name the file; escapes mean what they mean to a browser.
        QTest::newRow("escaped space") << QByteArray("a%20b.htm") << "{site}/a%20b.htm";
        QTest::newRow("plain space") << QByteArray("a b.htm") << "{site}/a%20b.htm";
        QTest::newRow("UTF-8 bytes") << QByteArray("caf\xC3\xA9.htm") << "{site}/caf%C3%A9.htm";
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9.htm") << "{site}/caf%E9.htm";
        QTest::newRow("lone percent") << QByteArray("100%.htm") << "{site}/100%25.htm";

        // Absolute addresses and paths are taken as they are.
        QTest::newRow("drive path")
            << QByteArray("c:/dir/x.htm") << QStringLiteral("file:///c:/dir/x.htm");
        QTest::newRow("drive path, backslashes")
            << QByteArray("c:\\my dir\\x.htm") << QStringLiteral("file:///c:/my%20dir/x.htm");
        QTest::newRow("http") << QByteArray("http://example.com/a?b=1#c")
                              << QStringLiteral("http://example.com/a?b=1#c");
        QTest::newRow("https, any case")
            << QByteArray("HTTPS://Example.com/") << QStringLiteral("https://example.com/");
        QTest::newRow("ftp") << QByteArray("ftp://ftp.example.com/pub/")
                             << QStringLiteral("ftp://ftp.example.com/pub/");
        QTest::newRow("mailto") << QByteArray("mailto:info@example.com?subject=Hi%20there")
                                << QStringLiteral("mailto:info@example.com?subject=Hi%20there");
        QTest::newRow("file URL") << QByteArray("file:///usr/share/doc/")
                                  << QStringLiteral("file:///usr/share/doc/");
        // A download from the web is the browser's to vet, not a program started here.
        QTest::newRow("program on the web") << QByteArray("https://example.com/setup.exe")
                                            << QStringLiteral("https://example.com/setup.exe");

        QTest::newRow("root-relative") << QByteArray("/x.htm") << kNoBase;
        QTest::newRow("scheme-relative") << QByteArray("//host/x.htm") << kNoBase;
        QTest::newRow("network path") << QByteArray("\\\\host\\share\\x.htm") << kNoBase;

        QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << notOpened("javascript");
        QTest::newRow("javascript split by a line break")
            << QByteArray("java\r\nscript:alert(1)") << notOpened("javascript");
        QTest::newRow("data") << QByteArray("data:text/html,<b>x</b>") << notOpened("data");
        QTest::newRow("vbscript") << QByteArray("vbscript:msgbox(1)") << notOpened("vbscript");
        QTest::newRow("custom handler")
            << QByteArray("ms-settings:privacy") << notOpened("ms-settings");
        QTest::newRow("network share") << QByteArray("smb://host/share/") << notOpened("smb");

        QTest::newRow("exe") << QByteArray("setup.exe") << kProgram;
        QTest::newRow("bat in a subfolder") << QByteArray("tools/run.bat?x#y") << kProgram;
        QTest::newRow("PowerShell") << QByteArray("x.ps1") << kProgram;
        QTest::newRow("launcher") << QByteArray("app.desktop") << kProgram;
        QTest::newRow("shortcut") << QByteArray("readme.lnk") << kProgram;
        QTest::newRow("trailing dot, read away by Windows")
            << QByteArray("setup.exe. ") << kProgram;
        QTest::newRow("escaped dot") << QByteArray("setup%2Eexe") << kProgram;
        QTest::newRow("drive path to a program") << QByteArray("c:\\tools\\x.cmd") << kProgram;
        QTest::newRow("file URL to a program")
            << QByteArray("file:///c:/windows/system32/calc.exe") << kProgram;
        QTest::newRow("file URL to a remote program")
            << QByteArray("file://host/share/x.vbs") << kProgram;
        QTest::newRow("executable file") << QByteArray("run-me#top") << kProgram;
        QTest::newRow("executable by group only") << QByteArray("group-tool") << kProgram;
    }

    void resolve()
    {
        QFETCH(QByteArray, link);
        QFETCH(QString, expected);
        const auto target = velmora::LinkTarget::resolve(
            link.toStdString(), QDir(m_site).filePath(QStringLiteral("index.htm")));
        QCOMPARE(outcome(target), expand(expected));
        QCOMPARE(target.canOpen(), target.refusal().isEmpty());
    }

    // The escapes are undone once, where the file is looked up.
    void escapedLinkNamesTheFile()
    {
        const auto target = velmora::LinkTarget::resolve(
            "a%20b%2523.htm", QDir(m_site).filePath(QStringLiteral("index.htm")));
        QCOMPARE(target.url().toLocalFile(), QDir(m_site).filePath(QStringLiteral("a b%23.htm")));
    }

    void executableReachedByFileUrl()
    {
        const QByteArray link =
            QUrl::fromLocalFile(QDir(m_site).filePath(QStringLiteral("run-me"))).toEncoded();
        QCOMPARE(outcome(velmora::LinkTarget::resolve(link.toStdString(), {})), kProgram);
        const QByteArray viaLocalhost = "file://localhost" + link.mid(7);
        QCOMPARE(outcome(velmora::LinkTarget::resolve(viaLocalhost.toStdString(), {})), kProgram);
    }

    void relativeLinkWithoutPage()
    {
        QCOMPARE(outcome(velmora::LinkTarget::resolve("page.htm", {})),
                 QStringLiteral(
                     "Not opened: there is no HTML file to resolve this relative link against."));
        QCOMPARE(outcome(velmora::LinkTarget::resolve("http://example.com/", {})),
                 QStringLiteral("http://example.com/"));
    }
};

QTEST_GUILESS_MAIN(TestLinkTarget)
#include "test_LinkTarget.moc"
