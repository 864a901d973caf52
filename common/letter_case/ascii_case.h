// Letter case as the viewer folds it everywhere (file names, extensions,
// typed letters, key codes, locale codes): ASCII letters only; every other
// character keeps its case.
#pragma once

#include <cstdint>
#include <string>

namespace zenivo {

inline constexpr uint32_t AsciiUpper(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

inline constexpr uint32_t AsciiLower(uint32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

inline std::string AsciiUpperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
    return text;
}

inline std::string AsciiLowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace zenivo
