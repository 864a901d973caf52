// The floor of the viewer's start-up, switching and memory: a minimal X/GLX
// program that does only the work a skybox on screen needs, with none of the
// viewer's code. It opens a window and a context, decodes the six JPEG faces
// with libjpeg-turbo on a thread each (R, G, B, A, bottom row first), makes
// their 2 x 2 box mipmaps on the same threads, uploads them on the main
// thread, draws one frame and then sets the title "Floor NAME SIDE". The
// space key (on release, as in the viewer) shows the next skybox in the
// textures already made. bench/viewer_bench.py runs it beside the viewer.
//
// usage: floor_viewer [--keep-pixels] FOLDER NAME...
//   the faces are FOLDER/NAME_Back.jpg, _Front, _Base, _Top, _Left, _Right;
//   --keep-pixels keeps each face's decoded pixels after the upload, as the
//   viewer's faces do, instead of freeing them.
// The levels go up smallest first, so that the GL makes room for the whole
// chain at once; glTexStorage2D, or empty levels filled by glTexSubImage2D,
// measured the same on Mesa. A switch to a skybox of the same size goes
// into the textures made before, with glTexSubImage2D.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int FaceCount = 6;
constexpr const char* Suffixes[FaceCount] = {"_Back", "_Front", "_Base", "_Top", "_Left", "_Right"};

struct Level {
    int width, height;
    size_t offset;
};

struct Face {
    std::string path;
    int width = 0, height = 0;
    std::unique_ptr<uint8_t[]> pixels;
    std::vector<Level> levels; // 1 and up
    std::unique_ptr<uint8_t[]> chain;
    bool ok = false;
};

[[noreturn]] void JpegFail(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    std::fprintf(stderr, "floor_viewer: %s\n", message);
    std::exit(1);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[1 << 16];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
    }
    return bytes;
}

// One level down, each output component the rounded mean of the 2 x 2 it
// covers (a single row or column: of the pair, rounded down), as GLU does.
void Halve(const uint8_t* from, int width, int height, uint8_t* to) {
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    const size_t row = size_t(width) * 4;
    if (width == 1 || height == 1) {
        const size_t step = width == 1 ? row : 4;
        for (size_t i = 0; i < size_t(w) * h; ++i)
            for (size_t c = 0; c < 4; ++c)
                to[i * 4 + c] = uint8_t((from[2 * i * step + c] + from[2 * i * step + step + c]) >> 1);
        return;
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* a = from + size_t(2 * y) * row;
        const uint8_t* b = a + row;
        uint8_t* out = to + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x, a += 8, b += 8, out += 4)
            for (int c = 0; c < 4; ++c) out[c] = uint8_t((a[c] + a[c + 4] + b[c] + b[c + 4] + 2) >> 2);
    }
}

void Decode(Face& face) {
    const std::vector<uint8_t> file = ReadFile(face.path);
    if (file.empty()) return;
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    err.error_exit = JpegFail;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    face.width = int(info.output_width), face.height = int(info.output_height);
    const size_t stride = size_t(face.width) * 4;
    face.pixels = std::make_unique_for_overwrite<uint8_t[]>(stride * face.height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = face.pixels.get() + (size_t(face.height) - 1 - info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);

    face.levels.clear();
    size_t total = 0;
    for (int w = face.width, h = face.height; w > 1 || h > 1;) {
        w = std::max(w / 2, 1), h = std::max(h / 2, 1);
        face.levels.push_back({w, h, total});
        total += size_t(w) * h * 4;
    }
    face.chain = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(total, 1));
    const uint8_t* from = face.pixels.get();
    int w = face.width, h = face.height;
    for (const Level& level : face.levels) {
        uint8_t* to = face.chain.get() + level.offset;
        Halve(from, w, h, to);
        from = to, w = level.width, h = level.height;
    }
    face.ok = true;
}

struct Shown {
    GLuint name = 0;
    int width = 0, height = 0;
};

void UploadFace(Face& face, Shown& texture) {
    const bool again = texture.name != 0 && texture.width == face.width && texture.height == face.height;
    if (!again) {
        if (texture.name != 0) glDeleteTextures(1, &texture.name);
        glGenTextures(1, &texture.name);
    }
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const auto data = [&](int i) -> const uint8_t* {
        return i == 0 ? face.pixels.get() : face.chain.get() + face.levels[size_t(i - 1)].offset;
    };
    const int count = int(face.levels.size()) + 1;
    auto size = [&](int i, int& w, int& h) {
        if (i == 0)
            w = face.width, h = face.height;
        else
            w = face.levels[size_t(i - 1)].width, h = face.levels[size_t(i - 1)].height;
    };
    for (int i = count; i-- > 0;) {
        int w, h;
        size(i, w, h);
        if (again)
            glTexSubImage2D(GL_TEXTURE_2D, i, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, data(i));
        else
            glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data(i));
    }
    texture.width = face.width, texture.height = face.height;
}

void Draw(const std::array<Shown, FaceCount>& textures) {
    glViewport(0, 0, 640, 480);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -0.75, 0.75, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(30, 1, 0, 0);
    glRotatef(45, 0, 1, 0);
    // A cube around the eye, one quad a face.
    static const float corners[FaceCount][4][3] = {
        {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}, {{-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}},
        {{1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}}, {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}},
        {{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}},     {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}},
    };
    static const float st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int f = 0; f < FaceCount; ++f) {
        glBindTexture(GL_TEXTURE_2D, textures[size_t(f)].name);
        glBegin(GL_QUADS);
        for (int c = 0; c < 4; ++c) {
            glTexCoord2fv(st[c]);
            glVertex3fv(corners[f][c]);
        }
        glEnd();
    }
}

struct Program {
    std::string folder;
    std::vector<std::string> names;
    bool keepPixels = false;
    std::array<Face, FaceCount> faces;
    std::array<Shown, FaceCount> textures;

    bool Show(size_t index) {
        const std::string& name = names[index];
        std::array<std::thread, FaceCount> threads;
        for (int i = 0; i < FaceCount; ++i) {
            Face& face = faces[size_t(i)];
            face = Face{};
            face.path = folder + "/" + name + Suffixes[i] + ".jpg";
            threads[size_t(i)] = std::thread(Decode, std::ref(face));
        }
        for (int i = 0; i < FaceCount; ++i) {
            threads[size_t(i)].join();
            Face& face = faces[size_t(i)];
            if (!face.ok) {
                std::fprintf(stderr, "floor_viewer: cannot read %s\n", face.path.c_str());
                return false;
            }
            UploadFace(face, textures[size_t(i)]);
            face.chain.reset();
            if (!keepPixels) face.pixels.reset();
        }
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    Program program;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        const std::string option = argv[arg];
        if (option == "--keep-pixels")
            program.keepPixels = true;
        else
            return std::fprintf(stderr, "floor_viewer: unknown option %s\n", argv[arg]), 2;
    }
    if (argc - arg < 2) return std::fprintf(stderr, "usage: floor_viewer [--keep-pixels] FOLDER NAME...\n"), 2;
    program.folder = argv[arg++];
    program.names.assign(argv + arg, argv + argc);

    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::fprintf(stderr, "floor_viewer: no display\n"), 1;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8,   GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE,
                        8,        GLX_DEPTH_SIZE,   24,           None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) return std::fprintf(stderr, "floor_viewer: no visual\n"), 1;
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes set{};
    set.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    set.event_mask = KeyReleaseMask | ExposureMask | StructureNotifyMask;
    const Window window = XCreateWindow(display, root, 0, 0, 640, 480, 0, visual->depth, InputOutput, visual->visual,
                                        CWColormap | CWBorderPixel | CWEventMask, &set);
    XStoreName(display, window, "Floor");
    XMapWindow(display, window);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    glXMakeCurrent(display, window, context);

    size_t shown = 0;
    auto showAndTitle = [&](size_t index) {
        if (!program.Show(index)) std::exit(1);
        Draw(program.textures);
        glXSwapBuffers(display, window);
        const std::string title = "Floor " + program.names[index] + " " + std::to_string(program.faces[0].width);
        XStoreName(display, window, title.c_str());
        XFlush(display);
    };
    showAndTitle(shown);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose) {
            Draw(program.textures);
            glXSwapBuffers(display, window);
        } else if (event.type == KeyRelease && XLookupKeysym(&event.xkey, 0) == XK_space) {
            shown = (shown + 1) % program.names.size();
            showAndTitle(shown);
        }
    }
}
