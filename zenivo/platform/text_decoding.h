// The viewer's texts are UTF-8, but skybox names come from file names, which
// may be in any single-byte code page. Each byte that does not start a valid
// UTF-8 sequence is taken as Latin-1, so no name turns into an empty text.
#pragma once

#include <string>

namespace zenivo::platform {

inline std::u32string DecodeText(const std::string& bytes) {
    std::u32string text;
    size_t i = 0;
    while (i < bytes.size()) {
        auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
        unsigned char lead = byte(i);
        // Sequence length and smallest code point for that length.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length != 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (byte(i + k) & 0xC0) == 0x80;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        valid = valid && code >= smallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            text += code;
            i += length;
        } else {
            text += char32_t(lead);
            ++i;
        }
    }
    return text;
}

} // namespace zenivo::platform
