/*
 * Matches pictures and file names to skybox layouts by scanning small constant tables from the
 * front. A layout is found by its name or by a picture's size; cubeFormOf then tells where each
 * face lies in a one-picture cube form. Six separate face files take another path: the end of the
 * file name picks the face, and what remains of the stem can serve to group the files. Nothing
 * here changes after start-up, so calls may come in any order.
 */
#include "cubemap/layouts.h"

#include "ascii_case.h"

namespace cubemap {
namespace {

struct LayoutEntry {
    const char* name;
    Layout layout;
    int aspectWidth, aspectHeight; // 0 when not a one-picture form
};
// The ratios are in lowest terms and all differ, so at most one entry fits a given size. The order
// here is also the order of the names in layoutNames.
constexpr LayoutEntry Layouts[] = {
    {"equirect", Layout::Equirect, 2, 1}, {"hcross", Layout::HCross, 4, 3}, {"vcross", Layout::VCross, 3, 4},
    {"hstrip", Layout::HStrip, 6, 1},     {"vstrip", Layout::VStrip, 1, 6}, {"faces", Layout::Faces, 0, 0},
};

// Six of the twelve tiles hold a face. With faces of 512 texels the picture is 2048 x 1536 and
// PosZ, at column 1 and row 1, starts at pixel (512, 512).
constexpr CubeForm HCrossForm{4,
                              3,
                              {{{PosX, 2, 1, false},
                                {NegX, 0, 1, false},
                                {PosY, 1, 0, false},
                                {NegY, 1, 2, false},
                                {PosZ, 1, 1, false},
                                {NegZ, 3, 1, false}}}};
// Folded, the back hangs below the base, so it is stored upside down.
constexpr CubeForm VCrossForm{3,
                              4,
                              {{{PosX, 2, 1, false},
                                {NegX, 0, 1, false},
                                {PosY, 1, 0, false},
                                {NegY, 1, 2, false},
                                {PosZ, 1, 1, false},
                                {NegZ, 1, 3, true}}}};
constexpr CubeForm HStripForm{6,
                              1,
                              {{{PosX, 0, 0, false},
                                {NegX, 1, 0, false},
                                {PosY, 2, 0, false},
                                {NegY, 3, 0, false},
                                {PosZ, 4, 0, false},
                                {NegZ, 5, 0, false}}}};
constexpr CubeForm VStripForm{1,
                              6,
                              {{{PosX, 0, 0, false},
                                {NegX, 0, 1, false},
                                {PosY, 0, 2, false},
                                {NegY, 0, 3, false},
                                {PosZ, 0, 4, false},
                                {NegZ, 0, 5, false}}}};

struct FaceWord {
    const char* word;
    CubeFace face;
};
// No word ends in another, so the first that matches is the only one.
constexpr FaceWord FaceWordTable[] = {
    {"px", PosX},    {"nx", NegX},   {"py", PosY},   {"ny", NegY},     {"pz", PosZ},    {"nz", NegZ},
    {"posx", PosX},  {"negx", NegX}, {"posy", PosY}, {"negy", NegY},   {"posz", PosZ},  {"negz", NegZ},
    {"right", PosX}, {"left", NegX}, {"top", PosY},  {"bottom", NegY}, {"front", PosZ}, {"back", NegZ},
};

// The length test must come first: for a shorter text the unsigned subtraction would wrap and
// substr would throw.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

std::optional<Layout> layoutNamed(std::string_view name) {
    for (const LayoutEntry& e : Layouts)
        if (name == e.name) return e.layout;
    return std::nullopt;
}

const char* layoutName(Layout layout) {
    for (const LayoutEntry& e : Layouts)
        if (e.layout == layout) return e.name;
    return "?";
}

std::string layoutNames() {
    std::string names;
    for (const LayoutEntry& e : Layouts) {
        if (!names.empty()) names += '|';
        names += e.name;
    }
    return names;
}

std::optional<Layout> layoutOfSize(int width, int height) {
    for (const LayoutEntry& e : Layouts) {
        // The zero test guards the remainders after it, as Faces has no aspect and would divide by
        // zero.
        if (e.aspectWidth == 0 || width % e.aspectWidth != 0 || height % e.aspectHeight != 0) continue;
        // Products in 64 bits cannot overflow for int sizes. For 4096 x 3072 the hcross entry
        // gives 4096 * 3 = 3072 * 4 = 12288. A 0 x 0 picture would satisfy the equation too, hence
        // the test of width.
        if (int64_t(width) * e.aspectHeight == int64_t(height) * e.aspectWidth && width > 0) return e.layout;
    }
    return std::nullopt;
}

// The result points to a constant of this file, so the caller must not free it and may keep it.
const CubeForm* cubeFormOf(Layout layout) {
    switch (layout) {
        case Layout::HCross: return &HCrossForm;
        case Layout::VCross: return &VCrossForm;
        case Layout::HStrip: return &HStripForm;
        case Layout::VStrip: return &VStripForm;
        default: return nullptr;
    }
}

const char* faceWord(FaceWords scheme, CubeFace face) {
    // The table lists each scheme's six words in CubeFace order.
    return FaceWordTable[int(scheme) * 6 + int(face)].word;
}

std::string fileStem(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".px" stays whole, while "sky.tar.png" becomes
    // "sky.tar".
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::optional<NamedFace> faceOfFileName(std::string_view path) {
    // Matching uses the lower-case copy, but the rest is cut from the original stem, so its letter
    // case survives: "sky/Sunset_PX.png" gives PosX and "Sunset_". A file named just "px.png"
    // gives an empty rest.
    const std::string stem = fileStem(path), folded = zenivo::AsciiLowerCase(stem);
    for (const FaceWord& w : FaceWordTable)
        if (endsWith(folded, w.word))
            return NamedFace{w.face, stem.substr(0, stem.size() - std::string_view(w.word).size())};
    return std::nullopt;
}

} // namespace cubemap
