#include <gtest/gtest.h>

#include "text_decoding.h"

namespace zenivo::platform {
namespace {

TEST(DecodeText, Utf8AsItIsOtherBytesAsLatin1) {
    struct Case {
        std::string bytes;
        std::u32string text;
    };
    const Case cases[] = {
        {"", U""},
        {"Sky", U"Sky"},
        {"90\xC2\xB0", U"90\u00B0"},                             // UTF-8 degree sign
        {"Caf\xE9", U"Caf\u00E9"},                               // Latin-1 name
        {"Caf\xE9 90\xC2\xB0", U"Caf\u00E9 90\u00B0"},           // both in one caption
        {"\xE2\x82\xAC \xF0\x9F\x8C\x8C", U"\u20AC \U0001F30C"}, // three- and four-byte sequences
        {"\xC0\xAF", U"\u00C0\u00AF"},                           // overlong
        {"\xED\xA0\x80", U"\u00ED\u00A0\u0080"},                 // surrogate
        {"\xE2\x82", U"\u00E2\u0082"},                           // cut short
        {"\xF4\x90\x80\x80", U"\u00F4\u0090\u0080\u0080"},       // above U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeText(c.bytes), c.text) << c.bytes;
}

} // namespace
} // namespace zenivo::platform
