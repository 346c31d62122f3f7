/*
 * Wraps one registry handle that is closed exactly once, by the destructor of the object that
 * holds it last. The static open and create split the path into a root and a subkey, ask for read
 * and write access, and fall back to reading when that is denied. Reads turn failures into an
 * empty result, while writes and deletions throw through refuseWrite. Value names pass through
 * terminated, since a string_view need not end in a zero.
 */
#include "RegistryKey.h"

#include <utility>
#include <vector>

namespace velmora::win32 {
namespace {

struct KeyPath
{
    HKEY root;
    std::wstring subKey;
};

// Splits at the first backslash: "HKEY_CURRENT_USER\Software\X" gives that root and "Software\X".
// Without a backslash the whole path is the root name and the subkey is empty. Root names must
// match exactly, in capitals and unabbreviated; others throw.
KeyPath splitPath(std::wstring_view path)
{
    const auto split = path.find(L'\\');
    const std::wstring_view rootName = path.substr(0, split);
    const std::wstring subKey(split == std::wstring_view::npos ? std::wstring_view()
                                                               : path.substr(split + 1));
    if (rootName == L"HKEY_CURRENT_USER") {
        return {HKEY_CURRENT_USER, subKey};
    }
    if (rootName == L"HKEY_LOCAL_MACHINE") {
        return {HKEY_LOCAL_MACHINE, subKey};
    }
    throw Win32Error("Invalid registry key '" + toUtf8(path) + "'", ERROR_BAD_PATHNAME);
}

// Deletions end here too, so they fail with the same message as writes.
[[noreturn]] void refuseWrite(std::wstring_view name, LSTATUS status)
{
    throw Win32Error("Failed to set data for '" + toUtf8(name) + "'", DWORD(status));
}

// Zero-terminated, as the registry wants value names.
std::wstring terminated(std::wstring_view name)
{
    return std::wstring(name);
}

} // namespace

std::optional<RegistryKey> RegistryKey::open(std::wstring_view path)
{
    const KeyPath where = splitPath(path);
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(where.root, where.subKey.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    // Only a denial is worth a second try with fewer rights; other errors go on to the checks
    // below.
    if (status == ERROR_ACCESS_DENIED) {
        status = RegOpenKeyExW(where.root, where.subKey.c_str(), 0, KEY_READ, &key);
    }
    // Checked after both attempts, so a missing key is told apart from one that refuses access.
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (status != ERROR_SUCCESS) {
        throw Win32Error("Failed to open key '" + toUtf8(path) + "'", DWORD(status));
    }
    return RegistryKey(key);
}

RegistryKey RegistryKey::create(std::wstring_view path)
{
    const KeyPath where = splitPath(path);
    HKEY key = nullptr;
    // Both attempts store into the same key variable and differ only in the access they ask for.
    const auto createWith = [&](REGSAM access) {
        return RegCreateKeyExW(
            where.root, where.subKey.c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr);
    };
    LSTATUS status = createWith(KEY_READ | KEY_WRITE);
    if (status == ERROR_ACCESS_DENIED) {
        // An existing key that may only be read: its writes will fail, each with its own name.
        status = createWith(KEY_READ);
    }
    if (status != ERROR_SUCCESS) {
        throw Win32Error("Failed to create key '" + toUtf8(path) + "'", DWORD(status));
    }
    return RegistryKey(key);
}

// Takes ownership of the handle, which the destructor closes.
RegistryKey::RegistryKey(HKEY key)
    : m_key(key)
{ }

// The source is left with null, which its destructor skips, so the handle is not closed twice.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : m_key(std::exchange(other.m_key, nullptr))
{ }

// The handle held before moves into other and stays open until other is destroyed or assigned
// again.
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept
{
    std::swap(m_key, other.m_key);
    return *this;
}

RegistryKey::~RegistryKey()
{
    if (m_key != nullptr) {
        RegCloseKey(m_key);
    }
}

// Asks for neither type nor data, so a value of whatever type counts, even one for which readDword
// and readString return nothing.
bool RegistryKey::hasValue(std::wstring_view name) const
{
    const LSTATUS status =
        RegQueryValueExW(m_key, terminated(name).c_str(), nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

std::optional<std::uint32_t> RegistryKey::readDword(std::wstring_view name) const
{
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExW(
        m_key, terminated(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // A longer value does not fit the four bytes and fails with ERROR_MORE_DATA; the size check
    // rejects a REG_DWORD stored with fewer.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::wstring> RegistryKey::readString(std::wstring_view name) const
{
    const std::wstring valueName = terminated(name);
    // Room for 64 characters at first; the loop enlarges it only for longer values.
    std::vector<wchar_t> buffer(64);
    for (;;) {
        DWORD type = REG_NONE;
        // Set anew in each round, because the call overwrites it with the size of the value in
        // bytes.
        auto size = DWORD(buffer.size() * sizeof(wchar_t));
        const LSTATUS status = RegQueryValueExW(m_key,
                                                valueName.c_str(),
                                                nullptr,
                                                &type,
                                                reinterpret_cast<BYTE*>(buffer.data()),
                                                &size);
        if (status == ERROR_MORE_DATA) {
            // The value may grow between two calls: ask again with the size it had.
            buffer.resize(size / sizeof(wchar_t) + 1);
            continue;
        }
        if (status != ERROR_SUCCESS || type != REG_SZ) {
            return std::nullopt;
        }
        // Whoever wrote it may or may not have counted the terminating zero.
        std::wstring text(buffer.data(), size / sizeof(wchar_t));
        // "abc" stored with its zero is 8 bytes, so 4 characters, of which the last is dropped
        // here.
        while (!text.empty() && text.back() == L'\0') {
            text.pop_back();
        }
        return text;
    }
}

void RegistryKey::writeDword(std::wstring_view name, std::uint32_t value)
{
    const DWORD data = value;
    const LSTATUS status = RegSetValueExW(m_key,
                                          terminated(name).c_str(),
                                          0,
                                          REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&data),
                                          sizeof data);
    if (status != ERROR_SUCCESS) {
        refuseWrite(name, status);
    }
}

void RegistryKey::writeString(std::wstring_view name, std::wstring_view value)
{
    // The copy guarantees a zero after the text, which the size below counts: "abc" is written as
    // 8 bytes.
    const std::wstring data(value);
    const LSTATUS status = RegSetValueExW(m_key,
                                          terminated(name).c_str(),
                                          0,
                                          REG_SZ,
                                          reinterpret_cast<const BYTE*>(data.c_str()),
                                          DWORD((data.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) {
        refuseWrite(name, status);
    }
}

void RegistryKey::deleteValue(std::wstring_view name)
{
    const LSTATUS status = RegDeleteValueW(m_key, terminated(name).c_str());
    // A value already gone counts as deleted, so the call can be repeated.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        refuseWrite(name, status);
    }
}

} // namespace velmora::win32
