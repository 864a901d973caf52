// GoogleTest comes before the X headers, whose None macro it cannot take.
#include <gtest/gtest.h>

#include "skybox.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "allocation_watch.h"
#include "cubemap/import.h"
#include "cubemap/skybox_folder.h"
#include "face_turns.h"
#include "gl_binding.h"
#include "pictures/picture.h"
#include "gl_recording.h"
#include "recording_window.h"

namespace zenivo {
namespace {

namespace fs = std::filesystem;
using glb::RecordedGLCalls;
using platform::Answer;

// Each test writes real picture files into a folder of its own, loads them against the recording
// GL and reads the outcome from the call log, the face objects and the boxes shown. SkyboxFaces,
// FaceSuffixes and SystemLanguage are globals that outlive a test, so SetUp puts all three back; a
// new global the loader keeps between loads needs the same here.
class SkyboxLoad : public ::testing::Test {
protected:
    void SetUp() override {
        glb::InstallRecordingGL();
        // After the recording GL is in place, because freeing a face that holds a texture calls
        // glDeleteTextures.
        FreeSkyboxFaces();
        FaceSuffixes = LongFaceSuffixes;
        // Any language but 7 gives the English texts that most tests here compare with.
        SystemLanguage = 9;
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("zenivo-skybox-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        FreeSkyboxFaces();
        fs::remove_all(root);
    }

    // A picture of width w whose pixels all have one grey level.
    static picture::Picture Plain(int w, uint8_t level) {
        // Two rows are enough: the tests tell pictures apart by width, or by the grey level.
        picture::Picture pic(w, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < w; ++x) pic.set(x, y, level, level, level);
        return pic;
    }
    // The extension in file picks the format written. The grey level 51 is what
    // LoadOptionsChooseWhoMakesTheMipmaps looks for in the pixels.
    void Face(const std::string& file, int width = 4) {
        picture::writeByExtension((root / file).string(), Plain(width, 51));
    }
    void Faces(const char* name, const FaceSuffixTable& suffixes, const char* extension = ".png") {
        for (std::string_view suffix : suffixes) Face(std::string(name) + std::string(suffix) + extension);
    }
    std::string Base(const char* name) const { return (root / name).string(); }

    fs::path root;
    // Passed to the loaders as their message boxes. Tests that queue no Answers still count on the
    // load going on, as after OK.
    platform::RecordingWindow window;
};

TEST_F(SkyboxLoad, MixedFormatsShortSchemeAllFacesTextured) {
    const char* files[] = {"Sky_bk.jpg", "Sky_ft.png", "Sky_dn.bmp", "Sky_up.tga", "Sky_lf.JPG", "sky_RT.png"};
    for (int i = 0; i < FaceCount; ++i) Face(files[i], 4 + i);
    GLuint list = LoadSkybox(Base("Sky"), root, window);
    EXPECT_EQ(list, 1u);
    EXPECT_TRUE(window.Boxes.empty());
    EXPECT_EQ(FaceSuffixes, ShortFaceSuffixes);
    for (int i = 0; i < FaceCount; ++i) {
        ASSERT_TRUE(SkyboxFaces[i]);
        EXPECT_EQ(ImageWidth(SkyboxFaces[i].get()), 4 + i);
        EXPECT_EQ(SkyboxFaces[i]->WrapS, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(SkyboxFaces[i]->WrapT, GL_CLAMP_TO_EDGE);
        EXPECT_NE(SkyboxFaces[i]->TextureId, 0u);
    }
}

// Sky_ft.png is there to tempt the short scheme, which is tried only when no long front face
// exists. Face 0 has both Sky_Back.bmp, 4 wide, and Sky_Back.jpg, 8 wide; a width of 8 proves that
// .jpg was tried first.
TEST_F(SkyboxLoad, LongSchemeWinsAndJpgComesFirst) {
    Faces("Sky", LongFaceSuffixes, ".bmp");
    Face("Sky_Back.jpg", 8);
    Face("Sky_ft.png");
    ASSERT_NE(LoadSkybox(Base("Sky"), root, window), 0u);
    EXPECT_EQ(FaceSuffixes, LongFaceSuffixes);
    EXPECT_EQ(ImageWidth(SkyboxFaces[0].get()), 8);
    EXPECT_TRUE(window.Boxes.empty());
}

// When neither front face is found, ChooseNamingScheme leaves FaceSuffixes alone. SetUp set the
// long scheme, so the load of Old has to switch it to the short one first; the first question
// naming None_bk then shows that the short scheme stayed.
TEST_F(SkyboxLoad, NeitherSchemeKeepsThePreviousOne) {
    Faces("Old", ShortFaceSuffixes);
    ASSERT_NE(LoadSkybox(Base("Old"), root, window), 0u);
    // One answer for each of the six missing faces, since each asks its own question.
    window.Answers = {Answer::Ok, Answer::Ok, Answer::Ok, Answer::Ok, Answer::Ok, Answer::Ok};
    ASSERT_NE(LoadSkybox(Base("None"), root, window), 0u);
    ASSERT_EQ(window.Boxes.size(), 6u);
    EXPECT_NE(window.Boxes[0].Text.find("None_bk"), std::string::npos);
}

// A face that fails gets TextureId 0 and its BindTexture records nothing, so its quad is drawn
// with whatever was bound before. Sky_Top is face 3: faces 0 to 2 hold textures 1 to 3, face 3 has
// none, and faces 4 and 5 hold 4 and 5.
TEST_F(SkyboxLoad, MissingFaceAnsweredOkDrawsWithThePreviousTexture) {
    Faces("Sky", LongFaceSuffixes);
    fs::remove(root / "Sky_Top.png");
    GLuint list = LoadSkybox(Base("Sky"), root, window);
    ASSERT_NE(list, 0u);
    ASSERT_EQ(window.Boxes.size(), 1u);
    EXPECT_EQ(window.Boxes[0].Text,
              "error at loading skybox picture \"" + Base("Sky_Top") + "\"\r\nof type BMP, JPG or TGA.");
    EXPECT_EQ(window.Boxes[0].Caption, "Zenivo");
    EXPECT_EQ(window.Boxes[0].Style, platform::BoxStyle::OkCancel);
    EXPECT_EQ(SkyboxFaces[3]->TextureId, 0u);

    // In the list, face 3's quad follows face 2's without a bind of its own.
    auto& calls = RecordedGLCalls();
    // The search starts at glNewList because calls made by the uploads come earlier in the log.
    // 4864 is GL_COMPILE.
    auto newList = std::find(calls.begin(), calls.end(), "glNewList(" + std::to_string(list) + ",4864)");
    ASSERT_NE(newList, calls.end());
    std::vector<std::string> binds(newList, calls.end());
    // Only the texture binds and the quad starts stay: 7 is GL_QUADS, and 3553 below is
    // GL_TEXTURE_2D.
    std::erase_if(binds, [](const std::string& c) { return c.rfind("glBindTexture", 0) != 0 && c != "glBegin(7)"; });
    EXPECT_EQ(binds,
              (std::vector<std::string>{"glBindTexture(3553,1)", "glBegin(7)", "glBindTexture(3553,2)", "glBegin(7)",
                                        "glBindTexture(3553,3)", "glBegin(7)", "glBegin(7)", "glBindTexture(3553,4)",
                                        "glBegin(7)", "glBindTexture(3553,5)", "glBegin(7)"}));
}

// The options of a load reach the textures: the viewer's load makes the
// levels of power-of-two faces itself, the reference load leaves them all
// to GLU; the pictures are the same.
// Every file below root, relative, sorted.
std::vector<std::string> Listing(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        found.push_back(fs::relative(entry.path(), root).string());
    // Directory iteration has no fixed order; without the sort two listings of the same tree could
    // differ.
    std::sort(found.begin(), found.end());
    return found;
}

// A 2:1 panorama no two of whose pixels near each other are alike.
picture::Picture Panorama(int w) {
    // At width 64 red runs to 252 and green to 248 without wrapping, so these two alone tell every
    // pixel from every other. Blue wraps past 255. A face turned, mirrored or swapped would
    // therefore show in the pixels.
    picture::Picture pano(w, w / 2);
    for (int y = 0; y < pano.height; ++y)
        for (int x = 0; x < w; ++x) pano.set(x, y, uint8_t(x * 4), uint8_t(y * 8), uint8_t((x ^ y) * 16));
    return pano;
}

// One picture converted in memory reaches the textures exactly as its faces
// written as files and read back do: the same GL calls, the same pixels.
TEST_F(SkyboxLoad, APictureFileLoadsAsItsFacesWrittenOutWould) {
    const std::string pano = (root / "Dunes.bmp").string();
    picture::writeByExtension(pano, Panorama(64));
    // Only inputs is set, as in ConvertPicture, so both routes convert with the same defaults.
    cubemap::ImportRequest request;
    request.inputs = {pano};
    const fs::path written = root / "written";
    fs::create_directories(written);
    cubemap::writeSkybox(written.string(), "Dunes", "png", cubemap::importSkybox(request).faces, false);
    // Taken after the faces are written out, so a later difference can come only from the loads.
    const std::vector<std::string> before = Listing(root);
    struct Case {
        const char* what;
        LoadOptions options;
    };
    for (const Case& c : {Case{"the viewer's", {}}, Case{"serial with GLU", SerialLoadOptions}}) {
        SCOPED_TRACE(c.what);
        struct Load {
            std::vector<std::string> calls;
            std::vector<std::vector<uint8_t>> pixels;
            int width;
        };
        // Freeing comes before the new recording GL, so the deletes of the last load stay out of
        // the new log. Installing it clears the log and restarts the names, which is why each run
        // gives list 1 and the two logs can be compared as they are.
        const auto load = [&](const std::function<GLuint()>& run) {
            FreeSkyboxFaces();
            glb::InstallRecordingGL();
            EXPECT_EQ(run(), 1u);
            Load got{RecordedGLCalls(), {}, ImageWidth(SkyboxFaces[0].get())};
            for (const auto& face : SkyboxFaces) {
                EXPECT_TRUE(face && face->Pixels && face->TextureId != 0);
                // The bytes are copied because the next load frees the faces that own them.
                if (face && face->Pixels)
                    got.pixels.emplace_back(face->Pixels.get(), face->Pixels.get() + face->DataSize);
            }
            return got;
        };
        const Load files = load([&] { return LoadSkybox((written / "Dunes").string(), written, window, c.options); });
        const Load picture = load([&] { return LoadSkyboxFile(pano, window, c.options); });
        // A face is a quarter of the panorama's width: 64 / 4 = 16.
        EXPECT_EQ(picture.width, 16);
        EXPECT_EQ(picture.width, files.width);
        EXPECT_EQ(picture.calls, files.calls);
        EXPECT_TRUE(picture.pixels == files.pixels);
        EXPECT_EQ(Listing(root), before); // nothing written
    }
    EXPECT_TRUE(window.Boxes.empty());
}

// A picture that fails as a whole asks once, not six times. Each case runs with both answers:
// Cancel frees the face objects and gives 0, while OK leaves six objects without a texture and
// still compiles a list. In German only the first line is translated; the reason comes from the
// importer as it is.
TEST_F(SkyboxLoad, APictureThatCannotBeReadAsksOnceWithTheReason) {
    const std::string bad = (root / "wide.bmp").string();
    // 30 x 2 is 15:1, which matches none of the forms.
    picture::writeByExtension(bad, Plain(30, 9));
    const struct {
        const char* what;
        std::string file;
        int language;
        std::string text;
    } cases[] = {
        {"no form", bad, 9,
         "error at loading skybox picture \"" + bad +
             "\"\r\n30 x 2 fits no form (2:1 panorama, 4:3 or 3:4 cross, "
             "6:1 or 1:6 strip)"},
        {"gone", Base("gone.jpg"), 7,
         "Fehler beim Laden des Skybox-Bildes \"" + Base("gone.jpg") + "\"\r\nno such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SystemLanguage = c.language;
        for (Answer answer : {Answer::Cancel, Answer::Ok}) {
            window.Boxes.clear();
            window.Answers = {answer};
            // Starts each round without face objects, so after OK they must have been made by this
            // load.
            FreeSkyboxFaces();
            GLuint list = LoadSkyboxFile(c.file, window);
            ASSERT_EQ(window.Boxes.size(), 1u);
            EXPECT_EQ(window.Boxes[0].Text, c.text);
            EXPECT_EQ(window.Boxes[0].Caption, "Zenivo");
            EXPECT_EQ(window.Boxes[0].Style, platform::BoxStyle::OkCancel);
            if (answer == Answer::Cancel) {
                EXPECT_EQ(list, 0u);
                for (const auto& face : SkyboxFaces) EXPECT_FALSE(face);
            } else {
                EXPECT_NE(list, 0u);
                for (const auto& face : SkyboxFaces) EXPECT_TRUE(face && face->TextureId == 0);
            }
        }
    }
}

TEST_F(SkyboxLoad, LoadOptionsChooseWhoMakesTheMipmaps) {
    Faces("Sky", LongFaceSuffixes);
    // The recording GL has no glTexImage2D; levels made here need it.
    glb::glTexImage2D = [](GLenum, GLint level, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {
        RecordedGLCalls().push_back("glTexImage2D(" + std::to_string(level) + ")");
    };
    // A guard, because a failed ASSERT leaves the test at once and the replaced function pointer
    // would otherwise stay for the tests that follow.
    struct Unbind {
        ~Unbind() { glb::glTexImage2D = nullptr; }
    } unbind;
    const auto count = [](const char* call) {
        // The bracket ends the name, so a longer function name with the same start is not counted.
        const std::string prefix = std::string(call) + "(";
        return std::count_if(RecordedGLCalls().begin(), RecordedGLCalls().end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    struct Case {
        const char* what;
        LoadOptions options;
        bool byGlu;
    };
    // Serial or concurrent reading is crossed with both mipmap makers, which shows that the two
    // options work independently.
    const Case cases[] = {{"the viewer's", {}, false},
                          {"serial with GLU", SerialLoadOptions, true},
                          {"serial with the box filter", {.serialFaces = true}, false},
                          {"together with GLU", {.mipmaps = MipmapMaker::Glu}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeSkyboxFaces();
        // Cleared after the faces are freed, so the counts below belong to this load alone.
        RecordedGLCalls().clear();
        ASSERT_NE(LoadSkybox(Base("Sky"), root, window, c.options), 0u);
        EXPECT_EQ(count("gluBuild2DMipmaps"), c.byGlu ? FaceCount : 0);
        EXPECT_EQ(count("glTexImage2D") > 0, !c.byGlu);
        for (int i = 0; i < FaceCount; ++i) {
            ASSERT_TRUE(SkyboxFaces[i] && SkyboxFaces[i]->Pixels);
            EXPECT_EQ(SkyboxFaces[i]->Pixels[0], 51);
        }
    }
    EXPECT_TRUE(window.Boxes.empty());
}

// A reload of faces of the size already held decodes each into the buffer
// of the face it replaces: no picture-sized block is allocated.
TEST_F(SkyboxLoad, AReloadOfTheSameSizeDecodesIntoTheFacesOwnBuffers) {
    constexpr int Side = 256;
    // Two skies of equal size but different grey, so pixels left over from the first would be
    // noticed.
    for (const auto& [name, level] : {std::pair{"Sky", uint8_t(51)}, std::pair{"Sun", uint8_t(204)}}) {
        picture::Picture pic(Side, Side);
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) pic.set(x, y, level, level, level);
        for (std::string_view suffix : LongFaceSuffixes)
            picture::writeJpeg((root / (std::string(name) + std::string(suffix) + ".jpg")).string(), pic, 95);
    }
    glb::glTexImage2D = [](GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {};
    struct Unbind {
        ~Unbind() { glb::glTexImage2D = nullptr; }
    } unbind;
    ASSERT_NE(LoadSkybox(Base("Sky"), root, window), 0u);
    // Starts after the first load, which has no old buffers to reuse and must allocate its own.
    test_support::AllocationWatch allocations;
    ASSERT_NE(LoadSkybox(Base("Sun"), root, window), 0u);
    // A face takes 256 x 256 x 4 = 262144 bytes. A mipmap chain is about a third of that, so it
    // stays under the limit even when newly allocated.
    EXPECT_LT(allocations.largest(), size_t(Side) * Side * 4);
    for (int i = 0; i < FaceCount; ++i) {
        ASSERT_TRUE(SkyboxFaces[i] && SkyboxFaces[i]->Pixels);
        EXPECT_EQ(SkyboxFaces[i]->Width, Side);
        EXPECT_NEAR(SkyboxFaces[i]->Pixels[0], 204, 1);
        // The third byte of the last pixel; with the first byte above it shows that the decoding
        // filled the buffer from end to end. The tolerance of 1 allows for JPEG loss.
        EXPECT_NEAR(SkyboxFaces[i]->Pixels[size_t(Side) * Side * 4 - 2], 204, 1);
    }
    EXPECT_TRUE(window.Boxes.empty());
}

// Sky_Base is face 2. The workers may have decoded faces 3 to 5 by the time of the question, yet
// only two textures are ever generated, since GL calls wait for each face's turn. The list is
// compiled only after a completed load, so none is asked for.
TEST_F(SkyboxLoad, MissingFaceAnsweredCancelAbandonsTheLoad) {
    Faces("Sky", LongFaceSuffixes);
    fs::remove(root / "Sky_Base.png");
    window.Answers = {Answer::Cancel};
    EXPECT_EQ(LoadSkybox(Base("Sky"), root, window), 0u);
    EXPECT_EQ(window.Boxes.size(), 1u);
    for (const auto& face : SkyboxFaces) EXPECT_FALSE(face);
    // Faces 0 and 1 were uploaded before the question, and deleted with them.
    auto& calls = RecordedGLCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "glGenTextures(1)"), 2);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("glDeleteTextures", 0) == 0; }),
              2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "glGenLists(1)"), 0);
}

TEST_F(SkyboxLoad, CorruptFaceAsksInGerman) {
    Faces("Sky", LongFaceSuffixes);
    // The file is found by name, so the failure comes from reading it. That has to end in the same
    // question as a missing face, not in an exception that leaves the load.
    std::ofstream(root / "Sky_Left.png", std::ios::binary) << "not a picture";
    SystemLanguage = 7;
    ASSERT_NE(LoadSkybox(Base("Sky"), root, window), 0u);
    ASSERT_EQ(window.Boxes.size(), 1u);
    EXPECT_EQ(window.Boxes[0].Text,
              "Fehler beim Laden des Skybox-Bildes \"" + Base("Sky_Left") + "\"\r\nvom Typ BMP, JPG oder TGA.");
}

TEST_F(SkyboxLoad, NoListNameGivesZeroAndKeepsTheFaces) {
    Faces("Sky", LongFaceSuffixes);
    // Makes glGenLists return 0, as GL does when it has no name to give. CompileSkyboxList then
    // returns before glNewList. The result is 0 as after Cancel, but here the face objects stay.
    glb::NextListName = 0;
    EXPECT_EQ(LoadSkybox(Base("Sky"), root, window), 0u);
    for (const auto& face : SkyboxFaces) EXPECT_TRUE(face);
    auto& calls = RecordedGLCalls();
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("glNewList", 0) == 0; }),
        0);
}

TEST_F(SkyboxLoad, ListHoldsTheCubeTable) {
    Faces("Sky", LongFaceSuffixes);
    ASSERT_NE(LoadSkybox(Base("Sky"), root, window), 0u);
    // Drops the calls of the load and restarts the list names, so the log holds only the
    // compilation below. The faces keep their textures.
    glb::InstallRecordingGL();
    // Three different sizes give half extents 1, 2 and 3, so a swapped axis would show: the corner
    // (-1, -1, -1) becomes -1,-2,-3.
    GLuint list = CompileSkyboxList(2, 4, 6);
    EXPECT_EQ(list, 1u);
    // By face, then corner, then the texture coordinate and the vertex, in the order the calls are
    // made.
    const char* face[6][4][2] = {
        {{"0,0", "-1,-2,-3"}, {"0,1", "-1,2,-3"}, {"1,1", "1,2,-3"}, {"1,0", "1,-2,-3"}},
        {{"1,0", "-1,-2,3"}, {"1,1", "-1,2,3"}, {"0,1", "1,2,3"}, {"0,0", "1,-2,3"}},
        {{"0,0", "1,-2,-3"}, {"1,0", "-1,-2,-3"}, {"1,1", "-1,-2,3"}, {"0,1", "1,-2,3"}},
        {{"0,0", "1,2,3"}, {"0,1", "1,2,-3"}, {"1,1", "-1,2,-3"}, {"1,0", "-1,2,3"}},
        {{"0,0", "1,-2,-3"}, {"1,0", "1,-2,3"}, {"1,1", "1,2,3"}, {"0,1", "1,2,-3"}},
        {{"0,0", "-1,-2,3"}, {"0,1", "-1,2,3"}, {"1,1", "-1,2,-3"}, {"1,0", "-1,-2,-3"}},
    };
    std::vector<std::string> expected{"glGenLists(1)", "glNewList(1,4864)"};
    for (int i = 0; i < 6; ++i) {
        expected.push_back("glBindTexture(3553," + std::to_string(SkyboxFaces[i]->TextureId) + ")");
        expected.push_back("glBegin(7)");
        for (auto& v : face[i]) {
            expected.push_back(std::string("glTexCoord2f(") + v[0] + ")");
            expected.push_back(std::string("glVertex3f(") + v[1] + ")");
        }
        expected.push_back("glEnd()");
    }
    expected.push_back("glEndList()");
    EXPECT_EQ(RecordedGLCalls(), expected);
}

// Whether face n may go ahead now, asked without waiting: with a stop
// already requested the wait only checks its condition once.
bool MayGoAheadNow(FaceTurns& turns, int face) {
    std::stop_source stopped;
    stopped.request_stop();
    // The wait returns the value of its condition even when stopped, so true still means that the
    // face may go ahead.
    return turns.MayBuildMipmaps(face, stopped.get_token());
}

// A chain may be made two faces ahead of the GUI thread's turns, no
// further, after every number of finished faces; the test finishes them.
TEST(FaceTurns, ChainsGoAtMostTwoFacesAheadOfTheFinishedOnes) {
    EXPECT_EQ(ChainsAhead(true), 2);
    FaceTurns turns(ChainsAhead(true));
    // After 3 finished faces, for example, faces 0 to 4 may go and face 5 may not, since 5 < 3 + 2
    // is false.
    for (int finished = 0; finished <= FaceCount; ++finished) {
        for (int face = 0; face < FaceCount; ++face)
            EXPECT_EQ(MayGoAheadNow(turns, face), face < finished + 2)
                << "face " << face << " after " << finished << " finished";
        turns.Finished();
    }
    FaceTurns first(ChainsAhead(false)); // the first load: all six at once
    for (int face = 0; face < FaceCount; ++face) EXPECT_TRUE(MayGoAheadNow(first, face)) << face;
}

// A worker waiting for its turn goes on when the GUI thread finishes the
// face that lets it; a stop (an abandoned load) ends a wait that no turn
// would. Both threads are joined, so the results are final.
TEST(FaceTurns, AWaitEndsAtItsTurnOrAtAStop) {
    FaceTurns turns(2);
    // Faces 0 and 1 are within the two allowed ahead, so these calls return at once on the test's
    // own thread. The empty token can never be stopped: a wrong limit would hang here.
    EXPECT_TRUE(turns.MayBuildMipmaps(0, {}));
    EXPECT_TRUE(turns.MayBuildMipmaps(1, {}));
    std::atomic<int> result = -1;
    // 2 < 0 + 2 is false until one face is finished. Whether the thread starts waiting before or
    // after Finished makes no difference, because the count is checked under the lock before any
    // wait.
    std::jthread third([&] { result = turns.MayBuildMipmaps(2, {}); });
    turns.Finished();
    third.join();
    EXPECT_EQ(result, 1);

    std::atomic<int> stopped = -1;
    // The jthread passes its own stop token to the lambda. With one face finished, 5 < 1 + 2 is
    // false and no further turn comes, so only the stop can end this wait.
    std::jthread waiting([&](std::stop_token stop) { stopped = turns.MayBuildMipmaps(5, stop); });
    waiting.request_stop();
    waiting.join();
    EXPECT_EQ(stopped, 0);
}

// The .jpg entry comes first in the order but is a folder and is passed over, there is no .bmp,
// and .png is tried before .tga. The path returned has the spelling found on disk, not the one
// asked for.
TEST(FacePicture, ExtensionsInOrderLetterCaseAside) {
    fs::path root = fs::temp_directory_path() / ("zenivo-face-" + std::to_string(::getpid()));
    fs::create_directories(root / "Sky_Top.jpg"); // a folder is no picture
    // The contents do not matter, as the search goes by name and kind of entry only.
    std::ofstream(root / "sky_top.PNG") << "x";
    std::ofstream(root / "Sky_Top.tga") << "x";
    EXPECT_EQ(fs::path(FindFacePicture((root / "Sky_Top").string())).filename(), "sky_top.PNG");
    EXPECT_EQ(FindFacePicture((root / "Sky_Base").string()), "");
    fs::remove_all(root);
}

} // namespace
} // namespace zenivo
