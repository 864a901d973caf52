#include "skybox.h"

#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cubemap/import.h"
#include "cubemap/input_picture.h"
#include "cubemap/skybox_names.h"
#include "entry_lookup.h"
#include "face_turns.h"
#include "gl_binding.h"
#include "system_language.h"

namespace zenivo {

namespace fs = std::filesystem;

std::array<std::unique_ptr<TGLBMP>, FaceCount> SkyboxFaces;
FaceSuffixTable FaceSuffixes = LongFaceSuffixes;
uint16_t SystemLanguage = SystemDefaultLanguage() & 0xFF;

namespace {

const Localised FaceErrorTexts{"error at loading skybox picture ", "Fehler beim Laden des Skybox-Bildes "};
const Localised FaceErrorTail{"of type BMP, JPG or TGA.", "vom Typ BMP, JPG oder TGA."};

// Does a file named stem + "." + anything exist? The first entry that
// matches decides, and it must be a file.
bool HasPictureNamed(const std::string& stem) {
    fs::path path(stem);
    fs::path folder = path.parent_path();
    std::vector<std::string> named = cubemap::EntriesStartingNoCase(folder, path.filename().string() + ".");
    std::error_code kindError;
    return !named.empty() && fs::is_regular_file((folder.empty() ? fs::path(".") : folder) / named.front(), kindError);
}

void ChooseNamingScheme(const std::string& basePath) {
    if (HasPictureNamed(basePath + std::string(LongFaceSuffixes[FrontFace])))
        FaceSuffixes = LongFaceSuffixes;
    else if (HasPictureNamed(basePath + std::string(ShortFaceSuffixes[FrontFace])))
        FaceSuffixes = ShortFaceSuffixes;
}

} // namespace

std::string FindFacePicture(const std::string& pathWithoutExtension) {
    fs::path path(pathWithoutExtension);
    for (std::string_view extension : cubemap::FaceExtensions) {
        fs::path found =
            FindEntryNoCase(path.parent_path(), path.filename().string() + std::string(extension), {EntryKind::File});
        if (!found.empty()) return found.string();
    }
    return {};
}

std::string FaceErrorText(const std::string& pathWithoutExtension, int language) {
    return std::string(FaceErrorTexts.In(language)) + "\"" + pathWithoutExtension + "\"\r\n" +
           FaceErrorTail.In(language);
}

std::string FileErrorText(const std::string& file, const std::string& reason, int language) {
    // The reason names the file itself; it is named once, above it.
    const std::string named = file + ": ";
    const std::string why = reason.rfind(named, 0) == 0 ? reason.substr(named.size()) : reason;
    return std::string(FaceErrorTexts.In(language)) + "\"" + file + "\"\r\n" + why;
}

namespace {

// Where a face's picture comes from: a file the face readers read, or a
// picture already in memory (which is spent by the reading).
struct FaceSource {
    std::string name; // as the question names the face
    std::string file;
    picture::Picture* inMemory = nullptr;

    bool Present() const { return !file.empty() || inMemory; }
    bool ReadInto(TGLBMP& picture) const {
        if (!inMemory) return picture.LoadFromImageFile(file);
        picture.LoadFromPicture(*inMemory);
        *inMemory = {};
        return true;
    }
};

// One face read off the GUI thread. The picture goes into an object of its
// own, which starts with what the face object holds that a reader may read
// or keep (the BMP palette is never cleared between loads), and goes over
// to the face object at the face's turn, so each face changes exactly when
// a load one face after another would change it.
struct FaceLoad {
    const FaceSource* source = nullptr;
    TGLBMP picture;
    bool loaded = false;
    std::exception_ptr error;
    // The buffer of a chain spent by an earlier face's upload, for this
    // face's chain: the GUI thread hands it over before the turn that lets
    // the chain be made, and the worker takes it after its wait.
    std::unique_ptr<uint8_t[]> spareChain;
    size_t spareChainBytes = 0;

    // The mipmaps wait until ready() is true (stop ends the wait).
    template <class Ready>
    void Run(std::stop_token stop, Ready ready) {
        if (stop.stop_requested()) return;
        try {
            loaded = source->ReadInto(picture);
            if (loaded && ready(stop)) {
                picture.SpareChain = std::move(spareChain);
                picture.SpareChainBytes = spareChainBytes;
                picture.BuildMipmaps();
            }
        } catch (...) {
            error = std::current_exception();
        }
    }
};

void CopyReaderState(TGLBMP& to, const TGLBMP& from) {
    to.Width = from.Width;
    to.Height = from.Height;
    to.BitsPerPixel = from.BitsPerPixel;
    to.DataSize = from.DataSize;
    to.Palette = from.Palette;
}

void TakePicture(TGLBMP& face, FaceLoad& load) {
    CopyReaderState(face, load.picture);
    face.Pixels = std::move(load.picture.Pixels);
    face.Mipmaps = std::move(load.picture.Mipmaps);
    face.Refusal = std::move(load.picture.Refusal);
}

// The question after a failed read: false when the user abandons the load,
// which frees the faces.
bool GoOnAfter(const std::string& text, platform::MessageBoxes& boxes) {
    if (boxes.MessageBox(text, "Zenivo", platform::BoxStyle::OkCancel) == platform::Answer::Cancel) {
        FreeSkyboxFaces();
        return false;
    }
    return true;
}

// What is done with face i once its picture is read (or not): the texture
// on success, else the question. False when the user abandons the load.
bool FinishFace(TGLBMP& face, bool loaded, const std::string& name, platform::MessageBoxes& boxes,
                MipmapMaker mipmaps) {
    if (loaded) {
        // At the edges, sampling stays inside this face: REPEAT would blend in the
        // opposite edge, GL_CLAMP the border colour, and either shows a seam.
        face.SetWrapModes(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
        face.CreateTexture(false, false, mipmaps);
        return true;
    }
    face.TextureId = 0;
    return GoOnAfter(FaceErrorText(name, SystemLanguage), boxes);
}

TGLBMP& FaceObject(int i) {
    auto& face = SkyboxFaces[static_cast<size_t>(i)];
    if (!face) face = std::make_unique<TGLBMP>();
    return *face;
}

std::string FaceName(const std::string& basePath, int i) {
    return basePath + std::string(FaceSuffixes[static_cast<size_t>(i)]);
}

using FaceSources = std::array<FaceSource, FaceCount>;

bool LoadFacesOneByOne(const FaceSources& sources, platform::MessageBoxes& boxes, MipmapMaker mipmaps) {
    for (int i = 0; i < FaceCount; ++i) {
        TGLBMP& face = FaceObject(i);
        const FaceSource& source = sources[static_cast<size_t>(i)];
        if (!FinishFace(face, source.Present() && source.ReadInto(face), source.name, boxes, mipmaps)) return false;
    }
    return true;
}

// The six pictures are decoded (and their mipmaps made) at once, one thread
// each, while the GUI thread takes them in face order: every GL call and
// every question stays on the GUI thread and in the serial order.
bool LoadFacesTogether(const FaceSources& sources, platform::MessageBoxes& boxes, MipmapMaker mipmaps) {
    std::array<FaceLoad, FaceCount> loads;
    bool texturesHeld = false;
    for (int i = 0; i < FaceCount; ++i) {
        FaceLoad& load = loads[static_cast<size_t>(i)];
        load.source = &sources[static_cast<size_t>(i)];
        if (const auto& face = SkyboxFaces[static_cast<size_t>(i)]) {
            texturesHeld = texturesHeld || face->TextureId != 0;
            CopyReaderState(load.picture, *face);
            // Only a texture made after this load could use the old
            // pixels, and that one is made of the new ones: they go now,
            // so that no face lives twice in memory.
            // They are the new picture's buffer if its pixels fill as many
            // bytes: decoding then writes into memory already mapped, where
            // fresh buffers cost six threads page faults and unmappings that
            // wait for each other (a switch took half as long again).
            if (!load.source->file.empty()) {
                load.picture.SpareBytes = size_t(face->Width) * size_t(face->Height) * 4;
                load.picture.Spare = std::move(face->Pixels);
                face->ReleasePixels();
            } else if (load.source->Present()) {
                face->ReleasePixels();
            }
        }
    }
    const int ahead = ChainsAhead(texturesHeld);
    FaceTurns turns(ahead);
    // Declared after the loads and the turns: the workers are stopped and
    // joined before those go, whichever way this function is left.
    std::vector<std::jthread> workers(FaceCount);
    for (size_t i = 0; i < loads.size(); ++i) {
        if (!loads[i].source->Present()) continue;
        try {
            workers[i] = std::jthread([&load = loads[i], &turns, face = int(i)](std::stop_token stop) {
                load.Run(stop, [&](std::stop_token s) { return turns.MayBuildMipmaps(face, s); });
            });
        } catch (const std::system_error&) {
            // No thread to be had: the face is read at its turn instead.
        }
    }
    for (int i = 0; i < FaceCount; ++i) {
        FaceLoad& load = loads[static_cast<size_t>(i)];
        TGLBMP& face = FaceObject(i);
        if (load.source->Present()) {
            if (workers[static_cast<size_t>(i)].joinable())
                workers[static_cast<size_t>(i)].join();
            else
                load.Run(std::stop_token(), [](std::stop_token) { return true; });
            TakePicture(face, load);
            if (load.error) {
                for (auto& worker : workers) worker.request_stop();
                std::rethrow_exception(load.error);
            }
        }
        if (load.loaded) {
            // The chain this upload spends is the one of the face whose turn
            // to make its chain comes with this face's end, when that chain
            // has still to be made (on a reload): its pages are in memory
            // already. A loaded face asks nothing, so the face stays.
            const size_t next = size_t(i + ahead);
            struct Spent {
                TGLBMP& face;
                ~Spent() { face.KeepSpentChain = false, face.SpareChain.reset(); }
            } spent{face};
            face.KeepSpentChain = next < loads.size() && workers[next].joinable();
            FinishFace(face, true, load.source->name, boxes, mipmaps);
            if (face.SpareChain && face.KeepSpentChain) {
                loads[next].spareChain = std::move(face.SpareChain);
                loads[next].spareChainBytes = face.SpareChainBytes;
            }
        } else if (!FinishFace(face, false, load.source->name, boxes, mipmaps)) {
            // The user abandoned the load: the face objects are gone.
            for (auto& worker : workers) worker.request_stop();
            return false;
        }
        turns.Finished();
    }
    return true;
}

GLuint CompileSkybox() { return CompileSkyboxList(2 * SkyboxHalfSize, 2 * SkyboxHalfSize, 2 * SkyboxHalfSize); }

// Each loader returns false when the user abandons the load.
GLuint LoadFaces(const FaceSources& sources, platform::MessageBoxes& boxes, const LoadOptions& options) {
    const bool loaded = options.serialFaces ? LoadFacesOneByOne(sources, boxes, options.mipmaps)
                                            : LoadFacesTogether(sources, boxes, options.mipmaps);
    return loaded ? CompileSkybox() : 0;
}

// The importer's reading of one picture with its defaults; the reason when
// it fails. Nothing of it may escape: it may run on a thread of its own.
std::optional<cubemap::ImportedSkybox> ConvertPicture(const std::string& file, std::string& reason) noexcept {
    try {
        cubemap::ImportRequest request;
        request.inputs = {file};
        return cubemap::importSkybox(request);
    } catch (const cubemap::InputError& error) {
        reason = error.reason(); // the viewer has no options to suggest
    } catch (const std::bad_alloc&) {
        reason = file + ": not enough memory for the picture";
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = file + ": cannot be read";
    }
    return std::nullopt;
}

} // namespace

GLuint LoadSkybox(const std::string& basePath, const fs::path& folder, platform::MessageBoxes& boxes,
                  const LoadOptions& options) {
    // Messages name the face as basePath does; the pictures are read from
    // the folder entry the catalogue found.
    const std::string onDisk = (folder / fs::path(basePath).filename()).string();
    ChooseNamingScheme(onDisk);
    FaceSources sources;
    for (int i = 0; i < FaceCount; ++i) {
        FaceSource& source = sources[static_cast<size_t>(i)];
        source.name = FaceName(basePath, i);
        source.file = FindFacePicture(FaceName(onDisk, i));
    }
    return LoadFaces(sources, boxes, options);
}

GLuint LoadSkyboxFile(const std::string& file, platform::MessageBoxes& boxes, const LoadOptions& options) {
    std::optional<cubemap::ImportedSkybox> sky;
    std::string reason;
    const auto convert = [&] { sky = ConvertPicture(file, reason); };
    if (options.serialFaces) {
        convert();
    } else {
        // Off the GUI thread, as the faces of files are read; the GUI thread
        // waits for it as it waits for them.
        try {
            std::jthread(convert).join();
        } catch (const std::system_error&) {
            if (!sky && reason.empty()) convert(); // no thread to be had
        }
    }
    if (!sky) {
        // As with six faces that failed, but asked once: OK goes on with no
        // face bound, Cancel abandons the load.
        for (int i = 0; i < FaceCount; ++i) FaceObject(i).TextureId = 0;
        return GoOnAfter(FileErrorText(file, reason, SystemLanguage), boxes) ? CompileSkybox() : 0;
    }
    FaceSources sources;
    for (int i = 0; i < FaceCount; ++i) {
        sources[static_cast<size_t>(i)].name = file;
        sources[static_cast<size_t>(i)].inMemory = &sky->faces[static_cast<size_t>(i)];
    }
    return LoadFaces(sources, boxes, options);
}

GLuint CompileSkyboxList(float width, float height, float depth) {
    GLuint list = glb::glGenLists(1);
    if (list == 0) return 0;
    // GL_COMPILE records the binds and quads without drawing; each frame replays them with glCallList.
    glb::glNewList(list, GL_COMPILE);
    const float half[3] = {width / 2, height / 2, depth / 2};
    for (int i = 0; i < FaceCount; ++i) {
        if (const auto& face = SkyboxFaces[static_cast<size_t>(i)]) face->BindTexture();
        // One quad a face; the table pins each picture's corners so it stands upright seen from inside.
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

void FreeSkyboxFaces() {
    for (auto& face : SkyboxFaces) face.reset();
}

} // namespace zenivo
