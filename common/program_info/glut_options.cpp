// The options glutInit takes. A file of its own, so that only the GLUT
// programs link the table.
#include "program_info.h"

namespace {

constexpr OptionSpec glutOptions[] = {
    {"display", "DISPLAY"}, {"geometry", "WxH+X+Y"}, {"iconic"}, {"direct"}, {"indirect"}, {"gldebug"}, {"sync"},
};

} // namespace

const std::span<const OptionSpec> GlutOptions = glutOptions;
