/*
 * Checks the start-up entry from the text of its value to its life in the registry. RunEntry is
 * given the path of a scratch key in place of the real start-up list, and what it wrote is read
 * back through RegistryKey. Enabling and disabling are tried first on a key that may be written,
 * then on one that may only be read.
 */
#include <string>

#include <gtest/gtest.h>

#include "RegistryKey.h"
#include "RunEntry.h"
#include "ScratchKey.h"

using velmora::win32::RegistryKey;
using velmora::win32::RunEntry;
using velmora::win32::runValueFor;
using velmora::win32::Win32Error;

namespace {

// The quotes keep a path with blanks in one piece when Windows starts it as a command line.
// Forward slashes become backslashes, and the two that begin a network share stay as they are.
TEST(RunEntry, ValueIsThePathInDoubleQuotes)
{
    const struct
    {
        const char* name;
        const wchar_t* program;
        const wchar_t* value;
    } cases[] = {
        {"spaces",
         L"C:\\Program Files\\Velmora\\velmora.exe",
         L"\"C:\\Program Files\\Velmora\\velmora.exe\""},
        {"forward slashes",
         L"C:/Program Files/Velmora/velmora.exe",
         L"\"C:\\Program Files\\Velmora\\velmora.exe\""},
        {"beyond ASCII", L"D:\\\x65E5\x672C\\velmora.exe", L"\"D:\\\x65E5\x672C\\velmora.exe\""},
        {"network share", L"\\\\server\\apps\\velmora.exe", L"\"\\\\server\\apps\\velmora.exe\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runValueFor(c.program), c.value) << c.name;
    }
}

TEST(RunEntry, EnableWritesTheQuotedValueAndDisableRemovesIt)
{
    ScratchKey scratch;
    const RunEntry entry(scratch.path(L"Run"));
    EXPECT_FALSE(entry.exists());
    entry.disable(); // nothing there, not even the key: no failure

    entry.enable(L"C:\\Program Files\\Velmora\\velmora.exe");
    EXPECT_TRUE(entry.exists());
    EXPECT_EQ(RegistryKey::open(scratch.path(L"Run"))->readString(L"Velmora"),
              L"\"C:\\Program Files\\Velmora\\velmora.exe\"");

    // Enabling again replaces the value under the same name, so a moved program does not keep its
    // old path.
    entry.enable(L"D:\\moved\\velmora.exe");
    EXPECT_EQ(RegistryKey::open(scratch.path(L"Run"))->readString(L"Velmora"),
              L"\"D:\\moved\\velmora.exe\"");

    entry.disable();
    EXPECT_FALSE(entry.exists());
    EXPECT_TRUE(RegistryKey::open(scratch.path(L"Run"))) << "the key itself is not ours to remove";
}

// Without the right to change the machine's start-up list, enabling reports the error the window
// shows and writes nothing, so the toggle can show what is really there; disabling stays silent.
TEST(RunEntry, RefusedKeyReportsFailedToSetDataAndChangesNothing)
{
    ScratchKey scratch;
    // The other program's value creates the key, which must exist before it can be locked.
    RegistryKey::create(scratch.path(L"Run")).writeString(L"Other", L"\"C:\\other.exe\"");
    ASSERT_TRUE(scratch.makeReadOnly(L"Run"));
    const RunEntry entry(scratch.path(L"Run"));
    try {
        entry.enable(L"C:\\Program Files\\Velmora\\velmora.exe");
        ADD_FAILURE() << "a read-only key took the entry";
    } catch (const Win32Error& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to set data for 'Velmora'");
        EXPECT_EQ(error.code(), DWORD(ERROR_ACCESS_DENIED));
    }
    EXPECT_FALSE(entry.exists());

    // The first key is locked without an entry, so a second one is needed, with its entry written
    // before the lock.
    ScratchKey withEntry;
    const RunEntry existing(withEntry.path(L"Run"));
    existing.enable(L"C:\\velmora.exe");
    ASSERT_TRUE(withEntry.makeReadOnly(L"Run"));
    // Outside a try block, so a throw would fail the test; the refusal shows only in exists()
    // staying true.
    existing.disable();
    EXPECT_TRUE(existing.exists());
}

} // namespace
