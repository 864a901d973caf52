// What the readers share: opening a file, and growing a picture only by
// the rows a file has really brought.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "float_image.h"

namespace hdr::detail {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A regular file opened for reading; throws Error ("no such file", ...).
File openPicture(const std::string& path);

// Appends count values to image.rgb. The buffer doubles, up to total values,
// so a header that claims a huge picture costs no more than about twice
// what its file decodes to, and a whole picture needs no spare room.
void appendPixels(picture::FloatImage& image, const float* values, std::size_t count, std::size_t total);

// A text of a file for a message: as it is (in double quotes when quoted)
// when it is a short line of printable text, else only its length in
// parentheses, so no file's bytes reach a terminal.
std::string shownText(std::string_view text, bool quoted = true);

} // namespace hdr::detail
