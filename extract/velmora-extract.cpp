// velmora-extract: the command-line front end of Velmora's link scanner.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ExtractLinks.h"
#include "FileAccess.h"
#include "LineBuffer.h"
#include "LinkListFile.h"

namespace {

constexpr const char* kProgram = "velmora-extract";

constexpr const char* kUsage = "Usage: velmora-extract [-o OUT] FILE...\n"
                               "List the link targets of each HTML FILE, one per line, in file "
                               "order.\n"
                               "\n"
                               "  -o OUT      write the links to OUT as a links list file (every "
                               "line ends\n"
                               "              in CR LF) instead of standard output\n"
                               "  -h, --help  show this help and exit\n"
                               "  --version   show the version and exit\n"
                               "\n"
                               "Exit status: 0 when every file was read, 1 when a file could not "
                               "be read\n"
                               "or the output could not be written, 2 for a usage error.\n";

struct Options
{
    std::optional<std::string> output;
    std::vector<std::string> files;
};

void printError(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
}

int usageError(const std::string& message)
{
    printError(message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    return 2;
}

// Returns an exit status when the command line already decides the outcome.
std::optional<int> parseArguments(int argc, char** argv, Options& options)
{
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (onlyFiles || argument.empty() || argument[0] != '-' || argument == "-") {
            options.files.emplace_back(argument);
        } else if (argument == "--") {
            onlyFiles = true;
        } else if (argument == "-h" || argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argument == "--version") {
            std::printf("%s %s\n", kProgram, VELMORA_VERSION);
            return 0;
        } else if (argument == "-o") {
            if (i + 1 >= argc) {
                return usageError("option -o needs a file name");
            }
            options.output = argv[++i];
        } else {
            return usageError("unknown option " + std::string(argument));
        }
    }
    if (options.files.empty()) {
        return usageError("no input file");
    }
    return std::nullopt;
}

std::string missingReason(const std::string& file)
{
    std::error_code ignored;
    return std::filesystem::is_directory(file, ignored) ? "is a folder, not a file"
                                                        : "No such file or directory";
}

// Scans every file through `sink`, reporting each one that cannot be read. Returns whether all
// of them were read.
bool scanAll(const std::vector<std::string>& files, const velmora::LinkScanner::Sink& sink)
{
    bool allRead = true;
    for (const auto& file : files) {
        try {
            if (velmora::ScanFile(file, sink) == velmora::ScanOutcome::NoFile) {
                printError(file + ": " + missingReason(file));
                allRead = false;
            }
        } catch (const velmora::FileError& error) {
            printError(error.what());
            allRead = false;
        }
    }
    return allRead;
}

int writeToStandardOutput(const std::vector<std::string>& files)
{
    velmora::useBinaryMode(stdout);
    velmora::LineBuffer lines(
        [](std::string_view block) { std::fwrite(block.data(), 1, block.size(), stdout); }, "\n");
    const bool allRead = scanAll(files, [&lines](std::string_view link) { lines.add(link); });
    lines.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printError(std::string("cannot write to standard output: ") + std::strerror(errno));
        return 1;
    }
    return allRead ? 0 : 1;
}

int writeToListFile(const std::string& output, const std::vector<std::string>& files)
{
    // Ctrl+C or a SIGTERM midway must not leave the temporary file behind.
    velmora::removeTemporaryFilesOnSignals();
    try {
        velmora::LinkListFileWriter writer(output);
        std::optional<velmora::FileError> writeError;
        const bool allRead = scanAll(files, [&](std::string_view link) {
            if (!writeError) {
                try {
                    writer.add(link);
                } catch (const velmora::FileError& error) {
                    writeError = error;
                }
            }
        });
        if (writeError) {
            throw *writeError;
        }
        writer.commit();
        return allRead ? 0 : 1;
    } catch (const velmora::FileError& error) {
        printError(error.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const auto status = parseArguments(argc, argv, options)) {
        return *status;
    }
    return options.output ? writeToListFile(*options.output, options.files)
                          : writeToStandardOutput(options.files);
}
