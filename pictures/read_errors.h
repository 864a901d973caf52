// Errors that leave a picture load to its caller; the viewer's
// application-wide handler shows their text. A refusal is not one of them:
// that is a false result with TexturePicture::Refusal saying why.
#pragma once

#include <stdexcept>
#include <string>

struct TextureError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that exists but cannot be opened.
struct TextureOpenError : TextureError {
    using TextureError::TextureError;
};

// A file that ends inside a header.
struct TextureReadError : TextureError {
    using TextureError::TextureError;
};

// A size computed from header values that does not fit in 32 signed bits.
struct TextureOverflowError : TextureError {
    using TextureError::TextureError;
};

// A colour component that does not fit in a byte (a bit mask wider than 8 bits).
struct TextureRangeError : TextureError {
    using TextureError::TextureError;
};

// A JPEG or PNG picture whose data cannot be decoded.
struct TextureDecodeError : TextureError {
    using TextureError::TextureError;
};
