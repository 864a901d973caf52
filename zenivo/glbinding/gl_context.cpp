// Rendering contexts: the pixel-format request, its GLX config, the context.
#include "gl_context.h"

#include "gl_binding_glx.h"
#include "gl_capabilities.h"
#include "x_error_trap.h"

namespace glb {
namespace {

// Turns requested bit counts and options into a rendering context and makes contexts current or
// releases them. CreateGLContext fills a pixel-format record, translates it to GLX attributes,
// chooses a config, sets it on the device context and creates the context from it. Between these
// steps the config travels as its integer ID, with 0 meaning none. The GLX entry points are shared
// pointers that stay null without the library, so they are tested before use. X errors are caught
// by short-lived traps.
constexpr const char* NotLoaded = "The OpenGL library is not loaded";

// The counts in the order they are checked and stored.
struct CountField {
    const char* name;
    std::uint8_t PIXELFORMATDESCRIPTOR::*field;
};
// The order must match the counts array in PixelFormatRequest, which pairs the two by index; a
// swap would store a count in the wrong field and name the wrong one in the error.
constexpr CountField CountFields[] = {
    {"colour bits", &PIXELFORMATDESCRIPTOR::cColorBits},
    {"depth bits", &PIXELFORMATDESCRIPTOR::cDepthBits},
    {"stencil bits", &PIXELFORMATDESCRIPTOR::cStencilBits},
    {"accumulation bits", &PIXELFORMATDESCRIPTOR::cAccumBits},
    {"auxiliary buffers", &PIXELFORMATDESCRIPTOR::cAuxBuffers},
};

struct OptionFlag {
    TGLContextOptions option;
    std::uint32_t flag;
};
// The option bits differ from the request's bits, so they are mapped and not copied: coGDI is 2
// but becomes 0x10, and coStereo is 4 but becomes 0x02.
constexpr OptionFlag OptionFlags[] = {
    {coDoubleBuffer, PFD_DOUBLEBUFFER},
    {coGDI, PFD_SUPPORT_GDI},
    {coStereo, PFD_STEREO},
};

// The record holds the underlay plane as the unsigned byte 255, while GLX expects a signed level,
// here -1.
int GLXLevel(std::uint8_t layerType) {
    switch (layerType) {
        case PFD_OVERLAY_PLANE: return 1;
        case PFD_UNDERLAY_PLANE: return -1;
        default: return 0;
    }
}

int FirstConfigId(Display* display, int screen, const int* attributes) {
    if (!glXChooseFBConfig || !glXGetFBConfigAttrib) return 0;
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    int id = 0;
    // GLX sorts the matches best first, so the first entry is taken. If the query fails, id keeps
    // its 0 and the caller sees no match.
    if (configs && count > 0) glXGetFBConfigAttrib(display, configs[0], GLX_FBCONFIG_ID, &id);
    if (configs) XFree(configs);
    return id;
}

} // namespace

// The base class is initialised before the members, so the message is built from both strings
// before they are moved from.
EOSError::EOSError(std::string call, std::string systemText, int errorCode)
    : std::runtime_error(call + ": " + systemText),
      call_(std::move(call)),
      systemText_(std::move(systemText)),
      errorCode_(errorCode) {}

PIXELFORMATDESCRIPTOR PixelFormatRequest(DeviceContextKind kind, TGLContextOptions options, int colorBits,
                                         int depthBits, int stencilBits, int accumBits, int auxBuffers, int layer) {
    // Zeroing the record leaves the per-channel sizes, shifts and masks at 0; only the fields set
    // below carry a request.
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request.nVersion = 1;
    request.dwFlags =
        PFD_SUPPORT_OPENGL | (kind == DeviceContextKind::Pixmap ? PFD_DRAW_TO_BITMAP : PFD_DRAW_TO_WINDOW);
    for (const OptionFlag& option : OptionFlags)
        if (options & option.option) request.dwFlags |= option.flag;
    request.iPixelType = PFD_TYPE_RGBA;
    const int counts[] = {colorBits, depthBits, stencilBits, accumBits, auxBuffers};
    for (std::size_t i = 0; i < std::size(CountFields); ++i) {
        // The cast turns a negative count into a huge one, so one comparison catches both ends: -1
        // becomes 4294967295 and fails just as 256 does.
        if (static_cast<unsigned>(counts[i]) > 255)
            throw ERangeError(std::string("Range check error: ") + CountFields[i].name + " " +
                              std::to_string(counts[i]) + " is outside 0..255");
        request.*CountFields[i].field = static_cast<std::uint8_t>(counts[i]);
    }
    // Only the sign of layer counts: 2 gives the overlay plane and later level 1, -3 gives the
    // underlay plane and level -1.
    request.iLayerType = layer == 0 ? PFD_MAIN_PLANE : layer > 0 ? PFD_OVERLAY_PLANE : PFD_UNDERLAY_PLANE;
    return request;
}

std::vector<int> FBConfigAttributes(const PIXELFORMATDESCRIPTOR& request) {
    const auto flag = [&](std::uint32_t f) { return (request.dwFlags & f) ? True : False; };
    // The accumulation count is a total shared equally by four channels, rounded down: 64 asks for
    // 16 each, 30 for 7.
    const int accum = request.cAccumBits / 4;
    return {GLX_RENDER_TYPE,
            GLX_RGBA_BIT,
            GLX_DRAWABLE_TYPE,
            (request.dwFlags & PFD_DRAW_TO_BITMAP) ? GLX_PIXMAP_BIT : GLX_WINDOW_BIT,
            GLX_DOUBLEBUFFER,
            flag(PFD_DOUBLEBUFFER),
            GLX_STEREO,
            flag(PFD_STEREO),
            GLX_BUFFER_SIZE,
            request.cColorBits,
            GLX_DEPTH_SIZE,
            request.cDepthBits,
            GLX_STENCIL_SIZE,
            request.cStencilBits,
            GLX_ACCUM_RED_SIZE,
            accum,
            GLX_ACCUM_GREEN_SIZE,
            accum,
            GLX_ACCUM_BLUE_SIZE,
            accum,
            GLX_ACCUM_ALPHA_SIZE,
            accum,
            GLX_AUX_BUFFERS,
            request.cAuxBuffers,
            GLX_LEVEL,
            GLXLevel(request.iLayerType),
            None};
}

int ChoosePixelFormat(const GLDeviceContext& dc, const PIXELFORMATDESCRIPTOR& request) {
    // The temporary attribute vector lives until the end of this full expression, so its data
    // stays valid during the call.
    return FirstConfigId(dc.XDisplay(), dc.XScreen(), FBConfigAttributes(request).data());
}

GLXFBConfig FBConfigById(Display* display, int screen, int fbConfigId) {
    // Not by glXChooseFBConfig: its defaults would hide the pixmap-only configs.
    if (!glXGetFBConfigs || !glXGetFBConfigAttrib || fbConfigId == 0) return nullptr;
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, screen, &count);
    GLXFBConfig found = nullptr;
    for (int i = 0; i < count && !found; ++i) {
        int id = 0;
        // An ID counts only if its query succeeded. The handle found is still usable after XFree,
        // which releases just the array.
        if (glXGetFBConfigAttrib(display, configs[i], GLX_FBCONFIG_ID, &id) == Success && id == fbConfigId)
            found = configs[i];
    }
    if (configs) XFree(configs);
    return found;
}

GLXContext CreateGLContext(GLDeviceContext& dc, TGLContextOptions options, int colorBits, int depthBits,
                           int stencilBits, int accumBits, int auxBuffers, int layer) {
    const DeviceContextKind kind = dc.GetObjectType();
    if (kind == DeviceContextKind::Invalid) throw EOSError("GetObjectType", GenericFailure);
    // Built before the entry points are tested, so a count out of range raises ERangeError even
    // when the library is not loaded.
    const PIXELFORMATDESCRIPTOR request =
        PixelFormatRequest(kind, options, colorBits, depthBits, stencilBits, accumBits, auxBuffers, layer);
    if (!glXChooseFBConfig || !glXGetFBConfigAttrib || !glXCreateNewContext)
        throw EOSError("glXChooseFBConfig", NotLoaded);

    // The lambda limits the trap to the choice, so it has ended before SetPixelFormat runs.
    const int chosen = [&] {
        XErrorTrap trap(dc.XDisplay());
        const int id = ChoosePixelFormat(dc, request);
        if (id == 0) trap.Fail("glXChooseFBConfig");
        return id;
    }();
    // Outside any trap: the toolkit handles the errors of its own requests.
    if (chosen != dc.GetPixelFormat() && !dc.SetPixelFormat(chosen)) throw EOSError("SetPixelFormat", GenericFailure);
    // The layer has chosen the plane through the config's level; a GLX
    // context has none of its own.
    XErrorTrap trap(dc.XDisplay());
    GLXFBConfig config = FBConfigById(dc.XDisplay(), dc.XScreen(), chosen);
    // A missing config leaves the context null too, so both failures are reported by the one check
    // below. The context shares no objects with another and asks for direct rendering.
    GLXContext context = config ? glXCreateNewContext(dc.XDisplay(), config, GLX_RGBA_TYPE, nullptr, True) : nullptr;
    if (!context) trap.Fail("glXCreateNewContext");
    return context;
}

void ActivateGLContext(GLDeviceContext& dc, GLXContext context) {
    if (!glXMakeCurrent) return;
    {
        // Activation reports nothing, and an X error here must not reach the
        // toolkit's fatal handler.
        XErrorTrap trap(dc.XDisplay());
        glXMakeCurrent(dc.XDisplay(), dc.Drawable(), context);
    }
    // Binding comes after the context is made current and before the reading, which uses the bound
    // pointers to query that context.
    BindGLEntryPoints();
    ReadGLCapabilities();
}

void DeactivateGLContext() {
    if (!glXMakeCurrent || !glXGetCurrentDisplay) return;
    // The display comes from the current context, so no device context is needed; with nothing
    // current there is nothing to release.
    if (Display* display = glXGetCurrentDisplay()) {
        XErrorTrap trap(display);
        glXMakeCurrent(display, None, nullptr);
    }
}

} // namespace glb
