#pragma once

#include <array>
#include <string_view>

namespace velmora {

// One named character reference: the name as written after '&' (with its ';' when it has one)
// and the characters it stands for, in UTF-8.
struct HtmlEntity
{
    std::string_view name;
    std::string_view text;
};

// Every named character reference of HTML, sorted by name (bytewise), so that a prefix of the
// input narrows to a contiguous range.
extern const std::array<HtmlEntity, 2231> kHtmlEntities;

} // namespace velmora
