/*
 * Checks that a picture file's format is picked from its first bytes, with the extension deciding
 * only for TGA, and that the readers follow that choice. Tiny pictures are written to disk in six
 * formats, plus one text file, often under names that claim another format. Tests write through
 * the fixture, which hands back the path for the lookup or reader under test. Input that cannot be
 * read ends in a thrown Error or in a Refusal text, depending on the entry point, and those texts
 * are compared too.
 */
#include "pictures/picture_formats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "pictures/hdr.h"
#include "pictures/texture_picture.h"

namespace picture {
namespace {

namespace fs = std::filesystem;

// Width and height differ, so a reader that swaps them fails the size checks. The largest computed
// values, 40 * 2 = 80 and 100 * 1 = 100, fit a byte.
Picture Small() {
    Picture pic(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) pic.set(x, y, uint8_t(40 * x), uint8_t(100 * y), 200);
    return pic;
}

FloatImage SmallFloats() {
    FloatImage image(3, 2);
    // The values cycle through 0, 0.25, 0.5, 0.75 and 1, so rgb[1] is 0.25, the sample the
    // high-dynamic-range test reads back.
    for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = 0.25f * float(i % 5);
    return image;
}

using Writer = std::function<void(const std::string& path)>;

const Writer jpegFile = [](const std::string& p) { writeJpeg(p, Small()); };
const Writer pngFile = [](const std::string& p) { writePng(p, Small()); };
const Writer bmpFile = [](const std::string& p) { writeBmp(p, Small()); };
const Writer tgaFile = [](const std::string& p) { writeTga(p, Small()); };
const Writer rgbeFile = [](const std::string& p) { hdr::writeRgbe(p, SmallFloats()); };
const Writer exrFile = [](const std::string& p) { hdr::writeExr(p, SmallFloats()); };
const Writer textFile = [](const std::string& p) { std::ofstream(p) << "just some words, no picture\n"; };

class PictureFormats : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side out of each other's files. Tests
    // within one process share the name, so TearDown has to empty it between them.
    fs::path folder = fs::temp_directory_path() / ("picture_formats_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    std::string Write(const std::string& name, const Writer& write) {
        const std::string path = (folder / name).string();
        write(path);
        return path;
    }
};

TEST_F(PictureFormats, TheContentPicksTheFormatWhateverTheName) {
    const struct {
        const char* name;
        const Writer& write;
        std::optional<Format> format; // none: no reader knows it
    } cases[] = {
        {"jpeg.png", jpegFile, Format::Jpeg},
        {"jpeg", jpegFile, Format::Jpeg},
        {"png.jpg", pngFile, Format::Png},
        {"png.tga", pngFile, Format::Png},
        {"bmp.exr", bmpFile, Format::Bmp},
        {"bmp", bmpFile, Format::Bmp},
        {"rgbe.png", rgbeFile, Format::Radiance},
        {"rgbe", rgbeFile, Format::Radiance},
        {"exr.hdr", exrFile, Format::OpenExr},
        {"exr.bmp", exrFile, Format::OpenExr},
        // TGA has no signature: the extension alone, in any case, names it.
        {"tga.tga", tgaFile, Format::Tga},
        {"TGA.TgA", tgaFile, Format::Tga},
        {"tga.png", tgaFile, std::nullopt},
        {"tga", tgaFile, std::nullopt},
        // The extension .tga yields to a signature.
        {"jpeg.tga", jpegFile, Format::Jpeg},
        {"text.jpg", textFile, std::nullopt},
        {"text.txt", textFile, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureFormat* format = formatOfFile(Write(c.name, c.write));
        // Compares only whether a format was found. Past this line a non-null format means
        // c.format holds a value, so dereferencing it below is valid.
        ASSERT_EQ(format != nullptr, c.format.has_value()) << (format ? format->name : "");
        if (format) {
            EXPECT_EQ(format->id, *c.format) << format->name;
        }
    }
}

TEST_F(PictureFormats, EachFormatHasOneEntryWithItsExtensionAndAReader) {
    const std::pair<Format, const char*> extensions[] = {
        {Format::Jpeg, ".JPG"}, {Format::Png, ".PNG"},      {Format::Bmp, ".BMP"},
        {Format::Tga, ".TGA"},  {Format::Radiance, ".HDR"}, {Format::OpenExr, ".EXR"},
    };
    // Together with the loop this rules out extra or doubled entries: six entries in all, and six
    // different ids found among them.
    EXPECT_EQ(pictureFormats().size(), std::size(extensions));
    for (const auto& [id, extension] : extensions) {
        // The folder name has a dot as well, so the lookup must take the extension from the last
        // path component.
        const PictureFormat* format = formatByExtension(std::string("dir.x/face") + extension);
        ASSERT_NE(format, nullptr) << extension;
        EXPECT_EQ(format->id, id) << extension;
        EXPECT_TRUE(format->loadEightBit || format->readFloats) << extension;
        EXPECT_EQ(format->sniff == nullptr, id == Format::Tga) << extension;
    }
    // Only the registered spelling counts: the JPEG entry says .JPG, so .jpeg finds nothing.
    EXPECT_EQ(formatByExtension("face.jpeg"), nullptr);
    EXPECT_EQ(formatByExtension("dir.png/face"), nullptr);
    EXPECT_EQ(upperExtension("a/b.Png"), ".PNG");
    EXPECT_EQ(upperExtension("a.b/c"), "");
}

TEST_F(PictureFormats, EveryReaderTakesWhatItsFormatNames) {
    // The 8-bit readers as the tools reach them, by content under a wrong name.
    for (const auto& [name, write] :
         {std::pair{"jpeg.bmp", jpegFile}, {"png.jpg", pngFile}, {"bmp.png", bmpFile}, {"tga.tga", tgaFile}}) {
        // The TGA file alone keeps a fitting name, since nothing in its content would identify it.
        SCOPED_TRACE(name);
        TexturePicture image;
        ASSERT_TRUE(image.LoadPictureFile(Write(name, write))) << image.Refusal;
        EXPECT_EQ(image.Width, 3);
        EXPECT_EQ(image.Height, 2);
    }
    for (const auto& [name, write] : {std::pair{"rgbe.exr", rgbeFile}, {"exr.png", exrFile}}) {
        SCOPED_TRACE(name);
        const hdr::HdrPicture read = hdr::readHdrPicture(Write(name, write));
        EXPECT_EQ(read.image.width, 3);
        EXPECT_EQ(read.image.height, 2);
        EXPECT_FLOAT_EQ(read.image.rgb[1], 0.25f);
    }
    // PNG is lossless, so the whole buffer can be compared here, not just the size.
    const Picture rgb = readPicture(Write("png.bmp", pngFile));
    EXPECT_EQ(rgb.rgb, Small().rgb);
}

TEST_F(PictureFormats, AFileNoReaderKnowsIsRefusedWithAReason) {
    const std::string text = Write("notes.jpg", textFile);
    try {
        readPicture(text);
        // Reached only when nothing was thrown; without it a reader that accepted the text would
        // pass the test.
        ADD_FAILURE() << "read";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind, ErrorKind::Unknown);
        EXPECT_EQ(std::string(error.what()), text + ": neither a JPEG nor a PNG picture");
    }
    try {
        hdr::readHdrPicture(text);
        ADD_FAILURE() << "read";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "neither a Radiance (.hdr) nor an OpenEXR (.exr) picture");
    }
    // A Radiance header cut inside its first line is still taken as one, so
    // the reason says what is wrong with it.
    try {
        // Eight bytes with no line end, two fewer than kSignatureBytes, so the signature match has
        // to cope with a short read.
        hdr::readHdrPicture(Write("cut.hdr", [](const std::string& p) { std::ofstream(p) << "#?RADIAN"; }));
        ADD_FAILURE() << "read";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("the header is cut short"), std::string::npos) << error.what();
    }
    // The tools' 8-bit loading hands an unknown content to the reader the
    // name asks for, which says why.
    TexturePicture image;
    EXPECT_FALSE(image.LoadPictureFile(text));
    EXPECT_NE(image.Refusal.find("JPEG: "), std::string::npos) << image.Refusal;
    EXPECT_FALSE(image.LoadPictureFile(Write("notes.gif", textFile)));
    // The same object refused notes.jpg just before. Comparing the whole text shows that the new
    // reason replaces the old one instead of being added to it.
    EXPECT_EQ(image.Refusal, "extension .GIF has no reader");
    EXPECT_FALSE(image.LoadPictureFile((folder / "missing.png").string()));
    EXPECT_EQ(image.Refusal, "no such file");
}

TEST_F(PictureFormats, TheViewerKeepsChoosingByTheExtension) {
    const std::string jpegNamedPng = Write("face.png", jpegFile);
    TexturePicture viewer, tool;
    EXPECT_FALSE(viewer.LoadFromImageFile(jpegNamedPng));
    EXPECT_NE(viewer.Refusal.find("PNG"), std::string::npos) << viewer.Refusal;
    ASSERT_TRUE(tool.LoadPictureFile(jpegNamedPng)) << tool.Refusal;
    EXPECT_EQ(tool.Width, 3);
    // The content is a valid JPEG, but the viewer looks only at the name, and .JPEG is not in the
    // registry.
    EXPECT_FALSE(viewer.LoadFromImageFile(Write("face.jpeg", jpegFile)));
    EXPECT_EQ(viewer.Refusal, "extension .JPEG has no reader");
}

TEST_F(PictureFormats, WhatIsNoRegularFileIsAnOpenError) {
    // Two ways to fail: a name that does not exist, and a folder, which exists but is no regular
    // file.
    for (const std::string& path : {(folder / "missing.png").string(), folder.string()}) {
        try {
            formatOfFile(path);
            ADD_FAILURE() << path;
        } catch (const Error& error) {
            EXPECT_EQ(error.kind, ErrorKind::Open) << path;
            EXPECT_NE(std::string(error.what()).find("cannot open " + path + ": "), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace picture
