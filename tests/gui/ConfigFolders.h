#pragma once

#include <optional>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestSupport.h"

// Fresh per-user and machine-wide configuration folders for one test: XDG_CONFIG_HOME and
// XDG_CONFIG_DIRS point into a new folder inside `parent` until this is destroyed. Windows created
// meanwhile keep their settings and start-up entry there.
//
// QSettings' own default paths (QFileDialog keeps its state there) are fixed by the first test,
// and written to long after it: `parent` should outlive every test.
class ConfigFolders
{
public:
    explicit ConfigFolders(const QString& parent)
        : m_root(parent + QStringLiteral("/config-XXXXXX"))
        , m_home(saved("XDG_CONFIG_HOME"))
        , m_dirs(saved("XDG_CONFIG_DIRS"))
    {
        if (!m_root.isValid()) {
            qFatal("cannot make a temporary folder");
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(systemFolder()));
    }
    ~ConfigFolders()
    {
        restore("XDG_CONFIG_HOME", m_home);
        restore("XDG_CONFIG_DIRS", m_dirs);
    }
    ConfigFolders(const ConfigFolders&) = delete;
    ConfigFolders& operator=(const ConfigFolders&) = delete;

    QString root() const { return m_root.path(); }
    QString path(const QString& name) const { return m_root.filePath(name); }
    // The first of the machine-wide folders; neither it nor its autostart folder exists at first.
    QString systemFolder() const { return path(QStringLiteral("system")); }
    QString autostartFolder() const { return systemFolder() + QStringLiteral("/autostart"); }
    QString entryFile() const { return autostartFolder() + QStringLiteral("/velmora.desktop"); }
    QString settingsFile() const { return path(QStringLiteral("home/Dremholt/Corvantis.conf")); }

    static QByteArray read(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    static void write(const QString& file, const QByteArray& bytes) { writeTestFile(file, bytes); }

private:
    static std::optional<QByteArray> saved(const char* name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<QByteArray>& value)
    {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }

    QTemporaryDir m_root;
    std::optional<QByteArray> m_home;
    std::optional<QByteArray> m_dirs;
};
