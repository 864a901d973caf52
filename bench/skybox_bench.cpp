// A whole skybox of six 2048 x 2048 JPEG faces on Mesa: ShowSkybox up to the
// first finished frame, and the three stages of a face load apart from each
// other: decoding into the 32-bit bitmap, converting it into TGLBMP's pixels,
// and creating the mipmapped texture. Needs an X display.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "gl_binding_glx.h"
#include "gl_context.h"
#include "gl_form.h"
#include "platform_pictures.h"
#include "recording_window.h"
#include "sample_pictures.h"
#include "skybox.h"

namespace {

constexpr int FaceSide = 2048;
constexpr int WindowWidth = 640, WindowHeight = 480;

// A plain X window as the device context, made for the first config set.
class XWindowContext final : public glb::GLDeviceContext {
public:
    explicit XWindowContext(Display* display) : display_(display) {}
    ~XWindowContext() override {
        if (window_) XDestroyWindow(display_, window_);
        if (colormap_) XFreeColormap(display_, colormap_);
    }
    Display* XDisplay() const override { return display_; }
    int XScreen() const override { return DefaultScreen(display_); }
    GLXDrawable Drawable() const override { return window_; }
    glb::DeviceContextKind GetObjectType() const override { return glb::DeviceContextKind::Window; }
    int GetPixelFormat() const override { return format_; }
    bool SetPixelFormat(int fbConfigId) override {
        if (format_ != 0) return fbConfigId == format_;
        GLXFBConfig config = glb::FBConfigById(display_, XScreen(), fbConfigId);
        XVisualInfo* visual = config ? glb::glXGetVisualFromFBConfig(display_, config) : nullptr;
        if (!visual) return false;
        const Window root = RootWindow(display_, XScreen());
        colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
        XSetWindowAttributes attributes{};
        attributes.colormap = colormap_;
        window_ = XCreateWindow(display_, root, 0, 0, WindowWidth, WindowHeight, 0, visual->depth, InputOutput,
                                visual->visual, CWColormap | CWBorderPixel, &attributes);
        XFree(visual);
        XMapWindow(display_, window_);
        XSync(display_, False);
        format_ = fbConfigId;
        return true;
    }

private:
    Display* display_;
    Window window_ = 0;
    Colormap colormap_ = 0;
    int format_ = 0;
};

// The viewer's form on a recording window, drawing into the X window above
// through the viewer's own context.
struct Viewer {
    zenivo::platform::RecordingWindow window;
    zenivo::TGLForm form{window};
    std::unique_ptr<XWindowContext> dc;
    std::array<std::string, zenivo::FaceCount> faceFiles;
};

Viewer* TheViewer = nullptr;

void Finish() {
    glb::glFinish();
    glb::glXSwapBuffers(TheViewer->dc->XDisplay(), TheViewer->dc->Drawable());
    glb::glFinish();
}

void ShowSkyboxToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        TheViewer->form.ShowSkybox(0);
        Finish();
    }
    if (TheViewer->form.SkyboxList == 0) state.SkipWithError("no display list");
}

// Back and forth between the two skyboxes, each switch to its first frame:
// the viewer's concurrent load, or the serial one with GLU mipmaps as the
// reference.
template <bool Serial>
void Switching(benchmark::State& state) {
    TheViewer->form.Loading = Serial ? zenivo::SerialLoadOptions : zenivo::LoadOptions{};
    int next = 1;
    for (auto _ : state) {
        TheViewer->form.ShowSkybox(next);
        Finish();
        next = 1 - next;
    }
    if (TheViewer->form.SkyboxList == 0) state.SkipWithError("no display list");
}

void Decoding(benchmark::State& state) {
    TGLBMP image;
    for (auto _ : state)
        for (const std::string& file : TheViewer->faceFiles) {
            std::unique_ptr<Bitmap32> bitmap;
            if (!image.DecodeJpegToBitmap(file, bitmap)) return state.SkipWithError(image.Refusal.c_str());
            benchmark::DoNotOptimize(bitmap->Bits.get());
        }
}

void Conversion(benchmark::State& state) {
    std::array<std::unique_ptr<Bitmap32>, zenivo::FaceCount> bitmaps;
    TGLBMP image;
    for (auto _ : state) {
        // The conversion may take the bitmap's buffer over, so each round
        // decodes afresh, off the clock.
        state.PauseTiming();
        for (size_t i = 0; i < bitmaps.size(); ++i) {
            bitmaps[i].reset();
            image.DecodeJpegToBitmap(TheViewer->faceFiles[i], bitmaps[i]);
        }
        state.ResumeTiming();
        for (auto& bitmap : bitmaps) {
            image.CopyFromBitmap(*bitmap);
            benchmark::DoNotOptimize(image.Pixels.get());
        }
    }
}

void TextureCreation(benchmark::State& state) {
    std::array<TGLBMP, zenivo::FaceCount> faces;
    for (size_t i = 0; i < faces.size(); ++i) {
        faces[i].LoadFromImageFile(TheViewer->faceFiles[i]);
        faces[i].SetWrapModes(glbmp_enum::ClampToEdge, glbmp_enum::ClampToEdge);
    }
    for (auto _ : state) {
        for (TGLBMP& face : faces) face.CreateTexture(false, false);
        glb::glFinish();
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Display* display = XOpenDisplay(nullptr);
    if (!display || !glb::LoadGLLibraries("libGL.so.1", "libGLU.so.1")) {
        std::fprintf(stderr, "skybox_bench: needs an X display and libGL\n");
        return 1;
    }
    bench::ScratchFolder folder;
    const std::string skyboxes = folder.Path() + "/Skyboxes";
    if (mkdir(skyboxes.c_str(), 0700) != 0 || chdir(folder.Path().c_str()) != 0) return 1;
    Viewer viewer;
    TheViewer = &viewer;
    const picture::Picture face = bench::SamplePicture(FaceSide);
    for (int i = 0; i < zenivo::FaceCount; ++i) {
        const std::string suffix = std::string(zenivo::LongFaceSuffixes[size_t(i)]) + ".jpg";
        viewer.faceFiles[size_t(i)] = skyboxes + "/Sky" + suffix;
        bench::WritePicture(viewer.faceFiles[size_t(i)], bench::Format::Jpeg, face);
        bench::WritePicture(skyboxes + "/Sun" + suffix, bench::Format::Jpeg, face);
    }

    viewer.dc = std::make_unique<XWindowContext>(display);
    viewer.window.Outer = {0, 0, WindowWidth, WindowHeight};
    viewer.form.DeviceContext = viewer.dc.get();
    viewer.form.RenderingContext = glb::CreateGLContext(*viewer.dc, glb::coDoubleBuffer, 32, 24, 0, 0, 0, 0);
    glb::ActivateGLContext(*viewer.dc, viewer.form.RenderingContext);
    viewer.form.WorkingFolder = folder.Path();
    viewer.form.StartView(); // loads the skybox once, as start-up does

    auto measure = [](const char* name, void (*run)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    measure("skybox/2048/show", ShowSkyboxToFirstFrame);
    measure("skybox/2048/switch", Switching<false>);
    measure("skybox/2048/switch-serial", Switching<true>);
    measure("skybox/2048/decoding", Decoding);
    measure("skybox/2048/conversion", Conversion);
    measure("skybox/2048/texture", TextureCreation);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zenivo::FreeSkyboxFaces(); // their textures go while the context is current
    glb::DeactivateGLContext();
    glb::glXDestroyContext(display, viewer.form.RenderingContext);
    viewer.dc.reset();
    XCloseDisplay(display);
    return 0;
}
