#pragma once

#include <string>
#include <string_view>

// Conversions between UTF-8 and the UTF-16 of Windows' wide strings (one wchar_t per code unit).

namespace velmora {

// Windows names need not be well-formed UTF-16: a lone surrogate becomes the three bytes UTF-8
// would give its number, so that every name comes back unchanged from wideFromUtf8().
std::string utf8FromWide(std::wstring_view text);

// The reverse of utf8FromWide(). A byte that starts no valid sequence becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view text);

} // namespace velmora
