/*
 * Puts six face pictures into a folder and finds the files there that already belong to a skybox
 * name. The faces are encoded in parallel into a temporary folder made inside the target, so the
 * later renames stay on one file system, and no final name is touched until all six are encoded.
 * The temporary folder's destructor clears up on success and on failure alike. Failures reach the
 * caller as OutputError.
 */
#include "skybox_folder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ascii_case.h"
#include "resample.h"

namespace skybox {
namespace {

constexpr int JpegQuality = 95;

// Reads errno, so it must be called before another library call can overwrite it.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// mkdir -p, one level at a time.
void makeFolders(const std::string& folder) {
    // Starts at 1 so a leading / gives no empty part, and runs to size() so the last level is made
    // too: "/a/b" tries "/a", then "/a/b".
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) throw OutputError(part + ": not a folder");
            continue;
        }
        // EEXIST passes because another process may make the folder between the stat and this
        // call.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) throw OutputError(systemError(part));
    }
}

// Removes a temporary folder and what is left in it.
struct TemporaryFolder {
    std::string path;
    std::vector<std::string> files;
    ~TemporaryFolder() {
        // rmdir takes only an empty folder, so the files go first; those already renamed away just
        // fail to unlink.
        for (const std::string& f : files) ::unlink(f.c_str());
        if (!path.empty()) ::rmdir(path.c_str());
    }
};

} // namespace

std::string skyboxNameProblem(const std::string& name) {
    if (name.empty()) return "the skybox name is empty";
    if (name == "." || name == "..") return "the skybox name cannot be . or ..";
    if (name.find('/') != std::string::npos) return "the skybox name cannot contain /";
    if (name.size() > NAME_MAX - std::strlen("_Front.jpg")) return "the skybox name is too long";
    return {};
}

bool isFaceExtension(const std::string& extension) {
    for (const char* e : FaceExtensions)
        if (extension == e) return true;
    return false;
}

std::vector<std::string> existingSkyboxFiles(const std::string& folder, const std::string& name) {
    std::vector<std::string> wanted, found;
    // Six faces, two suffixes and four extensions give 48 names, folded to lower case like the
    // entries they are compared with.
    for (int face = 0; face < ViewerFaces; ++face)
        for (std::string_view suffix : {LongSuffixes[face], ShortSuffixes[face]})
            for (const char* extension : FaceExtensions)
                wanted.push_back(zenivo::AsciiLowerCase(name + std::string(suffix) + "." + extension));
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened, such as one not made yet, counts as holding no files.
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string folded = zenivo::AsciiLowerCase(entry->d_name);
        for (const std::string& w : wanted)
            if (folded == w) {
                found.push_back(folder + "/" + entry->d_name);
                break;
            }
    }
    ::closedir(dir);
    return found;
}

void writeSkybox(const std::string& folder, const std::string& name, const std::string& extension,
                 const std::array<picture::Picture, ViewerFaces>& faces, bool replace) {
    makeFolders(folder);
    TemporaryFolder temporary;
    std::string pattern = folder + "/.skyboximport-XXXXXX";
    // mkdtemp writes the real name into pattern, so the path is taken only afterwards.
    if (!::mkdtemp(pattern.data())) throw OutputError(systemError(folder));
    temporary.path = pattern;

    std::array<std::string, ViewerFaces> staged, final;
    for (int face = 0; face < ViewerFaces; ++face) {
        const std::string file = name + std::string(LongSuffixes[face]) + "." + extension;
        staged[face] = temporary.path + "/" + file;
        final[face] = folder + "/" + file;
        temporary.files.push_back(staged[face]);
    }
    std::array<std::string, ViewerFaces> failures;
    // Each worker catches its own error and fills only its own slot, so no lock is needed.
    parallelFor(ViewerFaces, [&](int face) {
        try {
            picture::writeByExtension(staged[face], faces[face], JpegQuality);
        } catch (const std::exception& error) {
            failures[face] = error.what();
        }
    });
    for (const std::string& failure : failures)
        if (!failure.empty()) throw OutputError(failure);

    if (replace)
        for (const std::string& old : existingSkyboxFiles(folder, name))
            if (::unlink(old.c_str()) != 0 && errno != ENOENT) throw OutputError(systemError(old));
    for (int face = 0; face < ViewerFaces; ++face) {
        if (::rename(staged[face].c_str(), final[face].c_str()) != 0) {
            // The message is built first because unlink may change errno.
            const std::string why = systemError(final[face]);
            for (int back = 0; back < face; ++back) ::unlink(final[back].c_str());
            throw OutputError(why);
        }
    }
}

} // namespace skybox
