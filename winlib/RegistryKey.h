#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Win32Error.h"

namespace velmora::win32 {

// One open key of the registry, named by its path from the root:
// "HKEY_CURRENT_USER\\Software\\Dremholt\\Corvantis\\Setup" or "HKEY_LOCAL_MACHINE\\...".
// Opened for writing where the key allows it, else for reading only, so that a refused write
// shows as the write's own failure. Values are typed: a value of another type reads as absent.
class RegistryKey
{
public:
    // Nothing when the key is not there; throws Win32Error when it is there but cannot be opened.
    static std::optional<RegistryKey> open(std::wstring_view path);
    // Opens the key, creating it and any missing keys on its path. Throws Win32Error.
    static RegistryKey create(std::wstring_view path);

    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey();

    bool hasValue(std::wstring_view name) const;
    // A REG_DWORD value; nothing when absent or of another type.
    std::optional<std::uint32_t> readDword(std::wstring_view name) const;
    // A REG_SZ value; nothing when absent or of another type.
    std::optional<std::wstring> readString(std::wstring_view name) const;

    // Each throws Win32Error "Failed to set data for '<name>'" when the key refuses.
    void writeDword(std::wstring_view name, std::uint32_t value);
    void writeString(std::wstring_view name, std::wstring_view value);
    // Removes the value; one that is not there is no failure.
    void deleteValue(std::wstring_view name);

    HKEY handle() const { return m_key; }

private:
    explicit RegistryKey(HKEY key);

    HKEY m_key = nullptr;
};

} // namespace velmora::win32
