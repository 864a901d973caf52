/*
 * Turns the locale from the environment into a Windows primary language number: the first variable
 * with a value is chosen, its text is cut down to the language code, and the code is looked up in
 * a table.
 */
#include "system_language.h"

#include <cstdlib>

#include "ascii_case.h"

namespace zenivo {

namespace {

struct LanguageNumber {
    const char* Code; // ISO 639-1
    uint16_t Number;
};

// Codes are in lower case because the lookup compares them exactly. Several codes may share a
// number, as nb, nn and no do.
constexpr LanguageNumber Languages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08},
    {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10},
    {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27},
};

constexpr uint16_t English = 0x09;

} // namespace

uint16_t PrimaryLanguageOf(const std::string& locale) {
    // "de_AT.UTF-8@euro" is cut at the underscore to "de"; without a separator the whole text is
    // kept. "C.UTF-8" becomes "c".
    std::string code = AsciiLowerCase(locale.substr(0, locale.find_first_of("_.@")));
    if (code.empty() || code == "c" || code == "posix") return English;
    for (const LanguageNumber& language : Languages)
        if (code == language.Code) return language.Number;
    return 0;
}

std::string MessagesLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang})
        if (value && *value) return value;
    return {};
}

uint16_t SystemDefaultLanguage() {
    return PrimaryLanguageOf(MessagesLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
}

} // namespace zenivo
