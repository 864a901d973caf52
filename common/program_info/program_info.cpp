#include "program_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "collection_version.h"

std::string_view collectionVersion() { return kCollectionVersion; }

void answerHelpAndVersion(const ProgramInfo& info, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(info.usage, stdout);
            std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", info.name, kCollectionVersion);
            std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
        }
    }
}

void exitWithUsage(const ProgramInfo& info) {
    std::fputs(info.usage, stderr);
    std::exit(2);
}
