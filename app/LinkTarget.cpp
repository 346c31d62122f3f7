#include "LinkTarget.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>

#include "platform/ProgramFile.h"

namespace velmora {
namespace {

// Types that Windows (or, for the last ones, a Linux or macOS desktop) starts instead of
// showing: programs, scripts, installers and shortcuts that lead to anything.
const QStringList kProgramSuffixes = {
    QStringLiteral("exe"),     QStringLiteral("com"),         QStringLiteral("bat"),
    QStringLiteral("cmd"),     QStringLiteral("scr"),         QStringLiteral("pif"),
    QStringLiteral("lnk"),     QStringLiteral("url"),         QStringLiteral("ps1"),
    QStringLiteral("psm1"),    QStringLiteral("vbs"),         QStringLiteral("vbe"),
    QStringLiteral("js"),      QStringLiteral("jse"),         QStringLiteral("wsf"),
    QStringLiteral("wsh"),     QStringLiteral("msi"),         QStringLiteral("msp"),
    QStringLiteral("hta"),     QStringLiteral("jar"),         QStringLiteral("cpl"),
    QStringLiteral("msc"),     QStringLiteral("reg"),         QStringLiteral("inf"),
    QStringLiteral("scf"),     QStringLiteral("application"), QStringLiteral("appref-ms"),
    QStringLiteral("py"),      QStringLiteral("pyw"),         QStringLiteral("desktop"),
    QStringLiteral("sh"),      QStringLiteral("run"),         QStringLiteral("appimage"),
    QStringLiteral("command"),
};

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// As a browser reads an href: blanks and control characters around it dropped, tabs and line
// breaks inside removed (so "java<LF>script:" is still a javascript: link).
QByteArray cleaned(std::string_view link)
{
    while (!link.empty() && isBlank(link.front())) {
        link.remove_prefix(1);
    }
    while (!link.empty() && isBlank(link.back())) {
        link.remove_suffix(1);
    }
    QByteArray text;
    text.reserve(qsizetype(link.size()));
    for (const char c : link) {
        if (c != '\t' && c != '\r' && c != '\n') {
            text += c;
        }
    }
    return text;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// c:/dir/x.htm and c:\dir\x.htm are paths, not addresses of a scheme "c".
bool isDrivePath(const QByteArray& text)
{
    return text.size() >= 3 && isAsciiLetter(text[0]) && text[1] == ':'
           && (text[2] == '/' || text[2] == '\\');
}

// The scheme in lower case, or empty for a relative link.
QByteArray schemeOf(const QByteArray& text)
{
    if (text.isEmpty() || !isAsciiLetter(text[0])) {
        return {};
    }
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') {
            return text.left(i).toLower();
        }
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            break;
        }
    }
    return {};
}

// Browsers read a backslash as a slash in the path of web and file addresses.
void useForwardSlashes(QByteArray& text)
{
    const auto end =
        std::find_if(text.begin(), text.end(), [](char c) { return c == '?' || c == '#'; });
    std::replace(text.begin(), end, '\\', '/');
}

// The link's bytes are the file's bytes: other bytes than printable ASCII are escaped as they
// are, so that a file name in any encoding survives; existing escapes stay as written.
QByteArray escaped(const QByteArray& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// The last name of the path as Windows reads it: trailing dots and blanks are dropped there.
QString suffixOf(const QUrl& url)
{
    QString name = url.fileName(QUrl::FullyDecoded);
    while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' ')) {
        name.chop(1);
    }
    const auto dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isProgramFile(const QUrl& url)
{
    if (kProgramSuffixes.contains(suffixOf(url))) {
        return true;
    }
    // Only a file on this machine can be looked at.
    const QString host = url.host();
    if (!host.isEmpty() && host != u"localhost") {
        return false;
    }
    return isMarkedExecutable(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

} // namespace

LinkTarget
LinkTarget::resolve(std::string_view link, const QString& sourceFile, std::string_view baseHref)
{
    LinkTarget target;
    const auto refuse = [&target](const QString& reason) {
        target.m_refusal = reason;
        return target;
    };

    QByteArray text = cleaned(link);
    if (isDrivePath(text)) {
        text.prepend("file:///");
    }
    QByteArray scheme = schemeOf(text);
    if (scheme.isEmpty() || scheme == "http" || scheme == "https" || scheme == "ftp"
        || scheme == "file") {
        useForwardSlashes(text);
    }
    // "file:x.htm" names a file beside the page, as in a browser.
    if (scheme == "file" && !text.mid(5).startsWith('/')) {
        text.remove(0, 5);
        scheme.clear();
    }
    QUrl base = sourceFile.isEmpty() ? QUrl() : QUrl::fromLocalFile(sourceFile);
    if (!baseHref.empty()) {
        QByteArray baseText = cleaned(baseHref);
        useForwardSlashes(baseText);
        const QUrl given = QUrl::fromEncoded(escaped(baseText), QUrl::TolerantMode);
        base = given.isRelative() ? (base.isEmpty() ? QUrl() : base.resolved(given)) : given;
    }
    // Only a base on the web gives "/" a meaning; a local file has no site root.
    if (scheme.isEmpty() && text.startsWith('/') && (base.isEmpty() || base.isLocalFile())) {
        return refuse(QStringLiteral("Not opened: a link starting with \"/\" has no base to "
                                     "resolve against in a local file."));
    }

    QUrl url = QUrl::fromEncoded(escaped(text), QUrl::TolerantMode);
    if (url.isRelative()) {
        if (base.isEmpty()) {
            return refuse(QStringLiteral(
                "Not opened: there is no HTML file to resolve this relative link against."));
        }
        url = base.resolved(url);
    }
    if (!url.isValid()) {
        return refuse(QStringLiteral("Not opened: the link is not a valid address."));
    }

    const QString urlScheme = url.scheme();
    if (urlScheme == u"file") {
        if (isProgramFile(url)) {
            return refuse(QStringLiteral("Not opened: this link would start a program."));
        }
    } else if (urlScheme != u"http" && urlScheme != u"https" && urlScheme != u"ftp"
               && urlScheme != u"mailto") {
        return refuse(QStringLiteral("Not opened: Velmora opens only web, mail, FTP and file "
                                     "links, not \"%1:\".")
                          .arg(urlScheme));
    }
    target.m_url = url;
    return target;
}

} // namespace velmora
