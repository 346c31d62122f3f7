#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// Tables keyed by what a page chooses (its links, its element names) place entries by a hash.
// A hostile page could be written to put thousands of entries in one place and make every
// look-up walk them all, so these hashes are keyed: with a key drawn when the process starts,
// nobody can know which entries collide.

// A hash of a link's bytes, for the tables that tell links apart (--unique, the window's Unique).
std::uint64_t linkHash(std::string_view bytes, std::uint64_t key);

// The key of this process, drawn once from the system's source of randomness.
std::uint64_t processHashKey();

} // namespace velmora
