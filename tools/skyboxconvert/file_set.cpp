#include "file_set.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skyboxconvert {
namespace {

std::string systemError(const std::string& path) { return path + ": " + std::strerror(errno); }

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A file moved in under a name that must be free: a hard link, then the
// staged name removed; or where links are not had, a rename that checks
// the name first.
bool moveInExclusively(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    if (exists(to)) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) throw WriteError(systemError(to));
    return true;
}

// Removes the staging folder and what is left in it.
void removeStage(const std::string& stage, const std::vector<std::string>& names) {
    for (const std::string& name : names) ::unlink((stage + "/" + name).c_str());
    ::rmdir(stage.c_str());
}

} // namespace

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void writeFileSet(const std::vector<PlannedFile>& set, bool replace) {
    if (set.empty()) return;
    const std::string folder = folderOf(set[0].path);
    if (!replace)
        for (const PlannedFile& file : set)
            if (exists(file.path)) throw FileExists(file.path + " is there already (--force replaces it)");
    std::string stage = folder + "/.skyboxconvert-XXXXXX";
    if (!::mkdtemp(stage.data())) throw WriteError(systemError(folder));
    std::vector<std::string> staged; // every name the stage may hold
    for (size_t i = 0; i < set.size(); ++i)
        staged.push_back(std::to_string(i)), staged.push_back("old-" + std::to_string(i));
    try {
        for (size_t i = 0; i < set.size(); ++i) {
            const std::string temp = stage + "/" + std::to_string(i);
            // Made empty first, so writers that only open a path find it in
            // the staging folder's own permissions.
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) throw WriteError(systemError(temp));
            ::close(fd);
            set[i].write(temp);
            const int sync = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
            if (sync < 0 || ::fsync(sync) != 0) {
                if (sync >= 0) ::close(sync);
                throw WriteError(systemError(set[i].path));
            }
            ::close(sync);
        }
    } catch (...) {
        removeStage(stage, staged);
        throw;
    }
    // All written: into place. What was moved is undone on failure, last
    // first, with the old files back from the stage.
    struct Moved {
        size_t index;
        bool keptOld;
    };
    std::vector<Moved> moved;
    auto undo = [&] {
        for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
            const std::string& path = set[m->index].path;
            if (m->keptOld)
                ::rename((stage + "/old-" + std::to_string(m->index)).c_str(), path.c_str());
            else
                ::unlink(path.c_str());
        }
        removeStage(stage, staged);
    };
    for (size_t i = 0; i < set.size(); ++i) {
        const std::string temp = stage + "/" + std::to_string(i), &path = set[i].path;
        bool keptOld = false;
        if (replace && exists(path)) {
            // The old file stays under its name until the new one replaces
            // it; a second name in the stage lets a failure put it back.
            const std::string old = stage + "/old-" + std::to_string(i);
            if (::link(path.c_str(), old.c_str()) != 0) {
                const std::string why = systemError(path);
                undo();
                throw WriteError(why);
            }
            keptOld = true;
            if (::rename(temp.c_str(), path.c_str()) != 0) {
                const std::string why = systemError(path);
                ::unlink(old.c_str());
                undo();
                throw WriteError(why);
            }
        } else {
            bool done = false;
            try {
                done = moveInExclusively(temp, path);
            } catch (const WriteError&) {
                undo();
                throw;
            }
            if (!done) {
                undo();
                throw FileExists(path + " appeared while writing; nothing written");
            }
        }
        moved.push_back({i, keptOld});
    }
    removeStage(stage, staged);
    // The renames themselves on disk: the folder's entries, synced where it can be.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) ::fsync(folderFd), ::close(folderFd);
}

} // namespace skyboxconvert
