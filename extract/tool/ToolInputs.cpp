#include "ToolInputs.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "FileAccess.h"
#include "ToolOptions.h"

namespace velmora::tool {
namespace {

bool isHtmlFile(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    });
    return extension == ".htm" || extension == ".html";
}

// Adds the HTML files under `folder` to `found`. Folders reached through symbolic links are not
// entered, so that a link loop cannot make the walk endless.
bool collectHtmlFiles(const std::filesystem::path& folder,
                      std::vector<std::filesystem::path>& found)
{
    bool allListed = true;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto& entry = *entries;
        std::error_code ignored;
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            allListed = collectHtmlFiles(entry.path(), found) && allListed;
        } else if (entry.is_regular_file(ignored) && isHtmlFile(entry.path())) {
            found.push_back(entry.path());
        }
    }
    if (error) {
        printError("cannot read folder " + displayPath(folder) + ": " + error.message());
        return false;
    }
    return allListed;
}

} // namespace

std::vector<ToolInput>
expandInputs(const std::vector<std::string>& operands, bool recursive, bool& allListed)
{
    allListed = true;
    std::vector<ToolInput> inputs;
    for (const auto& operand : operands) {
        if (operand == "-") {
            inputs.push_back({{}, "-", true});
            continue;
        }
        // Names arrive as UTF-8 on every system (see velmora-extract.cpp).
        const std::filesystem::path given = pathFromUtf8(operand);
        std::error_code ignored;
        if (!recursive || !std::filesystem::is_directory(given, ignored)) {
            inputs.push_back({given, operand, false});
            continue;
        }
        std::vector<std::filesystem::path> found;
        allListed = collectHtmlFiles(given, found) && allListed;
        std::sort(found.begin(), found.end());
        for (auto& path : found) {
            std::string name = displayPath(path);
            inputs.push_back({std::move(path), std::move(name), false});
        }
    }
    return inputs;
}

const ToolInput* inputThatIsOutput(const std::vector<ToolInput>& inputs,
                                   const std::optional<std::filesystem::path>& output)
{
    // Only a regular file has contents to lose; a device such as /dev/null may be both.
    const auto outputFile = output ? regularFileIdentity(*output) : regularFileIdentity(stdout);
    if (!outputFile) {
        return nullptr;
    }
    for (const auto& input : inputs) {
        const auto inputFile =
            input.standardInput ? regularFileIdentity(stdin) : regularFileIdentity(input.path);
        if (inputFile == outputFile) {
            return &input;
        }
    }
    return nullptr;
}

} // namespace velmora::tool
