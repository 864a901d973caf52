/*
 * Decodes a picture file through TGLBMP and copies its colours, without the alpha byte, into a
 * float image, reporting the loader's refusals as InputError with the path in front.
 */
#include "input_picture.h"

#include <new>

#include "gl_bmp.h"
#include "regular_file.h"
#include "resample.h"

namespace skybox {

picture::FloatImage readInputPicture(const std::string& path)
{
    if (fileKind(path.c_str()) != FileKind::Regular)
        throw InputError(path + ": " + fileKindReason(path.c_str()));
    TGLBMP image;
    try {
        // This InputError passes both handlers below, being neither a TextureError nor a
        // bad_alloc, so the path is prefixed once.
        if (!image.LoadFromImageFile(path))
            throw InputError(path + ": " + (image.Refusal.empty() ? "not a picture" : image.Refusal));
    } catch (const TextureError& error) {
        throw InputError(path + ": " + error.what());
    } catch (const std::bad_alloc&) {
        throw InputError(path + ": picture too large");
    }
    if (image.Width <= 0 || image.Height <= 0 || !image.Pixels)
        throw InputError(path + ": empty picture");
    // Widened before multiplying, since 65536 x 65536 would overflow a 32-bit int.
    if (int64_t(image.Width) * image.Height > LargestInputPixels)
        throw InputError(path + ": picture too large (more than " + std::to_string(LargestInputPixels) + " pixels)");
    const int w = image.Width, h = image.Height;
    picture::FloatImage out(w, h);
    // The loader's row 0 is the bottom row as the viewer shows it.
    parallelFor(h, [&](int y) {
        // With h = 4, y = 0 reads row 3; each call writes only its own output row, so rows can run
        // in parallel.
        const uint8_t* in = image.Pixels.get() + size_t(h - 1 - y) * size_t(w) * 4;
        float* to = out.at(0, y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                to[x * 3 + c] = in[x * 4 + c] / 255.0f;
    });
    return out;
}

} // namespace skybox
