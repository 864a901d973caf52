/*
 * Compares names as text, ASCII letter case aside, against the two suffix schemes and the face
 * extensions. The two listing functions pass a predicate to zenivo::ListEntries, which walks the
 * folder and so settles the order of the names.
 */
#include "cubemap/skybox_names.h"

#include <algorithm>

#include "ascii_case.h"
#include "entry_lookup.h"

namespace cubemap {

bool IsFaceExtensionNoCase(const std::string& extension) {
    return std::any_of(FaceExtensions.begin(), FaceExtensions.end(),
                       [&](std::string_view e) { return zenivo::EqualNoCase(extension, std::string(e)); });
}

bool HasFrontMarkNoCase(const std::string& fileName) {
    // find compares exactly, so both the name and the suffix are upper-cased first.
    const std::string upper = zenivo::AsciiUpperCase(fileName);
    for (const FaceSuffixTable& scheme : {LongFaceSuffixes, ShortFaceSuffixes})
        if (upper.find(zenivo::AsciiUpperCase(std::string(scheme[FrontFace]))) != std::string::npos) return true;
    return false;
}

std::vector<std::string> SkyboxEntries(const std::filesystem::path& folder, const std::string& name) {
    // Spells out FaceCount x 2 schemes x 4 extensions full names, then compares whole entries with
    // them, so "Sky_Back.jpg.bak" cannot pass for "Sky_Back.jpg".
    std::vector<std::string> wanted;
    for (int face = 0; face < FaceCount; ++face)
        for (const FaceSuffixTable& scheme : {LongFaceSuffixes, ShortFaceSuffixes})
            for (std::string_view extension : FaceExtensions)
                wanted.push_back(name + std::string(scheme[static_cast<size_t>(face)]) + std::string(extension));
    return zenivo::ListEntries(folder, [&](const std::string& entry) {
        return std::any_of(wanted.begin(), wanted.end(),
                           [&](const std::string& w) { return zenivo::EqualNoCase(entry, w); });
    });
}

std::vector<std::string> EntriesStartingNoCase(const std::filesystem::path& folder, const std::string& prefix) {
    return zenivo::ListEntries(folder,
                               [&](const std::string& entry) { return zenivo::StartsWithNoCase(entry, prefix); });
}

} // namespace cubemap
