/*
 * Drives the window framework against a fake platform that turns calls into lines of text, so
 * tests can compare the exact order of set-up, drawing and teardown. A test scripts the box
 * answers, events and failures, calls run(), then reads the log, often from a chosen entry on. The
 * scene callbacks write to the same log through a global pointer, which must name the platform
 * under test before run() starts. A script need not end in a quit, because the fake supplies one
 * when its events are used up.
 */
#include "framework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>

namespace {

// The platform as a log of calls, with scripted answers, events and failures.
struct RecordingPlatform : Platform {
    std::vector<std::string> log;
    std::vector<MessageBox> shown; // every box, buttons and icon included
    // Used front first, one for each box shown, plain reports included.
    std::deque<Answer> answers;
    std::deque<std::optional<Event>> events; // nullopt: nothing pending on that turn
    // The default list has no 640 x 480 mode at 16 bits, so a test that wants full screen to
    // succeed must replace it.
    std::vector<DisplayMode> modes{{1280, 1024, 24, 0}};
    // An entry has to equal the whole logged line. For createWindow that includes title, size,
    // mode and pixel format.
    std::set<std::string> failing; // names of calls that fail
    bool drawResult = true;
    bool modeTakesEffect = true; // whether a full-screen window gets its mode when shown
    bool fullscreenWindow = false;
    Message windowFailure = Message::WindowCreationFailed; // why a failing createWindow made none
    // Counts windows made, not windows open: destroyWindow leaves it alone.
    int windows = 0;
    // Window and context share this one address, as the tests only care whether a handle is null.
    int tag = 0; // handles are addresses of this

    bool ok(const std::string& call) {
        // Logged before the outcome is decided, so a failing call appears in the log as well.
        log.push_back(call);
        return failing.count(call) == 0;
    }
    Answer showMessage(const MessageBox& box, WindowHandle owner) override {
        log.push_back(std::string(owner ? "owned box " : "box ") + box.caption + ": " + box.text);
        shown.push_back(box);
        // Ok is neither Yes nor No. It suits plain reports, but at the start question it leaves
        // full screen on, and at the refused-mode question it counts as a failure.
        if (answers.empty()) return Answer::Ok;
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    bool registerClass() override { return ok("registerClass"); }
    bool unregisterClass() override { return ok("unregisterClass"); }
    // Not logged, so expected logs show no trace of the mode lookup.
    std::vector<DisplayMode> displayModes() override { return modes; }
    void restoreDisplayMode(WindowHandle) override { log.push_back("restoreDisplayMode"); }
    void showCursor(bool shown) override { log.push_back(shown ? "showCursor" : "hideCursor"); }
    // Packs the whole request into one line, so a single string comparison covers every part of
    // it. The mode index appears for full screen only; a windowed request has no mode from the
    // list.
    NewWindow createWindow(const WindowRequest& s) override {
        const std::string how = s.fullscreen ? "fullscreen mode " + std::to_string(s.mode.index) : "windowed";
        const bool made =
            ok("createWindow " + std::string(s.title) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) +
               " " + how + " colour " + std::to_string(s.pixelFormat.colorBits) + " depth " +
               std::to_string(s.pixelFormat.depthBits) + (s.pixelFormat.doubleBuffer ? " double" : " single"));
        if (made) ++windows;
        fullscreenWindow = s.fullscreen;
        return {made ? &tag : nullptr, windowFailure};
    }
    bool showWindow(WindowHandle) override {
        log.push_back("showWindow");
        // Only a full-screen window can fail here, so the windowed retry that follows succeeds
        // with the same flag still set.
        return modeTakesEffect || !fullscreenWindow;
    }
    bool destroyWindow(WindowHandle) override { return ok("destroyWindow"); }
    ContextHandle createContext(WindowHandle) override { return ok("createContext") ? &tag : nullptr; }
    // Releasing is makeCurrent with a null context. It gets a name of its own so that a test can
    // fail one without the other.
    bool makeCurrent(WindowHandle, ContextHandle c) override { return ok(c ? "makeCurrent" : "releaseCurrent"); }
    bool deleteContext(ContextHandle) override { return ok("deleteContext"); }
    void swapBuffers(WindowHandle) override { log.push_back("swap"); }
    bool pollEvent(Event& event) override {
        if (events.empty()) {
            // Guarantees that the loop ends. 77 differs from the statuses 0 and 1, so a test can
            // tell this ending from a normal one.
            event = {EventKind::Quit, 77}; // the script ran out
            return true;
        }
        std::optional<Event> next = events.front();
        events.pop_front();
        // On an idle turn the caller's event is left untouched, and false sends the loop on to
        // drawing.
        if (next) event = *next;
        return next.has_value();
    }
    void postQuit(int code) override {
        log.push_back("postQuit " + std::to_string(code));
        // Goes to the front, so the quit is the very next event read and whatever the script still
        // holds is never reached.
        events.push_front(Event{EventKind::Quit, code});
    }
    void holdOffScreenSaver(bool held) override { log.push_back(held ? "holdOffScreenSaver" : "allowScreenSaver"); }
};

// Scene holds plain function pointers, which cannot carry an object, so the callbacks find their
// log here. A test that makes its own platform must point this at it first.
RecordingPlatform* current = nullptr;
bool init() { return current->ok("initScene"); }
bool draw() {
    current->log.push_back("drawScene");
    return current->drawResult;
}
void resize(int w, int h) { current->log.push_back("resizeScene " + std::to_string(w) + "x" + std::to_string(h)); }

const std::optional<Event> idle = std::nullopt;
Event key(EventKind kind, int code) { return {kind, code}; }

struct FrameworkTest : ::testing::Test {
    RecordingPlatform platform;
    // Declared after platform because members are built in that order and the framework keeps a
    // reference to it.
    Framework framework{platform, {init, draw, resize}};
    void SetUp() override { current = &platform; }

    // The log from the first entry that starts with prefix on.
    std::vector<std::string> from(const std::string& prefix, std::size_t skip = 0) {
        // skip is only counted down on a match, since the prefix is tested first: with skip = 1
        // the second matching entry starts the result. Without a match the result is empty.
        for (std::size_t i = 0; i < platform.log.size(); ++i)
            if (platform.log[i].rfind(prefix, 0) == 0 && skip-- == 0)
                return {platform.log.begin() + i, platform.log.end()};
        return {};
    }
};

// The prefix "box" rather than "owned box" also asserts that the question is shown without an
// owner window.
const std::string startQuestion = "box Start FullScreen?: Would You Like To Run In Fullscreen Mode?";
const std::string refusedQuestion =
    "box OPENGL: The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?";
const std::string windowed = "createWindow QUORVIN TUTORIALS 640x480 windowed colour 16 depth 16 double";
// The context must be released before it is deleted, and deleted before its window goes. Full
// screen puts restoreDisplayMode and showCursor in front of these.
const std::vector<std::string> windowedTeardown = {"releaseCurrent", "deleteContext", "destroyWindow",
                                                   "unregisterClass"};

} // namespace

// A shown box as the user sees it: caption, text, buttons, icon.
std::string seen(const MessageBox& box) {
    // Both tables are indexed by the enum values, so their order has to follow that of Buttons and
    // Icon.
    const char* buttons[] = {"Ok", "YesNo"};
    const char* icons[] = {"no icon", "question", "exclamation", "stop", "information"};
    return std::string(box.caption) + ": " + box.text + " [" + buttons[int(box.buttons)] + ", " + icons[int(box.icon)] +
           "]";
}

// Two runs together bring up the start question, the refusal and all four teardown reports. The
// boxes are then compared as one list, in the order shown.
TEST_F(FrameworkTest, QuestionsAndReportsCarryTheirButtonsAndIcons) {
    // Yes to full screen, a refused mode, No to windowed mode.
    platform.answers = {Answer::Yes, Answer::No};
    // The default modes lack the one asked for, so the second answer meets the refusal. The
    // closing report finds no answer left and gets Ok.
    EXPECT_EQ(framework.run(), 0);
    // Every failure of the teardown.
    RecordingPlatform p;
    // Without this switch the second framework's scene calls would land in the first platform's
    // log.
    current = &p;
    Framework f{p, {init, draw, resize}};
    p.answers = {Answer::No};
    p.failing = {"releaseCurrent", "deleteContext", "destroyWindow", "unregisterClass"};
    p.events = {Event{EventKind::Close}};
    // Teardown failures are reported but do not change the exit status, which stays the quit code.
    EXPECT_EQ(f.run(), 0);
    // run() never raises this message, so it is reported directly. The window is already gone by
    // now, so the box has no owner in spite of the true.
    f.report(Message::PictureMissing, true);
    std::vector<std::string> boxes;
    for (const auto* shown : {&platform.shown, &p.shown})
        for (const MessageBox& box : *shown) boxes.push_back(seen(box));
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "Start FullScreen?: Would You Like To Run In Fullscreen Mode? [YesNo, question]",
                         "OPENGL: The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed "
                         "Mode Instead? [YesNo, exclamation]",
                         "ERROR: Program Will Now Close. [Ok, stop]",
                         "Start FullScreen?: Would You Like To Run In Fullscreen Mode? [YesNo, question]",
                         "SHUTDOWN ERROR: Release Of DC And RC Failed. [Ok, information]",
                         "SHUTDOWN ERROR: Release Rendering Context Failed. [Ok, information]",
                         "SHUTDOWN ERROR: Could Not Release hWnd. [Ok, information]",
                         "SHUTDOWN ERROR: Could Not Unregister Class. [Ok, information]",
                         "ERROR: Error loading jpg file. [Ok, no icon]",
                     }));
}

TEST(ExactMode, OnlyTheVeryModeAskedForCounts) {
    // Each of the later decoys misses in one property: 24 bits, height 400, width 800. Only index
    // 4 matches in all three.
    const std::vector<DisplayMode> modes = {
        {1280, 1024, 24, 0}, {640, 480, 24, 1}, {640, 400, 16, 2}, {800, 480, 16, 3}, {640, 480, 16, 4}};
    const auto found = exactMode(modes, 640, 480, 16);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->index, 4);
    // An empty list, no near match at all, and near misses that include width and height swapped.
    for (const auto& list : {std::vector<DisplayMode>{}, std::vector<DisplayMode>{{1280, 1024, 24, 0}},
                             std::vector<DisplayMode>{{640, 480, 24, 0}, {640, 480, 32, 1}, {480, 640, 16, 2}}})
        EXPECT_FALSE(exactMode(list, 640, 480, 16));
}

TEST_F(FrameworkTest, NoStartsWindowedAndEscapeEndsWithZero) {
    platform.answers = {Answer::No};
    // The first idle turn draws and swaps once. Escape then posts a quit that overtakes the last
    // idle, so there is no second drawScene.
    platform.events = {idle, key(EventKind::KeyDown, vk::escape), idle};
    EXPECT_EQ(framework.run(), 0);
    std::vector<std::string> expected = {
        startQuestion,         "registerClass", windowed,    "createContext", "makeCurrent", "showWindow",
        "resizeScene 640x480", "initScene",     "drawScene", "swap",          "postQuit 0"};
    expected.insert(expected.end(), windowedTeardown.begin(), windowedTeardown.end());
    EXPECT_EQ(platform.log, expected);
}

// The mode is found at index 1, which must reach createWindow. At the end the display and cursor
// are restored before any handle is released.
TEST_F(FrameworkTest, YesWithTheModeStartsFullScreenAndRestoresFirstAtTheEnd) {
    platform.answers = {Answer::Yes};
    platform.modes = {{1280, 1024, 24, 0}, {640, 480, 16, 1}};
    // Close is read before the first idle turn, so this log holds neither drawScene nor swap.
    platform.events = {Event{EventKind::Close}};
    EXPECT_EQ(framework.run(), 0);
    EXPECT_EQ(from("registerClass"),
              (std::vector<std::string>{
                  "registerClass", "hideCursor",
                  "createWindow QUORVIN TUTORIALS 640x480 fullscreen mode 1 colour 16 depth 16 double", "createContext",
                  "makeCurrent", "showWindow", "resizeScene 640x480", "initScene", "postQuit 0", "restoreDisplayMode",
                  "showCursor", "releaseCurrent", "deleteContext", "destroyWindow", "unregisterClass"}));
}

// The mode is looked up before the cursor is hidden, so a refusal at this point leaves no
// hideCursor in the log and nothing to restore.
TEST_F(FrameworkTest, RefusedModeAsksAndYesGoesOnWindowed) {
    platform.answers = {Answer::Yes, Answer::Yes};
    platform.events = {Event{EventKind::Close}};
    EXPECT_EQ(framework.run(), 0);
    EXPECT_EQ(from("registerClass"),
              (std::vector<std::string>{"registerClass", refusedQuestion, windowed, "createContext", "makeCurrent",
                                        "showWindow", "resizeScene 640x480", "initScene", "postQuit 0",
                                        "releaseCurrent", "deleteContext", "destroyWindow", "unregisterClass"}));
}

TEST_F(FrameworkTest, RefusedModeAnsweredOtherwiseClosesTheProgram) {
    // No is the user's choice; a box that could not be shown is a failure.
    for (auto [answer, status] : {std::pair{Answer::No, 0}, std::pair{Answer::None, 1}}) {
        // Each case needs a fresh platform and framework, since a run uses up the answers and
        // leaves its state behind.
        RecordingPlatform p;
        current = &p;
        Framework f{p, {init, draw, resize}};
        p.answers = {Answer::Yes, answer};
        // Only an explicit No marks the end as the user's own choice; None leaves the mark unset
        // and so gives 1.
        EXPECT_EQ(f.run(), status);
        EXPECT_EQ(p.log, (std::vector<std::string>{startQuestion, "registerClass", refusedQuestion,
                                                   "box ERROR: Program Will Now Close."}));
    }
}

// Here the mode is in the list, but showing the window reveals that it was not applied. The
// full-screen window is torn down completely before the question, and Yes then starts again from
// registerClass.
TEST_F(FrameworkTest, AModeThatDoesNotTakeEffectIsRefusedOnceTheWindowIsGone) {
    const std::vector<std::string> fullscreenTeardown = {"restoreDisplayMode", "showCursor",    "releaseCurrent",
                                                         "deleteContext",      "destroyWindow", "unregisterClass"};
    for (Answer answer : {Answer::Yes, Answer::No}) {
        RecordingPlatform p;
        current = &p;
        Framework f{p, {init, draw, resize}};
        p.answers = {Answer::Yes, answer};
        p.modes = {{640, 480, 16, 3}};
        p.modeTakesEffect = false;
        p.events = {Event{EventKind::Close}};
        // Both answers end in 0 by different routes: Yes through the quit code of the windowed
        // run, No through the declined mark.
        EXPECT_EQ(f.run(), 0);
        std::vector<std::string> expected = {"showWindow"};
        expected.insert(expected.end(), fullscreenTeardown.begin(), fullscreenTeardown.end());
        expected.push_back(refusedQuestion);
        if (answer == Answer::Yes) {
            const std::vector<std::string> windowedRun = {"registerClass", windowed,     "createContext",
                                                          "makeCurrent",   "showWindow", "resizeScene 640x480",
                                                          "initScene",     "postQuit 0"};
            expected.insert(expected.end(), windowedRun.begin(), windowedRun.end());
            expected.insert(expected.end(), windowedTeardown.begin(), windowedTeardown.end());
        } else {
            expected.push_back("box ERROR: Program Will Now Close.");
        }
        // std::find stops at the first showWindow, the full-screen one, although the Yes case logs
        // a second for the windowed retry.
        EXPECT_EQ(std::vector<std::string>(std::find(p.log.begin(), p.log.end(), "showWindow"), p.log.end()), expected);
        EXPECT_EQ(f.windowHandle, nullptr);
    }
}

// Walks through the steps of opening a full-screen window and fails each in turn. Only what
// already exists is released, and the error box is the last entry.
TEST_F(FrameworkTest, CreationFailureTearsDownBeforeItsReport) {
    struct Case {
        std::string failing;
        std::vector<std::string> after; // from the failing call on
        Message windowFailure = Message::WindowCreationFailed;
    };
    const std::string restore[] = {"restoreDisplayMode", "showCursor"};
    // The teardown grows with the progress made. A failed registerClass undoes nothing; a failed
    // createWindow has no handles to release; a failed createContext has a window but no context;
    // from makeCurrent on, both are released.
    const Case cases[] = {
        {"registerClass", {"registerClass", "box ERROR: Failed To Register The Window Class."}},
        {"createWindow", {"restoreDisplayMode", "showCursor", "unregisterClass", "box ERROR: Window Creation Error."}},
        {"createWindow",
         {"restoreDisplayMode", "showCursor", "unregisterClass", "box ERROR: Can't Find A Suitable PixelFormat."},
         Message::PixelFormatNotFound},
        {"createContext",
         {"createContext", "restoreDisplayMode", "showCursor", "destroyWindow", "unregisterClass",
          "box ERROR: Can't Create A GL Rendering Context."}},
        {"makeCurrent",
         {"makeCurrent", "restoreDisplayMode", "showCursor", "releaseCurrent", "deleteContext", "destroyWindow",
          "unregisterClass", "box ERROR: Can't Activate The GL Rendering Context."}},
        {"initScene",
         {"initScene", "restoreDisplayMode", "showCursor", "releaseCurrent", "deleteContext", "destroyWindow",
          "unregisterClass", "box ERROR: Initialization Failed."}},
    };
    for (const Case& c : cases) {
        RecordingPlatform p;
        current = &p;
        Framework f{p, {init, draw, resize}};
        p.answers = {Answer::Yes};
        p.modes = {{640, 480, 16, 0}};
        p.windowFailure = c.windowFailure;
        // The fake matches complete log lines, so the short name in the table is widened to the
        // full request before use.
        p.failing = {c.failing == "createWindow"
                         ? "createWindow QUORVIN TUTORIALS 640x480 fullscreen mode 0 colour 16 depth 16 double"
                         : c.failing};
        EXPECT_EQ(f.run(), 1) << c.failing;
        // Compares as many entries from the end as the case lists, so the steps before the failure
        // need not be repeated in the table.
        std::vector<std::string> tail(p.log.end() - c.after.size(), p.log.end());
        EXPECT_EQ(tail, c.after) << c.failing;
        ASSERT_FALSE(p.shown.empty());
        EXPECT_EQ(p.shown.back().buttons, Buttons::Ok) << c.failing;
        EXPECT_EQ(p.shown.back().icon, Icon::Exclamation) << c.failing;
        // Handles must be null after a failure, since a stale one would be released again by a
        // later teardown.
        EXPECT_EQ(f.windowHandle, nullptr);
        EXPECT_EQ(f.renderContext, nullptr);
    }
}

TEST_F(FrameworkTest, ReleaseFailuresAreReportedAndTheTeardownGoesOn) {
    platform.answers = {Answer::No};
    // Every release step fails, so each is followed by its box and then by the next step.
    platform.failing = {"releaseCurrent", "deleteContext", "destroyWindow", "unregisterClass"};
    platform.events = {Event{EventKind::Close}};
    EXPECT_EQ(framework.run(), 0);
    EXPECT_EQ(from("postQuit"), (std::vector<std::string>{
                                    "postQuit 0", "releaseCurrent", "box SHUTDOWN ERROR: Release Of DC And RC Failed.",
                                    "deleteContext", "box SHUTDOWN ERROR: Release Rendering Context Failed.",
                                    "destroyWindow", "box SHUTDOWN ERROR: Could Not Release hWnd.", "unregisterClass",
                                    "box SHUTDOWN ERROR: Could Not Unregister Class."}));
    // Cleared even though the release failed: a handle is given up once its release has been
    // tried.
    EXPECT_EQ(framework.windowHandle, nullptr);
    EXPECT_EQ(framework.renderContext, nullptr);
}

TEST_F(FrameworkTest, MinimisedStopsDrawingButNotSwapping) {
    platform.answers = {Answer::No};
    // The first idle turn draws and swaps, the two while minimised only swap, and the one after
    // restoring draws again. That makes two drawScene and four swap entries.
    platform.events = {idle, Event{EventKind::Activate, 1}, idle, idle, Event{EventKind::Activate, 0},
                       idle, Event{EventKind::Close}};
    framework.run();
    EXPECT_EQ(from("initScene"), (std::vector<std::string>{"initScene", "drawScene", "swap", "swap", "swap",
                                                           "drawScene", "swap", "postQuit 0", "releaseCurrent",
                                                           "deleteContext", "destroyWindow", "unregisterClass"}));
}

TEST_F(FrameworkTest, FalseFromDrawSceneEndsWithoutSwapping) {
    platform.answers = {Answer::No};
    platform.drawResult = false;
    // One idle turn is enough: the false result ends the loop before the swap, and with no quit
    // event read the status keeps its initial 0.
    platform.events = {idle};
    EXPECT_EQ(framework.run(), 0);
    EXPECT_EQ(from("drawScene"), (std::vector<std::string>{"drawScene", "releaseCurrent", "deleteContext",
                                                           "destroyWindow", "unregisterClass"}));
}

// Starts windowed, goes full screen on the first press and back on the second, making three
// windows. The toggle is acted on after the swap of an idle turn, so each rebuild follows a swap
// in the log.
TEST_F(FrameworkTest, F1RebuildsTheWindowInTheOtherModeAndBack) {
    // The second answer stays unused, because mode 7 matches exactly and no refusal is asked
    // about.
    platform.answers = {Answer::No, Answer::Yes};
    platform.modes = {{640, 480, 16, 7}};
    platform.events = {key(EventKind::KeyDown, vk::f1), idle, key(EventKind::KeyUp, vk::f1),
                       key(EventKind::KeyDown, vk::f1), idle, Event{EventKind::Close}};
    EXPECT_EQ(framework.run(), 0);
    EXPECT_EQ(platform.windows, 3);
    // The user is asked only once; each window gets its scene built anew.
    EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), startQuestion), 1);
    EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "initScene"), 3);
    // Each old window is gone, class included, before the next registerClass. The cursor is hidden
    // only for the full-screen window and shown again when that one closes.
    EXPECT_EQ(from("swap"), (std::vector<std::string>{
                                "swap",
                                "releaseCurrent",
                                "deleteContext",
                                "destroyWindow",
                                "unregisterClass",
                                "registerClass",
                                "hideCursor",
                                "createWindow QUORVIN TUTORIALS 640x480 fullscreen mode 7 colour 16 depth 16 double",
                                "createContext",
                                "makeCurrent",
                                "showWindow",
                                "resizeScene 640x480",
                                "initScene",
                                "drawScene",
                                "swap",
                                "restoreDisplayMode",
                                "showCursor",
                                "releaseCurrent",
                                "deleteContext",
                                "destroyWindow",
                                "unregisterClass",
                                "registerClass",
                                windowed,
                                "createContext",
                                "makeCurrent",
                                "showWindow",
                                "resizeScene 640x480",
                                "initScene",
                                "postQuit 0",
                                "releaseCurrent",
                                "deleteContext",
                                "destroyWindow",
                                "unregisterClass"}));
}

TEST_F(FrameworkTest, AQuickF1TapIsSeenOnce) {
    platform.answers = {Answer::No};
    platform.modes = {{640, 480, 16, 7}};
    // Down and up both arrive before the loop's idle turn.
    platform.events = {key(EventKind::KeyDown, vk::f1), key(EventKind::KeyUp, vk::f1), idle, idle,
                       Event{EventKind::Close}};
    // The key-up clears keyDown but not keyPressed, so the first idle turn still toggles. That
    // turn also clears the press, so the second idle turn does not toggle back.
    EXPECT_EQ(framework.run(), 0);
    EXPECT_EQ(platform.windows, 2); // one toggle, not none and not two
    EXPECT_FALSE(framework.keyDown[vk::f1]);
}

// F1 asks for full screen with the default modes, which lack it. The old window is closed before
// the question, so No leaves nothing to return to and the program ends.
TEST_F(FrameworkTest, F1ToARefusedModeAsksAgainAndAFailedCreationEndsTheProgram) {
    // The first No chooses a window at the start; the second declines windowed mode after F1,
    // which makes the status 0.
    platform.answers = {Answer::No, Answer::No};
    platform.events = {key(EventKind::KeyDown, vk::f1), idle, Event{EventKind::Close}};
    EXPECT_EQ(framework.run(), 0);
    EXPECT_EQ(from("unregisterClass"), (std::vector<std::string>{"unregisterClass", "registerClass", refusedQuestion,
                                                                 "box ERROR: Program Will Now Close."}));
}

TEST_F(FrameworkTest, MessagesOfTheWindow) {
    platform.answers = {Answer::No};
    // The script has no idle turn, so nothing is drawn. Key 999 lies outside the 256-entry tables
    // and is ignored, and an event of kind Other matches no handler.
    platform.events = {Event{EventKind::Size, 300, 0}, Event{EventKind::Foreground, 1}, Event{EventKind::Foreground, 0},
                       key(EventKind::KeyDown, 'A'),   key(EventKind::KeyDown, 999),    Event{EventKind::Other}};
    // No quit was scripted, so the fake's own code comes back, which also shows that run() passes
    // on a quit code other than 0.
    EXPECT_EQ(framework.run(), 77);
    EXPECT_TRUE(framework.keyDown['A']);
    // Skips the resize to 640x480 made when the window opened. The height of 0 reaches the scene
    // unchanged.
    EXPECT_EQ(from("resizeScene", 1),
              (std::vector<std::string>{"resizeScene 300x0", "holdOffScreenSaver", "allowScreenSaver", "releaseCurrent",
                                        "deleteContext", "destroyWindow", "unregisterClass"}));
    // Called directly after the run, since a key-up only touches the key table and needs no
    // window.
    framework.sceneWindowProc(key(EventKind::KeyUp, 'A'));
    EXPECT_FALSE(framework.keyDown['A']);
}

TEST_F(FrameworkTest, EscapeHeldEndsEvenBeforeTheQuitMessage) {
    platform.answers = {Answer::No};
    // Set by hand, without a key-down event, so no quit is posted and only the loop's own check of
    // the key can end the run.
    framework.keyDown[vk::escape] = true;
    platform.events = {idle};
    EXPECT_EQ(framework.run(), 0);
    // The loop draws before it looks at Escape, so the scene is drawn once more, but the picture
    // is never swapped to the screen.
    EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "drawScene"), 1);
    EXPECT_EQ(std::count(platform.log.begin(), platform.log.end(), "swap"), 0);
}
