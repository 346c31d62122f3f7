#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// A hash of a link's bytes for the tables that tell links apart (--unique, the window's Unique).
// The links come from the page, so a hostile page could be written to put thousands of links in
// one slot and make every look-up walk them all. The hash is therefore keyed: with a key drawn
// when the process starts, nobody can know which links collide.
std::uint64_t linkHash(std::string_view bytes, std::uint64_t key);

// The key of this process, drawn once from the system's source of randomness.
std::uint64_t processHashKey();

} // namespace velmora
