// skyboxconvert: any sky the collection reads (a panorama, a cross, a strip,
// six face pictures, a KTX2 or DDS cube map, a skybox of the viewer's
// catalogue) into any other form, turned if asked, resampled once.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "cubemap/cube_file.h"
#include "cubemap/import.h"
#include "cubemap/input_picture.h"
#include "cubemap/rotation.h"
#include "cubemap/sky_source.h"
#include "cubemap/skybox_folder.h"
#include "file_set.h"
#include "picture_limits.h"
#include "pictures/hdr.h"
#include "pictures/picture.h"
#include "program_info.h"

namespace {

using namespace cubemap;
using skyboxconvert::PlannedFile;

// Exit statuses. Refused is for a request that does not suit the input or what is on disk:
// exposure or tone with nothing to act on, face files that cannot be named, an output name already
// taken. NotWritten is for input that cannot be read, sizes over a limit and failed writes.
constexpr int Written = 0, NotWritten = 1, Refused = 2;

// Widest panorama whose pixels stay within the one picture limit.
constexpr int LargestSize = 16384;

// Each row is a name without its dashes, the value's placeholder (nullptr for a plain switch) and
// the help text. parseOptions matches rows by name in a chain with no final else, so a new row
// does nothing until it has a branch there.
constexpr OptionSpec OptionTable[] = {
    {"layout", "FORM",
     "what a picture OUT holds: equirect (default), hcross, vcross,\n"
     "hstrip or vstrip; or faces: six files"},
    {"names", "SCHEME",
     "six faces' names: viewer (NAME_Back...), px (px nx py ny pz nz),\n"
     "posx (posx negx ...) or words (right left top bottom front back);\n"
     "default px"},
    {"format", "FORMAT", "six faces' format: jpg, png, hdr or exr (default jpg, exr for\nhigh dynamic range)"},
    {"size", "N",
     "face size of a cube output (1 to 4096), or width of a panorama\n"
     "(its height N/2); default: the input's own"},
    {"yaw", "DEG", "turn the view right by DEG degrees (what lay to the right comes ahead)"},
    {"pitch", "DEG", "turn the view up (what lay above comes ahead)"},
    {"roll", "DEG", "turn the view clockwise (the horizon seems to fall to the left)"},
    {"texel", "FORMAT",
     ".ktx2: rgba8, rgba16f or rgb9e5; .dds: rgba8 or rgba16f (default\n"
     "rgba8 for 8-bit skies, rgba16f for high dynamic range)"},
    {"no-mips", nullptr, ".ktx2 and .dds: the largest level only (default: every level)"},
    {"zstd", "LEVEL", ".ktx2: supercompress with zstd, 1 to 22 (default none)"},
    {"exposure", "EV",
     "high dynamic range to 8 bits: scale the light by 2^EV, -40 to 40\n"
     "(default: automatic, the log-average luminance to 0.18)"},
    {"tone", "filmic|none", "high dynamic range to 8 bits: the filmic curve (default) or only clamp"},
    {"input-layout", "FORM", "the form of a one-picture input (default: from its shape)"},
    {"skybox", "NAME", "read the viewer's skybox NAME (no IN then)"},
    {"from", "DIR", "the Skyboxes folder --skybox reads (default ./Skyboxes)"},
    {"force", nullptr, "replace files that are there"},
};

const ProgramInfo Info{.name = "skyboxconvert",
                       .usage =
                           "usage: skyboxconvert [options] IN... OUT\n"
                           "       skyboxconvert [options] --skybox NAME [--from DIR] OUT\n"
                           "  IN is one picture (2:1 panorama, 4:3 or 3:4 cross, 6:1 or 1:6 strip; JPEG,\n"
                           "  PNG, BMP, TGA, .hdr or .exr), six face pictures named ...px/nx/..., or one\n"
                           "  .ktx2 or .dds cube map. OUT by its extension: .jpg, .png, .hdr or .exr one\n"
                           "  picture, .ktx2 or .dds a cube map; with --layout faces a name stem or a\n"
                           "  folder (ending in /) for six files. Turning, in degrees: a positive yaw\n"
                           "  brings what lay to the right ahead, a positive pitch what lay above, a\n"
                           "  positive roll turns the view clockwise; roll first, then pitch, then yaw.\n"
                           "options:\n",
                       .options = OptionTable,
                       .epilogue = "example: skyboxconvert --yaw 90 --size 1024 dunes.jpg dunes.ktx2\n"};

// Settled once in parseOptions, --layout faces coming before OUT's extension. Picture and Faces
// end in writePictureFile, Ktx2 and Dds in writeCubeFile.
enum class Kind { Picture, Faces, Ktx2, Dds };

// The command line after checking. An empty optional means the option was not given, which main
// needs to know: the defaults for size, format and texel depend on the sky and are chosen only
// after it is read.
struct Options {
    std::vector<std::string> inputs;
    std::string out;
    // Set exactly when inputs is empty; parseOptions refuses both together and neither.
    std::optional<std::string> skybox;
    std::string from = "Skyboxes";
    // For Kind::Picture layout is filled in before parseOptions returns, so main may dereference
    // it there; for cube map files it stays empty. inputLayout is never Faces.
    std::optional<Layout> layout, inputLayout;
    std::optional<FaceWords> names; // nothing: the viewer's
    // Tells the viewer's scheme from no --names at all: with this false and names empty, facePaths
    // falls back to px.
    bool viewerNames = false;
    std::optional<std::string> format;
    std::optional<int> size;
    double yaw = 0, pitch = 0, roll = 0;
    std::optional<TexelFormat> texel;
    bool mips = true;
    // 0 stands for no supercompression, as --zstd itself takes only 1 to 22.
    int zstd = 0;
    std::optional<double> exposure;
    std::optional<Tone> tone;
    bool force = false;
    Kind kind = Kind::Picture;
};

// Never returns, so the code after a failed check may use the checked value without an else.
[[noreturn]] void wrongArguments(const std::string& why) { exitWithUsage(Info, why); }

// The extension in lower case without its dot, or "" if there is none. A dot before the last slash
// belongs to a folder: "out/Dunes.JPG" gives "jpg", "sky.d/dunes" gives "".
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // The cast matters for names with bytes above 127: where char is signed they are negative, and
    // std::tolower is undefined for such values.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The extensions OUT may have as a single picture; fewer than the input accepts, as BMP and TGA
// are only read.
bool isPictureExtension(const std::string& ext) {
    return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "hdr" || ext == "exr";
}
// Decides whether floats or 8-bit pixels are rendered, so it must agree with writePictureFile,
// which takes the float picture for these same two.
bool isLinearExtension(const std::string& ext) { return ext == "hdr" || ext == "exr"; }

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// counts as not a folder.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works in two passes: the loop checks each option's value by itself, then the code after it
// checks the options against each other and against OUT. The second part cannot move into the
// loop, because options may come in any order and the output's kind is known only after all are
// read.
Options parseOptions(int argc, char** argv) {
    Options o;
    const Arguments args = parseArguments(Info, argc, argv);
    for (const GivenOption& given : args.options) {
        const std::string arg = std::string("--") + given.row->name, &value = given.value;
        if (arg == "--force") {
            o.force = true;
        } else if (arg == "--no-mips") {
            o.mips = false;
        } else if (arg == "--layout") {
            o.layout = layoutNamed(value);
            if (!o.layout) wrongArguments("--layout must be one of " + layoutNames());
        } else if (arg == "--input-layout") {
            // Faces is a valid name to layoutNamed but not here: six faces come in as six separate
            // operands, not as the form of one picture.
            o.inputLayout = layoutNamed(value);
            if (!o.inputLayout || *o.inputLayout == Layout::Faces)
                wrongArguments("--input-layout must be equirect, hcross, vcross, hstrip or vstrip");
        } else if (arg == "--names") {
            // The viewer's scheme has no FaceWords value, hence the separate flag; the check below
            // needs one or the other set.
            o.viewerNames = value == "viewer";
            if (value == "px") o.names = FaceWords::Px;
            if (value == "posx") o.names = FaceWords::Posx;
            if (value == "words") o.names = FaceWords::Words;
            if (!o.viewerNames && !o.names) wrongArguments("--names must be viewer, px, posx or words");
        } else if (arg == "--format") {
            if (value != "jpg" && value != "png" && value != "hdr" && value != "exr")
                wrongArguments("--format must be jpg, png, hdr or exr");
            o.format = value;
        } else if (arg == "--size") {
            // Only the widest bound, that of a panorama, can be applied here; the smaller one for
            // faces waits until the output's kind is known.
            o.size = picture::parseInt(value, 1, LargestSize);
            if (!o.size) wrongArguments("--size must be a whole number from 1 to " + std::to_string(LargestSize));
        } else if (arg == "--yaw" || arg == "--pitch" || arg == "--roll") {
            // The conditional below picks the field to assign to; with arg one of three names,
            // what is neither yaw nor pitch is roll.
            const std::optional<double> degrees = numberArgument(value, -360, 360);
            if (!degrees) wrongArguments(arg + " must be a number of degrees from -360 to 360");
            (arg == "--yaw" ? o.yaw : arg == "--pitch" ? o.pitch : o.roll) = *degrees;
        } else if (arg == "--texel") {
            if (value == "rgba8")
                o.texel = TexelFormat::Rgba8Srgb;
            else if (value == "rgba16f")
                o.texel = TexelFormat::Rgba16Float;
            else if (value == "rgb9e5")
                o.texel = TexelFormat::Rgb9e5Float;
            else
                wrongArguments("--texel must be rgba8, rgba16f or rgb9e5");
        } else if (arg == "--zstd") {
            const std::optional<int> level = picture::parseInt(value, 1, 22);
            if (!level) wrongArguments("--zstd must be a whole number from 1 to 22");
            o.zstd = *level;
        } else if (arg == "--exposure") {
            o.exposure = numberArgument(value, -kLargestExposure, kLargestExposure);
            if (!o.exposure) wrongArguments("--exposure must be a number from -40 to 40");
        } else if (arg == "--tone") {
            o.tone = parseTone(value);
            if (!o.tone) wrongArguments("--tone must be filmic or none");
        } else if (arg == "--skybox") {
            // An empty text means the name is fine. It is checked early because the name later
            // goes into file paths, both in looking up the skybox and in naming the viewer's six
            // files.
            if (const std::string problem = skyboxNameProblem(value); !problem.empty())
                wrongArguments("--skybox: " + problem + ": " + value);
            o.skybox = value;
        } else if (arg == "--from") {
            if (value.empty()) wrongArguments("--from needs a folder");
            o.from = value;
        }
    }
    // Must come before the next two lines: end() - 1 and back() are undefined on an empty list.
    if (args.operands.empty()) wrongArguments("no output given");
    // The last operand is OUT and all before it are inputs, so "a.jpg b.ktx2" reads a.jpg and
    // writes b.ktx2.
    o.inputs.assign(args.operands.begin(), args.operands.end() - 1);
    o.out = args.operands.back();
    if (o.skybox && !o.inputs.empty()) wrongArguments("--skybox reads the viewer's skybox: give no IN besides OUT");
    if (!o.skybox && o.inputs.empty()) wrongArguments("give the input and the output");
    if (!o.skybox && o.inputs.size() != 1 && o.inputs.size() != 6)
        wrongArguments("give one input (a picture or a cube map) or six face pictures, not " +
                       std::to_string(o.inputs.size()));
    // Asks args rather than o.from, which holds a default and so cannot show whether the option
    // was given.
    if (args.has("from") && !o.skybox) wrongArguments("--from goes with --skybox");

    // What OUT is.
    const std::string ext = lowerExtension(o.out);
    // Tested before the extension, since OUT is then a stem or a folder: with --layout faces,
    // "dunes.ktx2" yields files named dunes.ktx2_px.jpg and so on.
    if (o.layout == Layout::Faces) {
        o.kind = Kind::Faces;
    } else if (ext == "ktx2" || ext == "dds") {
        if (o.layout) wrongArguments("--layout is for picture outputs; a cube map file holds six faces");
        o.kind = ext == "ktx2" ? Kind::Ktx2 : Kind::Dds;
    } else if (isPictureExtension(ext)) {
        o.kind = Kind::Picture;
        if (!o.layout) o.layout = Layout::Equirect;
    } else {
        wrongArguments(o.out + ": give OUT a .jpg, .png, .hdr, .exr, .ktx2 or .dds name, or --layout faces");
    }
    // From here on, options that would have no effect on this kind of output are refused instead
    // of being ignored.
    if ((o.names || o.viewerNames || o.format) && o.kind != Kind::Faces)
        wrongArguments("--names and --format are for --layout faces");
    if (o.kind != Kind::Ktx2 && o.kind != Kind::Dds && (o.texel || !o.mips))
        wrongArguments("--texel and --no-mips are for .ktx2 and .dds outputs");
    if (o.kind != Kind::Ktx2 && o.zstd) wrongArguments("--zstd is for .ktx2 outputs");
    if (o.kind == Kind::Dds && o.texel == TexelFormat::Rgb9e5Float)
        wrongArguments("--texel rgb9e5 is for .ktx2 outputs");
    // Covers face pictures, crosses, strips and cube map files, where N is the side of one face;
    // only an equirect picture may go up to LargestSize.
    if (o.size && (o.kind != Kind::Picture || o.layout != Layout::Equirect) && *o.size > LargestFaceSize)
        wrongArguments("--size of faces must be from 1 to " + std::to_string(LargestFaceSize));
    // The height is N / 2 in whole numbers, so a width of 1 would give a picture of no rows.
    if (o.size && o.kind == Kind::Picture && o.layout == Layout::Equirect && *o.size < 2)
        wrongArguments("--size of a panorama must be at least 2");
    return o;
}

// Prints and hands back the status, so that main can write "return refuse(...)".
int refuse(const std::string& why) {
    std::fprintf(stderr, "skyboxconvert: %s\n", why.c_str());
    return Refused;
}
// Adds "nothing written" to the message, so it is only for places where no output file has been
// put in place.
int notWritten(const std::string& why) {
    std::fprintf(stderr, "skyboxconvert: %s; nothing written\n", why.c_str());
    return NotWritten;
}

// The output's pixels, made from the sky: 8-bit (through the light) or
// linear; an 8-bit sky written as light is sRGB-decoded.
struct Render {
    // Borrowed, not owned. main drops sky.sky after rendering, so nothing that runs later, such as
    // the writers in the planned files, may call these methods.
    SkyInput& sky;
    // Filled from the sky only when the output is 8-bit; faces() reads its curve and so must not
    // be used for a linear output.
    const EightBitLight* light; // for 8-bit outputs
    Rotation turn;

    // Rendered values as the light a linear file holds: the panorama
    // spline's undershoot beside a bright edge (below 0) taken as 0, and an
    // 8-bit sky's coded values, within their range, decoded from sRGB.
    void asLight(picture::FloatImage& image) const {
        // Light above 1 is kept here, as high dynamic range has no upper bound; the 8-bit case
        // below clamps at both ends.
        if (sky.highDynamicRange) {
            for (float& v : image.rgb) v = std::max(v, 0.0f);
            return;
        }
        // Clamped before decoding, so an overshoot of 1.02 becomes 1 and not a light brighter than
        // white. A coded 0.5 becomes about 0.214.
        for (float& v : image.rgb) v = float(srgbDecode(std::clamp(v, 0.0f, 1.0f)));
    }
    // valid() is asked before get(), as there may be no pictures made ahead; six empty ones are
    // then passed in their place.
    std::array<picture::Picture, 6> faces(int size, FaceOrder order) const {
        // The pictures a panorama's reading made ahead, where they fit.
        return renderFaces(*sky.sky, size, light->curve, order, turn,
                           sky.blankFaces.valid() ? sky.blankFaces.get() : std::array<picture::Picture, 6>{});
    }
    std::array<picture::FloatImage, 6> linearFaces(int size, FaceOrder order) const {
        auto faces = renderLinearFaces(*sky.sky, size, order, turn);
        for (auto& face : faces) asLight(face);
        return faces;
    }
};

// Only the pointer that the extension calls for is read: eightBit for JPEG and PNG, linear for the
// rest. Any name not listed is written as EXR, so ext must already have passed isPictureExtension
// or the --format check.
void writePictureFile(const std::string& path, const std::string& ext, const picture::Picture* eightBit,
                      const picture::FloatImage* linear) {
    if (ext == "jpg" || ext == "jpeg")
        picture::writeJpeg(path, *eightBit);
    else if (ext == "png")
        picture::writePng(path, *eightBit);
    else if (ext == "hdr")
        hdr::writeRgbe(path, *linear);
    else
        hdr::writeExr(path, *linear);
}

// mips: KTX2's levels below the first, made while the first is written.
void writeCubeFile(const std::string& path, CubeLevels& cube, const CubeFileOptions& options, Kind kind, bool mips) {
    // The path is the empty file writeFileSet made in its staging folder, so opening it with "wb"
    // touches no existing output.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw skyboxconvert::WriteError(path + ": cannot be written");
    try {
        // DDS has no case of its own for mips: its levels are already in cube, added by main
        // beforehand.
        if (kind == Kind::Ktx2 && mips)
            writeKtx2WithMipLevels(file, cube, options);
        else if (kind == Kind::Ktx2)
            writeKtx2(file, cube, options);
        else
            writeDds(file, cube, options);
    } catch (...) {
        // Closed here because a plain FILE* does not close itself when an exception passes;
        // writeFileSet then removes the partial file.
        std::fclose(file);
        throw;
    }
    // fclose flushes what is still buffered, so a full disk may show only at this point;
    // unchecked, a cut-off file would be moved into place.
    if (std::fclose(file) != 0) throw skyboxconvert::WriteError(path + ": cannot be written");
}

// The six files of a faces output: in the viewer's order for its names,
// else in CubeFace order.
std::vector<std::string> facePaths(const Options& o, const std::string& ext, const std::string& defaultName) {
    // With px names "dunes" gives dunes_px.jpg, and "out/" gives out/px.jpg. With the viewer's
    // names a folder also needs a name for the skybox, and defaultName supplies it.
    std::string stem = o.out;
    // An existing folder counts even without its slash, which is then added; otherwise the files
    // would land beside the folder and not in it.
    const bool folder = stem.ends_with("/") || isFolder(stem);
    if (folder && !stem.ends_with("/")) stem += "/";
    std::vector<std::string> paths;
    if (o.viewerNames) {
        if (folder) {
            // Thrown as invalid_argument, which main catches right at the call and reports as a
            // refusal.
            if (defaultName.empty())
                throw std::invalid_argument("cannot name the skybox after its files; give OUT as DIR/NAME");
            stem += defaultName;
        }
        // Entry i here is paired with picture i in main, so this order has to match
        // FaceOrder::Viewer; likewise the loop below and FaceOrder::Cube.
        for (std::string_view suffix : LongSuffixes) paths.push_back(stem + std::string(suffix) + "." + ext);
    } else {
        const std::string separator = folder ? "" : "_";
        for (int face = 0; face < 6; ++face)
            paths.push_back(stem + separator + faceWord(o.names.value_or(FaceWords::Px), CubeFace(face)) + "." + ext);
    }
    return paths;
}

std::string sizeText(uint64_t w, uint64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

} // namespace

// Goes in a fixed order: read the sky, settle the output's format, check its size, render
// everything into memory, then write. Each early return comes before writeFileSet, so until that
// call no output file is touched.
int main(int argc, char** argv) {
    Options o = parseOptions(argc, argv);
    const bool panoramaOut = o.kind == Kind::Picture && o.layout == Layout::Equirect;
    const std::string defaultName = o.skybox ? *o.skybox : defaultSkyboxName(o.inputs);
    try {
        SkyRequest request;
        request.inputs = o.inputs;
        request.layout = o.inputLayout;
        // Readers work in face sizes. A face spans 90 of a panorama's 360 degrees, hence a quarter
        // of its width: --size 4096 asks for 1024. Widths 2 and 3 would divide to 0 and are raised
        // to 1.
        if (o.size) request.faceSize = panoramaOut ? std::max(1, *o.size / 4) : *o.size;
        // Faces made ahead are for 8-bit cube outputs; whether the output is
        // 8-bit is known only once the input is, and unused ones cost little.
        request.facesAhead = !panoramaOut;
        if (o.skybox) {
            std::string missing;
            request.viewerFaces = skyboxFaceFiles(o.from, *o.skybox, &missing);
            if (!request.viewerFaces)
                return notWritten("no skybox " + *o.skybox + " in " + o.from + " (" + missing + " is not there)");
        }
        SkyInput sky = readSky(request);
        const bool hdrSky = sky.highDynamicRange;

        // What the output is made of.
        std::string faceExt;
        // Whether floats or 8-bit pixels are produced. It follows from the output's format and not
        // from the sky, so an 8-bit sky can go to a linear file and a high-dynamic-range one to
        // JPEG.
        bool linear = false;
        TexelFormat texel = o.texel.value_or(hdrSky ? TexelFormat::Rgba16Float : TexelFormat::Rgba8Srgb);
        if (o.kind == Kind::Faces) {
            // A high-dynamic-range sky defaults to exr, except under the viewer's names, where jpg
            // is used whatever the sky.
            faceExt = o.format.value_or(hdrSky && !o.viewerNames ? "exr" : "jpg");
            linear = isLinearExtension(faceExt);
        } else if (o.kind == Kind::Picture) {
            linear = isLinearExtension(lowerExtension(o.out));
        } else {
            linear = texel != TexelFormat::Rgba8Srgb;
        }
        // These two options act only on the way from high dynamic range to 8 bits. The check waits
        // until here because the sky's depth is known only after reading.
        if ((o.exposure || o.tone) && (!hdrSky || linear))
            return refuse(!hdrSky ? "--exposure and --tone are for high-dynamic-range inputs (.hdr, .exr, float cube "
                                    "maps); this one has 8 bits a channel"
                                  : "--exposure and --tone are for 8-bit outputs; this one keeps the light");

        // Its size, held to the limits before anything is rendered.
        const int faceSize = sky.faceSize;
        // --size wins. Otherwise a panorama takes the input's own width if it has one, or four
        // faces' width (faces of 512 give 2048), and a cube output takes the sky's face size.
        int size = o.size ? *o.size : panoramaOut ? (sky.inputWidth ? *sky.inputWidth : 4 * faceSize) : faceSize;
        if (panoramaOut) {
            if (size < 2) size = 2;
            // Multiplied in 64 bits because the size may come from the input: in int, a width of
            // 65536 would already overflow (65536 x 32768 is 2^31).
            if (uint64_t(size) * uint64_t(size / 2) > kPicturePixelsAtMost)
                return notWritten("a panorama of " + sizeText(size, size / 2) + " pixels is larger than " +
                                  std::to_string(kPicturePixelsAtMost) + " pixels; give --size");
        } else {
            // Catches sizes taken from the input; one given by --size was held to this limit in
            // parseOptions.
            if (size > LargestFaceSize)
                return notWritten("faces of " + std::to_string(size) + " pixels are larger than " +
                                  std::to_string(LargestFaceSize) + "; give --size");
            if (o.kind == Kind::Picture) {
                // The layout is set and is neither equirect nor faces on this path, so it has a
                // grid of faces. A 4 by 3 cross with faces of 1024 is 4096 x 3072, and the empty
                // corners count towards the limit.
                const CubeForm& form = *cubeFormOf(*o.layout);
                const uint64_t w = uint64_t(form.columns) * size, h = uint64_t(form.rows) * size;
                if (w * h > kPicturePixelsAtMost)
                    return notWritten("a " + std::string(layoutName(*o.layout)) + " of " + sizeText(w, h) +
                                      " pixels is larger than " + std::to_string(kPicturePixelsAtMost) +
                                      " pixels; give --size");
            }
        }

        // Left as constructed for linear outputs, which keep the light unscaled; the count of
        // cleared pixels then comes from the sky itself.
        EightBitLight light;
        if (!linear) light = eightBitLightOf(sky, o.exposure, o.tone);
        if (light.clearedPixels > 0 || (linear && sky.clearedPixels > 0))
            std::fprintf(stderr,
                         "skyboxconvert: %zu pixels held NaN, infinite or negative values; those values are taken as "
                         "0\n",
                         linear ? sky.clearedPixels : light.clearedPixels);
        const Render render{sky, &light, rotationOf(o.yaw, o.pitch, o.roll)};

        // Each planned file holds pixels already rendered, and its writer only encodes them to the
        // path it is given.
        std::vector<PlannedFile> files;
        std::string what;
        if (o.kind == Kind::Picture) {
            const std::string ext = lowerExtension(o.out);
            // Shared pointers, so that copying the writer into a std::function copies a pointer
            // and not the pixels. Both pictures exist, but only one is filled; the other stays
            // empty.
            auto eightBit = std::make_shared<picture::Picture>();
            auto floats = std::make_shared<picture::FloatImage>();
            if (panoramaOut) {
                if (linear) {
                    *floats = renderLinearPanorama(*sky.sky, size, render.turn);
                    // Needed here because the panorama is rendered directly; linearFaces does this
                    // step for the other forms.
                    render.asLight(*floats);
                } else {
                    *eightBit = renderPanorama(*sky.sky, size, light.curve, render.turn);
                }
                what = "equirect of " + sizeText(size, size / 2) + " pixels";
            } else {
                if (linear)
                    *floats = assembledForm(render.linearFaces(size, FaceOrder::Cube), *o.layout);
                else
                    *eightBit = assembledForm(render.faces(size, FaceOrder::Cube), *o.layout);
                what = std::string(layoutName(*o.layout)) + ", faces of " + std::to_string(size) + " pixels";
            }
            // The extension is captured because the staged name has none: writeFileSet calls its
            // temporary files 0, 1 and so on, so the format cannot be read from temp.
            files.push_back(
                {o.out, [=](const std::string& temp) { writePictureFile(temp, ext, eightBit.get(), floats.get()); }});
        } else if (o.kind == Kind::Faces) {
            std::vector<std::string> paths;
            try {
                paths = facePaths(o, faceExt, defaultName);
            } catch (const std::invalid_argument& e) {
                return refuse(e.what());
            }
            // Checked before the costly rendering. All six paths share one stem, so the first
            // one's folder stands for all.
            if (const std::string folder = skyboxconvert::folderOf(paths[0]); !isFolder(folder))
                return notWritten(folder + " is not a folder");
            // Must follow the same choice as facePaths, or pictures would be saved under other
            // faces' names.
            const FaceOrder order = o.viewerNames ? FaceOrder::Viewer : FaceOrder::Cube;
            auto eightBit = std::make_shared<std::array<picture::Picture, 6>>();
            auto floats = std::make_shared<std::array<picture::FloatImage, 6>>();
            if (linear)
                *floats = render.linearFaces(size, order);
            else
                *eightBit = render.faces(size, order);
            // Each writer has its own face number but shares the one array of six pictures, which
            // lives until the last writer is gone.
            for (int face = 0; face < 6; ++face)
                files.push_back({paths[size_t(face)], [=](const std::string& temp) {
                                     writePictureFile(temp, faceExt, &(*eightBit)[size_t(face)],
                                                      &(*floats)[size_t(face)]);
                                 }});
            what = "six faces of " + std::to_string(size) + " pixels";
        } else {
            // Only one of the two lists gets a first level, the one that matches the texel format;
            // the faces are moved in, not copied.
            auto cube = std::make_shared<CubeLevels>();
            if (linear) {
                auto faces = render.linearFaces(size, FaceOrder::Cube);
                cube->linear.emplace_back(std::make_move_iterator(faces.begin()), std::make_move_iterator(faces.end()));
            } else {
                auto faces = render.faces(size, FaceOrder::Cube);
                cube->eightBit.emplace_back(std::make_move_iterator(faces.begin()),
                                            std::make_move_iterator(faces.end()));
            }
            const Kind kind = o.kind;
            // KTX2 makes its smaller levels during writing, while DDS needs them all in the cube
            // beforehand. With --no-mips neither happens.
            const bool levelsWhileWriting = o.mips && kind == Kind::Ktx2;
            if (o.mips && !levelsWhileWriting) addMipLevels(*cube);
            CubeFileOptions options;
            options.format = texel;
            options.zstdLevel = o.zstd;
            files.push_back({o.out, [=](const std::string& temp) {
                                 writeCubeFile(temp, *cube, options, kind, levelsWhileWriting);
                             }});
            const int levels = o.mips ? mipLevelCount(size, size) : 1;
            what = "cube map, faces of " + std::to_string(size) + " pixels, " + std::to_string(levels) +
                   (levels == 1 ? " level" : " levels");
        }
        // Rendered: the input's pixels are not needed while the output is
        // written, and memory is then the output's alone.
        sky.sky.reset();
        // For a picture or a cube map this is the first look at the folder; it gives a plainer
        // message than a failed staging folder would.
        if (const std::string folder = skyboxconvert::folderOf(files[0].path); !isFolder(folder))
            return notWritten(folder + " is not a folder");
        // Runs the writers and moves the results into place. When it returns, every file is there,
        // so the line printed below reports finished work.
        skyboxconvert::writeFileSet(files, o.force);
        std::printf("%s: %s", o.out.c_str(), what.c_str());
        if (light.exposure) std::printf(", exposure %+.3f EV", *light.exposure);
        if (light.automaticExposure)
            std::printf(" (the automatic exposure, %+.3f EV, clamped to the limit)", *light.automaticExposure);
        std::printf("\n");
    } catch (const skyboxconvert::FileExists& error) {
        // Has to stand before the WriteError handler: FileExists derives from it and would
        // otherwise end as NotWritten instead of Refused.
        return refuse(error.what());
    } catch (const InputError& error) {
        std::fprintf(stderr, "skyboxconvert: %s\n", error.what());
        return NotWritten;
    } catch (const skyboxconvert::WriteError& error) {
        return notWritten(error.what());
    } catch (const picture::Error& error) {
        return notWritten(error.what());
    } catch (const std::bad_alloc&) {
        // Large pictures are held whole in memory, so running out is an expected failure and gets
        // a message of its own.
        return notWritten("not enough memory");
    }
    return Written;
}
