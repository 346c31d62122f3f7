// velmora-extract: the command-line front end of Velmora's link scanner.

#include "FileAccess.h"
#include "tool/ToolOptions.h"
#include "tool/ToolRun.h"

int main(int argc, char** argv)
{
    velmora::tool::ToolOptions options;
    if (const auto status = velmora::tool::parseArguments(argc, argv, options)) {
        return *status;
    }
    if (options.output) {
        // Ctrl+C or a SIGTERM midway must not leave the temporary file behind.
        velmora::removeTemporaryFilesOnSignals();
    }
    return velmora::tool::run(options);
}
