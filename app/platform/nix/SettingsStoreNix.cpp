// The settings store elsewhere than on Windows: a section of an INI file in the form QSettings
// reads and writes, changed where its values stand so that the rest of the user's file stays.

#include <span>
#include <string_view>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "FileAccess.h"
#include "platform/NativePath.h"
#include "platform/SettingsStore.h"
#include "platform/nix/IniSection.h"

namespace velmora {
namespace {

QString setupFilePath()
{
    // Looked up on every opening, so that a changed XDG_CONFIG_HOME counts.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Dremholt/Corvantis.conf"));
}

// The file's bytes; nothing for a folder. Only a regular file is read: opening a pipe would
// wait for a writer, and a device might never end. Throws FileError.
std::optional<QByteArray> readSetupFile(const QString& path)
{
    auto file = InputFile::open(toNativePath(path), InputKinds::RegularOnly);
    if (!file) {
        return std::nullopt;
    }
    constexpr qsizetype kBlock = 64 * 1024;
    QByteArray bytes;
    for (;;) {
        const qsizetype at = bytes.size();
        bytes.resize(at + kBlock);
        const std::size_t count = file->read(std::span(bytes.data() + at, kBlock));
        bytes.resize(at + qsizetype(count));
        if (count == 0) {
            return bytes;
        }
    }
}

} // namespace

struct SettingsStore::Backend
{
    Backend(QString file, IniSection setup)
        : path(std::move(file))
        , section(std::move(setup))
    { }

    QString path;
    IniSection section;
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
        // The whole file is written again, beside it and then in its place, so that a failed
        // write leaves the previous one.
        try {
            QDir().mkpath(QFileInfo(path).absolutePath());
            AtomicOutputFile out(toNativePath(path));
            const QByteArray bytes = section.file();
            out.write(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            out.commit();
        } catch (const FileError&) {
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
    QByteArray bytes;
    if (QFileInfo::exists(path)) {
        try {
            auto read = readSetupFile(path);
            if (!read) {
                return std::nullopt;
            }
            bytes = std::move(*read);
        } catch (const FileError&) {
            // Not to be read, or no file (a pipe, a device): left as it is.
            return std::nullopt;
        }
    } else if (how == Open::IfExists) {
        return std::nullopt;
    }
    return SettingsStore(
        std::make_unique<Backend>(Backend{path, IniSection(bytes, QStringLiteral("Setup"))}));
}

SettingsStore::SettingsStore(std::unique_ptr<Backend> backend)
    : m_backend(std::move(backend))
{ }

SettingsStore::SettingsStore(SettingsStore&& other) noexcept = default;
SettingsStore& SettingsStore::operator=(SettingsStore&& other) noexcept = default;
SettingsStore::~SettingsStore() = default;

bool SettingsStore::hasValue(const QString& name) const
{
    return m_backend->section.contains(name);
}

std::optional<qint32> SettingsStore::readInteger(const QString& name) const
{
    // An INI file holds only text: numbers are parsed.
    const auto text = m_backend->section.text(name);
    return text ? parseInt32(*text) : std::nullopt;
}

std::optional<QString> SettingsStore::readString(const QString& name) const
{
    return m_backend->section.text(name);
}

void SettingsStore::writeInteger(const QString& name, qint32 value)
{
    m_backend->section.setText(name, QString::number(value));
    m_backend->commit(name);
}

void SettingsStore::writeString(const QString& name, const QString& value)
{
    m_backend->section.setText(name, value);
    m_backend->commit(name);
}

void SettingsStore::deleteValue(const QString& name)
{
    m_backend->section.remove(name);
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
