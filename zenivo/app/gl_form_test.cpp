// TGLForm's rules on the recording backend: a recording window and a
// recording GL table, real face pictures in a temporary Skyboxes folder.
#include <gtest/gtest.h>

#include "gl_form.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gl_binding.h"
#include "pictures/picture.h"
#include "gl_recording.h"
#include "recording_window.h"
#include "skybox.h"
#include "texts.h"

namespace zenivo {
namespace {

namespace fs = std::filesystem;
using glb::RecordedGLCalls;
using platform::Answer;
using platform::BoxStyle;
using platform::Pointer;
using platform::Terminated;

// The degree sign that follows each angle in the expected captions.
const std::string Degree = "\u00B0";

// A fresh fixture is made for each test, so the window and the form start anew. The GL table, the
// loaded faces and the language are global and outlive a test, which is why SetUp puts them back.
class Form : public ::testing::Test {
protected:
    // The form already exists here but has not started: StartView is left to the test, which can
    // still change the folder, the language or the answers first. The GL table is installed again
    // because a test may leave an entry null.
    void SetUp() override {
        glb::InstallRecordingGL();
        FreeSkyboxFaces();
        SystemLanguage = 9;
        // The process number keeps test programs that run side by side out of each other's
        // pictures. Clearing the folder first removes what an earlier process with the same number
        // may have left.
        root = fs::temp_directory_path() / ("zenivo-form-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        form.WorkingFolder = root;
        // With 20 pixels of decoration in height, the outer 640x480 leaves a client area of
        // 640x460, the size the viewport tests expect.
        window.Outer = {3, 5, 640, 480};
        window.Decoration = {0, 20};
        window.Pointer = {700, 600};
    }
    void TearDown() override {
        FreeSkyboxFaces();
        fs::remove_all(root);
    }
    // Writes one width x 2 picture for each face suffix. The caption shows the face width, so
    // skyboxes given different widths can be told apart there.
    void Skybox(const std::string& name, int width = 4) {
        fs::create_directories(root / "Skyboxes");
        picture::Picture pic(width, 2);
        for (std::string_view suffix : LongFaceSuffixes)
            picture::writePng((root / "Skyboxes" / (name + std::string(suffix) + ".png")).string(), pic);
    }
    // The three are made out of name order, so a catalogue that kept the order of creation would
    // not start with Alpha. After sorting, the indexes are Alpha 0, beta 1 and gamma 2, which the
    // switching tests rely on.
    void StartWithThree() {
        Skybox("gamma", 16);
        Skybox("Alpha", 8);
        Skybox("beta", 4);
        form.StartView();
    }
    // On the recording backend the end of the program arrives as a thrown Terminated, so the test
    // runs on and can look at the window afterwards. A run that returns normally gives -1, which
    // no test expects as an exit code.
    int ExitCodeOf(const std::function<void()>& run) {
        try {
            run();
        } catch (const Terminated& end) {
            return end.ExitCode;
        }
        return -1;
    }
    std::string StatusText(const std::string& rest) const { return "Zenivo v1.01          " + rest; }

    fs::path root;
    // Declared before form, which keeps a reference to it: members are built in this order and
    // destroyed in reverse, so the window outlives the form.
    platform::RecordingWindow window;
    TGLForm form{window};
};

TEST_F(Form, StartUpShowsTheFirstSkyboxInNameOrder) {
    StartWithThree();
    EXPECT_EQ(RecordedGLCalls().front(), "glEnable(3553)");
    // Centred with its size kept. The numbers fit a 1280x1024 screen: (1280 - 640) / 2 = 320 and
    // (1024 - 480) / 2 = 272.
    EXPECT_EQ(window.Outer, (Bounds{320, 272, 640, 480}));
    EXPECT_TRUE(window.Shown);
    EXPECT_EQ(form.LastMouseX, 700);
    EXPECT_EQ(form.LastMouseY, 600);
    EXPECT_EQ(form.SkyboxNames.Names(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    ASSERT_GE(window.Captions.size(), 2u);
    // The last caption but one is the notice set while the faces load; the status of the first
    // frame then replaces it.
    EXPECT_EQ(window.Captions[window.Captions.size() - 2], StatusText("loading Alpha..."));
    // The fields are name, face width, heading, pitch and field of view. The heading is not Yaw
    // itself: Yaw 180 is shown as 90, and in a later test 179 as 91, which fits 270 - Yaw.
    EXPECT_EQ(window.Caption(), StatusText("Alpha   8   90" + Degree + "   0" + Degree + "   65" + Degree));
    EXPECT_EQ(window.PointerShape, Pointer::Normal);
}

TEST_F(Form, CentredAgainOnceTheFrameIsKnown) {
    struct Case {
        Bounds movedTo; // where the window is when its frame becomes known
        Bounds after;
    };
    // Only the position decides. In the first row it is still 320, 272, so the size grown by the
    // frame goes back to 640x480; in the second the position differs, so the grown size is left
    // alone too.
    const Case cases[] = {
        {{320, 272, 642, 505}, {320, 272, 640, 480}}, // still where start-up put it
        {{10, 20, 642, 505}, {10, 20, 642, 505}},     // moved meanwhile: left there
    };
    for (const Case& c : cases) {
        // Each case needs its own form, because the remembered start bounds serve for one call of
        // FormFrameKnown only.
        TGLForm fresh{window};
        fresh.WorkingFolder = root;
        Skybox("Sky");
        fresh.StartView();
        ASSERT_EQ(window.Outer, (Bounds{320, 272, 640, 480}));
        window.Outer = c.movedTo;
        fresh.FormFrameKnown();
        EXPECT_EQ(window.Outer, c.after);
        // Back at the start position with the grown size, which the first call would have
        // corrected. The second call must leave it, or a window the user later placed there would
        // be resized.
        window.Outer = {320, 272, 642, 505};
        fresh.FormFrameKnown(); // once only
        EXPECT_EQ(window.Outer, (Bounds{320, 272, 642, 505}));
        // The next case's start-up centres the window with the size it has, so 640x480 must be
        // back first; 642x505 would be centred at another place.
        window.Outer = {3, 5, 640, 480};
    }
}

TEST_F(Form, FramesCallTheListOnly) {
    StartWithThree();
    // Drops the calls made while loading, so that the comparison below covers exactly one frame.
    RecordedGLCalls().clear();
    int swaps = window.SwapCount;
    form.FormPaint();
    // No texture or vertex call may appear: the faces are drawn by the compiled list. The pitch
    // rotation is issued before the yaw, so a vertex is turned by yaw first and then tilted, since
    // GL applies the latest matrix first.
    EXPECT_EQ(RecordedGLCalls(), (std::vector<std::string>{"glDepthMask(0)", "glMatrixMode(5888)", "glLoadIdentity()",
                                                           "glClear(256)", "glRotatef(0,1,0,0)", "glRotatef(180,0,1,0)",
                                                           "glCallList(" + std::to_string(form.SkyboxList) + ")"}));
    EXPECT_EQ(window.SwapCount, swaps + 1);
}

TEST_F(Form, DestroyDeletesTheFaceTexturesBeforeReleasingTheContext) {
    StartWithThree();
    RecordedGLCalls().clear();
    form.FormDestroy();
    int deleted = 0;
    // Counts the calls that begin with this name; the comparison gives 1 or 0. One call is
    // expected for each face.
    for (const std::string& call : RecordedGLCalls()) deleted += call.rfind("glDeleteTextures(", 0) == 0;
    EXPECT_EQ(deleted, FaceCount);
    // The pointers must be null as well, so that the FreeSkyboxFaces in TearDown finds nothing to
    // delete a second time.
    for (const auto& face : SkyboxFaces) EXPECT_EQ(face, nullptr);
    EXPECT_TRUE(window.Released);
}

TEST_F(Form, NothingDrawnBeforeTheFirstLoad) {
    // Gives the field of view its 65 degrees, which is 0 in a form that has not started.
    form.DefaultView();
    RecordedGLCalls().clear();
    form.FormResize();
    // The projection is set even with no skybox loaded, with the client's aspect 640 / 460 =
    // 1.3913. The frame is left out: no model matrix, no list call, no caption and no swap.
    EXPECT_EQ(RecordedGLCalls(),
              (std::vector<std::string>{"glViewport(0,0,640,460)", "glMatrixMode(5889)", "glLoadIdentity()",
                                        "gluPerspective(65,1.3913,0.1,100000)"}));
    EXPECT_TRUE(window.Captions.empty());
    EXPECT_EQ(window.SwapCount, 0);
}

// On a screen scaled by 2 the surface has twice the client's pixels each way;
// the view covers all of it, while the window's rules stay in logical pixels.
TEST_F(Form, ViewportCoversTheScaledSurface) {
    StartWithThree();
    window.Scale = 2;
    RecordedGLCalls().clear();
    form.FormResize();
    ASSERT_GE(RecordedGLCalls().size(), 4u);
    // Twice the 640x460 client each way. The aspect below stays 1.3913 because both sides grow
    // alike.
    EXPECT_EQ(RecordedGLCalls()[0], "glViewport(0,0,1280,920)");
    EXPECT_EQ(RecordedGLCalls()[3], "gluPerspective(65,1.3913,0.1,100000)");
    form.FormKeyPress('p');
    // The scale must not enter here: the window still grows by 8 logical pixels each way and moves
    // by 4.
    EXPECT_EQ(window.Outer, (Bounds{316, 268, 648, 488}));
    // The drag is measured from 700, 600, the pointer position taken at start-up. 40 logical
    // pixels at half a degree each turn Yaw from 180 to 200; counting surface pixels would double
    // the turn.
    form.FormMouseMove({true, false}, 700 + 40, 600);
    EXPECT_EQ(form.Yaw, 200);
}

TEST_F(Form, WithoutAContextNothingReachesGL) {
    Skybox("Sky");
    // Only this entry is null. The others still record, so a GL call that slipped through would
    // show up in the list below.
    glb::glViewport = nullptr;
    form.FormKeyPress('l'); // scans, but loads nothing
    form.FormResize();
    form.FormKeyPress(' ');
    form.FormKeyPress('i');
    EXPECT_EQ(form.SkyboxList, 0u);
    EXPECT_TRUE(RecordedGLCalls().empty());
    ASSERT_EQ(window.Boxes.size(), 1u); // the About box, without a version
    EXPECT_NE(window.Boxes[0].Text.find("OpenGL version: \r\n"), std::string::npos);
}

TEST_F(Form, WithoutGLUTheProgramEndsWithFour) {
    // Module and entry point are global, so both are saved here and put back for the tests that
    // follow.
    void* module = glb::GLUModule;
    glb::GLUModule = &module; // any handle: the recording table stands for the library
    form.CheckGLULibrary("libGLU.so.1");
    EXPECT_TRUE(window.Boxes.empty());
    auto perspective = glb::gluPerspective;
    for (int language : {9, 7}) {
        SystemLanguage = static_cast<uint16_t>(language);
        glb::gluPerspective = nullptr;
        // A new window and form for each language, so that the box count of 1 holds in both
        // passes.
        platform::RecordingWindow w;
        TGLForm f{w};
        EXPECT_EQ(ExitCodeOf([&] { f.CheckGLULibrary("libGLU.so.1"); }), 4);
        ASSERT_EQ(w.Boxes.size(), 1u);
        EXPECT_EQ(w.Boxes[0].Text, language == 7 ? "Kann die GLU-Bibliothek nicht laden: libGLU.so.1."
                                                 : "Sorry, can not load the GLU library libGLU.so.1.");
        EXPECT_EQ(w.Boxes[0].Style, BoxStyle::Error);
    }
    // Now the other half: the entry point is bound again but the library handle is null, and that
    // alone must end the program too.
    glb::gluPerspective = perspective;
    glb::GLUModule = nullptr;
    EXPECT_EQ(ExitCodeOf([&] { form.CheckGLULibrary("libGLU.so.1"); }), 4);
    glb::GLUModule = module;
}

TEST_F(Form, ExitCodesWithTheirTexts) {
    struct Case {
        int language;
        bool folder;
        int code;
        const char* text;
    } cases[] = {
        {9, false, 1, "Sorry, can not find subdirectory 'Skyboxes'."},
        {7, false, 1, "Kann Unterverzeichnis 'Skyboxes' nicht finden."},
        {9, true, 2,
         "Sorry, no skybox pictures found in subdirectory 'Skyboxes'.\r\n\r\n"
         "Need skymap images of type BMP, JPG, PNG or uncompressed TGA.\r\n"},
        {7, true, 2,
         "Kann keine Skybox-Bilder im Unterverzeichnis 'Skyboxes' finden.\r\n\r\n"
         "Gelesen werden Bilder vom Typ BMP, JPG, PNG oder unkomprimierte TGA.\r\n"},
    };
    // Without the folder the code is 1, with an empty one 2, each in both languages. The box must
    // come before the window is shown, so Shown stays false.
    for (const Case& c : cases) {
        fs::remove_all(root / "Skyboxes");
        if (c.folder) fs::create_directories(root / "Skyboxes");
        SystemLanguage = static_cast<uint16_t>(c.language);
        platform::RecordingWindow w;
        TGLForm f{w};
        f.WorkingFolder = root;
        EXPECT_EQ(ExitCodeOf([&] { f.StartView(); }), c.code);
        ASSERT_EQ(w.Boxes.size(), 1u);
        EXPECT_EQ(w.Boxes[0].Text, c.text);
        EXPECT_EQ(w.Boxes[0].Caption, "Zenivo v1.01");
        EXPECT_EQ(w.Boxes[0].Style, BoxStyle::Error);
        EXPECT_FALSE(w.Shown);
    }
}

TEST_F(Form, ALowerCaseFolderIsNamedSkyboxesInTheFaceBox) {
    Skybox("Sky", 8);
    // The scan has to find the folder in another case, while the box still spells it Skyboxes.
    fs::rename(root / "Skyboxes", root / "skyboxes");
    fs::remove(root / "skyboxes" / "Sky_Top.png");
    form.StartView();
    // With no answer prepared, the load goes on after the box: the missing top face does not stop
    // the others from being read and the list from being compiled.
    EXPECT_NE(form.SkyboxList, 0u);
    ASSERT_EQ(window.Boxes.size(), 1u);
    EXPECT_EQ(window.Boxes[0].Text, "error at loading skybox picture \"" + (root / "Skyboxes" / "Sky_Top").string() +
                                        "\"\r\nof type BMP, JPG or TGA.");
    EXPECT_EQ(ImageWidth(SkyboxFaces[0].get()), 8);
}

TEST_F(Form, ScanAndLoadUseTheOneEntryFound) {
    // Beside the Skyboxes folder, another spelling made after it (so listed
    // first on some file systems), as a folder or as a file.
    for (bool otherIsFolder : {true, false}) {
        fs::remove_all(root);
        fs::create_directories(root);
        Skybox("Sky", 8);
        if (otherIsFolder) {
            fs::create_directories(root / "skyboxes");
            // A face under another name: if the scan read this folder, Other would appear in the
            // catalogue; if only the loader did, the faces of Sky would be missing there and boxes
            // would appear.
            picture::writePng((root / "skyboxes" / "Other_Front.png").string(), picture::Picture(4, 2));
        } else {
            std::ofstream(root / "skyboxes") << "x";
        }
        platform::RecordingWindow w;
        TGLForm f{w};
        f.WorkingFolder = root;
        f.StartView();
        EXPECT_EQ(f.SkyboxNames.Names(), std::vector<std::string>{"Sky"}) << otherIsFolder;
        EXPECT_EQ(f.SkyboxFolder, root / "Skyboxes");
        // The text after << is evaluated only when the check fails, so Boxes[0] is never read from
        // an empty list.
        EXPECT_TRUE(w.Boxes.empty()) << w.Boxes[0].Text;
        EXPECT_NE(f.SkyboxList, 0u);
        FreeSkyboxFaces();
    }
}

TEST_F(Form, CancelOnAMissingFaceEndsWithThree) {
    Skybox("Sky");
    fs::remove(root / "Skyboxes" / "Sky_Left.png");
    window.Answers = {Answer::Cancel};
    EXPECT_EQ(ExitCodeOf([&] { form.StartView(); }), 3);
    // One box only: after Cancel no further face is tried.
    EXPECT_EQ(window.Boxes.size(), 1u);
    EXPECT_EQ(window.PointerShape, Pointer::Normal);
}

TEST_F(Form, HeldLeftTurnsAndShowsTheKey) {
    StartWithThree();
    // Left is no menu shortcut, so it is not consumed and goes on to FormKeyDown as a held key.
    EXPECT_FALSE(form.FormShortcut(vk::Left, true, false));
    form.FormKeyDown(vk::Left);
    EXPECT_EQ(window.PointerShape, Pointer::Hidden);
    form.RepeatKeyTimer1Timer();
    form.RepeatKeyTimer1Timer();
    // Each timer tick turns by half a degree while the key is held: 180 - 2 x 0.5 = 179.
    EXPECT_EQ(form.Yaw, 179.0f);
    EXPECT_TRUE(window.Caption().ends_with("   key=37"));
    form.FormKeyUp(vk::Left);
    EXPECT_EQ(form.LastKey, 0);
    // Releasing the key clears LastKey but the caption changes only with a frame; drawn now, it
    // has lost its key suffix.
    form.RenderScene();
    EXPECT_EQ(window.Caption(), StatusText("Alpha   8   91" + Degree + "   0" + Degree + "   65" + Degree));
    size_t captions = window.Captions.size();
    form.RepeatKeyTimer1Timer(); // nothing held, no scrolling: no frame
    EXPECT_EQ(window.Captions.size(), captions);
}

TEST_F(Form, ShortcutsAreConsumedOnlyBare) {
    StartWithThree();
    // Backspace steps back from index 0 and so wraps round to gamma. A consumed key leaves no
    // trace in LastKey.
    EXPECT_TRUE(form.FormShortcut(vk::Back, true, false));
    EXPECT_EQ(form.SkyboxName, "gamma");
    EXPECT_EQ(form.LastKey, 0);
    EXPECT_FALSE(form.FormShortcut(vk::Back, false, false)); // Shift+Backspace
    // Tab is consumed with or without Shift, but not with Ctrl. The press alone changes nothing;
    // full screen is toggled by the release, in FormKeyUp.
    EXPECT_TRUE(form.FormShortcut(vk::Tab, true, false));
    EXPECT_TRUE(form.FormShortcut(vk::Tab, false, false));
    EXPECT_FALSE(form.FormShortcut(vk::Tab, false, true));
    EXPECT_FALSE(form.FullScreen);
    form.FormKeyUp(vk::Tab);
    EXPECT_TRUE(form.FullScreen);

    form.SetView(100, 30, 40);
    EXPECT_TRUE(form.FormShortcut(vk::F8, true, false));
    EXPECT_EQ(form.FieldOfView, 65.0f);
    // The shortcut was consumed, so F8 must not count as held, or the timer would reset the zoom
    // at every tick.
    EXPECT_FALSE(form.KeyStates[vk::F8]);
    form.FormKeyDown(vk::F8); // Shift+F8 is held like any key
    form.FieldOfView = 30;
    form.RepeatKeyTimer1Timer();
    EXPECT_EQ(form.FieldOfView, 65.0f);
}

TEST_F(Form, KeyCommands) {
    StartWithThree();
    form.SetView(100, 30, 40);
    form.FormKeyUp(vk::Home);
    EXPECT_EQ(form.Yaw, 180.0f);
    form.FormKeyUp(vk::End);
    EXPECT_EQ(form.Pitch, 0.0f);
    form.FormKeyUp(vk::Insert);
    EXPECT_EQ(form.FieldOfView, 65.0f);
    form.SetView(100, 30, 40);
    form.FormKeyPress('v');
    EXPECT_EQ(form.Pitch, 0.0f);
    form.FormKeyPress('z');
    EXPECT_EQ(form.FieldOfView, 65.0f);
    form.FormKeyPress('h');
    EXPECT_EQ(form.Yaw, 180.0f);
    form.SetView(100, 30, 40);
    form.ScrollSpeed = 0.1f;
    form.FormKeyPress('r');
    EXPECT_EQ(form.Yaw, 180.0f);
    EXPECT_EQ(form.FieldOfView, 65.0f);
    EXPECT_EQ(form.ScrollSpeed, 0.0f);

    // Each step is 0.02 degrees per tick: two to the right and one back leave 0.02. The next tick
    // adds that to Yaw.
    form.FormKeyPress('d');
    form.FormKeyPress('d');
    form.FormKeyPress('a');
    EXPECT_FLOAT_EQ(form.ScrollSpeed, 0.02f);
    form.RepeatKeyTimer1Timer();
    EXPECT_FLOAT_EQ(form.Yaw, 180.02f);
    form.FormKeyPress('q');
    EXPECT_EQ(form.ScrollSpeed, 0.0f);

    form.FormKeyPress(27);
    EXPECT_TRUE(window.Closed);
}

TEST_F(Form, SkyboxesSwitchWithWrapAround) {
    StartWithThree();
    form.FormKeyPress(' ');
    EXPECT_EQ(form.SkyboxName, "beta");
    form.FormKeyUp(vk::Next);
    EXPECT_EQ(form.SkyboxName, "gamma");
    // From gamma, the last entry, the next one is Alpha again; Prior below goes back over the same
    // edge.
    form.FormKeyUp(vk::Next);
    EXPECT_EQ(form.SkyboxName, "Alpha");
    form.FormKeyUp(vk::Prior);
    EXPECT_EQ(form.SkyboxName, "gamma");
    form.FormKeyPress('9');
    EXPECT_EQ(form.SkyboxName, "Alpha");
    form.FormKeyPress('4');
    EXPECT_EQ(form.SkyboxName, "beta");
    form.FormKeyPress(8);
    EXPECT_EQ(form.SkyboxName, "Alpha");
    EXPECT_EQ(window.Caption(), StatusText("Alpha   8   90" + Degree + "   0" + Degree + "   65" + Degree));
}

TEST_F(Form, APictureFileIsTheOneEntryNamedAfterIt) {
    Skybox("Alpha", 8); // a folder beside it, not looked at
    picture::Picture pano(64, 32);
    for (int x = 0; x < 64; ++x) pano.set(x, 5, 200, uint8_t(x), 9);
    // Only the last extension is cut off, so the name keeps its inner dot: Dunes.pano. The 64
    // pixel wide picture gives faces 16 wide, a quarter of it.
    form.SkyboxFile = root / "Dunes.pano.bmp";
    picture::writeByExtension(form.SkyboxFile.string(), pano);
    form.StartView();
    EXPECT_EQ(window.Captions[window.Captions.size() - 2], "Zenivo v1.01          loading Dunes.pano...");
    EXPECT_EQ(window.Caption(), StatusText("Dunes.pano   16   90" + Degree + "   0" + Degree + "   65" + Degree));
    form.OpenPopupMenu();
    ASSERT_EQ(window.MenusShown.size(), 1u);
    ASSERT_EQ(window.MenusShown[0].Items[0].Items.size(), 1u);
    EXPECT_EQ(window.MenusShown[0].Items[0].Items[0].Caption, "Dunes.pano");
    // Next wraps round to the single entry, and the reload must stay with the file instead of
    // turning to the folder beside it.
    form.FormKeyPress(' ');
    form.FormKeyUp(vk::F5);
    EXPECT_EQ(form.SkyboxName, "Dunes.pano");
    EXPECT_EQ(form.SkyboxNames.Count(), 1);
    EXPECT_TRUE(window.Boxes.empty());
    // The faces are made in memory; none may be written to the Skyboxes folder.
    EXPECT_EQ(fs::exists(root / "Skyboxes" / "Dunes.pano_Front.png"), false);
}

TEST_F(Form, APictureThatCannotBeReadCancelledEndsWithThree) {
    form.SkyboxFile = root / "missing.jpg";
    window.Answers = {Answer::Cancel};
    EXPECT_EQ(ExitCodeOf([&] { form.StartView(); }), 3);
    ASSERT_EQ(window.Boxes.size(), 1u);
    EXPECT_EQ(window.Boxes[0].Text,
              "error at loading skybox picture \"" + form.SkyboxFile.string() + "\"\r\nno such file");
}

TEST_F(Form, ReloadSeesNewSkyboxesAndAMissingFolderEndsWithOne) {
    StartWithThree();
    Skybox("aardvark");
    form.FormKeyUp(vk::F5);
    EXPECT_EQ(form.SkyboxNames.Count(), 4);
    // In plain byte order the capital A of Alpha would come first, so this also shows that the
    // sorting ignores case.
    EXPECT_EQ(form.SkyboxName, "aardvark"); // index 0 of the new list
    form.FormKeyPress('l');
    // A rebuilt menu may hold its items at a new address, so the pointer has to be set again to
    // the present first item.
    EXPECT_EQ(form.SelectSkyboxItem, &form.PopupMenu1.Items.front());
    fs::remove_all(root / "Skyboxes");
    // Opening the menu scans the folder again, so its loss ends the program here just as at
    // start-up.
    EXPECT_EQ(ExitCodeOf([&] { form.OpenPopupMenu(); }), 1);
}

TEST_F(Form, MouseDragsAndWheel) {
    StartWithThree();
    form.FormMouseDown(MouseButton::Left);
    EXPECT_EQ(window.PointerShape, Pointer::Hidden);
    // With no button down the move only records the position from which the next drag is measured.
    form.FormMouseMove({}, 100, 100);
    // 20 pixels across at 0.5 degrees give 190, and 8 down at 0.25 give a pitch of 2. The next
    // move, 892 pixels down, would add 223 and is held at 80; the caption shows the pitch with its
    // sign reversed.
    form.FormMouseMove({true, false}, 120, 108);
    EXPECT_EQ(form.Yaw, 190.0f);
    EXPECT_EQ(form.Pitch, 2.0f);
    form.FormMouseMove({true, false}, 120, 1000);
    EXPECT_EQ(form.Pitch, 80.0f);
    EXPECT_NE(window.Caption().find("   -80" + Degree + "   "), std::string::npos);
    form.FormMouseUp(MouseButton::Left);
    EXPECT_EQ(window.PointerShape, Pointer::Normal);

    // With the other button 25 pixels across set a scroll speed of 0.5, so 0.02 for each pixel.
    form.FormMouseMove({false, true}, 145, 1000);
    EXPECT_EQ(form.ScrollSpeed, 0.5f);

    // A notch of 120 changes the field of view by 1.2 degrees: 65 becomes 63.8. Below, 169 + 1.2
    // is held at 170 and 11 - 2.4 at 10.
    form.FormMouseWheel(120);
    EXPECT_FLOAT_EQ(form.FieldOfView, 63.8f);
    form.FieldOfView = 169;
    form.FormMouseWheel(-120);
    EXPECT_EQ(form.FieldOfView, 170.0f);
    form.FieldOfView = 11;
    form.FormMouseWheel(240);
    EXPECT_EQ(form.FieldOfView, 10.0f);
}

TEST_F(Form, FullScreenFollowsTheCheckMark) {
    StartWithThree();
    form.OpenPopupMenu();
    // A key held during the switch must not stay marked as down, or the view would go on turning
    // if its release never arrived.
    form.FormKeyDown(vk::Up);
    // The switch has to read the pointer position again; otherwise the next drag would be measured
    // from the old one and the view would jump.
    window.Pointer = {10, 20};
    form.FormDblClick();
    EXPECT_TRUE(form.FullScreen);
    EXPECT_TRUE(window.FullScreenState);
    EXPECT_FALSE(window.CaptionStyle);
    EXPECT_EQ(window.PointerShape, Pointer::Hidden);
    EXPECT_FALSE(form.KeyStates[vk::Up]);
    EXPECT_EQ(form.LastMouseX, 10);
    EXPECT_EQ(window.FrontCount, 1);
    // Looks the item up anew at each call and returns a copy, so no pointer is kept into a menu
    // that may be rebuilt.
    auto fullScreenItem = [&] {
        for (const auto& item : form.PopupMenu1.Items)
            if (item.Name == "ViewFullScreen") return item;
        return platform::MenuItem{};
    };
    EXPECT_TRUE(fullScreenItem().Checked);
    form.FormKeyPress('f');
    EXPECT_FALSE(fullScreenItem().Checked);
    EXPECT_FALSE(window.FullScreenState);
    EXPECT_TRUE(window.CaptionStyle);
    EXPECT_EQ(window.PointerShape, Pointer::Normal);
    form.FormKeyPress(7);
    EXPECT_TRUE(form.FullScreen);
    form.FormKeyPress(13);
    EXPECT_FALSE(form.FullScreen);
    form.FormShortcut(vk::F6, true, false);
    EXPECT_TRUE(fullScreenItem().Checked);
}

TEST_F(Form, CentreGrowAndShrink) {
    StartWithThree();
    window.Outer = {10, 10, 484, 204};
    form.FormKeyPress('c');
    EXPECT_EQ(window.Outer, (Bounds{398, 410, 484, 204}));
    form.FormKeyPress('p');
    EXPECT_EQ(window.Outer, (Bounds{394, 406, 492, 212}));
    // The first shrink undoes the growth to 484x204. The size then stops at 480x200, with the
    // position as the first shrink left it, and further steps change nothing.
    for (int i = 0; i < 4; ++i) form.FormKeyPress('o');
    EXPECT_EQ(window.Outer, (Bounds{398, 410, 480, 200}));
    // One growth and four shrinks: each pauses and repaints, even those that no longer change the
    // size. Centring does neither.
    EXPECT_EQ(window.Pauses, std::vector<int>(5, 11));
    EXPECT_EQ(window.RepaintCount, 5);
}

// The captions of a shown menu's items, "" for a separator.
std::vector<std::string> Captions(const platform::Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.Items) out.push_back(item.IsSeparator() ? std::string() : std::string(item.Caption));
    return out;
}

TEST_F(Form, PopupMenuIsRebuiltNotDuplicated) {
    StartWithThree();
    // The third entry of the submenu, gamma. The returned pointer must lie in the menu being
    // shown, since its Click is what runs.
    window.ChooseFromMenu = [](const platform::Menu& menu) { return &menu.Items[0].Items[2]; };
    form.OpenPopupMenu();
    EXPECT_EQ(form.SkyboxName, "gamma");
    window.ChooseFromMenu = nullptr;
    form.OpenPopupMenu();
    ASSERT_EQ(window.MenusShown.size(), 2u);
    for (const auto& menu : window.MenusShown) {
        // The same 13 items at both openings: a rebuild that only added to the old menu would show
        // more the second time.
        ASSERT_EQ(menu.Items.size(), 13u);
        EXPECT_EQ(Captions(menu),
                  (std::vector<std::string>{"Select Skybox", "Next Skybox", "Previous Skybox", "", "Scroll Left",
                                            "Scroll Right", "", "Full Screen", "Look Horizontal", "Reset Zoom",
                                            "Reset View", "", "About"}));
        ASSERT_EQ(menu.Items[0].Items.size(), 3u);
        EXPECT_EQ(menu.Items[0].Items[1].Caption, "beta");
        EXPECT_FALSE(menu.Items[0].Items[1].Checked);
        EXPECT_EQ(menu.Items[1].Caption, "Next Skybox");
        EXPECT_EQ(menu.Items[2].ShortcutText, "Backspace");
        EXPECT_TRUE(menu.Items[3].IsSeparator());
        EXPECT_EQ(menu.Items[12].Caption, "About");
    }
}

TEST_F(Form, EveryMenuItemHasAClick) {
    StartWithThree();
    form.BuildSkyboxMenu();
    int items = 0;
    // The lambda receives itself as an argument because it cannot name itself, and it needs the
    // written return type because it calls itself before one could be deduced.
    auto check = [&](const std::vector<platform::MenuItem>& list, auto& self) -> void {
        for (const auto& item : list) {
            if (item.IsSubmenu)
                self(item.Items, self);
            else if (!item.IsSeparator()) {
                EXPECT_TRUE(item.Click) << item.Caption;
                ++items;
            }
        }
    };
    check(form.PopupMenu1.Items, check);
    // Nine commands, which are the 13 items less the submenu and three separators, and the three
    // skyboxes in the submenu.
    EXPECT_EQ(items, 9 + 3);
}

TEST_F(Form, MenuItemsRunTheirClickHandlers) {
    StartWithThree();
    auto choose = [&](const std::string& name) {
        // The item is found by its name, which does not depend on the language of the captions.
        // The name is captured by copy because the window keeps this function after choose
        // returns.
        window.ChooseFromMenu = [name](const platform::Menu& menu) -> const platform::MenuItem* {
            for (const auto& item : menu.Items)
                if (item.Name == name) return &item;
            return nullptr;
        };
        form.OpenPopupMenu();
    };
    choose("ShowNextSkybox");
    EXPECT_EQ(form.SkyboxName, "beta");
    choose("ShowPreviousSkybox");
    EXPECT_EQ(form.SkyboxName, "Alpha");
    choose("MenuScrollRight");
    EXPECT_EQ(form.ScrollSpeed, 0.02f);
    choose("MenuScrollLeft");
    // Compared with a tolerance, as adding and subtracting 0.02 in floats need not give exactly 0.
    EXPECT_NEAR(form.ScrollSpeed, 0.0f, 1e-6);
    form.SetView(100, 30, 40);
    choose("LookHorizontal1");
    EXPECT_EQ(form.Pitch, 0.0f);
    choose("ResetZoom");
    EXPECT_EQ(form.FieldOfView, 65.0f);
    choose("ResetView");
    EXPECT_EQ(form.Yaw, 180.0f);
    choose("ViewFullScreen");
    EXPECT_TRUE(form.FullScreen);
    choose("MenuAbout");
    ASSERT_EQ(window.Boxes.size(), 1u);
    EXPECT_EQ(window.Boxes[0].Style, BoxStyle::Plain);
}

TEST_F(Form, GermanMenu) {
    // Replaces the English that SetUp chose, and does so before start-up, so that the whole run is
    // in German.
    SystemLanguage = 7;
    StartWithThree();
    form.OpenPopupMenu();
    EXPECT_EQ(Captions(window.MenusShown.back()),
              (std::vector<std::string>{"W\u00E4hle Skybox", "N\u00E4chste Skybox", "Vorherige Skybox", "",
                                        "Nach links drehen", "Nach rechts drehen", "", "Gesamter Bildschirm",
                                        "Horizontalblick", "Zoom r\u00FCcksetzen", "Ansicht r\u00FCcksetzen", "",
                                        "\u00DCber"}));
}

TEST_F(Form, AboutBoxShowsTheContextsVersion) {
    StartWithThree();
    form.FormKeyPress('i');
    // The key i and F10 lead to the same box, one through FormKeyPress and the other through the
    // shortcut.
    form.FormShortcut(vk::F10, true, false);
    ASSERT_EQ(window.Boxes.size(), 2u);
    EXPECT_EQ(window.Boxes[0].Text, AboutText(9, "1.4 Recording", 4096));
    EXPECT_EQ(window.Boxes[0].Caption, "Zenivo v1.01");
    EXPECT_EQ(window.Boxes[0].Style, BoxStyle::Plain);
}

TEST_F(Form, TimerScrollsOnBehindABox) {
    StartWithThree();
    form.ScrollSpeed = 0.5f;
    // Runs one timer tick while the box is open, as the held-key timer does in the program. That
    // tick alone must turn the view: 180 + 0.5 = 180.5.
    window.DuringBox = [&] { form.RepeatKeyTimer1Timer(); };
    form.ShowAbout();
    EXPECT_EQ(form.Yaw, 180.5f);
}

} // namespace
} // namespace zenivo
