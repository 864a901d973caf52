/*
 * Compares names with ASCII letters folded to upper case and picks a folder's entry by such a
 * name. The equality and prefix tests both go through CompareNoCase, so they agree on what counts
 * as the same letter. FindEntryNoCase lists the matching names first, then asks the disk for the
 * kind of each and keeps the best rank. Nothing is cached, so each call reads the folder again.
 */
#include "entry_lookup.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include "ascii_case.h"

namespace zenivo {

namespace fs = std::filesystem;

// Folding to upper case also sets the order: "ab" comes before "a_", because 'B' (0x42) is below
// '_' (0x5F), while 'b' (0x62) is not.
int CompareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        uint32_t x = AsciiUpper(static_cast<unsigned char>(a[i]));
        uint32_t y = AsciiUpper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) { return CompareNoCase(a, b) == 0; }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string> ListEntries(const fs::path& folder, const std::function<bool(const std::string& name)>& keep) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms do not throw for an unreadable folder. If an increment fails part way,
    // the loop ends and the names found so far are returned.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string entry = it->path().filename().string();
        if (keep(entry)) names.push_back(std::move(entry));
    }
    return names;
}

fs::path FindEntryNoCase(const fs::path& folder, const std::string& name, std::initializer_list<EntryKind> kinds) {
    // Smaller is better: the kind's place in kinds, then exact before other
    // spellings, then byte order.
    using Rank = std::tuple<size_t, bool, std::string>;
    std::optional<Rank> best;
    // Only the disk access needs "."; the result is built on folder itself, so an empty folder
    // gives a bare name.
    const fs::path listed = folder.empty() ? fs::path(".") : folder;
    for (std::string& entry : ListEntries(folder, [&](const std::string& e) { return EqualNoCase(e, name); })) {
        std::error_code kindError;
        // status follows symbolic links, so a link to a folder counts as a folder. A dangling link
        // is neither kind and is skipped below.
        const fs::file_status status = fs::status(listed / entry, kindError);
        EntryKind kind = fs::is_directory(status) ? EntryKind::Folder : EntryKind::File;
        if (kind == EntryKind::File && !fs::is_regular_file(status)) continue;
        auto place = std::find(kinds.begin(), kinds.end(), kind);
        if (place == kinds.end()) continue;
        // Braces evaluate left to right, so entry is compared with name before it is moved away.
        // Looking for "Skyboxes", "SKYBOXES" ranks {0, true, "SKYBOXES"} and loses to an exact {0,
        // false, "Skyboxes"}.
        Rank rank{static_cast<size_t>(place - kinds.begin()), entry != name, std::move(entry)};
        if (!best || rank < *best) best = std::move(rank);
    }
    return best ? folder / std::get<2>(*best) : fs::path();
}

} // namespace zenivo
