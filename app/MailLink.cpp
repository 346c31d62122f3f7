#include "MailLink.h"

#include <optional>

namespace velmora {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Undoes the escapes; nothing when a "%" starts no escape, which RFC 6068 does not allow.
std::optional<QByteArray> unescaped(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexValue(text[i + 2]);
        if (low < 0) {
            return std::nullopt;
        }
        bytes += char(high * 16 + low);
        i += 2;
    }
    return bytes;
}

bool isAttachField(QByteArrayView field)
{
    const qsizetype equals = field.indexOf('=');
    const auto name = unescaped(equals < 0 ? field : field.first(equals));
    if (!name) {
        return false;
    }
    const QByteArray lower = name->trimmed().toLower();
    return lower == "attach" || lower == "attachment";
}

// Whether any piece between "?", "&" and "#" names a file to attach, as the most lenient mail
// program would read the link.
bool asksToAttachFiles(QByteArrayView link)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= link.size(); ++i) {
        if (i == link.size() || link[i] == '?' || link[i] == '&' || link[i] == '#') {
            if (isAttachField(link.sliced(start, i - start))) {
                return true;
            }
            start = i + 1;
        }
    }
    return false;
}

bool isNeededField(const QByteArray& name)
{
    return name == "to" || name == "cc" || name == "bcc" || name == "subject" || name == "body"
           || name == "in-reply-to";
}

} // namespace

MailLink MailLink::read(const QByteArray& encoded)
{
    MailLink mail;
    static constexpr QByteArrayView kScheme = "mailto:";
    if (!encoded.startsWith(kScheme)) {
        return mail;
    }
    QByteArrayView link = QByteArrayView(encoded).sliced(kScheme.size());
    if (asksToAttachFiles(link)) {
        mail.m_reading = Reading::AsksToAttachFiles;
        return mail;
    }
    // A fragment means nothing to a mail link.
    if (const qsizetype hash = link.indexOf('#'); hash >= 0) {
        link = link.first(hash);
    }
    const qsizetype question = link.indexOf('?');
    const auto addresses = unescaped(question < 0 ? link : link.first(question));
    if (!addresses) {
        return mail;
    }
    // "@" and "," keep their meaning between addresses; every other byte but the unreserved
    // ones is escaped, so that nothing in a value can start a field of its own.
    QByteArray rebuilt = "mailto:" + addresses->toPercentEncoding("@,");
    char separator = '?';
    const QByteArrayView fields = question < 0 ? QByteArrayView() : link.sliced(question + 1);
    qsizetype start = 0;
    while (question >= 0 && start <= fields.size()) {
        qsizetype end = fields.indexOf('&', start);
        if (end < 0) {
            end = fields.size();
        }
        const QByteArrayView field = fields.sliced(start, end - start);
        start = end + 1;
        if (field.isEmpty()) {
            continue; // "?&subject=x" and a trailing "&" hold no field
        }
        const qsizetype equals = field.indexOf('=');
        const auto name = unescaped(equals < 0 ? field : field.first(equals));
        const auto value = equals < 0 ? std::nullopt : unescaped(field.sliced(equals + 1));
        if (!name || !value) {
            return mail;
        }
        const QByteArray lowerName = name->toLower();
        if (isNeededField(lowerName)) {
            const bool holdsAddresses =
                lowerName == "to" || lowerName == "cc" || lowerName == "bcc";
            rebuilt +=
                separator + lowerName + '=' + value->toPercentEncoding(holdsAddresses ? "@," : "");
            separator = '&';
        }
    }
    mail.m_reading = Reading::Readable;
    mail.m_rebuilt = rebuilt;
    return mail;
}

} // namespace velmora
