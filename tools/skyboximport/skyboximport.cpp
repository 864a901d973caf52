// skyboximport: turns the skyboxes people have (a panorama, a cross, a strip
// or six cube-map files) into the six faces the skybox viewer reads.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cubemap/import.h"
#include "cubemap/input_picture.h"
#include "pictures/picture.h"
#include "program_info.h"
#include "cubemap/skybox_folder.h"

namespace {

using namespace cubemap;

// Exit statuses: an input or name that cannot be used ends with 2, a failure to write the result
// with 1.
constexpr int Written = 0, NotWritten = 1, Refused = 2;

// Names stand here without their dashes. The row for force has a null value name because it is a
// plain switch; parseOptions never reads a value for it.
constexpr OptionSpec OptionTable[] = {
    {"output", "DIR", "the Skyboxes folder to write into (default ./Skyboxes)"},
    {"name", "NAME", "the skybox's name (default: from the input's file name)"},
    {"format", "FORMAT", "jpg (default), png, bmp or tga"},
    {"size", "N",
     "face size in pixels, 1 to 4096 (default: the input's faces,\n"
     "or a quarter of a panorama's width rounded to a power of two)"},
    {"layout", "FORM", "equirect|hcross|vcross|hstrip|vstrip|faces (default: detected)"},
    {"force", nullptr, "replace a skybox of that name"},
    {"exposure", "EV",
     ".hdr and .exr: scale the light by 2^EV, -40 to 40 (default:\n"
     "automatic, the sky's log-average luminance to 0.18)"},
    {"tone", "filmic|none", ".hdr and .exr: the filmic curve (default) or only clamp"},
};

const ProgramInfo Info{.name = "skyboximport",
                       .usage =
                           "usage: skyboximport [options] INPUT...\n"
                           "  INPUT is one picture (2:1 panorama, 4:3 or 3:4 cross, 6:1 or 1:6 strip)\n"
                           "  or six face pictures named ...px/nx/py/ny/pz/nz, ...posx/negx/..., or\n"
                           "  ...right/left/top/bottom/front/back (JPEG, PNG, BMP or TGA, or of high\n"
                           "  dynamic range: Radiance .hdr or OpenEXR .exr), or one KTX2 or DDS cube map\n"
                           "options:\n",
                       .options = OptionTable,
                       .epilogue = "example: skyboximport --output Skyboxes --name Dunes dunes-panorama.jpg\n"};

// The initial values are the defaults for options not given. An empty name tells main to derive
// one from the inputs.
struct Options {
    std::string output = "Skyboxes";
    std::string name;
    std::string format = "jpg";
    ImportRequest request;
    bool force = false;
};

[[noreturn]] void wrongArguments(const std::string& why) { exitWithUsage(Info, why); }

// Each option's value is checked as it is stored. A bad one ends the program in wrongArguments,
// which does not return, so main needs no error path for it.
Options parseOptions(int argc, char** argv) {
    Options o;
    const Arguments args = parseArguments(Info, argc, argv);
    for (const GivenOption& given : args.options) {
        // The dashes are put back for the comparisons below: the row "size" becomes "--size".
        const std::string arg = std::string("--") + given.row->name, &value = given.value;
        if (arg == "--force") {
            o.force = true;
        } else if (arg == "--output") {
            if (value.empty()) wrongArguments("--output needs a folder");
            o.output = value;
        } else if (arg == "--name") {
            o.name = value;
        } else if (arg == "--format") {
            // The comparison is exact, so "JPG" and "jpeg" are refused. The accepted text later
            // becomes the files' extension unchanged.
            if (!isFaceExtension(value)) wrongArguments("--format must be jpg, png, bmp or tga");
            o.format = value;
        } else if (arg == "--size") {
            // The parsed value goes straight into the request and is then tested there; it is
            // empty for text outside the range, such as 0.
            o.request.faceSize = picture::parseInt(value, 1, LargestFaceSize);
            if (!o.request.faceSize)
                wrongArguments("--size must be a whole number from 1 to " + std::to_string(LargestFaceSize));
        } else if (arg == "--exposure") {
            o.request.exposure = numberArgument(value, -kLargestExposure, kLargestExposure);
            // This asks whether a number was parsed, not whether it is nonzero, so --exposure 0 is
            // accepted.
            if (!o.request.exposure) wrongArguments("--exposure must be a number from -40 to 40");
        } else if (arg == "--tone") {
            o.request.tone = parseTone(value);
            if (!o.request.tone) wrongArguments("--tone must be filmic or none");
        } else if (arg == "--layout") {
            o.request.layout = layoutNamed(value);
            if (!o.request.layout) wrongArguments("--layout must be one of " + layoutNames());
        }
    }
    o.request.inputs = args.operands;
    if (o.request.inputs.empty()) wrongArguments("no input picture");
    return o;
}

// Returns the status so that main can report and leave in one statement.
int refuse(const std::string& why) {
    std::fprintf(stderr, "skyboximport: %s\n", why.c_str());
    return Refused;
}

} // namespace

int main(int argc, char** argv) {
    Options o = parseOptions(argc, argv);
    // The name is derived only when none was given, and --name with an empty value counts as not
    // given. The assignment sits inside the condition so that an empty result is refused at once.
    if (o.name.empty() && (o.name = defaultSkyboxName(o.request.inputs)).empty())
        return refuse("cannot name the skybox after its files; give --name");
    // Derived names pass the same check as given ones, before the name becomes part of a path.
    if (const std::string problem = skyboxNameProblem(o.name); !problem.empty()) return refuse(problem + ": " + o.name);
    // Checked before the import so that no picture is decoded for a name already taken. A folder
    // that does not exist yet yields no files and passes.
    if (!o.force && !existingSkyboxFiles(o.output, o.name).empty())
        return refuse("a skybox named " + o.name + " is already in " + o.output + " (--force replaces it)");
    try {
        const ImportedSkybox skybox = importSkybox(o.request);
        // Only a warning: the import goes on and the faces are still written.
        if (skybox.clearedPixels > 0)
            std::fprintf(stderr,
                         "skyboximport: %zu pixels held NaN, infinite or negative values; those values are taken "
                         "as 0\n",
                         skybox.clearedPixels);
        writeSkybox(o.output, o.name, o.format, skybox.faces, o.force);
        // Reached only once writeSkybox has returned. The line is put together from several calls
        // and ended by the last one.
        std::printf("%s/%s: %s, faces of %d pixels", o.output.c_str(), o.name.c_str(), layoutName(skybox.layout),
                    skybox.faces[0].width);
        // The sign is always printed: 1.5 appears as +1.500 EV.
        if (skybox.exposure) std::printf(", exposure %+.3f EV", *skybox.exposure);
        if (skybox.automaticExposure)
            std::printf(" (the automatic exposure, %+.3f EV, clamped to the limit)", *skybox.automaticExposure);
        std::printf("\n");
    } catch (const InputError& error) {
        return refuse(error.what());
    } catch (const SkyboxExists& error) {
        return refuse(error.what());
    } catch (const PartlyWritten& error) {
        // Printed without "nothing written", which would be untrue for this error.
        std::fprintf(stderr, "skyboximport: %s\n", error.what());
        return NotWritten;
    } catch (const OutputError& error) {
        std::fprintf(stderr, "skyboximport: %s; nothing written\n", error.what());
        return NotWritten;
    } catch (const std::bad_alloc&) {
        // A fixed text, so reporting the lack of memory builds no string.
        std::fprintf(stderr, "skyboximport: not enough memory; nothing written\n");
        return NotWritten;
    }
    return Written;
}
