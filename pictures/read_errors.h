// The viewer's names for the picture errors that leave a load to its
// caller; its application-wide handler shows their text. Each is a
// picture::Error of one kind, so whoever needs no more than the kind and the
// reason catches that. A refusal is not one of them: that is a false result
// with TexturePicture::Refusal saying why.
#pragma once

#include <string>

#include "pictures/picture_error.h"

struct TextureError : picture::Error {
    explicit TextureError(const std::string& reason, picture::ErrorKind kind = picture::ErrorKind::Decode)
        : picture::Error(reason, kind) {}
};

template <picture::ErrorKind Kind>
struct TextureErrorOf : TextureError {
    explicit TextureErrorOf(const std::string& reason) : TextureError(reason, Kind) {}
};

// A file that exists but cannot be opened.
struct TextureOpenError : TextureErrorOf<picture::ErrorKind::Open> {
    using TextureErrorOf::TextureErrorOf;
};

// A file that ends inside a header.
struct TextureReadError : TextureErrorOf<picture::ErrorKind::Read> {
    using TextureErrorOf::TextureErrorOf;
};

// A size computed from header values that does not fit in 32 signed bits.
struct TextureOverflowError : TextureErrorOf<picture::ErrorKind::Overflow> {
    using TextureErrorOf::TextureErrorOf;
};

// A colour component that does not fit in a byte (a bit mask wider than 8 bits).
struct TextureRangeError : TextureErrorOf<picture::ErrorKind::Range> {
    using TextureErrorOf::TextureErrorOf;
};

// A JPEG or PNG picture whose data cannot be decoded.
struct TextureDecodeError : TextureErrorOf<picture::ErrorKind::Decode> {
    using TextureErrorOf::TextureErrorOf;
};
