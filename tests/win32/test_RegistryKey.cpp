/*
 * Runs RegistryKey against the real registry, each test below a ScratchKey of its own. Values go
 * in through the class and are read back through it, while two helpers call the Windows API
 * directly to see a stored type or to plant data the class would not write. The scratch key is
 * declared before the keys opened below it, so it is destroyed after them and removes the whole
 * tree last.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "RegistryKey.h"
#include "ScratchKey.h"

using velmora::win32::RegistryKey;
using velmora::win32::Win32Error;

namespace {

// Asks for the type alone: with null data and size pointers no buffer is needed.
DWORD storedType(const RegistryKey& key, const std::wstring& name)
{
    DWORD type = REG_NONE;
    RegQueryValueExW(key.handle(), name.c_str(), nullptr, &type, nullptr, nullptr);
    return type;
}

// Stores the bytes as given, with the size in bytes, so data that does not fit its type can be
// planted. The assertion leaves only this helper when it fails; the calling test is marked failed
// but runs on.
void storeRaw(const RegistryKey& key,
              const std::wstring& name,
              DWORD type,
              const void* data,
              DWORD size)
{
    ASSERT_EQ(
        RegSetValueExW(key.handle(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
        ERROR_SUCCESS);
}

// Velmora's settings, each with the type it is stored with: numbers as REG_DWORD (negative ones
// as their 32-bit pattern), file names as REG_SZ.
TEST(RegistryKey, EverySettingRoundTripsWithItsType)
{
    // The alternative a variant holds decides which write and read calls a case goes through. A
    // top of -32000 is stored as 0xFFFF8300.
    const struct
    {
        const wchar_t* name;
        std::variant<std::uint32_t, std::wstring> value;
    } cases[] = {
        {L"top", std::uint32_t(-32000)},
        {L"left", 15u},
        {L"H", 201u},
        {L"W", 0xFFFFFFFFu},
        {L"Run", 1u},
        {L"Ofolder", L"C:\\Users\\\x00C5sa\\\x65E5\x672C\\links page.htm"},
        {L"Sfolder", L""},
    };
    ScratchKey scratch;
    {
        // The inner block ends the writing key's life, so the checks below read through a second
        // handle. Creating also has to make the missing levels above Setup.
        auto key = RegistryKey::create(scratch.path(L"Dremholt\\Corvantis\\Setup"));
        for (const auto& c : cases) {
            if (const auto* number = std::get_if<std::uint32_t>(&c.value)) {
                key.writeDword(c.name, *number);
            } else {
                key.writeString(c.name, std::get<std::wstring>(c.value));
            }
        }
    }
    const auto key = RegistryKey::open(scratch.path(L"Dremholt\\Corvantis\\Setup"));
    ASSERT_TRUE(key);
    for (const auto& c : cases) {
        EXPECT_TRUE(key->hasValue(c.name));
        if (const auto* number = std::get_if<std::uint32_t>(&c.value)) {
            EXPECT_EQ(storedType(*key, c.name), DWORD(REG_DWORD));
            EXPECT_EQ(key->readDword(c.name), *number);
        } else {
            EXPECT_EQ(storedType(*key, c.name), DWORD(REG_SZ));
            // The read gives an optional, and an empty one never equals a string, so the empty
            // Sfolder must come back as present and empty, not as absent.
            EXPECT_EQ(key->readString(c.name), std::get<std::wstring>(c.value));
        }
    }
}

// A value someone else stored with another type is not Velmora's: it reads as absent.
TEST(RegistryKey, WrongTypesReadAsAbsent)
{
    ScratchKey scratch;
    auto key = RegistryKey::create(scratch.path());
    const wchar_t digits[] = L"5";
    const std::uint64_t wide = 5;
    const std::uint32_t four = 5;
    // The literal adds its own terminator, giving a, 0, b, 0, 0: five characters that end in the
    // double null REG_MULTI_SZ calls for.
    const wchar_t twoStrings[] = L"a\0b\0";
    storeRaw(key, L"string", REG_SZ, digits, sizeof digits);
    storeRaw(key, L"expandable", REG_EXPAND_SZ, digits, sizeof digits);
    storeRaw(key, L"multi", REG_MULTI_SZ, twoStrings, sizeof twoStrings);
    storeRaw(key, L"qword", REG_QWORD, &wide, sizeof wide);
    storeRaw(key, L"binary", REG_BINARY, &four, sizeof four);
    // Only two of the four bytes are stored: the type is right, but the data is too short for a
    // number.
    storeRaw(key, L"short dword", REG_DWORD, &four, 2);
    key.writeDword(L"dword", 5);

    // Presence does not depend on the type: hasValue is true for each of these although readDword
    // finds no number. The next loop leaves out "string", which is text, and takes in "dword"
    // instead.
    for (const wchar_t* name :
         {L"string", L"expandable", L"multi", L"qword", L"binary", L"short dword"}) {
        EXPECT_TRUE(key.hasValue(name));
        EXPECT_EQ(key.readDword(name), std::nullopt) << velmora::win32::toUtf8(name);
    }
    for (const wchar_t* name : {L"expandable", L"multi", L"qword", L"binary", L"dword"}) {
        EXPECT_EQ(key.readString(name), std::nullopt) << velmora::win32::toUtf8(name);
    }
    EXPECT_FALSE(key.hasValue(L"missing"));
    EXPECT_EQ(key.readDword(L"missing"), std::nullopt);
    EXPECT_EQ(key.readString(L"missing"), std::nullopt);
}

TEST(RegistryKey, OpensCreatesAndDeletes)
{
    ScratchKey scratch;
    EXPECT_FALSE(RegistryKey::open(scratch.path(L"a\\b")));
    // ScratchKey only picks a name and creates nothing, so its own path is still missing here,
    // even after the failed open below it.
    EXPECT_FALSE(RegistryKey::open(scratch.path())) << "opening created the key";

    RegistryKey::create(scratch.path(L"a\\b")).writeString(L"name", L"value");
    auto key = RegistryKey::open(scratch.path(L"a\\b"));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readString(L"name"), L"value");
    key->deleteValue(L"name");
    EXPECT_FALSE(key->hasValue(L"name"));
    key->deleteValue(L"name"); // gone already: no failure

    // A missing key gives an empty result, but a root that does not exist is an error and throws.
    try {
        RegistryKey::open(L"HKEY_NOWHERE\\Software");
        ADD_FAILURE() << "an unknown root was opened";
    } catch (const Win32Error& error) {
        EXPECT_EQ(error.code(), DWORD(ERROR_BAD_PATHNAME));
    }
}

// A key that may only be read opens for reading; every change is refused with the name of the
// value and the system's error, and nothing changes.
TEST(RegistryKey, ReadOnlyKeyRefusesEveryChange)
{
    ScratchKey scratch;
    {
        // Both values must be in place before the key is locked, and the key must exist for its
        // access to be changed.
        auto key = RegistryKey::create(scratch.path(L"locked"));
        key.writeDword(L"W", 251);
        key.writeString(L"Ofolder", L"C:\\old.htm");
    }
    ASSERT_TRUE(scratch.makeReadOnly(L"locked"));
    // Creating a key that is already there must also give a readable handle when writing is
    // denied; a throw here would fail the test, as it is outside the try block.
    for (const bool creating : {false, true}) {
        auto key = creating ? RegistryKey::create(scratch.path(L"locked"))
                            : std::move(*RegistryKey::open(scratch.path(L"locked")));
        const struct
        {
            const char* what;
            std::function<void()> change;
            const char* message;
        } cases[] = {
            {"number", [&] { key.writeDword(L"W", 300); }, "Failed to set data for 'W'"},
            {"string",
             [&] { key.writeString(L"Ofolder", L"C:\\new.htm"); },
             "Failed to set data for 'Ofolder'"},
            {"new value", [&] { key.writeDword(L"H", 1); }, "Failed to set data for 'H'"},
            {"deletion", [&] { key.deleteValue(L"W"); }, "Failed to set data for 'W'"},
        };
        // A refused deletion carries the same words as a refused write, so W appears in two cases
        // with one message.
        for (const auto& c : cases) {
            try {
                c.change();
                ADD_FAILURE() << c.what << ": the change was allowed";
            } catch (const Win32Error& error) {
                EXPECT_EQ(std::string(error.what()), c.message);
                EXPECT_EQ(error.code(), DWORD(ERROR_ACCESS_DENIED)) << c.what;
            }
        }
        // Read after all four attempts: W is neither 300 nor gone, and H was not added.
        EXPECT_EQ(key.readDword(L"W"), 251u);
        EXPECT_EQ(key.readString(L"Ofolder"), L"C:\\old.htm");
        EXPECT_FALSE(key.hasValue(L"H"));
    }
}

} // namespace
