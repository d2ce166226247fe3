// Deterministic noise for the textures: value noise from a hashed lattice, so every
// run draws the same grain without a random source.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>

namespace artgen {

// Fractal value noise in [0, 1]: octaves of smooth noise, each twice as fine and half
// as strong. With periodX > 0 the first octave repeats every periodX lattice cells in
// x (the finer octaves every 2^n times that), so a tile can join itself without a seam.
double fbm(double x, double y, std::uint32_t seed, int octaves, int periodX = 0);

// Fine per-pixel grain in [-1, 1].
double grain(int x, int y, std::uint32_t seed);

// Multiplies the colour of every pixel of a premultiplied image by factor(x, y).
void modulate(QImage& image, const std::function<double(int, int)>& factor);

} // namespace artgen
