#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tool {

// One input to scan: a file as named for the user, or standard input.
struct ToolInput
{
    std::filesystem::path path;
    std::string name; // as shown before links and in messages
    bool standardInput = false;
};

// The inputs the command line names, in order. With `recursive`, a folder stands for the .htm
// and .html files under it (any letter case), in sorted path order. A folder that cannot be
// listed is reported; `allListed` is then false, and the rest is still returned.
std::vector<ToolInput>
expandInputs(const std::vector<std::string>& operands, bool recursive, bool& allListed);

// The first input that is the output file itself, by whatever name (a link, standard input or
// output redirected to it), or null. `output` is the file -o names; without it, standard output.
// Writing the list there would replace the page it is read from.
const ToolInput* inputThatIsOutput(const std::vector<ToolInput>& inputs,
                                   const std::optional<std::filesystem::path>& output);

} // namespace velmora::tool
