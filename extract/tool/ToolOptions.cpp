#include "ToolOptions.h"

#include <cstdio>

namespace velmora::tool {
namespace {

constexpr const char* kProgram = "velmora-extract";

constexpr const char* kUsage =
    "Usage: velmora-extract [OPTION]... FILE...\n"
    "List the link targets of each HTML FILE, one per line, in file order. With FILE\n"
    "\"-\", read standard input.\n"
    "\n"
    "  --html              read each FILE as a browser does: every a and area link,\n"
    "                      references decoded, none from comments or scripts\n"
    "  -o OUT              write to OUT instead of standard output; a links list file\n"
    "                      then ends every line in CR LF\n"
    "  --format=FORMAT     list (one link per line, the default), csv (columns\n"
    "                      link,text,offset) or json (an array of objects)\n"
    "  --csv-raw           with --format=csv, write every cell as it is; by default a\n"
    "                      cell starting with =, +, -, @, tab or CR gets a ' before\n"
    "                      it, so that a spreadsheet shows it as text, not a formula\n"
    "  --unique            list each link once, at its first place in its file\n"
    "  --absolute          resolve each link against the file's location\n"
    "  --match TEXT        only links containing TEXT, ignoring letter case (A-Z)\n"
    "  --match-regex RE    only links in which the regular expression RE finds a\n"
    "                      match: RE2/ECMAScript-compatible syntax without\n"
    "                      backreferences or lookaround, matched byte by byte,\n"
    "                      at most 16384 instructions when compiled\n"
    "  -H, --with-filename put the file name and a tab before each link; csv and json\n"
    "                      get a file column whenever more than one file is given\n"
    "  -r                  read the .htm and .html files under each FOLDER given, in\n"
    "                      sorted path order\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when a file could not be read,\n"
    "the output could not be written or memory ran out, 2 for a usage error.\n";

int usageError(std::string_view message)
{
    printError(message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    return 2;
}

// The value of a long option given as "--name=VALUE" or "--name VALUE".
class LongOption
{
public:
    LongOption(int argc, char** argv, int& index)
        : m_argc(argc)
        , m_argv(argv)
        , m_index(index)
    { }

    // Whether the argument is `name`; `value` is then filled, or `missing` set.
    bool is(std::string_view name, std::string& value, bool& missing)
    {
        const std::string_view argument = m_argv[m_index];
        if (argument == name) {
            missing = m_index + 1 >= m_argc;
            if (!missing) {
                value = m_argv[++m_index];
            }
            return true;
        }
        if (argument.size() > name.size() && argument.starts_with(name)
            && argument[name.size()] == '=') {
            value = argument.substr(name.size() + 1);
            missing = false;
            return true;
        }
        return false;
    }

private:
    int m_argc;
    char** m_argv;
    int& m_index;
};

} // namespace

void printError(std::string_view message)
{
    std::fprintf(stderr, "%s: %.*s\n", kProgram, static_cast<int>(message.size()), message.data());
}

std::optional<int> parseArguments(int argc, char** argv, ToolOptions& options)
{
    bool onlyFiles = false;
    std::optional<std::string> match;
    std::optional<std::string> matchRegex;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        LongOption option(argc, argv, i);
        std::string value;
        bool missing = false;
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
        } else if (argument == "--html") {
            options.html = true;
        } else if (argument == "--csv-raw") {
            options.csvCells = CsvCells::Raw;
        } else if (argument == "--unique") {
            options.selection.unique = true;
        } else if (argument == "--absolute") {
            options.selection.absolute = true;
        } else if (argument == "--with-filename") {
            options.withFileName = true;
        } else if (argument.find_first_not_of("Hr", 1) == std::string_view::npos
                   && argument[1] != '-') {
            // -H, -r, or both together.
            options.withFileName = options.withFileName || argument.find('H') != argument.npos;
            options.recursive = options.recursive || argument.find('r') != argument.npos;
        } else if (option.is("--format", value, missing)) {
            const auto format = exportFormatNamed(value);
            if (missing || !format) {
                return usageError("option --format needs list, csv or json");
            }
            options.format = *format;
        } else if (option.is("--match", value, missing)) {
            if (missing) {
                return usageError("option --match needs a text");
            }
            match = value;
        } else if (option.is("--match-regex", value, missing)) {
            if (missing) {
                return usageError("option --match-regex needs a regular expression");
            }
            matchRegex = value;
        } else {
            return usageError("unknown option " + std::string(argument));
        }
    }
    if (options.files.empty()) {
        return usageError("no input file");
    }
    if (options.csvCells == CsvCells::Raw && options.format != ExportFormat::Csv) {
        return usageError("option --csv-raw needs --format=csv");
    }
    if (match && matchRegex) {
        return usageError("options --match and --match-regex cannot be combined");
    }
    if (match) {
        options.selection.match = LinkMatch::substring(*match);
    } else if (matchRegex) {
        try {
            options.selection.match = LinkMatch::regex(*matchRegex);
        } catch (const InvalidPattern& error) {
            return usageError(error.what());
        }
    }
    return std::nullopt;
}

} // namespace velmora::tool
