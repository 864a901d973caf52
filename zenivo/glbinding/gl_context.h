// Rendering contexts on a device context: choosing and setting its pixel
// format, creating the context, making it current. All GLX calls go through
// the bound entry points of gl_binding.h.
#pragma once

#include "gl_device_context.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace glb {

// A failing system call: its name, the system's text for the failure (the X
// error text, or a generic one) and the X error code (0 when there is none).
class EOSError : public std::runtime_error {
public:
    EOSError(std::string call, std::string systemText, int errorCode = 0);
    const std::string& Call() const { return call_; }
    const std::string& SystemText() const { return systemText_; }
    int ErrorCode() const { return errorCode_; }

private:
    std::string call_;
    std::string systemText_;
    int errorCode_;
};

// A count that does not fit its byte field.
class ERangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// TGLContextOptions: bit 0 coDoubleBuffer, bit 1 coGDI, bit 2 coStereo.
enum TGLContextOption : std::uint8_t {
    coDoubleBuffer = 1 << 0,
    coGDI = 1 << 1,
    coStereo = 1 << 2,
};
using TGLContextOptions = std::uint8_t;

// The pixel-format request, laid out as the 40-byte Windows record so the
// callers fill the same fields; ChoosePixelFormat turns it into GLX
// attributes.
struct PIXELFORMATDESCRIPTOR {
    std::uint16_t nSize;
    std::uint16_t nVersion;
    std::uint32_t dwFlags;
    std::uint8_t iPixelType;
    std::uint8_t cColorBits;
    std::uint8_t cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
    std::uint8_t cAlphaBits, cAlphaShift;
    std::uint8_t cAccumBits;
    std::uint8_t cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
    std::uint8_t cDepthBits;
    std::uint8_t cStencilBits;
    std::uint8_t cAuxBuffers;
    std::uint8_t iLayerType;
    std::uint8_t bReserved;
    std::uint32_t dwLayerMask;
    std::uint32_t dwVisibleMask;
    std::uint32_t dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

inline constexpr std::uint32_t PFD_DOUBLEBUFFER = 0x01;
inline constexpr std::uint32_t PFD_STEREO = 0x02;
inline constexpr std::uint32_t PFD_DRAW_TO_WINDOW = 0x04;
inline constexpr std::uint32_t PFD_DRAW_TO_BITMAP = 0x08;
inline constexpr std::uint32_t PFD_SUPPORT_GDI = 0x10;
inline constexpr std::uint32_t PFD_SUPPORT_OPENGL = 0x20;
inline constexpr std::uint8_t PFD_TYPE_RGBA = 0;
inline constexpr std::uint8_t PFD_MAIN_PLANE = 0;
inline constexpr std::uint8_t PFD_OVERLAY_PLANE = 1;
inline constexpr std::uint8_t PFD_UNDERLAY_PLANE = 255;

// The request CreateGLContext hands to the system; throws ERangeError for
// the first count outside 0..255.
PIXELFORMATDESCRIPTOR PixelFormatRequest(DeviceContextKind kind, TGLContextOptions options, int colorBits,
                                         int depthBits, int stencilBits, int accumBits, int auxBuffers, int layer);

// The request as glXChooseFBConfig attributes, None-terminated.
std::vector<int> FBConfigAttributes(const PIXELFORMATDESCRIPTOR& request);

// The GLX_FBCONFIG_ID of the best config for the request; 0 when none.
int ChoosePixelFormat(const GLDeviceContext& dc, const PIXELFORMATDESCRIPTOR& request);

// The config with this GLX_FBCONFIG_ID; null when there is none.
GLXFBConfig FBConfigById(Display* display, int screen, int fbConfigId);

// Chooses and sets the pixel format and creates a context on it. Never
// returns null: failures throw EOSError (Call() "GetObjectType",
// "glXChooseFBConfig", "SetPixelFormat" or "glXCreateNewContext"; also when
// the GL library is not loaded), counts outside 0..255 ERangeError before
// anything is chosen. The layer (0 main plane, positive overlay, negative
// underlay) chooses the plane through the config's GLX_LEVEL. The caller owns
// the context and destroys it with glb::glXDestroyContext.
GLXContext CreateGLContext(GLDeviceContext& dc, TGLContextOptions options, int colorBits, int depthBits,
                           int stencilBits, int accumBits, int auxBuffers, int layer);

// Makes the context current on the drawable, then rebinds every entry point
// and rereads the capabilities. Does nothing without the GL library.
void ActivateGLContext(GLDeviceContext& dc, GLXContext context);

// Makes no context current.
void DeactivateGLContext();

} // namespace glb
