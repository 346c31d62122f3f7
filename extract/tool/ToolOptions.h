#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LinkSelection.h"
#include "LinkWriters.h"

namespace velmora::tool {

// What velmora-extract was asked to do.
struct ToolOptions
{
    std::optional<std::string> output; // -o: a file instead of standard output
    std::vector<std::string> files;    // as given; "-" is standard input
    SelectionOptions selection;
    ExportFormat format = ExportFormat::List;
    bool withFileName = false; // -H
    bool recursive = false;    // -r
    bool html = false;         // --html: read as a browser does
    // --csv-raw: cells as they are, even one a spreadsheet would take for a formula
    CsvCells csvCells = CsvCells::Neutralised;
};

// Reads the command line. Returns an exit status when it already decides the outcome (help,
// version, or a usage error, which is reported).
std::optional<int> parseArguments(int argc, char** argv, ToolOptions& options);

// "velmora-extract: <message>" on standard error.
void printError(std::string_view message);

} // namespace velmora::tool
