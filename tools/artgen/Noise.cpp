/*
 * Makes repeatable textures and applies them to images. fbm sums layers of valueNoise, which
 * blends hashed lattice points, while grain reads the lattice directly; modulate then scales
 * pixels by whatever factor its caller builds from them. No state is kept, so call order does not
 * matter.
 */
#include "Noise.h"

#include <QRgb>

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

std::uint32_t hash2(int x, int y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6Bu;
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

double lattice(int x, int y, std::uint32_t seed) {
    // Dividing by the largest 24-bit value makes both 0 and 1 reachable.
    return static_cast<double>(hash2(x, y, seed) & 0xFFFFFFu) / static_cast<double>(0xFFFFFF);
}

int wrap(int v, int period) {
    if (period <= 0) {
        return v;
    }
    // In C++ the remainder of a negative v is negative: -1 with period 5 gives -1, then 4.
    return ((v % period) + period) % period;
}

// Smooth value noise in [0, 1]; periodic in x with the given lattice period when > 0.
double valueNoise(double x, double y, std::uint32_t seed, int periodX) {
    // floor, not a plain cast, keeps fx within 0 to 1 for negative x too.
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    // The slope is zero at both ends, so cells join without creases.
    const double sx = fx * fx * (3.0 - 2.0 * fx);
    const double sy = fy * fy * (3.0 - 2.0 * fy);
    const double a = lattice(wrap(x0, periodX), y0, seed);
    const double b = lattice(wrap(x0 + 1, periodX), y0, seed);
    const double c = lattice(wrap(x0, periodX), y0 + 1, seed);
    const double d = lattice(wrap(x0 + 1, periodX), y0 + 1, seed);
    const double top = a + (b - a) * sx;
    const double bottom = c + (d - c) * sx;
    return top + (bottom - top) * sy;
}

} // namespace

double fbm(double x, double y, std::uint32_t seed, int octaves, int periodX) {
    double sum = 0.0;
    double norm = 0.0;
    double amplitude = 0.5;
    double frequency = 1.0;
    for (int o = 0; o < octaves; ++o) {
        // The period doubles with the frequency, so every octave repeats over the same stretch of
        // x. The shifted seed gives each octave its own pattern.
        sum += amplitude * valueNoise(x * frequency, y * frequency, seed + static_cast<std::uint32_t>(o),
                                      periodX > 0 ? periodX << o : 0);
        norm += amplitude;
        amplitude *= 0.5;
        frequency *= 2.0;
    }
    // Three octaves weigh 0.875 together; dividing restores the full range. octaves must be at
    // least 1, or this is 0 / 0.
    return sum / norm;
}

double grain(int x, int y, std::uint32_t seed) {
    return lattice(x, y, seed) * 2.0 - 1.0;
}

void modulate(QImage& image, const std::function<double(int, int)>& factor) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 0) {
                continue;
            }
            const double f = factor(x, y);
            // A premultiplied channel may not exceed alpha: 90 times 1.2 at alpha 100 becomes 100,
            // not 108.
            auto channel = [&](int v) { return std::clamp(static_cast<int>(std::lround(v * f)), 0, a); };
            line[x] = qRgba(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p)), a);
        }
    }
}

} // namespace artgen
