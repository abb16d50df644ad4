// Reduction of a large picture by area averaging in linear light: each
// output pixel is the mean of the source area it covers, fractions of edge
// pixels included, so no source pixel is skipped and fine detail keeps its
// brightness (a one-pixel black and white pattern becomes the grey it looks
// like, sRGB 188, not 128).
#include <algorithm>
#include <cmath>
#include <new>

#include "image/decode/private/decode_parts.h"

namespace {

struct SrgbTables {
    float to_linear[256];
    // threshold[c]: the linear value halfway (in sRGB) between levels c and
    // c + 1; a value maps to the number of thresholds at or below it.
    float threshold[255];
    // For a value in bucket i of 4096, the level at the bucket's lower end.
    std::uint8_t start[4097];

    SrgbTables() {
        auto linear = [](double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); };
        for (int v = 0; v < 256; ++v) to_linear[v] = static_cast<float>(linear(v / 255.0));
        for (int c = 0; c < 255; ++c) threshold[c] = static_cast<float>(linear((c + 0.5) / 255.0));
        int c = 0;
        for (int i = 0; i <= 4096; ++i) {
            const float low = static_cast<float>(i) / 4096.0f;
            while (c < 255 && threshold[c] <= low) ++c;
            start[i] = static_cast<std::uint8_t>(c);
        }
    }
};

const SrgbTables& tables() {
    static const SrgbTables t;
    return t;
}

} // namespace

namespace {

inline std::uint8_t from_linear(const SrgbTables& t, float linear) {
    if (!(linear > 0.0f)) return 0; // also NaN
    if (linear >= 1.0f) return 255;
    int c = t.start[static_cast<int>(linear * 4096.0f)];
    while (c < 255 && t.threshold[c] <= linear) ++c;
    return static_cast<std::uint8_t>(c);
}

} // namespace

float srgb_to_linear(std::uint8_t v) { return tables().to_linear[v]; }

std::uint8_t srgb_from_linear(float linear) { return from_linear(tables(), linear); }

// Source pixel i covers [i * out, (i + 1) * out) and output pixel j covers
// [j * src, (j + 1) * src) on a common integer scale, so the overlaps are
// exact and each output pixel's weights add up to one. As out <= src, a
// source row meets at most two output rows. Rows are summed down first, at
// full width, so the costlier sums across run once per output row.
bool AreaReducer::start(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t out_w, std::uint32_t out_h,
                        std::uint8_t* out) {
    src_w_ = src_w;
    src_h_ = src_h;
    out_w_ = out_w;
    out_h_ = out_h;
    out_ = out;
    src_y_ = out_y_ = 0;
    if (out_w == 0 || out_h == 0 || out_w > src_w || out_h > src_h) return false;
    try {
        columns_.assign(out_w, Span{});
        weight_.clear();
        weight_.reserve(std::size_t{out_w} + src_w);
        for (std::uint32_t j = 0; j < out_w; ++j) {
            const std::uint64_t lo = std::uint64_t{j} * src_w, hi = lo + src_w;
            Span& span = columns_[j];
            span.first = static_cast<std::uint32_t>(lo / out_w);
            span.weights = static_cast<std::uint32_t>(weight_.size());
            for (std::uint64_t i = span.first; i * out_w < hi; ++i) {
                const std::uint64_t a = std::max(lo, i * out_w), b = std::min(hi, (i + 1) * out_w);
                weight_.push_back(static_cast<float>(static_cast<double>(b - a) / src_w));
                ++span.count;
            }
        }
        current_.assign(std::size_t{src_w} * 3, 0.0f);
        next_.assign(std::size_t{src_w} * 3, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

template <int step>
void AreaReducer::add_pixels(const std::uint8_t* rgba) {
    if (src_y_ >= src_h_ || out_y_ >= out_h_) return;
    const float* lin = tables().to_linear;
    // The row covers [y * out_h, (y + 1) * out_h); the output row being
    // gathered ends at (out_y + 1) * src_h.
    const std::uint64_t lo = std::uint64_t{src_y_} * out_h_, hi = lo + out_h_;
    const std::uint64_t row_end = std::uint64_t{out_y_ + 1} * src_h_;
    ++src_y_;
    float* __restrict cur = current_.data();
    const std::size_t n = std::size_t{src_w_};
    if (hi <= row_end) {
        const float w = static_cast<float>(static_cast<double>(hi - lo) / src_h_);
        for (std::size_t x = 0; x < n; ++x) {
            cur[3 * x] += w * lin[rgba[step * x]];
            cur[3 * x + 1] += w * lin[rgba[step * x + 1]];
            cur[3 * x + 2] += w * lin[rgba[step * x + 2]];
        }
        if (hi == row_end) finish_row();
        return;
    }
    const float w0 = static_cast<float>(static_cast<double>(row_end - lo) / src_h_);
    const float w1 = static_cast<float>(static_cast<double>(hi - row_end) / src_h_);
    float* __restrict nxt = next_.data();
    for (std::size_t x = 0; x < n; ++x) {
        for (std::size_t k = 0; k < 3; ++k) {
            const float v = lin[rgba[step * x + k]];
            cur[3 * x + k] += w0 * v;
            nxt[3 * x + k] += w1 * v;
        }
    }
    finish_row();
}

void AreaReducer::add_row(const std::uint8_t* rgba) { add_pixels<4>(rgba); }

void AreaReducer::add_rgb_row(const std::uint8_t* rgb) { add_pixels<3>(rgb); }

void AreaReducer::finish_row() {
    const SrgbTables& t = tables();
    std::uint8_t* out = out_ + std::size_t{out_y_} * out_w_ * 4;
    const float* cur = current_.data();
    for (std::uint32_t j = 0; j < out_w_; ++j) {
        const Span& span = columns_[j];
        const float* w = &weight_[span.weights];
        const float* p = cur + std::size_t{span.first} * 3;
        float r = 0, g = 0, b = 0;
        for (std::uint32_t k = 0; k < span.count; ++k, p += 3) {
            r += w[k] * p[0];
            g += w[k] * p[1];
            b += w[k] * p[2];
        }
        out[4 * j] = from_linear(t, r);
        out[4 * j + 1] = from_linear(t, g);
        out[4 * j + 2] = from_linear(t, b);
        out[4 * j + 3] = 255;
    }
    current_.swap(next_);
    std::fill(next_.begin(), next_.end(), 0.0f);
    ++out_y_;
}
