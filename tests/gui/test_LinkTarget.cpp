#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LinkTarget.h"
#include "ZipFixture.h"

namespace {

const QString kNoBase = QStringLiteral(
    "Not opened: a link starting with \"/\" has no base to resolve against in a local file.");
const QString kProgram = QStringLiteral("Not opened: this link would start a program.");
const QString kNotThere = QStringLiteral("Not opened: the file is not there.");
const QString kAttach = QStringLiteral("Not opened: this mail link asks to attach files.");

QString otherHost(const char* host)
{
    return QStringLiteral("Not opened: Velmora opens only files on this computer, not on \"%1\".")
        .arg(QLatin1String(host));
}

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
    QByteArray m_latin1Name; // Qt cannot remove a name that is not UTF-8

    void makeFile(const QString& name,
                  QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner,
                  const QByteArray& contents = {})
    {
        QFile file(QDir(m_site).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), contents.size());
        file.close();
        QVERIFY(file.setPermissions(permissions));
    }

    // {site} and {root} stand for the page's folder and the one above it, as file URLs; in a
    // link, {sitepath} stands for the page's folder as an escaped path.
    QString expand(QString expected) const
    {
        const auto asUrl = [](const QString& folder) {
            return QString::fromLatin1(
                QUrl::fromLocalFile(QFileInfo(folder).canonicalFilePath()).toEncoded());
        };
        return expected.replace(QLatin1String("{site}"), asUrl(m_site))
            .replace(QLatin1String("{root}"), asUrl(m_dir.path()));
    }
    QByteArray expandLink(QByteArray link) const
    {
        return link.replace("{sitepath}", QUrl::fromLocalFile(m_site).toEncoded().mid(7));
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
        const QString plainFiles[] = {
            "index.htm",
            "page.htm",
            "x.htm",
            "a b.htm",
            "caf\u00E9.htm",
            "100%.htm",
            "a b%23.htm",
            "plain.txt",
            "setup.exe",
            "setup.exe.",
            "x.ps1",
            "app.desktop",
            "readme.lnk",
            "old.kdelnk",
            "script.sh",
        };
        QVERIFY(QDir().mkpath(m_site + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(m_site + QStringLiteral("/tools")));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("img"))));
        for (const QString& name : plainFiles) {
            makeFile(name);
        }
        makeFile(QStringLiteral("sub/x.html"));
        makeFile(QStringLiteral("sub/x.htm"));
        makeFile(QStringLiteral("tools/run.bat"));
        makeFile(QStringLiteral("../img/a.png"));
        // A file name that is not UTF-8 (Latin-1 "café.htm").
        m_latin1Name = QFile::encodeName(m_site) + "/caf\xE9.htm";
        const int latin1 = ::open(m_latin1Name.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(latin1 >= 0);
        ::close(latin1);
        makeFile(QStringLiteral("run-me"),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
        makeFile(QStringLiteral("group-tool"), QFile::ReadOwner | QFile::ExeGroup);
        makeFile(QStringLiteral("payload"), QFile::ReadOwner | QFile::ExeOwner);
        // Programs known only by their contents: no suffix, no mark.
        makeFile(QStringLiteral("launcher"),
                 QFile::ReadOwner,
                 "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/true\n");
        makeFile(QStringLiteral("shell-script"), QFile::ReadOwner, "#!/bin/sh\necho hi\n");
        // Programs whose names say documents: the desktop's detectors read their contents.
        const QByteArray manifest = "Manifest-Version: 1.0\r\nMain-Class: Main\r\n\r\n";
        const QMap<QString, QByteArray> disguised = {
            {"archive.zip", javaArchive()},
            {"archive.html", javaArchive()},
            {"late-manifest.zip",
             zipArchive({{"readme.txt", "hi", {}}, {"META-INF/MANIFEST.MF", manifest, {}}})},
            {"classes.zip", zipArchive({{"readme.txt", "hi", {}}, {"app/Main.class", "", {}}})},
            {"behind-a-stub.zip", zipArchive({{"a/Main.class", "", {}}}, "stub bytes\n")},
            {"broken-directory.zip",
             zipArchive({{"readme.txt", "hi", {}}}).chopped(6)
                 + QByteArray("\xFF\xFF\xFF\x7F\0\0", 6)},
            {"dotnet.html", QByteArray("MZ\x90\0\x03\0\0\0", 8)},
            {"elf.txt",
             "\x7F"
             "ELF\x02\x01\x01"},
            {"class.png", "\xCA\xFE\xBA\xBE"},
            {"python.txt", "#!/usr/bin/env python3\nprint(1)\n"},
            {"shortcut.txt", QByteArray("\x4C\0\0\0\x01\x14\x02\0\0\0", 10)},
            {"entry.txt", "# made by hand\n\n[Desktop Entry]\nType=Application\nExec=/bin/true\n"},
            // Documents that are zip archives too, and must still open.
            {"document.zip", zipArchive({{"readme.txt", "hi", {}}})},
            {"office.zip",
             zipArchive({{"mimetype", "application/vnd.oasis.opendocument.text", {}},
                         {"META-INF/manifest.xml", "<manifest/>", {}}})},
        };
        for (auto file = disguised.cbegin(); file != disguised.cend(); ++file) {
            makeFile(file.key(), QFile::ReadOwner, file.value());
        }
        QVERIFY(QFile::link(QStringLiteral("payload"), m_site + QStringLiteral("/innocent.htm")));
        QVERIFY(QFile::link(QStringLiteral("page.htm"), m_site + QStringLiteral("/alias.htm")));
        QCOMPARE(mkfifo(QFile::encodeName(m_site + QStringLiteral("/pipe.htm")).constData(), 0600),
                 0);
    }

    void cleanupTestCase() { ::unlink(m_latin1Name.constData()); }

    void resolve_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QString>("expected");

        // Relative links are read against the page's folder, as a browser reads them.
        QTest::newRow("page beside") << QByteArray("page.htm") << "{site}/page.htm";
        QTest::newRow("parent folder") << QByteArray("../img/a.png") << "{root}/img/a.png";
        QTest::newRow("subfolder and fragment")
            << QByteArray("sub/x.html#top") << "{site}/sub/x.html#top";
        QTest::newRow("query and fragment") << QByteArray("x.htm?a=1&b=2#f") << "{site}/x.htm#f";
        QTest::newRow("fragment only") << QByteArray("#top") << "{site}/index.htm#top";
        QTest::newRow("folder") << QByteArray("docs/") << "{site}/docs";
        QTest::newRow("through a symbolic link") << QByteArray("alias.htm") << "{site}/page.htm";
        QTest::newRow("file: without slashes") << QByteArray("file:page.htm") << "{site}/page.htm";
        QTest::newRow("backslashes") << QByteArray("sub\\x.htm#a\\b") << "{site}/sub/x.htm#a%5Cb";
        QTest::newRow("blanks and line breaks")
            << QByteArray(" \tpa\r\nge.htm \r\n") << "{site}/page.htm";

        // The link's bytes name the file; escapes mean what they mean to a browser.
        QTest::newRow("escaped space") << QByteArray("a%20b.htm") << "{site}/a%20b.htm";
        QTest::newRow("missing") << QByteArray("missing.htm") << kNotThere;
        QTest::newRow("pipe") << QByteArray("pipe.htm")
                              << "Not opened: the link names a device or pipe, not a file.";
        QTest::newRow("plain space") << QByteArray("a b.htm") << "{site}/a%20b.htm";
        QTest::newRow("UTF-8 bytes") << QByteArray("caf\xC3\xA9.htm") << "{site}/caf%C3%A9.htm";
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9.htm") << "{site}/caf%E9.htm";
        QTest::newRow("lone percent") << QByteArray("100%.htm") << "{site}/100%25.htm";

        // Absolute addresses and paths are taken as they are.
        QTest::newRow("drive path") << QByteArray("c:/dir/x.htm") << kNotThere;
        QTest::newRow("drive path, backslashes") << QByteArray("c:\\my dir\\x.htm") << kNotThere;
        QTest::newRow("http") << QByteArray("http://example.com/a?b=1#c")
                              << QStringLiteral("http://example.com/a?b=1#c");
        QTest::newRow("https, any case")
            << QByteArray("HTTPS://Example.com/") << QStringLiteral("https://example.com/");
        QTest::newRow("ftp") << QByteArray("ftp://ftp.example.com/pub/")
                             << QStringLiteral("ftp://ftp.example.com/pub/");
        QTest::newRow("mailto") << QByteArray("mailto:info@example.com?subject=Hi%20there")
                                << QStringLiteral("mailto:info@example.com?subject=Hi%20there");
        QTest::newRow("file URL") << QByteArray("file://{sitepath}/page.htm") << "{site}/page.htm";
        QTest::newRow("file URL, localhost")
            << QByteArray("file://localhost{sitepath}/page.htm") << "{site}/page.htm";
        QTest::newRow("mail asking to attach a file")
            << QByteArray("mailto:a@example.com?subject=x&attach=/etc/passwd")
            << QStringLiteral("Not opened: this mail link asks to attach files.");
        QTest::newRow("mail asking to attach, escaped and in capitals")
            << QByteArray("mailto:a@example.com?%41TTACHMENT=%2Fetc%2Fpasswd")
            << QStringLiteral("Not opened: this mail link asks to attach files.");
        // Mail programs split on "?" and "&" wherever they stand: a field behind "#" counts.
        QTest::newRow("attach behind the fragment")
            << QByteArray("mailto:a@b.example#?attach=/etc/passwd") << kAttach;
        QTest::newRow("attach after a field, behind the fragment")
            << QByteArray("mailto:a@b.example?subject=x#&attach=/etc/passwd") << kAttach;
        QTest::newRow("attachment behind a decoded reference")
            << QByteArray("mailto:a@b.example?subject=x#&attachment=~/.ssh/id_rsa") << kAttach;
        // The desktop gets the link written afresh: the fields a message needs, no fragment.
        QTest::newRow("mail with a fragment") << QByteArray("mailto:a@b.example?subject=x#top")
                                              << QStringLiteral("mailto:a@b.example?subject=x");
        QTest::newRow("mail fields a message does not need")
            << QByteArray("mailto:a@b.example?X-Mailer=x&subject=Hi&from=c@d.example&body=A%0D%0AB")
            << QStringLiteral("mailto:a@b.example?subject=Hi&body=A%0D%0AB");
        QTest::newRow("mail field holding an escaped field")
            << QByteArray("mailto:a@b.example?subject=a%26attach%3D%2Fetc%2Fpasswd")
            << QStringLiteral("mailto:a@b.example?subject=a%26attach%3D%2Fetc%2Fpasswd");
        QTest::newRow("mail in capitals, several addresses")
            << QByteArray(
                   "MAILTO:a@b.example,c@d.example?CC=e@f.example&To=g@h.example&BCC=i@j.example")
            << QStringLiteral(
                   "mailto:a@b.example,c@d.example?cc=e@f.example&to=g@h.example&bcc=i@j.example");
        QTest::newRow("mail reply")
            << QByteArray("mailto:list@example.org?In-Reply-To=%3C3469A91@example.com%3E")
            << QStringLiteral("mailto:list@example.org?in-reply-to=%3C3469A91%40example.com%3E");
        QTest::newRow("mail with empty fields") << QByteArray("mailto:a@b.example?&subject=x&")
                                                << QStringLiteral("mailto:a@b.example?subject=x");
        QTest::newRow("mail with a lone percent")
            << QByteArray("mailto:a@b.example?subject=100%")
            << QStringLiteral("mailto:a@b.example?subject=100%25");
        QTest::newRow("mail address holding a question mark's escape")
            << QByteArray("mailto:a%3Fattach=x@b.example")
            << QStringLiteral("mailto:a%3Fattach%3Dx@b.example");
        QTest::newRow("mail field without a value")
            << QByteArray("mailto:a@b.example?subject")
            << QStringLiteral("Not opened: the link is not a valid address.");
        QTest::newRow("too long for the desktop")
            << ("https://example.com/" + QByteArray(40000, 'x'))
            << QStringLiteral("Not opened: the link is too long for the desktop to open.");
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
        QTest::newRow("missing exe") << QByteArray("other.exe") << kNotThere;
        QTest::newRow("bat in a subfolder") << QByteArray("tools/run.bat?x#y") << kProgram;
        QTest::newRow("PowerShell") << QByteArray("x.ps1") << kProgram;
        QTest::newRow("launcher") << QByteArray("app.desktop") << kProgram;
        QTest::newRow("shortcut") << QByteArray("readme.lnk") << kProgram;
        QTest::newRow("trailing dot, read away by Windows")
            << QByteArray("setup.exe. ") << kProgram;
        QTest::newRow("escaped dot") << QByteArray("setup%2Eexe") << kProgram;
        QTest::newRow("file URL to a program")
            << QByteArray("file://{sitepath}/setup.exe") << kProgram;
        QTest::newRow("file URL to a remote program")
            << QByteArray("file://host/share/x.vbs") << otherHost("host");
        QTest::newRow("executable file") << QByteArray("run-me#top") << kProgram;
        QTest::newRow("executable by group only") << QByteArray("group-tool") << kProgram;
        QTest::newRow("program behind a symbolic link") << QByteArray("innocent.htm") << kProgram;
        QTest::newRow("launcher by its contents") << QByteArray("launcher") << kProgram;
        QTest::newRow("script by its contents") << QByteArray("shell-script") << kProgram;
        QTest::newRow("old launcher suffix") << QByteArray("old.kdelnk") << kProgram;
        QTest::newRow("Java archive named as a zip") << QByteArray("archive.zip") << kProgram;
        QTest::newRow("Java archive named as a page") << QByteArray("archive.html") << kProgram;
        QTest::newRow("Java manifest past the first entry")
            << QByteArray("late-manifest.zip") << kProgram;
        QTest::newRow("Java classes in a zip") << QByteArray("classes.zip") << kProgram;
        QTest::newRow("Java archive behind other bytes")
            << QByteArray("behind-a-stub.zip") << kProgram;
        QTest::newRow("archive that cannot be read through")
            << QByteArray("broken-directory.zip") << kProgram;
        QTest::newRow("Windows or .NET program named as a page")
            << QByteArray("dotnet.html") << kProgram;
        QTest::newRow("Linux program named as text") << QByteArray("elf.txt") << kProgram;
        QTest::newRow("Java class named as a picture") << QByteArray("class.png") << kProgram;
        QTest::newRow("script named as text") << QByteArray("python.txt") << kProgram;
        QTest::newRow("shortcut named as text") << QByteArray("shortcut.txt") << kProgram;
        QTest::newRow("launcher after a comment") << QByteArray("entry.txt") << kProgram;
        QTest::newRow("zip document") << QByteArray("document.zip") << "{site}/document.zip";
        QTest::newRow("office document") << QByteArray("office.zip") << "{site}/office.zip";

        // Other spellings of a program that the desktop simplifies to the program itself.
        QTest::newRow("trailing slash") << QByteArray("payload/") << kProgram;
        QTest::newRow("trailing slash after a script") << QByteArray("script.sh/") << kProgram;
        QTest::newRow("trailing slash after a launcher") << QByteArray("app.desktop/") << kProgram;
        QTest::newRow("trailing slash dot") << QByteArray("payload/.") << kProgram;
        QTest::newRow("trailing backslash") << QByteArray("payload\\") << kProgram;
        QTest::newRow("file: and trailing slash") << QByteArray("file:payload/") << kProgram;
        QTest::newRow("doubled slashes") << QByteArray("sub/..//payload") << kProgram;
        QTest::newRow("dot-dot after a missing folder")
            << QByteArray("file:///nonexistent/..{sitepath}/payload") << kProgram;
        QTest::newRow("dot-dot after a file")
            << QByteArray("file://{sitepath}/plain.txt/../payload") << kProgram;
        QTest::newRow("query that looks like a path")
            << QByteArray("plain.txt?/../payload") << "{site}/plain.txt";
        QTest::newRow("any other host")
            << QByteArray("file://evilhost{sitepath}/payload") << otherHost("evilhost");
        QTest::newRow("host localhost with a dot")
            << QByteArray("file://localhost.{sitepath}/payload") << otherHost("localhost.");
        QTest::newRow("host with backslashes")
            << QByteArray("file:\\\\evilhost\\share\\payload") << otherHost("evilhost");
    }

    void resolve()
    {
        QFETCH(QByteArray, link);
        QFETCH(QString, expected);
        const auto target = velmora::LinkTarget::resolve(
            expandLink(link).toStdString(), QDir(m_site).filePath(QStringLiteral("index.htm")));
        QCOMPARE(outcome(target), expand(expected));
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
