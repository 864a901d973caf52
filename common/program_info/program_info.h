// What every program and tool of the collection answers the same way:
// --help, --version, and wrong arguments.
#pragma once

#include <string_view>

// The one version of the collection, from the build.
std::string_view collectionVersion();

struct ProgramInfo {
    const char* name;  // as typed on the command line: "texdump"
    const char* usage; // "usage: texdump FILE\n" and any lines after it
};

// When any argument is exactly --help, prints the usage on standard output
// and exits 0; when any is --version, prints "NAME VERSION" and exits 0.
// Otherwise returns and the program reads its arguments as before.
void answerHelpAndVersion(const ProgramInfo& info, int argc, char** argv);

// Wrong arguments: the usage on standard error, exit status 2.
[[noreturn]] void exitWithUsage(const ProgramInfo& info);
