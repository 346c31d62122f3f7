#pragma once

#include "ToolOptions.h"

namespace velmora::tool {

// Lists the links of every input as the options say. Returns the exit status: 1 when an input
// could not be read or the output could not be written, else 0.
int run(const ToolOptions& options);

} // namespace velmora::tool
