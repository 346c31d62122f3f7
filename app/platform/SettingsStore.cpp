#include "SettingsStore.h"

namespace velmora {

std::optional<qint32> parseInt32(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    qsizetype i = negative || text.startsWith(u'+') ? 1 : 0;
    if (i == text.size()) {
        return std::nullopt;
    }
    // The limit is checked digit by digit, so that no number can wrap around.
    constexpr qint64 kLimit = qint64(1) << 31;
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - u'0');
        if (magnitude > kLimit) {
            return std::nullopt;
        }
    }
    if (!negative && magnitude == kLimit) {
        return std::nullopt;
    }
    return static_cast<qint32>(negative ? -magnitude : magnitude);
}

std::optional<bool> SettingsStore::readBool(const QString& name) const
{
    if (const auto number = readInteger(name)) {
        return *number != 0;
    }
    // The words QSettings writes for a boolean, which it reads back in any letter case.
    const auto text = readString(name);
    if (text && text->compare(u"true", Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (text && text->compare(u"false", Qt::CaseInsensitive) == 0) {
        return false;
    }
    return std::nullopt;
}

void SettingsStore::writeBool(const QString& name, bool value)
{
    writeInteger(name, value ? 1 : 0);
}

} // namespace velmora
