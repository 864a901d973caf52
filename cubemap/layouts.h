// The forms a skybox arrives in, told apart by a picture's aspect ratio or
// by the names of six face files.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "cubemap/cube_faces.h"

namespace cubemap {

enum class Layout { Equirect, HCross, VCross, HStrip, VStrip, Faces };

std::optional<Layout> layoutNamed(std::string_view name);
const char* layoutName(Layout layout);
// "equirect|hcross|vcross|hstrip|vstrip|faces"
std::string layoutNames();

// The one-picture form whose aspect ratio a width x height picture has.
std::optional<Layout> layoutOfSize(int width, int height);

// Where each cube face lies in a one-picture cube form, in face-sized
// tiles; halfTurn marks a face stored turned by 180 degrees.
struct Tile {
    CubeFace face;
    int column, row;
    bool halfTurn;
};
struct CubeForm {
    int columns, rows;
    std::array<Tile, 6> tiles;
};
// nullptr for Equirect and Faces.
const CubeForm* cubeFormOf(Layout layout);

// The face a file name stands for by its ending (px, posx, right, ... in any
// letter case, before the extension), and the name's stem without it.
struct NamedFace {
    CubeFace face;
    std::string stem;
};
std::optional<NamedFace> faceOfFileName(std::string_view path);

// The words that name a cube face at the end of a file name, in three
// schemes: px/nx/py/ny/pz/nz, posx/negx/..., right/left/top/bottom/front/back.
enum class FaceWords { Px, Posx, Words };
const char* faceWord(FaceWords scheme, CubeFace face);

// The file name without its folder and its last extension.
std::string fileStem(std::string_view path);

} // namespace cubemap
