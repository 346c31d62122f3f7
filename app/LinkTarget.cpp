#include "LinkTarget.h"

#include <algorithm>

#include <QByteArray>

#include "MailLink.h"
#include "platform/ProgramFile.h"

namespace velmora {
namespace {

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

// The desktop is handed the checked path and nothing it could read as more of a path: every
// byte but letters, digits, "-._~" and the separators is escaped.
QByteArray fileUrlFor(const QByteArray& canonicalPath)
{
    return "file://" + canonicalPath.toPercentEncoding("/");
}

// Longer links than this are not handed to the desktop: launchers pass the address as one
// argument, which systems limit (32,767 characters on Windows).
constexpr std::size_t kLongestLink = 32000;
const QString kTooLong =
    QStringLiteral("Not opened: the link is too long for the desktop to open.");

} // namespace

LinkTarget
LinkTarget::resolve(std::string_view link, const QString& sourceFile, std::string_view baseHref)
{
    LinkTarget target;
    const auto refuse = [&target](const QString& reason) {
        target.m_refusal = reason;
        return target;
    };

    if (link.size() > kLongestLink) {
        return refuse(kTooLong);
    }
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
        // Only a file on this machine can be checked, so only such a file may be opened.
        const QString host = url.host();
        if (!host.isEmpty() && host != u"localhost") {
            return refuse(QStringLiteral("Not opened: Velmora opens only files on this "
                                         "computer, not on \"%1\".")
                              .arg(host));
        }
        const auto file = inspectLocalFile(
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        if (!file) {
            return refuse(QStringLiteral("Not opened: the file is not there."));
        }
        if (file->kind == LocalFile::Kind::Other) {
            return refuse(QStringLiteral("Not opened: the link names a device or pipe, not a "
                                         "file."));
        }
        if (isProgramFile(*file)) {
            return refuse(QStringLiteral("Not opened: this link would start a program."));
        }
        // What was checked is what opens: the canonical path, never the link as written. A
        // query means nothing to a local file, and could only steer a path's simplification.
        QUrl checked = QUrl::fromEncoded(fileUrlFor(file->canonicalPath), QUrl::StrictMode);
        if (url.hasFragment()) {
            checked.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::TolerantMode);
        }
        url = checked;
    } else if (urlScheme == u"mailto") {
        // What was read is what opens: the link written afresh from the fields it needs.
        const MailLink mail = MailLink::read(url.toEncoded());
        if (mail.reading() == MailLink::Reading::AsksToAttachFiles) {
            return refuse(QStringLiteral("Not opened: this mail link asks to attach files."));
        }
        if (mail.reading() == MailLink::Reading::Unreadable) {
            return refuse(QStringLiteral("Not opened: the link is not a valid address."));
        }
        url = QUrl::fromEncoded(mail.rebuilt(), QUrl::StrictMode);
    } else if (urlScheme != u"http" && urlScheme != u"https" && urlScheme != u"ftp") {
        return refuse(QStringLiteral("Not opened: Velmora opens only web, mail, FTP and file "
                                     "links, not \"%1:\".")
                          .arg(urlScheme));
    }
    if (url.toEncoded().size() > qsizetype(kLongestLink)) {
        return refuse(kTooLong);
    }
    target.m_url = url;
    return target;
}

} // namespace velmora
