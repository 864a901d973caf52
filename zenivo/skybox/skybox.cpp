#include "skybox.h"

#include <filesystem>
#include <system_error>

#include "entry_lookup.h"
#include "gl_binding.h"
#include "language.h"

namespace zenivo {

namespace fs = std::filesystem;

std::array<std::unique_ptr<TGLBMP>, FaceCount> SkyboxFaces;
FaceSuffixTable FaceSuffixes = LongFaceSuffixes;
uint16_t SystemLanguage = SystemDefaultLanguage() & 0xFF;

namespace {

constexpr const char* FaceExtensions[] = {".jpg", ".bmp", ".png", ".tga"};

const Localised FaceErrorTexts{"error at loading skybox picture ", "Fehler beim Laden des Skybox-Bildes "};
const Localised FaceErrorTail{"of type BMP, JPG or TGA.", "vom Typ BMP, JPG oder TGA."};

// Does a file named stem + "." + anything exist? The first entry that
// matches decides, and it must be a file.
bool HasPictureNamed(const std::string& stem)
{
    fs::path path(stem);
    fs::path folder = path.parent_path();
    std::string prefix = path.filename().string() + ".";
    std::error_code error;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end;
         !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.size() >= prefix.size() && EqualNoCase(name.substr(0, prefix.size()), prefix)) {
            std::error_code kindError;
            return it->is_regular_file(kindError);
        }
    }
    return false;
}

void ChooseNamingScheme(const std::string& basePath)
{
    if (HasPictureNamed(basePath + std::string(LongFaceSuffixes[1])))
        FaceSuffixes = LongFaceSuffixes;
    else if (HasPictureNamed(basePath + std::string(ShortFaceSuffixes[1])))
        FaceSuffixes = ShortFaceSuffixes;
}

} // namespace

std::string FindFacePicture(const std::string& pathWithoutExtension)
{
    fs::path path(pathWithoutExtension);
    for (const char* extension : FaceExtensions) {
        fs::path found =
            FindEntryNoCase(path.parent_path(), path.filename().string() + extension, {EntryKind::File});
        if (!found.empty())
            return found.string();
    }
    return {};
}

std::string FaceErrorText(const std::string& pathWithoutExtension, int language)
{
    return std::string(FaceErrorTexts.In(language)) + "\"" + pathWithoutExtension + "\"\r\n"
           + FaceErrorTail.In(language);
}

GLuint LoadSkybox(const std::string& basePath, const fs::path& folder, platform::MessageBoxes& boxes)
{
    const std::string onDisk = (folder / fs::path(basePath).filename()).string();
    ChooseNamingScheme(onDisk);
    for (int i = 0; i < FaceCount; ++i) {
        auto& face = SkyboxFaces[static_cast<size_t>(i)];
        if (!face)
            face = std::make_unique<TGLBMP>();
        std::string suffix(FaceSuffixes[static_cast<size_t>(i)]);
        std::string name = basePath + suffix;
        std::string file = FindFacePicture(onDisk + suffix);
        if (!file.empty() && face->LoadFromImageFile(file)) {
            face->SetWrapModes(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
            face->CreateTexture(false, false);
            continue;
        }
        face->TextureId = 0;
        if (boxes.MessageBox(FaceErrorText(name, SystemLanguage), "Zenivo",
                             platform::BoxStyle::OkCancel)
            == platform::Answer::Cancel) {
            FreeSkyboxFaces();
            return 0;
        }
    }
    return CompileSkyboxList(2 * SkyboxHalfSize, 2 * SkyboxHalfSize, 2 * SkyboxHalfSize);
}

GLuint CompileSkyboxList(float width, float height, float depth)
{
    GLuint list = glb::glGenLists(1);
    if (list == 0)
        return 0;
    glb::glNewList(list, GL_COMPILE);
    const float half[3] = {width / 2, height / 2, depth / 2};
    for (int i = 0; i < FaceCount; ++i) {
        if (const auto& face = SkyboxFaces[static_cast<size_t>(i)])
            face->BindTexture();
        glb::glBegin(GL_QUADS);
        for (const FaceCorner& c : FaceCorners[i]) {
            glb::glTexCoord2f(c.S, c.T);
            glb::glVertex3f(c.X * half[0], c.Y * half[1], c.Z * half[2]);
        }
        glb::glEnd();
    }
    glb::glEndList();
    return list;
}

void FreeSkyboxFaces()
{
    for (auto& face : SkyboxFaces)
        face.reset();
}

} // namespace zenivo
