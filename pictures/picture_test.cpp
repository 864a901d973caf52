/*
 * Checks parseInt against a table of accepted and refused texts for the range 1 to 16384, then
 * against a range reaching below zero.
 */
#include "pictures/picture.h"

#include <gtest/gtest.h>

namespace picture {
namespace {

TEST(ParseInt, TakesOnlyWholeNumbersInRange) {
    struct Case {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"1", 1},
        {"16384", 16384},
        {"1024", 1024},
        {"007", 7},
        {"0", std::nullopt},
        {"16385", std::nullopt},
        {"-3", std::nullopt},
        {"12x", std::nullopt},
        {"x12", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"+12", std::nullopt},
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseInt(c.text, 1, 16384), c.value) << '"' << c.text << '"';
    // The table refuses "-3" for its range, not its sign: with low at -5 it parses, while -6 falls
    // just outside.
    EXPECT_EQ(parseInt("-3", -5, 5), -3);
    EXPECT_EQ(parseInt("-6", -5, 5), std::nullopt);
}

} // namespace
} // namespace picture
