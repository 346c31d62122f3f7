#pragma once

#include <string>
#include <vector>

namespace velmora {

// The links of one file, in file order. Entries are raw bytes (no encoding is assumed);
// duplicates are kept and nothing is sorted.
using LinkList = std::vector<std::string>;

} // namespace velmora
