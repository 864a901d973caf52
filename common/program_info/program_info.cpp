/*
 * Reads a program's command line with getopt from the option rows in its ProgramInfo, and builds
 * the help text from the same rows. parseArguments passes the words through NumberWords, lets
 * getopt sort them, and collects options and operands in Arguments, which ToolkitCommandLine can
 * turn back into an argv. Help and version end the program with status 0, or 1 when the output
 * could not be written; a wrong command line ends it in exitWithUsage with status 2.
 */
#include "program_info.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "collection_version.h"

namespace {

// getopt_long's codes for our rows: the table's index above every character.
constexpr int helpCode = 'h', versionCode = 0x100, firstRowCode = 0x101;

std::string dashes(const ProgramInfo& info) { return info.singleDash ? "-" : "--"; }

// The option as the help shows it: geometry with the value WxH+X+Y under a single dash gives
// "-geometry WxH+X+Y".
std::string spelling(const ProgramInfo& info, const OptionSpec& o) {
    std::string s = dashes(info) + o.name;
    if (o.value) s += std::string(" ") + o.value;
    return s;
}

// The exit status of a program whose only work was to write standard output.
int writtenStatus(const ProgramInfo& info) { return standardOutputWritten(info) ? 0 : 1; }

} // namespace

std::string_view collectionVersion() { return kCollectionVersion; }

bool Arguments::has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(), [&](const GivenOption& o) { return o.row->name == name; });
}

// Searches from the end, so the later of two equal options wins; nullptr when the option was not
// given.
const GivenOption* Arguments::last(std::string_view name) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->row->name == name) return &*it;
    return nullptr;
}

// Spelt out in full: the toolkit knows no abbreviations.
ToolkitCommandLine::ToolkitCommandLine(const Arguments& args, const char* argv0) : words{argv0} {
    for (const GivenOption& o : args.options) {
        words.push_back(std::string("-") + o.row->name);
        if (o.row->value) words.push_back(o.value);
    }
    // Taken only once words is complete: a further push_back could move the strings and leave
    // these pointers dangling.
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    argc = int(words.size());
    argv = pointers.data();
}

// Rows with a help text get an entry each; the others are gathered on one line behind listTitle,
// and are left out when there is none.
std::string helpText(const ProgramInfo& info) {
    std::string text = info.usage;
    const std::string helpRow = "-h, --help, --version";
    size_t column = helpRow.size();
    for (const OptionSpec& o : info.options)
        if (o.help) column = std::max(column, spelling(info, o).size());
    // With helpRow the widest, at 21 characters, column is 25: two blanks, the row, two blanks,
    // then the help. Each left part was measured above, so the subtraction in row cannot wrap
    // around.
    column += 4; // two to indent, two between
    auto row = [&](const std::string& left, const char* help) {
        std::string line = "  " + left;
        line.append(column - line.size(), ' ');
        // A help of several lines goes on under its first.
        for (const char* c = help; *c; ++c) {
            line += *c;
            if (*c == '\n' && c[1]) line.append(column, ' ');
        }
        text += line;
        if (line.back() != '\n') text += '\n';
    };
    for (const OptionSpec& o : info.options)
        if (o.help) row(spelling(info, o), o.help);
    if (info.listTitle) {
        text.append("  ").append(info.listTitle);
        for (const OptionSpec& o : info.options)
            if (!o.help) text.append(" ").append(spelling(info, o));
        text += '\n';
    }
    row(helpRow, "this help, or the version");
    if (info.epilogue) text += info.epilogue;
    return text;
}

void exitWithUsage(const ProgramInfo& info, const std::string& reason) {
    if (!reason.empty() && info.namesTheFault) std::fprintf(stderr, "%s: %s\n", info.name, reason.c_str());
    std::fputs(helpText(info).c_str(), stderr);
    std::exit(2);
}

bool standardOutputWritten(const ProgramInfo& info) {
    // Buffered output may fail only when it is flushed, so this has to run before the exit status
    // is chosen; ferror also catches a write that failed earlier.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", info.name, std::strerror(errno));
    return false;
}

// A negative number ("-3", "-1.5") is a value or an operand, never an option:
// getopt sees a stand-in without the dash, and what it hands back is mapped
// to the word given.
struct NumberWords {
    std::vector<std::string> standIns;
    std::vector<std::pair<const char*, char*>> originals;

    // standIns gets its full size at once and never grows, so the addresses put in words stay good
    // while this object lives.
    NumberWords(int argc, char** argv, std::vector<char*>& words) : standIns(size_t(argc)) {
        for (int i = 0; i < argc; ++i) {
            char* w = argv[i];
            const bool negative = i > 0 && w[0] == '-' &&
                                  (std::isdigit(static_cast<unsigned char>(w[1])) ||
                                   (w[1] == '.' && std::isdigit(static_cast<unsigned char>(w[2]))));
            if (negative) {
                standIns[size_t(i)].assign(1, '0');
                words.push_back(standIns[size_t(i)].data());
                originals.emplace_back(words.back(), w);
            } else {
                words.push_back(w);
            }
        }
        words.push_back(nullptr);
    }

    const char* given(const char* word) const {
        // Compares addresses, not text: getopt moves the pointers but not the strings, so a "0"
        // the user typed is told from the "0" standing for "-3".
        for (const auto& [standIn, original] : originals)
            if (standIn == word) return original;
        return word;
    }
};

Arguments parseArguments(const ProgramInfo& info, int argc, char** argv) {
    std::vector<option> longOptions;
    for (size_t i = 0; i < info.options.size(); ++i) {
        const OptionSpec& o = info.options[i];
        // Row 2 gets code 0x103, and subtracting firstRowCode below leads back to it.
        longOptions.push_back({o.name, o.value ? required_argument : no_argument, nullptr, firstRowCode + int(i)});
    }
    longOptions.push_back({"help", no_argument, nullptr, helpCode});
    longOptions.push_back({"version", no_argument, nullptr, versionCode});
    longOptions.push_back({nullptr, 0, nullptr, 0});

    std::vector<char*> words;
    const NumberWords numbers(argc, argv, words);
    argv = words.data();

    Arguments args;
    // Our own messages, not getopt's; ':' tells a missing value from an unknown option.
    opterr = 0;
    // Zero rather than 1 makes glibc's getopt start its scan afresh, whatever an earlier call left
    // behind.
    optind = 0;
    const char* shortOptions = info.singleDash ? ":" : ":h";
    for (;;) {
        const int code = info.singleDash ? getopt_long_only(argc, argv, shortOptions, longOptions.data(), nullptr)
                                         : getopt_long(argc, argv, shortOptions, longOptions.data(), nullptr);
        if (code == -1) break;
        // The word getopt just read; a short option's word may hold more letters.
        const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        const std::string name = word.substr(0, word.find('='));
        if (code == helpCode) {
            std::fputs(helpText(info).c_str(), stdout);
            std::exit(writtenStatus(info));
        }
        if (code == versionCode) {
            std::printf("%s %s\n", info.name, kCollectionVersion);
            std::exit(writtenStatus(info));
        }
        if (code == ':') exitWithUsage(info, name + " needs a value");
        if (code == '?') {
            // getopt leaves in optopt the code of a known option that was given an unwanted
            // =VALUE, the character of an unknown short option, and 0 for an unknown long one.
            if (optopt == helpCode || optopt >= versionCode) exitWithUsage(info, name + " takes no value");
            if (optopt != 0) exitWithUsage(info, std::string("unknown option -") + char(optopt));
            exitWithUsage(info, "unknown option " + name);
        }
        const OptionSpec& row = info.options[size_t(code - firstRowCode)];
        GivenOption given{&row, optarg ? numbers.given(optarg) : "", ""};
        if (row.twoValues) {
            // getopt's permutation keeps the word it did not see among the options.
            if (optind >= argc) exitWithUsage(info, dashes(info) + row.name + " needs two values");
            // Taken by hand and stepped over, so getopt reads it neither as an option nor as an
            // operand: after "--NAME 3 4", optarg is "3" and optind stands at "4".
            given.second = numbers.given(argv[optind++]);
        }
        args.options.push_back(std::move(given));
    }
    for (int i = optind; i < argc; ++i) args.operands.push_back(numbers.given(argv[i]));
    return args;
}

// Looks only for the full words, up to a "--", and returns when neither is there; a word counts
// even where it would be another option's value.
void answerHelpAndVersion(const ProgramInfo& info, int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(helpText(info).c_str(), stdout);
            std::exit(writtenStatus(info));
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", info.name, kCollectionVersion);
            std::exit(writtenStatus(info));
        }
    }
}

std::optional<double> numberArgument(const std::string& text, double low, double high) {
    // Only what a person types as a number: strtod alone would also take
    // exponents, hexadecimal, "inf" and leading blanks.
    if (text.empty() || text.find_first_not_of("+-.0123456789") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // "1-2" passes the character test, but strtod stops at the "-", so end falls short and the
    // text is refused. Both bounds are themselves allowed.
    if (end != text.c_str() + text.size() || !(value >= low && value <= high)) return std::nullopt;
    return value;
}
