/*
 * Checks that the scrambling undoes itself, that messages follow the language number, and that the
 * About box is put together in the right order.
 */
#include "texts.h"

#include <gtest/gtest.h>

#include "input_rules.h"

namespace zenivo {
namespace {

TEST(Texts, UnscrambleIsItsOwnInverse) {
    // The empty string is tested apart because it equals its scrambled form and would fail the
    // EXPECT_NE below.
    EXPECT_EQ(Unscramble(""), "");
    // The explicit length 3 keeps the zero bytes; without it the string would end at the first one
    // and be empty.
    for (std::string t : {std::string("a"), std::string("Zenivo \xB0\xFF"), std::string("\0x\0", 3)}) {
        EXPECT_EQ(Unscramble(t).size(), t.size());
        EXPECT_NE(Unscramble(t), t);
        EXPECT_EQ(Unscramble(Unscramble(t)), t);
    }
    // The stored name is not readable as it is.
    EXPECT_NE(ScrambledFrameAuthor(), Unscramble(ScrambledFrameAuthor()));
}

// Language 7 selects German, while both 9 and 12 give English.
TEST(Texts, SelectSkyboxAndFolderTexts) {
    EXPECT_STREQ(SelectSkyboxTexts.In(7), "W\u00E4hle Skybox");
    EXPECT_STREQ(SelectSkyboxTexts.In(9), "Select Skybox");
    EXPECT_STREQ(NoSkyboxFolderText.In(12), "Sorry, can not find subdirectory 'Skyboxes'.");
}

TEST(Texts, AboutTextInBothLanguages) {
    // The name is taken from the stored bytes, so the expected texts follow when those change.
    std::string frame = Unscramble(ScrambledFrameAuthor());
    std::string english = AboutText(9, "2.1 Test", 8192);
    // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
    // that the text starts with this string.
    EXPECT_EQ(english.rfind("OpenGL 3D-Scenario Viewer\r\n\r\nReads skymap images of type\r\n"
                            "BMP, JPG, PNG and uncompressed TGA.\r\n\r\nOpenGL version: 2.1 Test"
                            "\r\n\r\nMax. texture size of graphic card: 8192\r\n\r\nAuthors:\r\n"
                            "  Application Frame..." +
                                frame + "\r\n  Skybox Handling.....",
                            0),
              0u);
    EXPECT_TRUE(english.ends_with("\r\n"));
    EXPECT_NE(english.find("  Image Handling......"), std::string::npos);

    std::string german = AboutText(7, "2.1 Test", 8192);
    EXPECT_EQ(german.rfind("OpenGL 3D-Scenario Betrachter\r\n\r\nLiest Skymap-Bilder vom Typ\r\n"
                           "BMP, JPG, PNG und unkomprimierte TGA.\r\n\r\nOpenGL Version: 2.1 Test"
                           "\r\n\r\nMax. Texturgr\u00F6\u00DFe der Grafikkarte: 8192\r\n\r\n"
                           "Authoren:\r\n  Applikationrahmen....." +
                               frame + "\r\n  Skybox-Bearbeitung...",
                           0),
              0u);
    EXPECT_NE(german.find("  Bildbearbeitung........."), std::string::npos);
    EXPECT_TRUE(german.ends_with("\r\n"));
}

} // namespace
} // namespace zenivo
