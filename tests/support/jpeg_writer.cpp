/*
 * Compresses rows of samples into a JPEG held in memory and returns it as bytes, which can then be
 * written to a file. The order of the settings matters, because libjpeg's calls that fill in
 * defaults overwrite fields set before them. Its standard error handler ends the process on a
 * fatal error, so a bad combination of settings does not return to the test.
 */
#include "jpeg_writer.h"

#include <cstdlib>
#include <fstream>

namespace test_support {

Bytes encodeJpeg(const JpegSettings& s, const Bytes& samples) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(s.width), info.image_height = JDIMENSION(s.height);
    info.input_components = s.components, info.in_color_space = s.input;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, s.quality, TRUE);
    // This call also resets the Adobe marker flag and the sampling factors, so both overrides have
    // to come after it.
    if (s.stored) jpeg_set_colorspace(&info, *s.stored);
    if (s.adobeMarker) info.write_Adobe_marker = *s.adobeMarker;
    if (s.fullSampling)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.arith_code = s.arithmetic;
    if (s.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(s.width) * s.components;
    while (info.next_scanline < info.image_height) {
        // Rows lie stride bytes apart: with 16 pixels of 3 components, row 2 starts at byte 96.
        JSAMPROW row = const_cast<JSAMPLE*>(&samples[info.next_scanline * stride]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(out, out + size);
    // jpeg_mem_dest got this buffer from malloc and leaves it to the caller; jpeg_destroy_compress
    // does not free it.
    std::free(out);
    return bytes;
}

Bytes encodeFlatJpeg(const JpegSettings& s, const Bytes& pixel) {
    Bytes samples;
    samples.reserve(size_t(s.width) * s.height * pixel.size());
    for (long i = 0; i < long(s.width) * s.height; ++i) samples.insert(samples.end(), pixel.begin(), pixel.end());
    return encodeJpeg(s, samples);
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out.good();
}

} // namespace test_support
