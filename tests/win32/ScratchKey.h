#pragma once

#include <random>
#include <string>
#include <vector>

#include "RegistryKey.h"

// clang-format off: needs windows.h before it
#include <sddl.h>
// clang-format on

// A registry key of the test's own under HKEY_CURRENT_USER, removed with everything in it, so
// that no test touches the settings of the user who runs it.
class ScratchKey
{
public:
    ScratchKey()
    {
        std::random_device random;
        m_subKey =
            L"Software\\Velmora tests\\" + std::to_wstring(random()) + std::to_wstring(random());
    }
    ~ScratchKey()
    {
        for (const auto& name : m_locked) {
            setAccess(name, L"D:P(A;;KA;;;WD)");
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, m_subKey.c_str());
    }
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    // The path of the scratch key, or of `name` below it.
    std::wstring path(const std::wstring& name = {}) const
    {
        return L"HKEY_CURRENT_USER\\" + subKey(name);
    }

    // Lets everyone only read the key `name` from now on, as a machine-wide key is for a user who
    // is not an administrator. Its owner may still change that, so it can be removed at the end.
    bool makeReadOnly(const std::wstring& name)
    {
        m_locked.push_back(name);
        return setAccess(name, L"D:P(A;;KR;;;WD)");
    }

private:
    std::wstring subKey(const std::wstring& name) const
    {
        return m_subKey + (name.empty() ? L"" : L"\\" + name);
    }

    bool setAccess(const std::wstring& name, const wchar_t* sddl) const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey(name).c_str(), 0, WRITE_DAC, &key)
            != ERROR_SUCCESS) {
            return false;
        }
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        bool done = ConvertStringSecurityDescriptorToSecurityDescriptorW(
            sddl, SDDL_REVISION_1, &descriptor, nullptr);
        if (done) {
            done = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
            LocalFree(descriptor);
        }
        RegCloseKey(key);
        return done;
    }

    std::wstring m_subKey;
    std::vector<std::wstring> m_locked;
};
