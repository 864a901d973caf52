/*
 * Runs the shared command-line code against two small programs and compares what comes out. Most
 * parsing tests pass an argv through parseArguments and look at the options and operands returned;
 * one goes on to ToolkitCommandLine, which rebuilds an argv from them. Command lines that end the
 * process run in death tests, where a child process exits and the parent checks its status and
 * standard error. helpText and numberArgument return their results, so they are called directly.
 */
#include "program_info.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A row with one value, a flag and a row with two values. The line break in the last help text is
// there to test how continuation lines are indented.
constexpr OptionSpec Options[] = {
    {"output", "DIR", "where to write"},
    {"force", nullptr, "replace what is there"},
    {"sky", "UP RIGHT", "two numbers,\nthe second below", true},
};

const ProgramInfo Info{.name = "tool", .usage = "usage: tool [options] FILE...\n", .options = Options};

// The other style of table: one dash, and rows without help lines, which are gathered on the line
// of listTitle.
const ProgramInfo Glut{.name = "glutty",
                       .usage = "usage: glutty [GLUT options]\n",
                       .options = GlutOptions,
                       .singleDash = true,
                       .listTitle = "GLUT options:"};

// argv as main gets it: writable words, null at the end.
struct CommandLine {
    // Owns the characters that argv points into, so it must not change once argv is filled.
    std::vector<std::string> words;
    std::vector<char*> argv;

    CommandLine(std::initializer_list<const char*> given) : words(given.begin(), given.end()) {
        for (std::string& w : words) argv.push_back(w.data());
        // Not counted by argc(), which gives the number of words alone.
        argv.push_back(nullptr);
    }
    int argc() const { return int(words.size()); }
};

// The result may outlive line: Arguments holds its own strings, and its row pointers lead into
// info's table, not into argv.
Arguments parse(const ProgramInfo& info, std::initializer_list<const char*> given) {
    CommandLine line(given);
    return parseArguments(info, line.argc(), line.argv.data());
}

// The words after "--" would otherwise print the help or be refused as unknown; here they must
// come back as plain operands.
TEST(ProgramInfo, OptionsAnywhereOperandsInOrderAndADoubleDashEndsTheOptions) {
    const Arguments args = parse(Info, {"tool", "a", "--output", "out", "b", "--force", "--", "--help", "-x"});
    ASSERT_EQ(args.options.size(), 2u);
    EXPECT_EQ(args.last("output")->value, "out");
    EXPECT_TRUE(args.has("force"));
    EXPECT_FALSE(args.has("sky"));
    EXPECT_EQ(args.operands, (std::vector<std::string>{"a", "b", "--help", "-x"}));
}

TEST(ProgramInfo, ValuesAfterAnEqualsSignAndTheLastOneCounts) {
    const Arguments args = parse(Info, {"tool", "--output=first", "--output", "second", "f"});
    EXPECT_EQ(args.last("output")->value, "second");
    EXPECT_EQ(args.options.front().value, "first");
}

// A word such as "-3" starts with a dash but is no option, so it stays an operand; after --sky and
// --output such words are taken as values.
TEST(ProgramInfo, NegativeNumbersAreValuesAndOperands) {
    const Arguments args = parse(Info, {"tool", "-3", "--sky", "-10", "-20.5", "--output", "-1", "x"});
    EXPECT_EQ(args.last("sky")->value, "-10");
    EXPECT_EQ(args.last("sky")->second, "-20.5");
    EXPECT_EQ(args.last("output")->value, "-1");
    EXPECT_EQ(args.operands, (std::vector<std::string>{"-3", "x"}));
}

// "-disp" is short for one row only and comes back as "-display"; "--sync" comes back with the
// single dash of its table. With the program name and ":7" that makes five words.
TEST(ProgramInfo, TheToolkitGetsItsOptionsSpeltOut) {
    CommandLine line({"glutty", "-disp", ":7", "-iconic", "--sync"});
    const Arguments args = parseArguments(Glut, line.argc(), line.argv.data());
    EXPECT_TRUE(args.operands.empty());
    ToolkitCommandLine toolkit(args, "glutty");
    ASSERT_EQ(toolkit.argc, 5);
    EXPECT_EQ(std::vector<std::string>(toolkit.argv, toolkit.argv + toolkit.argc),
              (std::vector<std::string>{"glutty", "-display", ":7", "-iconic", "-sync"}));
    EXPECT_EQ(toolkit.argv[5], nullptr);
}

// The help texts start in column 25, counted from 0: the last row's 23 characters and two spaces.
// The second line of a help text is indented to the same column.
TEST(ProgramInfo, TheHelpComesFromTheTable) {
    EXPECT_EQ(helpText(Info),
              "usage: tool [options] FILE...\n"
              "  --output DIR           where to write\n"
              "  --force                replace what is there\n"
              "  --sky UP RIGHT         two numbers,\n"
              "                         the second below\n"
              "  -h, --help, --version  this help, or the version\n");
    EXPECT_EQ(helpText(Glut),
              "usage: glutty [GLUT options]\n"
              "  GLUT options: -display DISPLAY -geometry WxH+X+Y -iconic -direct -indirect -gldebug -sync\n"
              "  -h, --help, --version  this help, or the version\n");
}

using ProgramInfoDeathTest = testing::Test;

TEST(ProgramInfoDeathTest, WrongArgumentsEndWithTheUsageAndStatus2) {
    struct Case {
        std::initializer_list<const char*> given;
        const char* reason;
    };
    // Each reason is a regular expression searched for in standard error. The "\nusage: tool" in
    // it requires the usage to follow directly on the line with the fault.
    const Case cases[] = {
        {{"tool", "--bogus"}, "tool: unknown option --bogus\nusage: tool"},
        {{"tool", "-q"}, "tool: unknown option -q\nusage: tool"},
        {{"tool", "--help=x"}, "tool: --help takes no value\nusage: tool"},
        {{"tool", "--force=1"}, "tool: --force takes no value\nusage: tool"},
        {{"tool", "f", "--output"}, "tool: --output needs a value\nusage: tool"},
        {{"tool", "--sky", "1"}, "tool: --sky needs two values\nusage: tool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EXIT(parse(Info, c.given), testing::ExitedWithCode(2), c.reason);
    }
    // Typed with two dashes, but named in the message as the table's style spells it.
    EXPECT_EXIT(parse(Glut, {"glutty", "--display"}), testing::ExitedWithCode(2), "-display needs a value");
}

// The empty pattern matches whatever is on standard error, so the exit status alone is tested
// here.
TEST(ProgramInfoDeathTest, HelpAndVersionEndWith0) {
    EXPECT_EXIT(parse(Info, {"tool", "x", "-h"}), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(parse(Info, {"tool", "--version"}), testing::ExitedWithCode(0), "");
}

} // namespace

// Both ends belong to the range: 40 and -40 pass, 40.01 does not. "1e1" and "0x10" would be 10 and
// 16, inside the range, so they are refused for their spelling.
TEST(ProgramInfo, ANumberArgumentIsADecimalNumberInItsRange) {
    for (const auto& [text, value] : std::vector<std::pair<std::string, double>>{
             {"0", 0}, {"-1.5", -1.5}, {"+2", 2}, {"40", 40}, {"-40", -40}, {".5", 0.5}})
        EXPECT_EQ(numberArgument(text, -40, 40), value) << text;
    for (const char* text : {"", "40.01", "-41", "1e1", " 1", "1 ", "nan", "inf", "0x10", "1,5", "--1", "+"})
        EXPECT_EQ(numberArgument(text, -40, 40), std::nullopt) << text;
}
