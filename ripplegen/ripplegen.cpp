// ripplegen: prints the lookup tables of a water-ripple effect as C source.
//
// The tables, for a 32 x 32 grid with spacing 1/31 and a 2,048-step wave:
//
//   ripple_vector[i][j] = ( u / r, v / r, (int)(800 r) ),
//       u = i / 31, v = j / 31, r = sqrt(u^2 + v^2)  (0, 0, 0 at i = j = 0)
//   ripple_amp[n] = 0.125 * b^8 * (1 - cos(113.1428556 b)) / 2,
//       b = 1 - n / 2047  (entry 0 is 0)
//
// The first gives every grid point its direction away from the corner (0, 0)
// and its distance in steps of 1/800; the second is a wave whose height
// dies away as b falls, about 18 crests over the table. A ripple effect
// that uses them combines a ripple's age with a point's distance to pick an
// amplitude, and moves the point's texture coordinate along its direction by
// that much, so rings run outward over the picture and fade.
//
// Reading path: PrintRippleVectors, then PrintRippleAmplitudes; appendG is
// only the number format. docs/techniques.md walks through it.
//
// The text is the program's whole value, so every step below is rounded
// exactly as written: single where a value is float, double elsewhere, no
// fused multiply-add (built with -ffp-contract=off). The constants are given
// as bit patterns so that they are exactly the values the text was made with.

#include <bit>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "program_info.h"

namespace {

std::string output;

// printf's %g, but the exponent always has a sign and at least three digits.
void appendG(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    char* e = std::strchr(text, 'e');
    if (e != nullptr) {
        const char sign = e[1];
        const char* digits = e + 2;
        output.append(text, e + 1);
        output.push_back(sign);
        for (size_t n = std::strlen(digits); n < 3; ++n) output.push_back('0');
        output.append(digits);
    } else {
        output.append(text);
    }
}

void appendLine(const char* text) {
    output.append(text);
    output.push_back('\n');
}

void PrintRippleVectors() {
    // The float nearest to 1/31: the grid spacing, so index 31 is distance 1.
    const float K = std::bit_cast<float>(uint32_t{0x3D042108});
    appendLine("RIPPLE_VECTOR ripple_vector[GRID_SIZE_X][GRID_SIZE_Y] =");
    appendLine("{");
    for (int i = 0; i < 32; ++i) {
        const float u = static_cast<float>(i * static_cast<double>(K));
        for (int j = 0; j < 32; ++j) {
            const double v = j * static_cast<double>(K);
            const float vs = static_cast<float>(v);
            const double s = v * v + static_cast<double>(u) * u;
            const double r = std::sqrt(s);
            const float rs = static_cast<float>(r);
            double first = 0, second = 0;
            if (r != 0) {
                first = u / r;
                second = static_cast<double>(vs) / rs;
            }
            // The distance in 1/800 steps, truncated: 0 at the corner, 800 along an edge, 1131 at the far corner.
            const int distance = static_cast<int>(rs * 800.0);
            output.append("  ");
            appendG(first);
            output.append(", ");
            appendG(second);
            output.append(", ");
            output.append(std::to_string(distance));
            appendLine(i == 31 && j == 31 ? "" : ",");
        }
    }
    appendLine("};");
}

void PrintRippleAmplitudes() {
    // 1/2047, the step of b from 1 down to 0 over the table.
    const double C1 = std::bit_cast<double>(uint64_t{0x3F40020040080100});
    // 113.1428556: the angular frequency, about 18 full periods as b runs 1..0.
    const double C2 = std::bit_cast<double>(uint64_t{0x405C49248BD0833B});
    appendLine("RIPPLE_AMP ripple_amp[RIPPLE_LENGTH] =");
    appendLine("{");
    for (int n = 0; n < 2048; ++n) {
        const double b = 1 - n * C1;
        const double c = std::cos(b * C2);
        const double t = 0.5 - c * 0.5;
        // b^8, the envelope that makes the wave die away, times the 0..1 wave t.
        double a = t * b * b * b * b * b * b * b * b;
        a = a * 0.125;
        output.append("  ");
        appendG(n == 0 ? 0.0 : a);
        appendLine(n == 2047 ? "" : ",");
    }
    appendLine("};");
}

const ProgramInfo info{"ripplegen",
                       "usage: ripplegen > ripple.c\n"
                       "Prints the ripple lookup tables as C source on standard output.\n"};

// The text that could not be written is an error, unless the reader went
// away (`| head`): then the end is quiet and the status 0.
int finishOutput() {
    std::fwrite(output.data(), 1, output.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    if (errno == EPIPE) return 0;
    std::fprintf(stderr, "ripplegen: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Other arguments are ignored: the text never depends on them.
    answerHelpAndVersion(info, argc, argv);
    // A reader that goes away shows as EPIPE, not as a killing signal.
    std::signal(SIGPIPE, SIG_IGN);
    output.reserve(64 * 1024);
    appendLine("/* THIS FILE WAS MACHINE-GENERATED */");
    appendLine("");
    appendLine("#include \"defs.h\"");
    appendLine("#include \"ripple.h\"");
    appendLine("");
    PrintRippleVectors();
    appendLine("");
    PrintRippleAmplitudes();
    return finishOutput();
}
