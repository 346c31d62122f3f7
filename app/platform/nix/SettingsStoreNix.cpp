// The settings store elsewhere than on Windows: a section of an INI file, through QSettings.

#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include "platform/SettingsStore.h"

namespace velmora {
namespace {

constexpr auto kSetupSection = "Setup";

QString setupFilePath()
{
    // Looked up on every opening, not once per process as QSettings' own default path is.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Dremholt/Corvantis.conf"));
}

} // namespace

struct SettingsStore::Backend
{
    std::unique_ptr<QSettings> settings;
    bool deferring = false;
    QString firstPending; // the first value written since deferWrites()

    void commit(const QString& name)
    {
        if (deferring) {
            if (firstPending.isEmpty()) {
                firstPending = name;
            }
            return;
        }
        // QSettings writes lazily; syncing each value makes a refused write show at once, and
        // leaves the values written before it in place.
        settings->sync();
        if (settings->status() != QSettings::NoError) {
            throw SettingsError("Failed to set data for '" + name.toStdString() + "'");
        }
    }
};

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
    auto backend = std::make_unique<Backend>();
    backend->settings = std::move(settings);
    return SettingsStore(std::move(backend));
}

SettingsStore::SettingsStore(std::unique_ptr<Backend> backend)
    : m_backend(std::move(backend))
{ }

SettingsStore::SettingsStore(SettingsStore&& other) noexcept = default;
SettingsStore& SettingsStore::operator=(SettingsStore&& other) noexcept = default;
SettingsStore::~SettingsStore() = default;

bool SettingsStore::hasValue(const QString& name) const
{
    return m_backend->settings->contains(name);
}

std::optional<qint32> SettingsStore::readInteger(const QString& name) const
{
    // An INI file holds only text: numbers are parsed.
    const QVariant value = m_backend->settings->value(name);
    if (value.typeId() == QMetaType::Int) {
        return value.toInt();
    }
    if (value.typeId() == QMetaType::QString) {
        return parseInt32(value.toString());
    }
    return std::nullopt;
}

std::optional<QString> SettingsStore::readString(const QString& name) const
{
    const QVariant value = m_backend->settings->value(name);
    if (value.typeId() == QMetaType::QString) {
        return value.toString();
    }
    return std::nullopt;
}

void SettingsStore::writeInteger(const QString& name, qint32 value)
{
    m_backend->settings->setValue(name, int(value));
    m_backend->commit(name);
}

void SettingsStore::writeString(const QString& name, const QString& value)
{
    m_backend->settings->setValue(name, value);
    m_backend->commit(name);
}

void SettingsStore::deleteValue(const QString& name)
{
    m_backend->settings->remove(name);
    m_backend->commit(name);
}

void SettingsStore::deferWrites()
{
    m_backend->deferring = true;
}

void SettingsStore::sync()
{
    m_backend->deferring = false;
    const QString name = std::exchange(m_backend->firstPending, QString());
    if (!name.isEmpty()) {
        m_backend->commit(name);
    }
}

} // namespace velmora
