#pragma once
// The eye's view of a 128x64 window for the benchmarks' L* measures: a
// Gaussian blur of sigma px (radius 3 sigma, at least 1), edges held, over
// a plane of one value a pixel, row by row.
#include <algorithm>
#include <cmath>
#include <vector>

#include "capture/capture.h"

using Plane = std::vector<double>;

inline Plane blurred(const Plane& in, double sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<double> k(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += k[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    Plane mid(in.size()), out(in.size());
    for (int pass = 0; pass < 2; ++pass) {
        const Plane& from = pass == 0 ? in : mid;
        Plane& to = pass == 0 ? mid : out;
        for (int r = 0; r < capture_rows; ++r)
            for (int c = 0; c < capture_columns; ++c) {
                double v = 0;
                for (int i = -radius; i <= radius; ++i) {
                    const int rr = pass == 0 ? r : std::clamp(r + i, 0, capture_rows - 1);
                    const int cc = pass == 0 ? std::clamp(c + i, 0, capture_columns - 1) : c;
                    v += k[i + radius] * from[rr * capture_columns + cc];
                }
                to[r * capture_columns + c] = v / sum;
            }
    }
    return out;
}
