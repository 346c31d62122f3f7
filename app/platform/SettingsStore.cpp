#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <utility>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace velmora {
namespace {

#ifdef Q_OS_WIN

constexpr auto kSetupKeyPath = "HKEY_CURRENT_USER\\Software\\Dremholt\\Corvantis\\Setup";

// QSettings creates a registry key as soon as it looks into it; asking the registry first keeps
// a missing key missing.
bool registryKeyExists(const QString& path)
{
    const qsizetype split = path.indexOf(u'\\');
    const QString rootName = path.left(split);
    HKEY root = nullptr;
    if (rootName == u"HKEY_CURRENT_USER") {
        root = HKEY_CURRENT_USER;
    } else if (rootName == u"HKEY_LOCAL_MACHINE") {
        root = HKEY_LOCAL_MACHINE;
    } else {
        return false;
    }
    const std::wstring subKey = split < 0 ? std::wstring() : path.mid(split + 1).toStdWString();
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

#else

constexpr auto kSetupSection = "Setup";

#endif

} // namespace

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

#ifdef Q_OS_WIN

std::optional<SettingsStore> SettingsStore::openSetupKey(Open how)
{
    return openRegistryKey(QString::fromLatin1(kSetupKeyPath), how);
}

bool SettingsStore::setupKeyExists()
{
    return registryKeyExists(QString::fromLatin1(kSetupKeyPath));
}

std::optional<SettingsStore> SettingsStore::openRegistryKey(const QString& path, Open how)
{
    if (how == Open::IfExists && !registryKeyExists(path)) {
        return std::nullopt;
    }
    return SettingsStore(std::make_unique<QSettings>(path, QSettings::NativeFormat), true);
}

#else

QString SettingsStore::setupFilePath()
{
    // Looked up on every opening, not once per process as QSettings' own default path is.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Dremholt/Corvantis.conf"));
}

bool SettingsStore::setupKeyExists()
{
    return QFileInfo::exists(setupFilePath());
}

std::optional<SettingsStore> SettingsStore::openSetupKey(Open how)
{
    const QString path = setupFilePath();
    if (how == Open::IfExists && !QFileInfo::exists(path)) {
        return std::nullopt;
    }
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // The file is read on the first look into it; only then does the status tell.
    settings->childGroups();
    if (settings->status() != QSettings::NoError) {
        // The user's file, which may hold more than Velmora's section: writing Velmora's values
        // would replace all of it with them.
        return std::nullopt;
    }
    settings->beginGroup(QLatin1String(kSetupSection));
    return SettingsStore(std::move(settings), false);
}

#endif

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings, bool keepsTypes)
    : m_settings(std::move(settings))
    , m_keepsTypes(keepsTypes)
{ }

SettingsStore::SettingsStore(SettingsStore&& other) noexcept = default;
SettingsStore& SettingsStore::operator=(SettingsStore&& other) noexcept = default;
SettingsStore::~SettingsStore() = default;

bool SettingsStore::hasValue(const QString& name) const
{
    return m_settings->contains(name);
}

std::optional<qint32> SettingsStore::readInteger(const QString& name) const
{
    const QVariant value = m_settings->value(name);
    if (value.typeId() == QMetaType::Int) {
        return value.toInt();
    }
    if (!m_keepsTypes && value.typeId() == QMetaType::QString) {
        return parseInt32(value.toString());
    }
    return std::nullopt;
}

std::optional<bool> SettingsStore::readBool(const QString& name) const
{
    const auto number = readInteger(name);
    return number ? std::optional<bool>(*number != 0) : std::nullopt;
}

std::optional<QString> SettingsStore::readString(const QString& name) const
{
    const QVariant value = m_settings->value(name);
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    return std::nullopt;
}

void SettingsStore::writeInteger(const QString& name, qint32 value)
{
    // An int becomes a REG_DWORD in the registry and plain digits in an INI file.
    m_settings->setValue(name, int(value));
    commit(name);
}

void SettingsStore::writeBool(const QString& name, bool value)
{
    writeInteger(name, value ? 1 : 0);
}

void SettingsStore::writeString(const QString& name, const QString& value)
{
    m_settings->setValue(name, value);
    commit(name);
}

void SettingsStore::deleteValue(const QString& name)
{
    m_settings->remove(name);
    commit(name);
}

void SettingsStore::deferWrites()
{
    m_deferring = true;
}

void SettingsStore::sync()
{
    m_deferring = false;
    const QString name = std::exchange(m_firstPending, QString());
    if (!name.isEmpty()) {
        commit(name);
    }
}

void SettingsStore::commit(const QString& name)
{
    if (m_deferring) {
        if (m_firstPending.isEmpty()) {
            m_firstPending = name;
        }
        return;
    }
    // QSettings writes lazily; syncing each value makes a refused write show at once, and
    // leaves the values written before it in place.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        throw SettingsError("Failed to set data for '" + name.toStdString() + "'");
    }
}

} // namespace velmora
