// velmora-extract: the command-line front end of Velmora's link scanner.

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "FileAccess.h"
#include "WideText.h"
#include "tool/ToolOptions.h"
#include "tool/ToolRun.h"

namespace {

// Arguments are UTF-8 here, on every system.
int runCaught(int argc, char** argv)
{
    velmora::tool::ToolOptions options;
    if (const auto status = velmora::tool::parseArguments(argc, argv, options)) {
        return *status;
    }
    if (options.output) {
        // No signal that ends the tool midway (Ctrl+C, SIGTERM, SIGQUIT, a crash) may leave the
        // temporary file behind.
        velmora::removeTemporaryFilesOnSignals();
    }
    return velmora::tool::run(options);
}

// What the run itself does not catch (memory running out while the options are read, say)
// still gets one line and a failing status rather than an abort.
int run(int argc, char** argv)
{
    try {
        return runCaught(argc, argv);
    } catch (const std::bad_alloc&) {
        velmora::tool::printError("out of memory");
    } catch (const std::exception& error) {
        velmora::tool::printError(error.what());
    }
    return 1;
}

} // namespace

#ifdef _WIN32

// Windows hands main() its arguments in the ANSI code page, which loses every character outside
// it; the wide ones become UTF-8, as the file names in messages are. Messages keep "\n" line
// endings, as links do.
int wmain(int argc, wchar_t** argv)
{
    velmora::useBinaryMode(stdout);
    velmora::useBinaryMode(stderr);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(velmora::utf8FromWide(argv[i]));
    }
    std::vector<char*> pointers;
    for (auto& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return run(argc, pointers.data());
}

#else

int main(int argc, char** argv)
{
    return run(argc, argv);
}

#endif
