// Names in a folder matched as the viewer matches them everywhere: ASCII
// letters folded, every other byte as it is.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace zenivo {

// <0, 0, >0 as a compares to b with ASCII letters folded.
int CompareNoCase(const std::string& a, const std::string& b);
bool EqualNoCase(const std::string& a, const std::string& b);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);

// The names of folder's entries (of any kind) that keep accepts, in the
// order the folder lists them; none when it cannot be read. Every lookup
// of a name in a folder goes through here.
std::vector<std::string> ListEntries(const std::filesystem::path& folder,
                                     const std::function<bool(const std::string& name)>& keep);

enum class EntryKind { Folder, File };

// The entry of folder called name, letter case aside, of one of the kinds
// (in order of preference; a file is a regular file), as folder / its name
// on disk; empty when there is none. Within a kind the exact spelling wins,
// then the first other spelling in byte order, so the choice never depends
// on the order of the listing.
std::filesystem::path FindEntryNoCase(const std::filesystem::path& folder, const std::string& name,
                                      std::initializer_list<EntryKind> kinds);

} // namespace zenivo
