#pragma once

#include <QByteArray>

namespace velmora {

// A mail link taken apart as RFC 6068 reads it: the addresses before "?", then fields
// "name=value" joined by "&". Mail programs split a link on "?" and "&" wherever they stand,
// past a "#" too, and some attach the local file that a field names; so Velmora hands the
// desktop a link written afresh from the fields a new message needs, never the link as written.
class MailLink
{
public:
    enum class Reading {
        Readable,
        AsksToAttachFiles, // a field anywhere, the fragment included, names a file to attach
        Unreadable,        // a field without "=", or an escape that is not one
    };

    // `encoded` is an escaped "mailto:" address, as QUrl writes it.
    static MailLink read(const QByteArray& encoded);

    Reading reading() const { return m_reading; }
    // The addresses and the fields "to", "cc", "bcc", "subject", "body" and "in-reply-to", in
    // their order, escaped anew; no fragment. Empty unless readable.
    const QByteArray& rebuilt() const { return m_rebuilt; }

private:
    Reading m_reading = Reading::Unreadable;
    QByteArray m_rebuilt;
};

} // namespace velmora
