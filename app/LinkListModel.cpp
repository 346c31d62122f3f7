#include "LinkListModel.h"

#include <QStringDecoder>

int LinkListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_links.size());
}

QVariant LinkListModel::data(const QModelIndex& index, int role) const
{
    // The tool tip shows a link too long for the list's width in full.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole)
        || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    return shownText(m_links[static_cast<std::size_t>(index.row())]);
}

QString LinkListModel::shownText(std::string_view bytes)
{
    if (bytes.size() <= kShownBytes) {
        return displayText(bytes);
    }
    // Laying out a link of millions of characters would keep the window busy for seconds (and
    // a gigabyte one crashes the text layout), so only its start is shown.
    std::size_t cut = kShownBytes;
    // Not inside a UTF-8 sequence: back up over its continuation bytes.
    while (cut > kShownBytes - 4 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return displayText(bytes.substr(0, cut))
           + QStringLiteral("\u2026 (%1 bytes in all)").arg(qulonglong(bytes.size()));
}

void LinkListModel::setLinks(velmora::LinkStore links)
{
    beginResetModel();
    m_links = std::move(links);
    endResetModel();
}

velmora::LinkStore LinkListModel::takeLinks()
{
    beginResetModel();
    velmora::LinkStore taken = std::move(m_links);
    m_links = velmora::LinkStore();
    endResetModel();
    return taken;
}

void LinkListModel::clear()
{
    setLinks(velmora::LinkStore());
}

QString LinkListModel::displayText(std::string_view bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return text;
}
