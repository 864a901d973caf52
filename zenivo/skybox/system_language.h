// The program's language number: the primary language of the user's locale,
// numbered as Windows numbers primary languages (7 German, 9 English, ...).
#pragma once

#include <cstdint>
#include <string>

namespace zenivo {

// "de_DE.UTF-8" gives 7, "en_US" 9, "fr" 12; "C", "POSIX" and an empty text
// give 9; a language the table does not know gives 0 (neutral).
uint16_t PrimaryLanguageOf(const std::string& locale);

// The locale that decides: LC_ALL, else LC_MESSAGES, else LANG (the first
// that is set and not empty).
std::string MessagesLocale(const char* lcAll, const char* lcMessages, const char* lang);

uint16_t SystemDefaultLanguage();

inline constexpr int German = 7;

// A text in English and German, picked by the language number.
struct Localised {
    const char* English;
    const char* German;
    const char* In(int language) const { return language == zenivo::German ? German : English; }
};

} // namespace zenivo
