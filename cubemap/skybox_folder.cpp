#include "cubemap/skybox_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <signal.h>
#include <sys/file.h>
#include <tuple>
#include <utility>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ascii_case.h"
#include "cubemap/resample.h"
#include "cubemap/skybox_names.h"

namespace cubemap {
namespace {

constexpr int JpegQuality = 95;

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// mkdir -p, one level at a time.
void makeFolders(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) throw OutputError(part + ": not a folder");
            continue;
        }
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) throw OutputError(systemError(part));
    }
}

// A descriptor closed when it goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr const char* RunPrefix = ".skyboximport-";
constexpr const char* RunLockName = "lock";
constexpr const char* NameLockSuffix = ".lock";

// The name lock of a skybox: one file per name, letter case aside (the
// viewer does not tell Sky from SKY), hashed so any name fits.
std::string nameLockPath(const std::string& folder, const std::string& name) {
    uint64_t hash = 1469598103934665603u; // FNV-1a
    for (char c : zenivo::AsciiLowerCase(name)) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return folder + "/" + RunPrefix + hex + NameLockSuffix;
}

// Holds the name lock while it lives, and removes its file on the way out.
// A file is removed only by whoever holds its lock, so a lock taken on a
// file that has meanwhile been removed is given up and taken again.
class NameLock {
public:
    // False when busy and not asked to wait.
    bool take(const std::string& path, bool wait) {
        for (;;) {
            Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (file.fd < 0) throw OutputError(systemError(path));
            int taken;
            do taken = ::flock(file.fd, LOCK_EX | (wait ? 0 : LOCK_NB));
            while (taken != 0 && errno == EINTR);
            if (taken != 0) {
                if (errno == EWOULDBLOCK) return false;
                throw OutputError(systemError(path));
            }
            struct stat held {};
            struct stat named {};
            if (::fstat(file.fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                path_ = path;
                std::swap(fd_.fd, file.fd);
                return true;
            }
        }
    }
    ~NameLock() {
        if (fd_.fd >= 0) ::unlink(path_.c_str());
    }

private:
    std::string path_;
    Descriptor fd_;
};

// This run's temporary folder, named after its process and locked for the
// run's life so another run can tell it from a dead run's. It goes with
// everything left in it.
struct RunFolder {
    std::string path;
    Descriptor lock;
    std::vector<std::string> files;

    explicit RunFolder(const std::string& folder) {
        std::string pattern = folder + "/" + RunPrefix + std::to_string(::getpid()) + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw OutputError(systemError(folder));
        path = pattern;
        const std::string lockPath = path + "/" + RunLockName;
        lock.fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock.fd < 0 || ::flock(lock.fd, LOCK_EX) != 0) {
            const std::string why = systemError(lockPath);
            ::unlink(lockPath.c_str());
            ::rmdir(path.c_str());
            throw OutputError(why);
        }
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    // The old files that could not be put back stay in it, under a name
    // no later run removes when it can be renamed; where it is now.
    std::string keep() {
        kept = true;
        const std::string moved = path + "-kept";
        return ::rename(path.c_str(), moved.c_str()) == 0 ? moved : path;
    }
    bool kept = false;
    ~RunFolder() {
        if (kept) return;
        for (const std::string& f : files) ::unlink(f.c_str());
        ::unlink((path + "/" + RunLockName).c_str());
        ::rmdir(path.c_str());
    }
};

bool allOf(const std::string& text, size_t from, size_t to, const char* chars) {
    return to > from && text.find_first_not_of(chars, from) >= to;
}

// .skyboximport-PID-XXXXXX: the PID, or 0 when the name is not one.
long runFolderPid(const std::string& entry) {
    const size_t prefix = std::strlen(RunPrefix);
    if (entry.compare(0, prefix, RunPrefix) != 0) return 0;
    const size_t dash = entry.find('-', prefix);
    if (dash == std::string::npos || dash - prefix > 9 || entry.size() != dash + 7) return 0;
    if (!allOf(entry, prefix, dash, "0123456789")) return 0;
    if (!allOf(entry, dash + 1, entry.size(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
        return 0;
    return std::strtol(entry.c_str() + prefix, nullptr, 10);
}

bool isNameLock(const std::string& entry) {
    const size_t prefix = std::strlen(RunPrefix), suffix = std::strlen(NameLockSuffix);
    return entry.size() == prefix + 16 + suffix && entry.compare(0, prefix, RunPrefix) == 0 &&
           entry.compare(prefix + 16, suffix, NameLockSuffix) == 0 &&
           allOf(entry, prefix, prefix + 16, "0123456789abcdef");
}

// Removes a dead run's folder: only when its lock is free, or, if it has
// none yet, when its process is gone. Nothing in it is followed.
void removeRunFolderIfDead(int folderFd, const std::string& entry, long pid) {
    Descriptor run(::openat(folderFd, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (run.fd < 0) return;
    Descriptor lock(::openat(run.fd, RunLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (lock.fd >= 0) {
        if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) return; // a live run's
    } else if (errno != ENOENT || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
        return; // between making the folder and locking it, or not ours to judge
    }
    Descriptor listing(::dup(run.fd));
    if (listing.fd < 0) return;
    DIR* dir = ::fdopendir(listing.fd);
    if (!dir) return;
    listing.fd = -1;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(dir);
    // A run that claimed names (hard links to its staged faces) and died
    // before its front went in leaves faces no skybox lists, which would
    // block the name: those, proven its own by being the same file, go too.
    const auto sameFile = [&](const std::string& name) {
        struct stat staged {};
        struct stat placed {};
        return ::fstatat(run.fd, name.c_str(), &staged, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(staged.st_mode) &&
               ::fstatat(folderFd, name.c_str(), &placed, AT_SYMLINK_NOFOLLOW) == 0 && staged.st_dev == placed.st_dev &&
               staged.st_ino == placed.st_ino;
    };
    const auto isFront = [](const std::string& name) {
        for (std::string_view extension : FaceExtensions) {
            const std::string front = std::string(LongSuffixes[FrontFace]) + std::string(extension);
            if (name.size() > front.size() && name.compare(name.size() - front.size(), std::string::npos, front) == 0)
                return true;
        }
        return false;
    };
    const bool frontPlaced =
        std::any_of(names.begin(), names.end(), [&](const std::string& n) { return isFront(n) && sameFile(n); });
    for (const std::string& name : names) {
        if (name == RunLockName) continue;
        if (!frontPlaced && sameFile(name)) ::unlinkat(folderFd, name.c_str(), 0);
        ::unlinkat(run.fd, name.c_str(), 0); // a folder in it stays, and so does the run's
    }
    ::unlinkat(run.fd, RunLockName, 0);
    ::unlinkat(folderFd, entry.c_str(), AT_REMOVEDIR);
}

void removeNameLockIfFree(int folderFd, const std::string& entry) {
    Descriptor lock(::openat(folderFd, entry.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (lock.fd < 0 || ::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) return;
    struct stat held {};
    struct stat named {};
    if (::fstat(lock.fd, &held) == 0 && ::fstatat(folderFd, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlinkat(folderFd, entry.c_str(), 0);
}

// One file of a skybox as the viewer's rules see it.
struct SkyboxFile {
    std::string path, entry;
    int face = 0;
    bool longScheme = true;
    int extensionRank = 0; // the viewer's order of trying
    bool exact = false;    // spelled as the viewer asks for it
    bool regular = false;  // a file the viewer would read (links followed, as it does)
};

std::vector<SkyboxFile> skyboxFiles(const std::string& folder, const std::string& name) {
    std::vector<SkyboxFile> found;
    for (const std::string& path : existingSkyboxFiles(folder, name)) {
        SkyboxFile file;
        file.path = path;
        file.entry = path.substr(folder.size() + 1);
        const std::string folded = zenivo::AsciiLowerCase(file.entry);
        for (int face = 0; face < ViewerFaces; ++face)
            for (bool longScheme : {true, false})
                for (int rank = 0; rank < static_cast<int>(std::size(FaceExtensions)); ++rank) {
                    const std::string wanted = name +
                                               std::string(longScheme ? LongSuffixes[face] : ShortSuffixes[face]) +
                                               std::string(FaceExtensions[size_t(rank)]);
                    if (folded != zenivo::AsciiLowerCase(wanted)) continue;
                    file.face = face;
                    file.longScheme = longScheme;
                    file.extensionRank = rank;
                    file.exact = file.entry == wanted;
                }
        struct stat st {};
        file.regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        found.push_back(file);
    }
    return found;
}

// The file the viewer loads for a face of a scheme: the first extension in
// its order, the exact spelling before others, then byte order.
const SkyboxFile* viewerFace(const std::vector<SkyboxFile>& files, int face, bool longScheme) {
    const SkyboxFile* best = nullptr;
    for (const SkyboxFile& f : files) {
        if (f.face != face || f.longScheme != longScheme || !f.regular) continue;
        if (!best || std::make_tuple(f.extensionRank, !f.exact, f.entry) <
                         std::make_tuple(best->extensionRank, !best->exact, best->entry))
            best = &f;
    }
    return best;
}

// Entries the viewer takes as the front of a scheme when it chooses one:
// any name starting NAME_Front. (or NAME_ft.), letter case aside.
std::vector<std::string> frontEntries(const std::string& folder, const std::string& name, bool longScheme) {
    return EntriesStartingNoCase(
        folder, name + std::string(longScheme ? LongSuffixes[FrontFace] : ShortSuffixes[FrontFace]) + ".");
}

// What a write changed, in order, so a failure can undo it last first.
class Changes {
public:
    void move(const std::string& from, const std::string& to) {
        if (::rename(from.c_str(), to.c_str()) != 0) throw OutputError(systemError(to));
        steps_.push_back({false, from, to});
    }
    // A second name for a file; fails on a name that is taken.
    void link(const std::string& from, const std::string& to) {
        if (::link(from.c_str(), to.c_str()) != 0) {
            if (errno == EEXIST) throw taken(to);
            throw OutputError(systemError(to));
        }
        steps_.push_back({true, from, to});
    }
    // Moves a file in under a name that must be free: a hard link, or in
    // folders without them a rename that replaces nothing.
    void claim(const std::string& from, const std::string& to) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            steps_.push_back({true, from, to});
            return;
        }
        if (errno == EEXIST) throw taken(to);
        if (errno != EPERM && errno != EOPNOTSUPP) throw OutputError(systemError(to));
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) throw taken(to);
            if (errno != EINVAL && errno != ENOSYS) throw OutputError(systemError(to));
            // Other imports of the name wait for its lock; this is as good.
            struct stat st {};
            if (::lstat(to.c_str(), &st) == 0) throw taken(to);
            if (::rename(from.c_str(), to.c_str()) != 0) throw OutputError(systemError(to));
        }
        steps_.push_back({false, from, to});
    }
    // Puts every change back; false with the first reason when one fails.
    bool undo(std::string& why) {
        bool whole = true;
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            const bool done = step->linked ? ::unlink(step->to.c_str()) == 0 || errno == ENOENT
                                           : ::rename(step->to.c_str(), step->from.c_str()) == 0;
            if (!done && whole) {
                why = systemError(step->linked ? step->to : step->from);
                whole = false;
            }
        }
        steps_.clear();
        return whole;
    }

private:
    static SkyboxExists taken(const std::string& path) {
        return SkyboxExists(path + " appeared meanwhile; not replaced (--force replaces it)");
    }
    struct Step {
        bool linked;
        std::string from, to;
    };
    std::vector<Step> steps_;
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
    return std::any_of(FaceExtensions.begin(), FaceExtensions.end(),
                       [&](std::string_view e) { return "." + extension == e; });
}

std::vector<std::string> existingSkyboxFiles(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& entry : SkyboxEntries(folder, name)) found.push_back(folder + "/" + entry);
    return found;
}

std::optional<std::array<std::string, ViewerFaces>> skyboxFaceFiles(const std::string& folder, const std::string& name,
                                                                    std::string* missing) {
    const std::vector<SkyboxFile> files = skyboxFiles(folder, name);
    const bool longScheme = viewerFace(files, FrontFace, true) || !viewerFace(files, FrontFace, false);
    std::array<std::string, ViewerFaces> paths;
    for (int face = 0; face < ViewerFaces; ++face) {
        const SkyboxFile* file = viewerFace(files, face, longScheme);
        if (!file) {
            if (missing) *missing = name + std::string(longScheme ? LongSuffixes[face] : ShortSuffixes[face]);
            return std::nullopt;
        }
        paths[size_t(face)] = file->path;
    }
    return paths;
}

void removeDeadImports(const std::string& folder) {
    Descriptor dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.fd < 0) return;
    std::vector<std::pair<std::string, long>> runs;
    std::vector<std::string> locks;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (const long pid = runFolderPid(entry->d_name); pid > 0)
            runs.emplace_back(entry->d_name, pid);
        else if (isNameLock(entry->d_name))
            locks.push_back(entry->d_name);
    }
    ::closedir(dir);
    for (const auto& [entry, pid] : runs)
        if (pid != ::getpid()) removeRunFolderIfDead(dirFd.fd, entry, pid);
    for (const std::string& entry : locks) removeNameLockIfFree(dirFd.fd, entry);
}

namespace {

bool canHardLink(const std::string& file, const std::string& probe) {
    if (::link(file.c_str(), probe.c_str()) != 0) return false;
    ::unlink(probe.c_str());
    return true;
}

// For folders that hold no hard links (FAT): a copy of the old face.
void copyFile(const std::string& from, const std::string& to) {
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) throw OutputError(systemError(from));
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.fd < 0) throw OutputError(systemError(to));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw OutputError(systemError(from));
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const ssize_t put = ::write(out.fd, buffer + at, static_cast<size_t>(got - at));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) throw OutputError(systemError(to));
            at += put;
        }
    }
    if (::close(out.fd) != 0) {
        out.fd = -1;
        throw OutputError(systemError(to));
    }
    out.fd = -1;
}

// Moves the new faces (staged, in the viewer's order) in over the old
// skybox's files; see writeSkybox.
void replaceSkybox(const std::string& folder, const std::string& name, RunFolder& run,
                   const std::array<std::string, ViewerFaces>& staged,
                   const std::array<std::string, ViewerFaces>& final, Changes& changes,
                   std::vector<std::string>& shadows) {
    const std::vector<SkyboxFile> old = skyboxFiles(folder, name);
    for (const SkyboxFile& f : old) {
        struct stat st {};
        if (::lstat(f.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw OutputError(f.path + ": a folder");
    }
    int aside = 0;
    const auto moveAside = [&](const SkyboxFile& f) {
        const std::string to = run.path + "/old-" + std::to_string(aside++);
        run.files.push_back(to);
        changes.move(f.path, to);
    };

    // The viewer takes the long suffixes while any NAME_Front.* is there.
    // When each of those is an old face picture, moving them away hands
    // the viewer over to the short suffixes: with the old faces linked (or
    // copied) under those, it goes on showing the old skybox until the new
    // front.
    const std::vector<std::string> longFronts = frontEntries(folder, name, true);
    bool switchable = !longFronts.empty();
    for (const std::string& entry : longFronts)
        switchable &= std::any_of(old.begin(), old.end(), [&](const SkyboxFile& f) {
            return f.entry == entry && f.regular && f.longScheme && f.face == 1;
        });
    for (const std::string& entry : frontEntries(folder, name, false)) {
        struct stat st {};
        if (::stat((folder + "/" + entry).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) switchable = false;
    }
    bool links = false;
    if (switchable) {
        run.files.push_back(run.path + "/probe");
        links = canHardLink(staged[1], run.files.back());
    }

    if (switchable) {
        for (const SkyboxFile& f : old)
            if (!f.longScheme) moveAside(f);
        for (int face = 0; face < ViewerFaces; ++face)
            if (const SkyboxFile* shown = viewerFace(old, face, true)) {
                const std::string shadow = folder + "/" + name + std::string(ShortSuffixes[face]) +
                                           std::string(FaceExtensions[size_t(shown->extensionRank)]);
                if (links) {
                    changes.link(shown->path, shadow);
                } else {
                    run.files.push_back(run.path + "/copy-" + std::to_string(face));
                    copyFile(shown->path, run.files.back());
                    changes.move(run.files.back(), shadow);
                }
                shadows.push_back(shadow);
            }
        // The front the viewer shows goes last, so it never shows another.
        const SkyboxFile* shownFront = viewerFace(old, 1, true);
        for (const SkyboxFile& f : old)
            if (f.longScheme && f.face == 1 && &f != shownFront) moveAside(f);
        moveAside(*shownFront);
    }
    // The viewer does not look at these now (another scheme is shown, or
    // no skybox of the name at all): the old long fronts last.
    for (const SkyboxFile& f : old)
        if (f.longScheme && f.face != 1 && !switchable) moveAside(f);
    for (const SkyboxFile& f : old)
        if (f.longScheme && (switchable ? f.face != 1 : f.face == 1)) moveAside(f);
    for (int face = 0; face < ViewerFaces; ++face)
        if (face != 1) changes.move(staged[face], final[face]);
    changes.move(staged[1], final[1]);
    // The new skybox is whole; the old short names are not looked at.
    if (!switchable)
        for (const SkyboxFile& f : old)
            if (!f.longScheme) shadows.push_back(f.path);
}

} // namespace

void writeSkybox(const std::string& folder, const std::string& name, const std::string& extension,
                 const std::array<picture::Picture, ViewerFaces>& faces, bool replace) {
    makeFolders(folder);
    removeDeadImports(folder);
    // One import of a name at a time: the check for an old skybox and the
    // moves need it to stay as seen.
    NameLock lock;
    if (!lock.take(nameLockPath(folder, name), replace))
        throw SkyboxExists("another import is writing a skybox named " + name + " into " + folder);
    if (!replace && !existingSkyboxFiles(folder, name).empty())
        throw SkyboxExists("a skybox named " + name + " is already in " + folder + " (--force replaces it)");
    RunFolder run(folder);

    std::array<std::string, ViewerFaces> staged, final;
    for (int face = 0; face < ViewerFaces; ++face) {
        const std::string file = name + std::string(LongSuffixes[face]) + "." + extension;
        staged[face] = run.path + "/" + file;
        final[face] = folder + "/" + file;
        run.files.push_back(staged[face]);
    }
    std::array<std::string, ViewerFaces> failures;
    parallelFor(ViewerFaces, [&](int face) {
        try {
            picture::writeByExtension(staged[face], faces[face], JpegQuality);
        } catch (const std::exception& error) {
            failures[face] = error.what();
        }
    });
    for (const std::string& failure : failures)
        if (!failure.empty()) throw OutputError(failure);

    Changes changes;
    std::vector<std::string> leftOver;
    try {
        if (replace) {
            replaceSkybox(folder, name, run, staged, final, changes, leftOver);
        } else {
            // Claimed, not replaced: a name taken meanwhile stops the import.
            for (int face = 0; face < ViewerFaces; ++face)
                if (face != 1) changes.claim(staged[face], final[face]);
            changes.claim(staged[1], final[1]);
        }
    } catch (const OutputError& error) {
        std::string why;
        if (!changes.undo(why)) {
            const std::string kept = run.keep();
            throw PartlyWritten(std::string(error.what()) + "; putting the old files back failed too (" + why +
                                "); what is missing is in " + kept);
        }
        throw;
    }
    for (const std::string& f : leftOver) ::unlink(f.c_str());
}

} // namespace cubemap
