/*
 * Checks the two pure steps, locale to number and choice of variable, with plain arguments, so the
 * environment of the test run has no influence.
 */
#include "system_language.h"

#include <gtest/gtest.h>

namespace zenivo {
namespace {

TEST(Language, PrimaryLanguageNumbers) {
    struct Case {
        const char* locale;
        // Covers each separator, upper case, the C locales and an unknown code.
        uint16_t number;
    } cases[] = {{"de_DE.UTF-8", 7}, {"de_CH", 7},  {"DE", 7},    {"de_AT.UTF-8@euro", 7},
                 {"en_US.UTF-8", 9}, {"fr_FR", 12}, {"C", 9},     {"POSIX", 9},
                 {"C.UTF-8", 9},     {"", 9},       {"xx_YY", 0}, {"nl_BE", 0x13}};
    for (auto c : cases) EXPECT_EQ(PrimaryLanguageOf(c.locale), c.number) << c.locale;
}

TEST(Language, LcAllThenLcMessagesThenLang) {
    EXPECT_EQ(MessagesLocale("de_DE", "fr_FR", "en_US"), "de_DE");
    EXPECT_EQ(MessagesLocale("", "fr_FR", "en_US"), "fr_FR");
    EXPECT_EQ(MessagesLocale(nullptr, nullptr, "en_US"), "en_US");
    // With nothing set the result is empty, which PrimaryLanguageOf takes as English.
    EXPECT_EQ(MessagesLocale(nullptr, "", nullptr), "");
}

} // namespace
} // namespace zenivo
