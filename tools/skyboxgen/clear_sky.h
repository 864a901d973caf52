// A clear sky by the analytic daylight model of Preetham, Shirley and Smits
// (1999, "A Practical Analytic Model for Daylight"), with the sun's disc, a
// soft haze along the horizon and a plain ground below it.
#pragma once

#include "cubemap/resample.h"

namespace skyboxgen {

struct SunPosition {
    double elevation; // degrees above the horizon
    double azimuth;   // degrees from ahead (+Z) toward the right (+X)
};

// Its samples are display values, 0 to 1.
class ClearSky : public cubemap::Sky {
public:
    explicit ClearSky(SunPosition sun, double turbidity = 2.2);
    void sample(cubemap::Vec3 direction, float* rgb) const override;

private:
    struct Perez {
        double a, b, c, d, e;
        double operator()(double theta, double gamma) const;
    };
    cubemap::Vec3 sun_;
    double sunTheta_;
    Perez luminance_, chromaX_, chromaY_;
    double zenithY_, zenithX_, zenithYChroma_;
    double exposure_;
    void linearSky(cubemap::Vec3 unitDirection, double* rgb) const;
};

} // namespace skyboxgen
