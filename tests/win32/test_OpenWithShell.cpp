// Opens links through the real shell of wine, whose browser bridge (winebrowser) is pointed at a
// recording script in place of the browser and the mail program.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "OpenWithShell.h"
#include "RegistryKey.h"
#include "Win32Error.h"

// clang-format off: needs windows.h before it
#include <objbase.h>
// clang-format on

using velmora::win32::RegistryKey;

namespace {

constexpr const wchar_t* kBridgeKey = L"HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser";

// The Windows name of a Unix path; nothing when not running under wine.
std::optional<std::filesystem::path> windowsPathOf(const char* unixPath)
{
    using ToDos = wchar_t*(CDECL*)(const char*);
    const auto toDos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (toDos == nullptr) {
        return std::nullopt;
    }
    wchar_t* name = toDos(unixPath);
    if (name == nullptr) {
        return std::nullopt;
    }
    std::filesystem::path path(name);
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

// Points the bridge's browsers and mail programs at the recorder, and back when done.
class RecordingBridge
{
public:
    RecordingBridge()
        : m_key(RegistryKey::create(kBridgeKey))
        , m_browsers(m_key.readString(L"Browsers"))
        , m_mailers(m_key.readString(L"Mailers"))
    {
        const std::wstring recorder(VELMORA_RECORDER,
                                    VELMORA_RECORDER + sizeof VELMORA_RECORDER - 1);
        m_key.writeString(L"Browsers", recorder);
        m_key.writeString(L"Mailers", recorder);
    }
    ~RecordingBridge()
    {
        restore(L"Browsers", m_browsers);
        restore(L"Mailers", m_mailers);
    }

private:
    void restore(const wchar_t* name, const std::optional<std::wstring>& value)
    {
        if (value) {
            m_key.writeString(name, *value);
        } else {
            m_key.deleteValue(name);
        }
    }

    RegistryKey m_key;
    std::optional<std::wstring> m_browsers;
    std::optional<std::wstring> m_mailers;
};

// Waits for the recorder's first complete line; the bridge starts it on its own time.
std::string firstRecordedLine(const std::filesystem::path& record)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(record, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        if (const auto end = text.find('\n'); end != std::string::npos) {
            return text.substr(0, end);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(nothing arrived)";
}

// Vetted links arrive as one argument, byte for byte: no shell splits or expands them.
TEST(OpenWithShell, TheVettedLinkArrivesUnchanged)
{
    const auto record = windowsPathOf(VELMORA_RECORDER ".txt");
    if (!record) {
        GTEST_SKIP() << "needs wine's browser bridge";
    }
    const RecordingBridge bridge;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const char* cases[] = {
        "https://example.com/",
        "http://example.com/a%20b/c.htm?q=1&r=$HOME;x'y%22z#top",
        "https://example.com/caf%C3%A9%7C%60ls%60",
        "mailto:someone@example.com?subject=Velmora%20links",
    };
    for (const char* link : cases) {
        std::filesystem::remove(*record);
        const std::wstring target(link, link + std::char_traits<char>::length(link));
        velmora::win32::openWithShell(target);
        EXPECT_EQ(firstRecordedLine(*record), link);
    }
    CoUninitialize();
}

// wine's own associations: text files open in its notepad; nothing opens a made-up type.
TEST(OpenWithShell, KnowsWhichTypesHaveAProgram)
{
    EXPECT_TRUE(velmora::win32::hasOpenHandler(L".txt"));
    EXPECT_FALSE(velmora::win32::hasOpenHandler(L".velmora-none"));
}

TEST(OpenWithShell, RefusalsAreErrors)
{
    const struct
    {
        const char* name;
        const wchar_t* target;
        DWORD code;
    } cases[] = {
        {"no such file", L"C:\\no such page.htm", ERROR_FILE_NOT_FOUND},
        {"double quote", L"https://example.com/\" --new-window \"x", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        try {
            velmora::win32::openWithShell(c.target);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const velmora::win32::Win32Error& error) {
            EXPECT_EQ(error.code(), c.code) << c.name;
            EXPECT_EQ(std::string(error.what()), "Cannot open " + velmora::win32::toUtf8(c.target));
        }
    }
}

} // namespace
