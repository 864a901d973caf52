/*
 * Checks the binding tables through the public lookups, and the timer step through sets of held
 * keys. The menu and key-up tests share KeyCase and ExpectCommands; the character and timer tests
 * compare whole results with ==, so the argument of an action and each field of a step count too.
 * Keys that must run nothing are listed beside the bound ones, which catches a binding that slips
 * into the wrong table.
 */
#include "input_rules.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace zenivo {
namespace {

// Builds a key table with just the given keys down. The braces set the other entries to false;
// each key must be below 256, the size of the table.
KeyStateTable Held(std::initializer_list<uint16_t> keys) {
    KeyStateTable table{};
    for (uint16_t k : keys) table[k] = true;
    return table;
}

// An empty runs means that the key must not be bound in the lookup under test.
struct KeyCase {
    uint16_t key;
    std::optional<Command> runs;
};

// Each key runs its command through lookup, or nothing.
void ExpectCommands(std::optional<Action> (*lookup)(uint16_t), std::span<const KeyCase> cases) {
    // The cases are checked in order, and the key number is printed with a failure because the
    // loop hides which case it was.
    for (const KeyCase& c : cases) {
        auto action = lookup(c.key);
        // This has to be an ASSERT: if only the lookup gave a command, the line below would
        // dereference an empty runs. It leaves the helper at once, so the remaining cases are not
        // checked after such a failure.
        ASSERT_EQ(action.has_value(), c.runs.has_value()) << c.key;
        if (action) {
            EXPECT_EQ(action->command, *c.runs) << c.key;
        }
    }
}

// Comparing addresses proves that the commands are unique: were a command used twice, the search
// would return the first entry for the second one as well, and the addresses would differ.
TEST(InputRules, EveryCaptionedEntryRunsItsOwnCommand) {
    for (const MenuEntry& entry : DesignMenu()) {
        ASSERT_EQ(entry.Caption != nullptr, entry.Runs.has_value()) << entry.Name;
        if (entry.Runs) {
            EXPECT_EQ(&DesignMenuEntry(*entry.Runs), &entry) << entry.Name;
        }
    }
    // Close can be typed but has no menu entry, so it stands for the commands that must throw.
    EXPECT_THROW(DesignMenuEntry(Command::Close), std::invalid_argument);
}

// The last three cases must stay empty: F5 is bound on release only, 0 is the mark for no
// shortcut, and 'A' is bound as a character.
TEST(InputRules, ShortcutsOfTheMenu) {
    const KeyCase cases[] = {{vk::Back, Command::PreviousSkybox},
                             {vk::F1, Command::ScrollLeft},
                             {vk::F2, Command::ScrollRight},
                             {vk::F6, Command::FullScreen},
                             {vk::F7, Command::LookHorizontal},
                             {vk::F8, Command::ResetZoom},
                             {vk::F9, Command::ResetView},
                             {vk::F10, Command::About},
                             {vk::F5, std::nullopt},
                             {0, std::nullopt},
                             {'A', std::nullopt}};
    ExpectCommands(ShortcutAction, cases);
}

// The keys are written as numbers, so a wrong value among the vk constants fails here too. The
// last two are Left (37) and F8 (119), which RepeatKeyStep reads while they are held and which do
// nothing on release.
TEST(InputRules, KeyUpTable) {
    const KeyCase cases[] = {{9, Command::FullScreen},
                             {178, Command::FullScreen},
                             {19, Command::ResetView},
                             {120, Command::ResetView},
                             {33, Command::PreviousSkybox},
                             {177, Command::PreviousSkybox},
                             {34, Command::NextSkybox},
                             {176, Command::NextSkybox},
                             {35, Command::LookHorizontal},
                             {36, Command::FaceFront},
                             {45, Command::ResetZoom},
                             {116, Command::Reload},
                             {37, std::nullopt},
                             {119, std::nullopt}};
    ExpectCommands(KeyUpAction, cases);
}

// Letters are given mostly in lower case to cover the folding, with 'F' tested in both. 'w' must
// find nothing, since W acts only as a held key.
TEST(InputRules, KeyPressTable) {
    struct Case {
        uint32_t character;
        std::optional<Action> runs;
    } cases[] = {
        {7, Action{Command::FullScreen}},
        {13, Action{Command::FullScreen}},
        {'f', Action{Command::FullScreen}},
        {'F', Action{Command::FullScreen}},
        {8, Action{Command::PreviousSkybox}},
        {27, Action{Command::Close}},
        {' ', Action{Command::NextSkybox}},
        {'0', Action{Command::SelectSkybox, 0}},
        {'7', Action{Command::SelectSkybox, 7}},
        {'a', Action{Command::ScrollLeft}},
        {'d', Action{Command::ScrollRight}},
        {'q', Action{Command::StopScrolling}},
        {'c', Action{Command::CentreWindow}},
        {'h', Action{Command::FaceFront}},
        {'i', Action{Command::About}},
        {'l', Action{Command::Reload}},
        {'o', Action{Command::ShrinkWindow}},
        {'p', Action{Command::GrowWindow}},
        {'r', Action{Command::ResetView}},
        {131, Action{Command::ResetView}},
        {'v', Action{Command::LookHorizontal}},
        {'z', Action{Command::ResetZoom}},
        {'w', std::nullopt},
        {'+', std::nullopt},
        {0xE4, std::nullopt},
        {0x192, Action{Command::ResetView}}, // typed as Unicode
        {0x20AC, std::nullopt},
        {0x2603, std::nullopt},
    };
    // Action compares its argument as well, so '7' passes only with position 7.
    for (auto c : cases) EXPECT_EQ(KeyPressAction(c.character), c.runs) << c.character;
}

// U+0192 and 0x83 both end as 0x83, because codes up to 0xFF are left alone. 0x100 is the first
// value that enters the search, and like 0x2603 it comes back unchanged when nothing matches.
TEST(InputRules, Windows1252CodesOfTypedCharacters) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x20AC, 0x80}, {0x0192, 0x83}, {0x2122, 0x99}, {0x0178, 0x9F}, // the 0x80 to 0x9F block
        {'r', 'r'},     {0xE4, 0xE4},   {0x83, 0x83},   {0x2603, 0x2603}, {0x100, 0x100}};
    for (auto [unicode, code] : cases) EXPECT_EQ(Windows1252Code(unicode), code) << unicode;
}

// Combined keys pin down the precedence: Left over Right, S over Up, W over S, the later zoom pair
// over the earlier, and F9 over F8.
TEST(InputRules, TimerStepFromHeldKeys) {
    using R = TimerStep::Reset;
    // The floats can be compared exactly because the values used, such as 0.25, 0.5 and 0.75, have
    // exact binary forms.
    struct Case {
        KeyStateTable keys;
        float scroll;
        TimerStep step;
    } cases[] = {
        {Held({}), 0, {}},
        {Held({vk::Left}), 0, {-0.5f, 0, 0, R::Nothing}},
        {Held({vk::Left, vk::Right}), 0, {-0.5f, 0, 0, R::Nothing}},
        {Held({vk::Right}), 0.25f, {0.75f, 0, 0, R::Nothing}},
        {Held({}), -0.5f, {-0.5f, 0, 0, R::Nothing}},
        {Held({vk::Up}), 0, {0, -0.5f, 0, R::Nothing}},
        {Held({vk::Down}), 0, {0, 0.5f, 0, R::Nothing}},
        {Held({vk::Up, 'S'}), 0, {0, 1, 0, R::Nothing}},
        {Held({'W', 'S'}), 0, {0, -1, 0, R::Nothing}},
        {Held({vk::Add}), 0, {0, 0, 1, R::Nothing}},
        {Held({vk::Subtract}), 0, {0, 0, -1, R::Nothing}},
        {Held({vk::Add, vk::F4}), 0, {0, 0, -1, R::Nothing}},
        {Held({vk::F3, vk::VolumeDown}), 0, {0, 0, 1, R::Nothing}},
        {Held({vk::VolumeUp}), 0, {0, 0, 1, R::Nothing}},
        {Held({vk::OemMinus}), 0, {0, 0, -1, R::Nothing}},
        {Held({vk::F8}), 0, {0, 0, 0, R::Zoom}},
        {Held({vk::F8, vk::F9}), 0, {0, 0, 0, R::View}},
    };
    // The index is printed because a table of 256 flags would not readily show which case failed.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(RepeatKeyStep(cases[i].keys, cases[i].scroll), cases[i].step) << "case " << i;
}

} // namespace
} // namespace zenivo
