#pragma once

#include <string_view>

#include <QString>
#include <QUrl>

namespace velmora {

// What opening a listed link means: the address to hand to the desktop, or why it is not opened.
// The HTML file is untrusted, so only web, mail, FTP and file addresses pass, and never a file
// that the desktop would start as a program.
class LinkTarget
{
public:
    // `link` holds the entry's bytes as extracted, read as a browser reads an href; a relative
    // link is resolved against the folder of `sourceFile`, the HTML file it came from.
    // A non-empty `baseHref` (the page's `<base href>`, itself resolved against that folder)
    // takes the folder's place, as in a browser; every refusal stays.
    static LinkTarget
    resolve(std::string_view link, const QString& sourceFile, std::string_view baseHref = {});

    bool canOpen() const { return m_refusal.isEmpty(); }
    // The address to open; empty when refused.
    const QUrl& url() const { return m_url; }
    // One sentence for the status line; empty when the link may be opened.
    const QString& refusal() const { return m_refusal; }

private:
    QUrl m_url;
    QString m_refusal;
};

} // namespace velmora
