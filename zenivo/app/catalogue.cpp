#include "catalogue.h"

#include <algorithm>
#include <system_error>

namespace zenivo {

namespace fs = std::filesystem;

namespace {

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), Upper);
    return text;
}

// <0, 0, >0 as a compares to b with ASCII letters folded.
int CompareNoCase(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(Upper(a[i]));
        auto y = static_cast<unsigned char>(Upper(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr const char* PictureExtensions[] = {".BMP", ".JPG", ".PNG", ".TGA"};
constexpr const char* FrontMarks[] = {"_FRONT", "_FT"};

} // namespace

bool EqualNoCase(const std::string& a, const std::string& b)
{
    return CompareNoCase(a, b) == 0;
}

std::optional<std::string> SkyboxNameOf(const std::string& fileName, bool isFolder)
{
    if (isFolder)
        return std::nullopt;
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    std::string extension = UpperCase(fileName.substr(dot));
    if (std::none_of(std::begin(PictureExtensions), std::end(PictureExtensions),
                     [&](const char* e) { return extension == e; }))
        return std::nullopt;
    std::string upper = UpperCase(fileName);
    if (std::none_of(std::begin(FrontMarks), std::end(FrontMarks),
                     [&](const char* m) { return upper.find(m) != std::string::npos; }))
        return std::nullopt;
    size_t underscore = fileName.rfind('_');
    if (underscore == 0 || underscore == std::string::npos)
        return std::nullopt;
    return fileName.substr(0, underscore);
}

void SkyboxCatalogue::Add(const std::string& name)
{
    auto at = std::lower_bound(names_.begin(), names_.end(), name,
                               [](const std::string& a, const std::string& b) {
                                   return CompareNoCase(a, b) < 0;
                               });
    if (at != names_.end() && CompareNoCase(*at, name) == 0)
        return;
    names_.insert(at, name);
}

int WrappedIndex(int index, int n)
{
    return static_cast<int>((static_cast<int64_t>(index) + n) % n);
}

fs::path FindEntryNoCase(const fs::path& folder, const std::string& name)
{
    std::error_code error;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end;
         !error && it != end; it.increment(error)) {
        if (!EqualNoCase(it->path().filename().string(), name))
            continue;
        std::error_code kindError;
        if (it->is_directory(kindError) || it->is_regular_file(kindError))
            return folder / it->path().filename();
    }
    return {};
}

ScanResult ScanSkyboxes(const fs::path& folder, SkyboxCatalogue& catalogue, fs::path& skyboxFolder)
{
    skyboxFolder = FindEntryNoCase(folder, "skyboxes");
    if (skyboxFolder.empty())
        return ScanResult::NoFolder;
    catalogue.Clear();
    std::error_code error;
    for (fs::directory_iterator it(skyboxFolder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kindError;
        bool isFolder = it->is_directory(kindError);
        if (auto name = SkyboxNameOf(it->path().filename().string(), isFolder))
            catalogue.Add(*name);
    }
    return catalogue.Count() == 0 ? ScanResult::NoPictures : ScanResult::Found;
}

} // namespace zenivo
