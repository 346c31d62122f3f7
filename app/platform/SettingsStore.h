#pragma once

#include <memory>
#include <optional>
#include <stdexcept>

#include <QString>

namespace velmora {

// A write the settings store refused. The message is the one the user sees:
// "Failed to set data for '<value name>'".
class SettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One key of the settings store and its named values: a key of the registry on Windows, a
// section of an INI file elsewhere. Values are 32-bit signed integers (booleans as 0 or 1) or
// strings. A value stored with another type, or a number outside the 32-bit range, reads as
// absent. Value names keep their letter case.
class SettingsStore
{
public:
    enum class Open {
        IfExists, // a missing key is not created
        Creating, // the key and any missing keys on its path are created
    };

    // Velmora's per-user settings: HKEY_CURRENT_USER\Software\Dremholt\Corvantis\Setup on
    // Windows; section [Setup] of $XDG_CONFIG_HOME/Dremholt/Corvantis.conf (~/.config by default)
    // elsewhere. Nothing when opened IfExists and the key is not there. Nothing either for a
    // settings file that cannot be read or is no regular file (a pipe would hold the program up),
    // which is left as it is, or a key that cannot be opened. The file's lines that are not
    // Velmora's values, understood or not, stay as they are.
    static std::optional<SettingsStore> openSetupKey(Open how);
    // Whether the per-user settings are there at all, readable or not.
    static bool setupKeyExists();

    SettingsStore(SettingsStore&& other) noexcept;
    SettingsStore& operator=(SettingsStore&& other) noexcept;
    ~SettingsStore();

    bool hasValue(const QString& name) const;
    std::optional<qint32> readInteger(const QString& name) const;
    // Any non-zero number reads as true; so does "true", and "false" as false, in any letter
    // case, as QSettings writes and reads booleans.
    std::optional<bool> readBool(const QString& name) const;
    std::optional<QString> readString(const QString& name) const;

    // Each write is in the store when it returns; a refused one throws SettingsError.
    void writeInteger(const QString& name, qint32 value);
    void writeBool(const QString& name, bool value);
    void writeString(const QString& name, const QString& value);
    // Removes the value if it is there; throws SettingsError when that is refused.
    void deleteValue(const QString& name);

    // From now on writes stay pending until sync(), which stores them all at once: a file is
    // then rewritten once, not once per value. (The registry stores each value at once anyway.)
    void deferWrites();
    // Stores the pending writes; throws SettingsError naming the first of them when refused.
    void sync();

private:
    // The registry key or the settings file: one source per system defines it.
    struct Backend;
    explicit SettingsStore(std::unique_ptr<Backend> backend);

    std::unique_ptr<Backend> m_backend;
};

// A decimal 32-bit signed integer ("-8", "2147483647"); nothing for any other text, including
// numbers out of range ("2147483648") and empty text.
std::optional<qint32> parseInt32(const QString& text);

} // namespace velmora
