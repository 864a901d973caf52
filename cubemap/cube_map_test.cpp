#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <thread>
#include <cstdint>
#include <memory>
#include <numbers>

#include "cubemap/layouts.h"
#include "cubemap/resample.h"

using namespace cubemap;

namespace {

Vec3 unit(Vec3 v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / n, v.y / n, v.z / n};
}

// A w x h 8-bit panorama of noise, the same for the same seed.
EightBitImage noisePanorama(int w, int h, unsigned seed) {
    EightBitImage image{w, h, std::make_unique<std::uint8_t[]>(size_t(w) * h * 4)};
    for (size_t i = 0; i < size_t(w) * h * 4; ++i)
        image.pixels[i] = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    return image;
}

void expectSameDirection(Vec3 got, Vec3 want, const std::string& what) {
    got = unit(got), want = unit(want);
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

} // namespace

// Where the corners of each face picture lie, as the viewer shows them to
// an eye at the start view (ahead +Z, right +X, up +Y): the picture's
// top-left and bottom-right corners. Side faces are upright seen from the
// eye; the ceiling's bottom edge meets the front's top edge and the floor's
// top edge meets the front's bottom edge, as in the horizontal cross.
TEST(ViewerFaces, CornersLieWhereTheCrossPutsThem) {
    struct Case {
        int face;
        Vec3 topLeft, bottomRight;
    } cases[] = {
        {0, {+1, +1, -1}, {-1, -1, -1}}, // back: looking back, +X is on the left
        {1, {-1, +1, +1}, {+1, -1, +1}}, // front
        {2, {-1, -1, +1}, {+1, -1, -1}}, // base
        {3, {-1, +1, -1}, {+1, +1, +1}}, // top
        {4, {-1, +1, -1}, {-1, -1, +1}}, // left
        {5, {+1, +1, +1}, {+1, -1, -1}}, // right
    };
    for (const Case& c : cases) {
        expectSameDirection(viewerPixelDirection(c.face, 1, -0.5, -0.5), c.topLeft, std::string(LongSuffixes[c.face]));
        expectSameDirection(viewerPixelDirection(c.face, 1, 0.5, 0.5), c.bottomRight,
                            std::string(LongSuffixes[c.face]));
    }
}

TEST(CrossFaces, PointAndDirectionAreInverse) {
    for (int f = 0; f < 6; ++f)
        for (double a : {-0.9, 0.0, 0.3})
            for (double b : {-0.5, 0.7}) {
                const FacePoint p = crossFacePoint(crossFaceDirection(CubeFace(f), a, b));
                EXPECT_EQ(p.face, f);
                EXPECT_NEAR(p.a, a, 1e-12);
                EXPECT_NEAR(p.b, b, 1e-12);
            }
    expectSameDirection(crossFaceDirection(PosX, -1, 0), {1, 0, 1}, "+X meets the front on its left");
    expectSameDirection(crossFaceDirection(PosY, 0, 1), {0, 1, 1}, "+Y meets the front at its bottom");
    expectSameDirection(crossFaceDirection(NegY, 0, -1), {0, -1, 1}, "-Y meets the front at its top");
}

TEST(Panorama, CentreAheadThreeQuartersRightTopUp) {
    expectSameDirection(panoramaDirection(0.5, 0.5), {0, 0, 1}, "centre");
    expectSameDirection(panoramaDirection(0.75, 0.5), {1, 0, 0}, "three quarters");
    expectSameDirection(panoramaDirection(0.25, 0.5), {-1, 0, 0}, "one quarter");
    EXPECT_NEAR(panoramaDirection(0.3, 0.0).y, 1, 1e-12);
    const PanoramaPoint p = panoramaPoint(panoramaDirection(0.1, 0.8));
    EXPECT_NEAR(p.u, 0.1, 1e-5 / (2 * 3.14159)); // a fast arc tangent, within 1e-5 radians
    EXPECT_NEAR(p.v, 0.8, 1e-5 / 3.14159);
}

TEST(Layouts, DetectedByAspectRatio) {
    struct Case {
        int w, h;
        std::optional<Layout> layout;
    } cases[] = {
        {2048, 1024, Layout::Equirect}, {1024, 768, Layout::HCross}, {768, 1024, Layout::VCross},
        {1536, 256, Layout::HStrip},    {256, 1536, Layout::VStrip}, {1000, 600, std::nullopt},
        {1025, 768, std::nullopt},      {6, 1, Layout::HStrip},      {300, 300, std::nullopt},
        {0, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(layoutOfSize(c.w, c.h), c.layout) << c.w << " x " << c.h;
    EXPECT_EQ(layoutNamed("vcross"), Layout::VCross);
    EXPECT_EQ(layoutNamed("cross"), std::nullopt);
}

TEST(Layouts, FaceWordsOfFileNames) {
    struct Case {
        const char* path;
        std::optional<CubeFace> face;
        const char* stem;
    } cases[] = {
        {"sky/px.jpg", PosX, ""},
        {"a/Sky_NegY.PNG", NegY, "Sky_"},
        {"sea-Right.tga", PosX, "sea-"},
        {"sea_bottom.bmp", NegY, "sea_"},
        {"x/nz", NegZ, ""},
        {"sky_front.jpg", PosZ, "sky_"},
        {"sky_posz.jpg", PosZ, "sky_"},
        {"sky_up.jpg", std::nullopt, ""},
        {"px.d/sky.jpg", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const std::optional<NamedFace> named = faceOfFileName(c.path);
        ASSERT_EQ(named.has_value(), c.face.has_value()) << c.path;
        if (named) {
            EXPECT_EQ(named->face, *c.face) << c.path;
            EXPECT_EQ(named->stem, c.stem) << c.path;
        }
    }
}

// Also in runs long enough for the processor's widest registers, each
// value at every place in them.
TEST(EightBit, RoundsAndClamps) {
    const std::vector<float> values = {std::nanf(""), -0.5f,        0.0f, 0.49f / 255, 0.5f / 255, 1.5f / 255,
                                       100.49f / 255, 254.5f / 255, 1.0f, 7.0f,        -INFINITY,  INFINITY};
    const std::vector<uint8_t> want = {0, 0, 0, 0, 1, 2, 100, 255, 255, 255, 0, 255};
    FloatImage in(int(values.size()) * 11, 1);
    for (size_t i = 0; i < in.rgb.size(); ++i) in.rgb[i] = values[i % values.size()];
    const picture::Picture out = roundAndClamp(in);
    for (size_t i = 0; i < out.rgb.size(); ++i) EXPECT_EQ(out.rgb[i], want[i % want.size()]) << "value " << i;
}

// A box of width 3 averages a pixel with both neighbours; wrapping takes
// them from the other end, clamping repeats the edge.
TEST(BoxFilter, AveragesAlongRowsAndColumns) {
    FloatImage row(4, 1);
    for (int x = 0; x < 4; ++x) row.at(x, 0)[0] = float(x * 3);
    FloatImage wrapped = row, clamped = row;
    boxFilter(
        wrapped, [](int) { return 3.0; }, true, 1);
    boxFilter(
        clamped, [](int) { return 3.0; }, false, 1);
    EXPECT_FLOAT_EQ(wrapped.at(0, 0)[0], (9 + 0 + 3) / 3.0f);
    EXPECT_FLOAT_EQ(wrapped.at(1, 0)[0], 3.0f);
    EXPECT_FLOAT_EQ(clamped.at(0, 0)[0], (0 + 0 + 3) / 3.0f);
    EXPECT_FLOAT_EQ(clamped.at(3, 0)[0], (6 + 9 + 9) / 3.0f);

    FloatImage column(1, 3);
    column.at(0, 1)[1] = 2;
    boxFilter(
        column, [](int) { return 1.0; }, false, 2); // neighbours weigh a quarter each
    EXPECT_FLOAT_EQ(column.at(0, 0)[1], 0.5f);
    EXPECT_FLOAT_EQ(column.at(0, 1)[1], 1.0f);
}

// A panorama of stripes one pixel wide comes out grey, not striped, on a
// face with fewer pixels than it covers.
TEST(PanoramaSky, FinerDetailThanTheFaceAveragesOut) {
    FloatImage stripes(512, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            for (int c = 0; c < 3; ++c) stripes.at(x, y)[c] = float((x + y) % 2);
    const PanoramaSky sky(stripes, 32);
    FloatImage front;
    renderViewerFace(sky, 1, 32, front);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) EXPECT_NEAR(front.at(x, y)[0], 0.5f, 0.08f) << x << ", " << y;
}

namespace {

// A panorama of w x h pixels, each the mean of 4 x 4 samples of sky at
// (longitude, latitude).
template <class Sky>
FloatImage panoramaOf(int w, int h, const Sky& sky) {
    FloatImage out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    sum += sky(((x + (i + 0.5) / 4) / w - 0.5) * 2 * std::numbers::pi,
                               (0.5 - (y + (j + 0.5) / 4) / h) * std::numbers::pi);
            for (int c = 0; c < 3; ++c) out.at(x, y)[c] = float(sum / 16);
        }
    return out;
}

double longitudeOf(Vec3 d) { return std::atan2(d.x, d.z); }
double latitudeOf(Vec3 d) { return std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)); }

} // namespace

// Against the mean of a smooth sky over each face pixel, the panorama's
// lookups come out several times closer than bilinear ones at the pixel
// centres, on every face.
TEST(PanoramaSky, ReproducesASmoothSkyBetterThanBilinear) {
    const auto smooth = [](double lon, double lat) {
        return 0.5 + 0.2 * std::sin(9 * lon) * std::cos(7 * lat) + 0.1 * std::cos(13 * lon + 5 * lat);
    };
    const int w = 256, h = 128, size = 64;
    const FloatImage panorama = panoramaOf(w, h, smooth);
    const PanoramaSky sky(panorama, size);
    double ours = 0, plain = 0;
    for (int face = 0; face < ViewerFaces; ++face) {
        FloatImage out;
        renderViewerFace(sky, face, size, out);
        for (int row = 0; row < size; ++row)
            for (int column = 0; column < size; ++column) {
                double truth = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        const Vec3 d = viewerPixelDirection(face, size, column + (i - 1.5) / 4, row + (j - 1.5) / 4);
                        truth += smooth(longitudeOf(d), latitudeOf(d)) / 16;
                    }
                const PanoramaPoint p = panoramaPoint(viewerPixelDirection(face, size, column, row));
                float bilinearValue[3];
                bilinear(panorama, p.u * w - 0.5, p.v * h - 0.5, true, bilinearValue);
                ours += std::pow(out.at(column, row)[0] - truth, 2);
                plain += std::pow(bilinearValue[0] - truth, 2);
            }
    }
    const double n = 6.0 * size * size;
    EXPECT_LT(std::sqrt(ours / n), 1.5e-3); // well under half a level of 8 bits
    EXPECT_LT(ours, plain / 9);             // a third of bilinear's error, or less
}

// Stripes of five panorama pixels across and six down, near the panorama's
// resolution, where the rebuild loses most of what the panorama's pixels
// averaged away: within 40 degrees of the horizon, where a face pixel is
// about as wide as a panorama pixel, the faces stay within one and a half
// levels of 8 bits of the truth (root mean square; the stripes' swing is
// 200 levels, and Catmull-Rom's lobes left 2).
TEST(PanoramaSky, KeepsStripesOfAFewPixels) {
    const int w = 320, h = 160, size = 80;
    const auto stripes = [&](double lon, double lat) {
        return 0.5 + 0.2 * std::sin(w / 5.0 * lon) + 0.2 * std::sin(h / 3.0 * lat);
    };
    const PanoramaSky sky(panoramaOf(w, h, stripes), size);
    double squares = 0;
    int n = 0;
    for (int face = 0; face < ViewerFaces; ++face) {
        FloatImage out;
        renderViewerFace(sky, face, size, out);
        for (int row = 0; row < size; ++row)
            for (int column = 0; column < size; ++column) {
                if (std::fabs(latitudeOf(viewerPixelDirection(face, size, column, row))) > 40 * std::numbers::pi / 180)
                    continue;
                double truth = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        const Vec3 d = viewerPixelDirection(face, size, column + (i - 1.5) / 4, row + (j - 1.5) / 4);
                        truth += stripes(longitudeOf(d), latitudeOf(d)) / 16;
                    }
                squares += std::pow(out.at(column, row)[0] - truth, 2);
                ++n;
            }
    }
    ASSERT_GT(n, 4 * size * size / 2);
    EXPECT_LT(std::sqrt(squares / n), 1.5 / 255);
}

// An 8-bit panorama's lookups (a path of their own for the common
// footprints) give what the same pixels as floats give: for faces about as
// dense as the panorama, far coarser ones and turned ones, near the poles
// (where footprints are wide) and elsewhere.
TEST(PanoramaSky, EightBitPixelsLookedUpAsTheirFloats) {
    const int w = 512, h = 256;
    const FloatImage floats = floatImageOf(noisePanorama(w, h, 7));
    struct Case {
        int size;
        Rotation turn;
    };
    for (const Case& c : {Case{128, {}}, Case{16, {}}, Case{100, rotationOf(20, 35, -10)}}) {
        const EightBitPanoramaSky eightBit(noisePanorama(w, h, 7), c.size);
        const PanoramaSky asFloats(floats, c.size);
        for (int face = 0; face < ViewerFaces; ++face) {
            FloatImage a, b;
            renderViewerFace(eightBit, face, c.size, a, c.turn);
            renderViewerFace(asFloats, face, c.size, b, c.turn);
            double largest = 0;
            for (size_t i = 0; i < a.rgb.size(); ++i)
                largest = std::max(largest, double(std::fabs(a.rgb[i] - b.rgb[i])));
            EXPECT_LT(largest, 1e-4) << "faces of " << c.size << ", face " << face;
        }
    }
}

// A tile looked up at once (for the side faces, along the panorama's rows
// once per column and then down them) gives what its rows looked up one
// by one give: 8-bit and float panoramas, the back face across the
// panorama's seam, frames turned about the vertical, partial tiles at a
// face's edge, and faces so coarse that their footprints take the wide way.
TEST(PanoramaSky, TilesLookedUpAsTheirRows) {
    const int w = 512, h = 256;
    struct Case {
        int size;
        Rotation turn;
    };
    for (const Case& c :
         {Case{128, {}}, Case{100, rotationOf(37, 0, 0)}, Case{90, rotationOf(-123, 0, 0)}, Case{16, {}}}) {
        const EightBitPanoramaSky eightBit(noisePanorama(w, h, 11), c.size);
        const PanoramaSky floats(floatImageOf(noisePanorama(w, h, 11)), c.size);
        for (const Sky* sky : {static_cast<const Sky*>(&eightBit), static_cast<const Sky*>(&floats)})
            for (int face = 0; face < ViewerFaces; ++face) {
                const FaceFrame f = turned(viewerFaceFrame(face), c.turn);
                double largest = 0;
                // Tiles 64 wide and as high as renderTiles' bands, or higher.
                for (int top = 0; top < c.size; top += 40)
                    for (int left = 0; left < c.size; left += 64) {
                        const int width = std::min(64, c.size - left), height = std::min(40, c.size - top);
                        std::vector<float> tile(size_t(width) * height * 3), row(size_t(width) * 3);
                        sky->sampleTile(f, c.size, left, top, width, height, tile.data());
                        for (int r = 0; r < height; ++r) {
                            sky->sampleRun(f, 1 - (top + r + 0.5) / c.size, c.size, left, width, row.data());
                            for (size_t i = 0; i < row.size(); ++i)
                                largest =
                                    std::max(largest, double(std::fabs(tile[size_t(r) * width * 3 + i] - row[i])));
                        }
                    }
                // To float rounding: the rows of a float panorama weigh
                // their taps by the sum of the weights, the tiles by the
                // footprint's width, which magnifies the rounding of the
                // narrowest footprints' (a twentieth of a pixel) twentyfold.
                EXPECT_LT(largest, 5e-5) << "faces of " << c.size << ", face " << face
                                         << (sky == &floats ? ", floats" : ", 8-bit");
            }
    }
}

// The four tiles at one place of a frame and of its quarter turns about the
// vertical, looked up at once (sharing weights), are those looked up one by
// one: side, top and bottom frames turned by yaw, a pitched frame, tiles
// across the seam and at the face's edge, faces coarse enough for wide
// footprints, and a panorama whose quarter is no whole number of pixels.
TEST(PanoramaSky, QuarterTurnsLookedUpAsEachTurn) {
    struct Case {
        int w, size;
        Rotation turn;
    };
    for (const Case& c : {Case{512, 128, {}}, Case{512, 100, rotationOf(37, 0, 0)}, Case{512, 90, rotationOf(0, 25, 0)},
                          Case{512, 16, {}}, Case{510, 64, {}}}) {
        const PanoramaSky floats(floatImageOf(noisePanorama(c.w, c.w / 2, 5)), c.size);
        const EightBitPanoramaSky eightBit(noisePanorama(c.w, c.w / 2, 5), c.size);
        for (const Sky* sky : {static_cast<const Sky*>(&eightBit), static_cast<const Sky*>(&floats)})
            for (int face = 0; face < ViewerFaces; ++face) {
                const FaceFrame f = turned(viewerFaceFrame(face), c.turn);
                double largest = 0;
                for (int top = 0; top < c.size; top += 48)
                    for (int left = 0; left < c.size; left += 64) {
                        const int width = std::min(64, c.size - left), height = std::min(48, c.size - top);
                        const size_t apart = size_t(width) * height * 3;
                        std::vector<float> turns(4 * apart), one(apart);
                        sky->sampleQuarterTurns(f, c.size, left, top, width, height, turns.data());
                        for (int k = 0; k < 4; ++k) {
                            sky->sampleTile(quarterTurned(f, k), c.size, left, top, width, height, one.data());
                            for (size_t i = 0; i < apart; ++i)
                                largest = std::max(largest, double(std::fabs(turns[k * apart + i] - one[i])));
                        }
                    }
                // The same values, where a quarter turn swaps and negates
                // the coordinates of an upright frame; else a turn's
                // longitudes are the first's and a quarter, within the atan2's
                // 1e-5 radians of its own (8e-4 pixels here).
                const bool upright = f.up.x == 0 && f.up.z == 0;
                EXPECT_LE(largest, upright ? 0 : 2e-3) << "panorama " << c.w << ", faces of " << c.size << ", face "
                                                       << face << (sky == &floats ? ", floats" : ", 8-bit");
            }
    }
}

// Faces rendered while a panorama's rows arrive, top first, a few at a time
// (and slowly): no tile is rendered before the rows it reads are in (rows
// still to come hold white, which would show), so the faces are those of
// the whole panorama; also turned, with tiles over the poles and footprints
// that need the rows' running sums.
TEST(PanoramaSky, FacesRenderedAsRowsArriveAreTheWholePanoramas) {
    const int w = 256, h = 128;
    std::vector<std::uint8_t> real(size_t(w) * h * 4);
    for (size_t i = 0; i < real.size(); ++i) real[i] = std::uint8_t(i * 2654435761u >> 25);
    for (const int size : {64, 200}) {
        for (const Rotation& turn : {Rotation{}, rotationOf(30, -50, 20)}) {
            EightBitImage whole{w, h, std::make_unique<std::uint8_t[]>(real.size())};
            std::copy(real.begin(), real.end(), whole.pixels.get());
            const std::array<picture::Picture, ViewerFaces> want =
                renderViewerFaces(EightBitPanoramaSky(std::move(whole), size), size, roundAndClampValues, {}, turn);

            EightBitImage coming{w, h, std::make_unique<std::uint8_t[]>(real.size())};
            std::fill(coming.pixels.get(), coming.pixels.get() + real.size(), 255);
            std::uint8_t* pixels = coming.pixels.get();
            EightBitPanoramaSky sky(std::move(coming), size, EightBitPanoramaSky::RowsToCome{});
            ArrivingRows arriving;
            std::thread feeder([&] {
                for (int first = 0; first < h; first += 8) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    for (int y = first; y < first + 8; ++y) { // bottom row first in memory
                        const size_t at = size_t(h - 1 - y) * w * 4;
                        std::copy(real.begin() + long(at), real.begin() + long(at + size_t(w) * 4), pixels + at);
                    }
                    sky.rowsArrived(first, first + 8);
                    arriving.arrived(first + 8);
                }
            });
            const std::array<picture::Picture, ViewerFaces> got =
                renderViewerFacesAsRowsArrive(sky, size, roundAndClampValues, arriving, turn);
            feeder.join();
            for (int face = 0; face < ViewerFaces; ++face)
                EXPECT_TRUE(got[face].rgb == want[face].rgb) << "faces of " << size << ", face " << face;
        }
    }
}

// Spokes around the poles, 12 to a turn, lie closer than the faces' pixels
// near the pole: there a face pixel shows their mean (0.5), not stripes of
// their full contrast; further out, where the faces resolve them, their
// contrast stays.
TEST(PanoramaSky, NoAliasingOfFineSpokesNearAPole) {
    const auto spokes = [](double lon, double) { return 0.5 + 0.5 * std::sin(12 * lon + 1); };
    const int size = 64;
    const PanoramaSky sky(panoramaOf(512, 256, spokes), size);
    for (int face : {2, 3}) { // floor and ceiling
        FloatImage out;
        renderViewerFace(sky, face, size, out);
        double nearest = 0, resolved = 0;
        for (int row = 0; row < size; ++row)
            for (int column = 0; column < size; ++column) {
                const double fromPole =
                    std::numbers::pi / 2 - std::fabs(latitudeOf(viewerPixelDirection(face, size, column, row)));
                const double contrast = std::fabs(out.at(column, row)[0] - 0.5);
                // Spokes 3/4 of a face pixel (of 2 / size radians) apart, or
                // closer; or four pixels apart, or further.
                const double apart = 2 * std::numbers::pi * std::sin(fromPole) / 12 / (2.0 / size);
                if (apart < 0.75)
                    nearest = std::max(nearest, contrast);
                else if (apart > 4)
                    resolved = std::max(resolved, contrast);
            }
        EXPECT_LT(nearest, 0.1) << "face " << face;
        EXPECT_GT(resolved, 0.35) << "face " << face;
    }
}

TEST(ParallelFor, RunsEveryIndexOnce) {
    std::vector<std::atomic<int>> seen(1000);
    parallelFor(1000, [&](int i) { ++seen[size_t(i)]; });
    for (auto& s : seen) EXPECT_EQ(s.load(), 1);
}

namespace {
// A sky whose colour is the direction it is looked up in.
struct DirectionSky : Sky {
    void sample(Vec3 d, float* rgb) const override {
        const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        rgb[0] = float(d.x / n), rgb[1] = float(d.y / n), rgb[2] = float(d.z / n);
    }
};
} // namespace

TEST(Rotation, YawRightPitchUpRollClockwise) {
    struct Case {
        double yaw, pitch, roll;
        Vec3 from, to; // the output's direction `from` shows the input's `to`
    };
    const double h = std::sqrt(0.5);
    for (const Case& c : {Case{90, 0, 0, {0, 0, 1}, {1, 0, 0}}, Case{0, 90, 0, {0, 0, 1}, {0, 1, 0}},
                          Case{0, 0, 90, {0, 1, 0}, {1, 0, 0}}, Case{45, 0, 0, {0, 0, 1}, {h, 0, h}},
                          Case{90, 90, 0, {0, 0, 1}, {0, 1, 0}}, Case{90, 0, 90, {0, 1, 0}, {0, 0, -1}}}) {
        const Vec3 d = rotationOf(c.yaw, c.pitch, c.roll)(c.from);
        EXPECT_NEAR(d.x, c.to.x, 1e-12) << c.yaw << " " << c.pitch << " " << c.roll;
        EXPECT_NEAR(d.y, c.to.y, 1e-12) << c.yaw << " " << c.pitch << " " << c.roll;
        EXPECT_NEAR(d.z, c.to.z, 1e-12) << c.yaw << " " << c.pitch << " " << c.roll;
    }
    EXPECT_TRUE(Rotation{}.isIdentity());
    EXPECT_FALSE(rotationOf(1, 0, 0).isIdentity());
}

TEST(Rotation, TurnsEveryFacePixelOfTheRender) {
    const Rotation turn = rotationOf(30, -20, 10);
    const DirectionSky sky;
    for (int face = 0; face < ViewerFaces; ++face) {
        FloatImage out;
        renderViewerFace(sky, face, 8, out, turn);
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                const Vec3 d = turn(viewerPixelDirection(face, 8, column, row));
                const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                EXPECT_NEAR(out.at(column, row)[0], d.x / n, 1e-5);
                EXPECT_NEAR(out.at(column, row)[1], d.y / n, 1e-5);
                EXPECT_NEAR(out.at(column, row)[2], d.z / n, 1e-5);
            }
    }
}

// Each face pixel shows its own direction, also where a tile looked up on
// one face's quarter turn lands on another face or turned on its own (the
// top, the bottom): faces of even and odd sizes, partial tiles, unturned,
// turned by yaw and by pitch (whose faces are no quarter turns of one
// another about the vertical).
TEST(Rotation, EveryRenderedPixelShowsItsDirectionWhereverItsTileWasLookedUp) {
    struct Lit : DirectionSky { // directions as 0 to 1
        void sample(Vec3 d, float* rgb) const override {
            DirectionSky::sample(d, rgb);
            for (int c = 0; c < 3; ++c) rgb[c] = (rgb[c] + 1) / 2;
        }
    };
    const Lit sky;
    for (const Rotation& turn : {Rotation{}, rotationOf(30, 0, 0), rotationOf(-90, 0, 0), rotationOf(20, 35, 0)})
        for (int size : {8, 9, 130}) {
            const auto faces = renderViewerFaces(sky, size, roundAndClampValues, {}, turn);
            int worst = 0;
            for (int face = 0; face < ViewerFaces; ++face)
                for (int row = 0; row < size; ++row)
                    for (int column = 0; column < size; ++column) {
                        const Vec3 d = unit(turn(viewerPixelDirection(face, size, column, row)));
                        const double want[3] = {d.x, d.y, d.z};
                        for (int c = 0; c < 3; ++c)
                            worst = std::max(worst, int(std::lround(std::fabs(faces[size_t(face)].at(column, row)[c] -
                                                                              (want[c] + 1) / 2 * 255))));
                    }
            EXPECT_LE(worst, 1) << "faces of " << size;
        }
}
