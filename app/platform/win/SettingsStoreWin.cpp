// The settings store on Windows: a key of the registry, through Velmora's Win32 layer.

#include "RegistryKey.h"
#include "platform/SettingsStore.h"

namespace velmora {
namespace {

constexpr wchar_t kSetupKeyPath[] = L"HKEY_CURRENT_USER\\Software\\Dremholt\\Corvantis\\Setup";

// The Win32 layer's message is the one the user sees ("Failed to set data for 'W'").
template <typename Change>
void refusing(Change change)
{
    try {
        change();
    } catch (const win32::Win32Error& error) {
        throw SettingsError(error.what());
    }
}

} // namespace

struct SettingsStore::Backend
{
    win32::RegistryKey key;
};

bool SettingsStore::setupKeyExists()
{
    try {
        return win32::RegistryKey::open(kSetupKeyPath).has_value();
    } catch (const win32::Win32Error&) {
        return true; // there, but not to be opened
    }
}

std::optional<SettingsStore> SettingsStore::openSetupKey(Open how)
{
    if (how == Open::IfExists) {
        try {
            if (auto key = win32::RegistryKey::open(kSetupKeyPath)) {
                return SettingsStore(std::make_unique<Backend>(Backend{std::move(*key)}));
            }
        } catch (const win32::Win32Error&) {
            // A key that cannot be opened holds nothing Velmora can use: as if it were not there.
        }
        return std::nullopt;
    }
    try {
        return SettingsStore(
            std::make_unique<Backend>(Backend{win32::RegistryKey::create(kSetupKeyPath)}));
    } catch (const win32::Win32Error& error) {
        throw SettingsError(error.what());
    }
}

SettingsStore::SettingsStore(std::unique_ptr<Backend> backend)
    : m_backend(std::move(backend))
{ }

SettingsStore::SettingsStore(SettingsStore&& other) noexcept = default;
SettingsStore& SettingsStore::operator=(SettingsStore&& other) noexcept = default;
SettingsStore::~SettingsStore() = default;

bool SettingsStore::hasValue(const QString& name) const
{
    return m_backend->key.hasValue(name.toStdWString());
}

std::optional<qint32> SettingsStore::readInteger(const QString& name) const
{
    // A REG_DWORD holds the number's 32 bits: negative numbers come back as they were written.
    const auto value = m_backend->key.readDword(name.toStdWString());
    return value ? std::optional<qint32>(static_cast<qint32>(*value)) : std::nullopt;
}

std::optional<QString> SettingsStore::readString(const QString& name) const
{
    const auto value = m_backend->key.readString(name.toStdWString());
    return value ? std::optional<QString>(QString::fromStdWString(*value)) : std::nullopt;
}

void SettingsStore::writeInteger(const QString& name, qint32 value)
{
    refusing([&] { m_backend->key.writeDword(name.toStdWString(), static_cast<quint32>(value)); });
}

void SettingsStore::writeString(const QString& name, const QString& value)
{
    refusing([&] { m_backend->key.writeString(name.toStdWString(), value.toStdWString()); });
}

void SettingsStore::deleteValue(const QString& name)
{
    refusing([&] { m_backend->key.deleteValue(name.toStdWString()); });
}

// The registry stores each value as it is written, and a refused one fails at once: there is
// nothing to hold back.
void SettingsStore::deferWrites() { }

void SettingsStore::sync() { }

} // namespace velmora
