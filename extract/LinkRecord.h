#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// One link as a scanner reports it, before the user's options are applied. Either scanner fills
// it: the classic one leaves `text` and `base` empty. The views are valid only during the call
// that hands the record over.
struct LinkRecord
{
    std::string_view link;    // the link's bytes as extracted
    std::uint64_t offset = 0; // byte offset of the anchor's '<' in its file
    std::string_view text;    // the anchor's visible text
    std::string_view base;    // the page's <base href> as written, empty when there is none
};

} // namespace velmora
