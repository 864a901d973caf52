// The one way a picture reader or writer fails: a kind, for the program that
// has to tell failures apart (a status, a message box, a typed error), and a
// reason fit for the user. Each program turns it into its own texts and exit
// codes at its edge.
#pragma once

#include <stdexcept>
#include <string>

namespace picture {

enum class ErrorKind {
    Refused,  // the content is not what this reader takes, or breaks its rules
    Unknown,  // no reader knows the content (and the name names none)
    Open,     // the file exists but cannot be opened
    Read,     // the file cannot be read, or ends inside a header
    Write,    // the output cannot be written
    Overflow, // a size from the header does not fit in 32 signed bits
    Range,    // a colour component does not fit in a byte
    Decode,   // the pixel data cannot be decoded
};

struct Error : std::runtime_error {
    ErrorKind kind;
    explicit Error(const std::string& reason, ErrorKind why = ErrorKind::Refused)
        : std::runtime_error(reason), kind(why) {}
};

} // namespace picture
