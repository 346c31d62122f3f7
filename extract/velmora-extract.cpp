// velmora-extract: the command-line front end of Velmora's link scanner.

#include "tool/ToolOptions.h"
#include "tool/ToolRun.h"

int main(int argc, char** argv)
{
    velmora::tool::ToolOptions options;
    if (const auto status = velmora::tool::parseArguments(argc, argv, options)) {
        return *status;
    }
    return velmora::tool::run(options);
}
