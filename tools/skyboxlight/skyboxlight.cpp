// skyboxlight: image-based lighting from any sky the converter reads: the
// prefiltered specular cube, the diffuse irradiance cube, nine spherical-
// harmonic coefficients and the split-sum reflectance table, written into a
// folder all together or not at all.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "atomic_file.h"
#include "cubemap/cube_file.h"
#include "cubemap/input_picture.h"
#include "cubemap/lighting.h"
#include "cubemap/sky_source.h"
#include "cubemap/skybox_folder.h"
#include "pictures/picture.h"
#include "program_info.h"

namespace {

using namespace cubemap;

constexpr int Written = 0, NotWritten = 1; // wrong arguments end with 2 (exitWithUsage)
// Upper bounds for parseInt. The option table and the error messages repeat these numbers as text,
// so a change here must be made there too.
constexpr int LargestSpecularSize = 2048, LargestIrradianceSize = 128, LargestBrdfSize = 1024;

// parseOptions tests these names one by one and takes whatever is left for an angle, so a new row
// that is not an angle needs its own branch there.
constexpr OptionSpec OptionTable[] = {
    {"size", "N", "the specular cube's base size, a power of two to 2048 (default 256)"},
    {"irradiance-size", "N", "the irradiance cube's size, 1 to 128 (default 32)"},
    {"brdf-size", "N", "the reflectance table's size, 1 to 1024 (default 128)"},
    {"input-layout", "FORM", "the form of a one-picture input (default: from its shape)"},
    {"yaw", "DEGREES", "turn the sky: what lay to the right comes ahead (-360 to 360)"},
    {"pitch", "DEGREES", "turn the sky: what lay above comes ahead (-360 to 360)"},
    {"roll", "DEGREES", "turn the sky clockwise about the view (-360 to 360)"},
    {"skybox", "NAME", "read the viewer's skybox NAME (no INPUT then)"},
    {"from", "DIR", "the Skyboxes folder --skybox reads (default ./Skyboxes)"},
};

const ProgramInfo Info{.name = "skyboxlight",
                       .usage =
                           "usage: skyboxlight [options] INPUT... DIR\n"
                           "  INPUT is a sky in any form the converter reads (a panorama, a cross,\n"
                           "  a strip, six face pictures, a KTX2 or DDS cube map; 8-bit or .hdr/.exr)\n"
                           "  DIR receives specular.ktx2, irradiance.ktx2, brdf.ktx2 and sh.txt\n"
                           "options:\n",
                       .options = OptionTable,
                       .epilogue = "example: skyboxlight --size 512 studio.hdr light/\n"};

// Stage walks this list both to move files into place and to clean up. A file staged under a name
// not listed here would never be moved out, and would keep the staging folder from being removed.
const char* const OutputNames[] = {"specular.ktx2", "irradiance.ktx2", "brdf.ktx2", "sh.txt"};

// The initial values are the defaults. With skybox set, inputs stays empty and from names the
// folder to read.
struct Options {
    std::vector<std::string> inputs;
    std::string folder;
    int size = 256, irradianceSize = 32, brdfSize = 128;
    std::optional<Layout> layout;
    std::optional<std::string> skybox;
    std::string from = "Skyboxes";
    double yaw = 0, pitch = 0, roll = 0;
};

[[noreturn]] void wrongArguments(const std::string& why) { exitWithUsage(Info, why); }

Options parseOptions(int argc, char** argv) {
    Options o;
    const Arguments args = parseArguments(Info, argc, argv);
    for (const GivenOption& given : args.options) {
        const std::string name = given.row->name, &value = given.value;
        if (name == "size") {
            const std::optional<int> n = picture::parseInt(value, 1, LargestSpecularSize);
            // A power of two has a single bit set, so n & (n - 1) is 0: 256 & 255 is 0, but 300 &
            // 299 is 296 and is refused. Zero would pass this test; the lower bound of 1 keeps it
            // out.
            if (!n || (*n & (*n - 1))) wrongArguments("--size must be a power of two from 1 to 2048");
            o.size = *n;
        } else if (name == "irradiance-size") {
            const std::optional<int> n = picture::parseInt(value, 1, LargestIrradianceSize);
            if (!n) wrongArguments("--irradiance-size must be a whole number from 1 to 128");
            o.irradianceSize = *n;
        } else if (name == "brdf-size") {
            const std::optional<int> n = picture::parseInt(value, 1, LargestBrdfSize);
            if (!n) wrongArguments("--brdf-size must be a whole number from 1 to 1024");
            o.brdfSize = *n;
        } else if (name == "input-layout") {
            o.layout = layoutNamed(value);
            // Faces is refused because the option describes an input of one picture.
            if (!o.layout || *o.layout == Layout::Faces)
                wrongArguments("--input-layout must be equirect, hcross, vcross, hstrip or vstrip");
        } else if (name == "skybox") {
            // The importer's own rule for names, applied before the name is used to look for
            // files.
            if (const std::string problem = skyboxNameProblem(value); !problem.empty())
                wrongArguments("--skybox: " + problem + ": " + value);
            o.skybox = value;
        } else if (name == "from") {
            if (value.empty()) wrongArguments("--from needs a folder");
            o.from = value;
        } else {
            // Only yaw, pitch and roll get here; the nested choice below picks the field to set.
            const std::optional<double> angle = numberArgument(value, -360, 360);
            if (!angle) wrongArguments("--" + name + " must be a number of degrees from -360 to 360");
            (name == "yaw" ? o.yaw : name == "pitch" ? o.pitch : o.roll) = *angle;
        }
    }
    // Asks whether the option was given, since o.from has a default and cannot tell.
    if (args.has("from") && !o.skybox) wrongArguments("--from goes with --skybox");
    if (o.skybox && args.operands.size() != 1)
        wrongArguments("--skybox reads the viewer's skybox: give only the folder to write into");
    if (!o.skybox && args.operands.size() < 2) wrongArguments("give the input and the folder to write into");
    // The last operand is the output folder and those before it are inputs: "studio.hdr light/"
    // gives one input and the folder "light/". The two count checks above make sure there is a
    // last operand. With --skybox it is the only one, so the range is empty.
    o.inputs.assign(args.operands.begin(), args.operands.end() - 1);
    o.folder = args.operands.back();
    if (o.folder.empty()) wrongArguments("the folder to write into has no name");
    return o;
}

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string systemError(const std::string& path) { return path + ": " + std::strerror(errno); }

// Half floats end at 65504; the writer keeps brighter light at that, and
// the user is told how often.
std::size_t beyondHalf(const std::vector<CubeFaces>& levels) {
    std::size_t count = 0;
    // Counts channel values, not pixels: a pixel of 70000, 70000, 1 adds 2.
    for (const CubeFaces& level : levels)
        for (const FloatImage& face : level)
            for (float v : face.rgb) count += v > 65504.0f;
    return count;
}

// Repacks each level's faces into the form the cube writer takes, keeping the order of levels and
// faces. The images are moved rather than copied, so callers hand over vectors they no longer
// read.
CubeLevels cubeLevelsOf(std::vector<CubeFaces> levels) {
    CubeLevels cube;
    for (CubeFaces& level : levels)
        cube.linear.emplace_back(std::make_move_iterator(level.begin()), std::make_move_iterator(level.end()));
    return cube;
}

// The nine coefficients as text: one line a coefficient, R G B.
std::string shText(const ShCoefficients& sh) {
    // The order must match the indices of ShCoefficients, as names and values are paired by
    // position alone.
    static const char* const Names[9] = {"Y00", "Y1-1", "Y10", "Y11", "Y2-2", "Y2-1", "Y20", "Y21", "Y22"};
    std::string text;
    char line[160];
    for (int k = 0; k < 9; ++k) {
        // Nine significant digits are enough to read a 32-bit float back exactly. Even three
        // doubles with long exponents need fewer than 60 characters, so the line fits.
        std::snprintf(line, sizeof line, "%s %.9g %.9g %.9g\n", Names[k], sh[k][0], sh[k][1], sh[k][2]);
        text += line;
    }
    return text;
}

// Four files staged in a hidden folder inside the output folder, then moved
// into place; any failure puts the folder back as it was.
class Stage {
public:
    // The staging folder lies inside the output folder so that commit can rename within one file
    // system. If mkdtemp fails, the constructor throws and the destructor does not run, as there
    // is nothing to remove.
    explicit Stage(const std::string& folder) : folder_(folder) {
        std::string pattern = folder + "/.skyboxlight-" + std::to_string(::getpid()) + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw WriteError(systemError(folder));
        path_ = pattern;
    }
    // Runs after success and failure alike. After a commit the staged names are gone and the .old
    // files are the replaced outputs, deleted only here; after a rollback it is the new files that
    // are deleted. Names that do not exist are passed over, and rmdir comes last because it needs
    // an empty folder.
    ~Stage() {
        for (const char* name : OutputNames) {
            ::unlink(file(name).c_str());
            ::unlink((file(name) + ".old").c_str());
        }
        ::rmdir(path_.c_str());
    }
    std::string file(const char* name) const { return path_ + "/" + name; }
    // Turns both kinds of error into WriteError, so main needs one handler for them. The picture
    // error gets the file's path put in front.
    void write(const char* name, const std::function<void(std::FILE*)>& fill) const {
        try {
            writeFileAtomically(file(name), fill);
        } catch (const AtomicWriteError& error) {
            throw WriteError(error.what());
        } catch (const picture::Error& error) {
            throw WriteError(file(name) + ": " + error.what());
        }
    }
    // Each old file aside, each new one in; undone in reverse on a failure.
    void commit() {
        struct Move {
            std::string from, to;
        };
        // A first pass that moves nothing, so a folder in the way is found while there is still
        // nothing to undo. lstat looks at a symbolic link itself, so a link to a folder is moved
        // aside like a file.
        for (const char* name : OutputNames) {
            struct stat st;
            const std::string target = folder_ + "/" + name;
            if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                throw WriteError(target + ": a folder is in the way");
        }
        // Finished renames in the order they were made: up to eight, two for each output that
        // already exists and one for each that does not.
        std::vector<Move> done;
        try {
            for (const char* name : OutputNames) {
                const std::string target = folder_ + "/" + name;
                struct stat st;
                if (::lstat(target.c_str(), &st) == 0) move(target, file(name) + ".old", done);
                move(file(name), target, done);
            }
        } catch (...) {
            // The order matters: the new file must leave the target name before the old one
            // returns to it. Going forward, the old file would overwrite the new one and then be
            // moved into the staging folder, where the destructor deletes files.
            for (auto m = done.rbegin(); m != done.rend(); ++m) ::rename(m->to.c_str(), m->from.c_str());
            throw;
        }
    }

private:
    // A template because Move is local to commit and cannot be named here.
    template <class Moves>
    static void move(const std::string& from, const std::string& to, Moves& done) {
        // A rename is recorded only after it succeeded, so the rollback does not try to undo the
        // one that failed.
        if (::rename(from.c_str(), to.c_str()) != 0) throw WriteError(systemError(to));
        done.push_back({from, to});
    }
    std::string folder_, path_;
};

int refuse(int status, const std::string& why) {
    std::fprintf(stderr, "skyboxlight: %s\n", why.c_str());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    // The folder is made only once the light is ready, so a refused input
    // leaves nothing behind, not even an empty folder.
    struct stat st;
    bool madeFolder = false;
    // A folder that does not exist yet is fine. Any other error, or something that is not a
    // folder, stops the run before the costly work.
    if (::stat(o.folder.c_str(), &st) != 0) {
        if (errno != ENOENT) return refuse(NotWritten, systemError(o.folder) + "; nothing written");
    } else if (!S_ISDIR(st.st_mode)) {
        return refuse(NotWritten, o.folder + ": not a folder; nothing written");
    }
    try {
        SkyRequest request;
        request.inputs = o.inputs, request.layout = o.layout, request.faceSize = o.size;
        if (o.skybox) {
            std::string missing;
            // The viewer's faces stand in for the inputs, which are empty with --skybox. On
            // failure, missing supplies the file name for the message.
            request.viewerFaces = skyboxFaceFiles(o.from, *o.skybox, &missing);
            if (!request.viewerFaces)
                return refuse(NotWritten, "no skybox " + *o.skybox + " in " + o.from + " (" + missing +
                                              " is not there); nothing written");
        }
        SkyInput input = readSky(request);
        if (input.clearedPixels > 0)
            std::fprintf(stderr,
                         "skyboxlight: %zu pixels held NaN, infinite or negative values; those values are taken "
                         "as 0\n",
                         input.clearedPixels);
        const SrgbDecodedSky decoded(*input.sky);
        // High-dynamic-range input is used as it is, other input through the sRGB decoder. The
        // cast gives both arms one type, so the reference binds to an existing object.
        const Sky& linear = input.highDynamicRange ? *input.sky : static_cast<const Sky&>(decoded);
        const Rotation turn = rotationOf(o.yaw, o.pitch, o.roll);
        // Taken from the sky itself, not from the cube below, and at no less than kShFaceSize, so
        // a small --size does not coarsen the coefficients. The same turn goes to both, which
        // keeps all the lighting in one orientation.
        const ShCoefficients sh = shOf(linear, std::max(kShFaceSize, o.size), turn);
        const MipCube sky(renderLinearFaces(linear, o.size, FaceOrder::Cube, turn));
        input.sky.reset(); // the input's pixels are not needed any more (nor linear, which read them)

        std::vector<CubeFaces> specular = prefilterSpecular(sky);
        std::vector<CubeFaces> irradiance{irradianceCube(sky, o.irradianceSize)};
        // Counted here because both vectors are moved from further down.
        if (const std::size_t beyond = beyondHalf(specular) + beyondHalf(irradiance))
            std::fprintf(stderr, "skyboxlight: %zu values beyond 65504, the largest half float, are kept at it\n",
                         beyond);
        CubeLevels table;
        // The table is passed as one level with a single image, so the cube files' writer can
        // write it too.
        table.linear.push_back({brdfTable(o.brdfSize)});

        // Built once and used twice, so the text stored in both cube files is the same as in
        // sh.txt. The reflectance table depends only on its size and carries no coefficients.
        const std::string coefficients = shText(sh);
        const CubeFileOptions cubeOptions{
            .format = TexelFormat::Rgba16Float, .zstdLevel = 0, .keyValues = {{"skyboxlight.sh", coefficients}}};
        const CubeLevels specularCube = cubeLevelsOf(std::move(specular)),
                         irradianceCube = cubeLevelsOf(std::move(irradiance));
        // Looked up again, as the folder may have appeared during the computation. mkdir makes one
        // level only, so a missing parent is an error. madeFolder is set only when this run made
        // the folder, so the handlers never remove one that was there before.
        if (::stat(o.folder.c_str(), &st) != 0) {
            if (::mkdir(o.folder.c_str(), 0777) != 0) throw WriteError(systemError(o.folder));
            madeFolder = true;
        }
        // Declared inside the try block: on an exception its destructor empties and removes the
        // staging folder before a handler tries to remove the output folder.
        Stage stage(o.folder);
        stage.write("specular.ktx2", [&](std::FILE* f) { writeKtx2(f, specularCube, cubeOptions); });
        stage.write("irradiance.ktx2", [&](std::FILE* f) { writeKtx2(f, irradianceCube, cubeOptions); });
        stage.write("brdf.ktx2", [&](std::FILE* f) {
            writeKtx2(f, table, CubeFileOptions{.format = TexelFormat::Rg16Float, .zstdLevel = 0, .keyValues = {}});
        });
        stage.write("sh.txt", [&](std::FILE* f) {
            if (std::fwrite(coefficients.data(), 1, coefficients.size(), f) != coefficients.size())
                throw WriteError(stage.file("sh.txt") + ": " + std::strerror(errno));
        });
        // Reached only when all four files have been staged, since a failed write throws.
        stage.commit();
        std::printf("%s: specular %d texels, %d levels; irradiance %d; reflectance table %d; Y00 %.6g %.6g %.6g\n",
                    o.folder.c_str(), o.size, specularCube.levels(), o.irradianceSize, o.brdfSize, sh[0][0], sh[0][1],
                    sh[0][2]);
    } catch (const InputError& error) {
        // The input is read before the folder is made, so there is no folder to remove here.
        return refuse(NotWritten, std::string(error.what()) + "; nothing written");
    } catch (const WriteError& error) {
        // rmdir removes only an empty folder, so files put there by others in the meantime stay.
        if (madeFolder) ::rmdir(o.folder.c_str());
        return refuse(NotWritten, std::string(error.what()) + "; nothing written");
    } catch (const std::bad_alloc&) {
        if (madeFolder) ::rmdir(o.folder.c_str());
        return refuse(NotWritten, "not enough memory; nothing written");
    }
    // The outputs are already in place here; a false result changes only the exit status.
    return standardOutputWritten(Info) ? Written : NotWritten;
}
