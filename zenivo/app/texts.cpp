/*
 * Holds the viewer's messages in two languages and puts the About box together. AboutText picks
 * one set of pieces by language, then sets the OpenGL version, the texture size and the author
 * names between them. One name is stored as scrambled bytes and goes through Unscramble on each
 * call; the others are plain constants.
 */
#include "texts.h"

namespace zenivo {

// The English text comes first in each pair, the German second.
const Localised SelectSkyboxTexts{"Select Skybox", "W\u00E4hle Skybox"};

const Localised NoSkyboxFolderText{"Sorry, can not find subdirectory 'Skyboxes'.",
                                   "Kann Unterverzeichnis 'Skyboxes' nicht finden."};

const Localised NoGLULibraryText{"Sorry, can not load the GLU library ", "Kann die GLU-Bibliothek nicht laden: "};
const Localised NoSkyboxPicturesText{
    "Sorry, no skybox pictures found in subdirectory 'Skyboxes'.\r\n\r\n"
    "Need skymap images of type BMP, JPG, PNG or uncompressed TGA.\r\n",
    "Kann keine Skybox-Bilder im Unterverzeichnis 'Skyboxes' finden.\r\n\r\n"
    "Gelesen werden Bilder vom Typ BMP, JPG, PNG oder unkomprimierte TGA.\r\n"};

namespace {

constexpr unsigned char ScrambleKey = 0x5A;
constexpr unsigned char ScrambledFrameAuthorBytes[] = {0x10, 0x35, 0x28, 0x33, 0x34, 0x7A, 0x12,
                                                       0x3B, 0x29, 0x31, 0x3F, 0x36, 0x38, 0x23};

constexpr const char* SkyboxAuthor = "Ulla Fenwright";
constexpr const char* ImageAuthor = "Pim Zorander";

// Both languages fill this by position, so a new or moved field needs the same change in both
// lists.
struct AboutPieces {
    const char* Intro;
    const char* TextureSize;
    const char* Authors;
    const char* Frame;
    const char* Skybox;
    const char* Image;
};

constexpr AboutPieces EnglishAbout{
    "OpenGL 3D-Scenario Viewer\r\n\r\nReads skymap images of type\r\n"
    "BMP, JPG, PNG and uncompressed TGA.\r\n\r\nOpenGL version: ",
    "\r\n\r\nMax. texture size of graphic card: ",
    "\r\n\r\nAuthors:\r\n",
    "  Application Frame...",
    "  Skybox Handling.....",
    "  Image Handling......"};

constexpr AboutPieces GermanAbout{
    "OpenGL 3D-Scenario Betrachter\r\n\r\nLiest Skymap-Bilder vom Typ\r\n"
    "BMP, JPG, PNG und unkomprimierte TGA.\r\n\r\nOpenGL Version: ",
    "\r\n\r\nMax. Texturgr\u00F6\u00DFe der Grafikkarte: ",
    "\r\n\r\nAuthoren:\r\n",
    "  Applikationrahmen.....",
    "  Skybox-Bearbeitung...",
    "  Bildbearbeitung........."};

} // namespace

std::string Unscramble(const std::string& source) {
    std::string text = source;
    // Exclusive-or with a key other than zero changes each byte and undoes itself: 0x01 becomes
    // 0x5B, and 0x5B becomes 0x01 again. The length stays the same, and zero bytes are handled
    // like the rest.
    for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) ^ ScrambleKey);
    return text;
}

std::string ScrambledFrameAuthor() {
    // The array has no terminating zero, so the length must come from its two ends.
    return std::string(std::begin(ScrambledFrameAuthorBytes), std::end(ScrambledFrameAuthorBytes));
}

std::string AboutText(int language, const std::string& glVersion, int maxTextureSize) {
    // Any language other than German gets the English text.
    const AboutPieces& p = language == German ? GermanAbout : EnglishAbout;
    return std::string(p.Intro) + glVersion + p.TextureSize + std::to_string(maxTextureSize) + p.Authors + p.Frame +
           Unscramble(ScrambledFrameAuthor()) + "\r\n" + p.Skybox + SkyboxAuthor + "\r\n" + p.Image + ImageAuthor +
           "\r\n";
}

} // namespace zenivo
