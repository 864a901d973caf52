// What every program and tool of the collection answers the same way:
// --help, --version, wrong arguments and a standard output that cannot be
// written. All of them read their command line through parseArguments, one
// getopt_long parser over a table of options per program.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The one version of the collection, from the build.
std::string_view collectionVersion();

// One row of a program's option table.
struct OptionSpec {
    const char* name;            // "output" for --output (-display for the X options)
    const char* value = nullptr; // the value's name in the help, "DIR"; null for a flag
    const char* help = nullptr;  // its help line; null lists it on the line of listTitle
    // Two values, the next two words: "--sky -10 45" (the second may look like an option).
    bool twoValues = false;
};

struct ProgramInfo {
    const char* name;  // as typed on the command line: "texdump"
    const char* usage; // "usage: texdump FILE\n" and any lines after it
    std::span<const OptionSpec> options = {};
    // The options of the toolkit the program hands on (-display, -geometry):
    // one dash, as the X toolkits spell them.
    bool singleDash = false;
    const char* listTitle = nullptr; // "GLUT options:", before the options without a help line
    const char* epilogue = nullptr;  // lines after the options: "example: ..."
    // Wrong arguments say what is wrong on a line before the usage.
    bool namesTheFault = true;
};

// The options glutInit takes, with their values; the GLUT programs accept
// these and no others.
extern const std::span<const OptionSpec> GlutOptions;

struct GivenOption {
    const OptionSpec* row; // the row of the program's table
    std::string value;     // empty for a flag
    std::string second;    // the second value of a twoValues option
};

struct Arguments {
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string> operands;

    bool has(std::string_view name) const;
    // The last one given of that name.
    const GivenOption* last(std::string_view name) const;
};

// The options given, as a toolkit's init function (glutInit) reads them:
// argv0, then "-display", ":1", ... It may take words out of argv.
class ToolkitCommandLine {
public:
    ToolkitCommandLine(const Arguments& args, const char* argv0);
    ToolkitCommandLine(const ToolkitCommandLine&) = delete;
    ToolkitCommandLine& operator=(const ToolkitCommandLine&) = delete;

    int argc = 0;
    char** argv = nullptr;

private:
    std::vector<std::string> words;
    std::vector<char*> pointers;
};

// Reads argv against info's table. --help or -h prints the help on standard
// output, --version "NAME VERSION"; both exit, 0 when written. An unknown
// option, a missing value or a value given to a flag ends with the usage on
// standard error and status 2. "--" ends the options.
Arguments parseArguments(const ProgramInfo& info, int argc, char** argv);

// A number argument from low to high: a decimal number ("-1.5", "+2", "40")
// and nothing else; "1e3", " 1", "nan", "0x10" and "" are refused.
std::optional<double> numberArgument(const std::string& text, double low, double high);

// The text of --help: the usage, the option table, then -h/--help/--version.
std::string helpText(const ProgramInfo& info);

// Wrong arguments: the help text on standard error, exit status 2; with a
// reason, "NAME: REASON" on the line before it.
[[noreturn]] void exitWithUsage(const ProgramInfo& info, const std::string& reason = {});

// Flushes standard output; when that fails, says so on standard error and
// returns false, so the program can end with a failure status.
bool standardOutputWritten(const ProgramInfo& info);

// For the programs whose other arguments are ignored (ripplegen, winquad):
// answers a --help or --version before any "--" as parseArguments does.
void answerHelpAndVersion(const ProgramInfo& info, int argc, char** argv);
