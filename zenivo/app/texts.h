// The viewer's texts in English and German, and the About box.
#pragma once

#include <string>

#include "system_language.h"

namespace zenivo {

extern const Localised SelectSkyboxTexts;
extern const Localised NoSkyboxFolderText;
extern const Localised NoSkyboxPicturesText;
// Followed by the library's file name.
extern const Localised NoGLULibraryText;

// Every byte of source combined by exclusive-or with one fixed constant;
// applying it twice gives source back.
std::string Unscramble(const std::string& source);

// The stored, scrambled name of the author of the application frame.
std::string ScrambledFrameAuthor();

std::string AboutText(int language, const std::string& glVersion, int maxTextureSize);

} // namespace zenivo
