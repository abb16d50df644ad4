#include "capture/capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/greys/greys_linear.h"
#include "image/greys/lcd_model.h"

namespace {

bool covered(const ScreenSpan& span, int at) { return span.first <= at && at < span.end; }

// The drawing's placement with the reciprocal rounded from the whole zoom
// rather than truncated from its top bits: that one is off by up to 1/65 at
// the small zooms a large photo is framed at (the window's edge half a
// calculator pixel from where it should be), which a palette picture keeps
// for the DOS program's sake and a photo need not.
ScreenSpan exact_span(std::int64_t at, std::int64_t anchor, std::uint64_t length, Fixed16 zoom) {
    if (zoom < scale_min_zoom || length == 0) return {};
    const std::int64_t first = at - scaled_length(zoom, anchor);
    const std::int64_t end = first + scaled_length(zoom, static_cast<std::int64_t>(length));
    const std::uint64_t z = static_cast<std::uint64_t>(zoom);
    const std::uint64_t step = ((std::uint64_t{1} << 32) + z / 2) / z;
    return {first, std::max(first, span_end_inside(first, end, first, step, length)), step};
}

// The picture pixels one window position covers along an axis, and how much
// of each (1 inside, the covered part at the two ends).
struct Cover {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::size_t weights = 0; // where its weights start
    double total = 0;
};

// Position k covers [(k - first) * step, (k + 1 - first) * step) / 65536 of
// the picture, held to its length: the stepping that picks pixel_at(k), so
// the average lies where the drawing's pick would.
void axis_covers(const ScreenSpan& span, std::uint32_t length, int positions, std::vector<Cover>& out,
                 std::vector<double>& weights) {
    out.assign(static_cast<std::size_t>(positions), Cover{});
    weights.clear();
    for (int k = 0; k < positions; ++k) {
        if (!covered(span, k)) continue;
        const double lo =
            static_cast<double>(static_cast<std::uint64_t>(k - span.first) * span.step) / 65536.0;
        const double hi = std::min<double>(
            static_cast<double>(static_cast<std::uint64_t>(k + 1 - span.first) * span.step) / 65536.0,
            length);
        const auto first = static_cast<std::uint32_t>(span.pixel_at(k));
        const auto end = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(std::ceil(hi)));
        Cover& cover = out[static_cast<std::size_t>(k)];
        cover.first = first;
        cover.count = std::max<std::uint32_t>(1, end - first);
        cover.weights = weights.size();
        for (std::uint32_t p = first; p < first + cover.count; ++p) {
            const double w = std::max(0.0, std::min<double>(p + 1, hi) - std::max<double>(p, lo));
            weights.push_back(w);
            cover.total += w;
        }
        if (!(cover.total > 0)) { // a sliver past the last pixel's end: that pixel alone
            weights[cover.weights] = 1;
            cover.total = 1;
        }
    }
}

std::uint8_t to_srgb8(double linear) {
    return static_cast<std::uint8_t>(std::lround(255 * linear_to_srgb(std::clamp(linear, 0.0, 1.0))));
}

void capture_indexed(const PictureView& picture, const ScreenSpan& sx, const ScreenSpan& sy,
                     CapturedWindow& window) {
    for (int r = 0; r < capture_rows; ++r) {
        if (!covered(sy, r)) continue;
        const std::uint8_t* line = picture.indices + static_cast<std::size_t>(sy.pixel_at(r)) * picture.width;
        for (int c = 0; c < capture_columns; ++c)
            if (covered(sx, c)) window.indices[r * capture_columns + c] = line[sx.pixel_at(c)];
    }
}

void capture_rgb(const PictureView& picture, const ScreenSpan& sx, const ScreenSpan& sy,
                 CapturedWindow& window) {
    auto put = [&](int r, int c, const std::uint8_t* colour) {
        std::memcpy(&window.rgb[3 * (r * capture_columns + c)], colour, 3);
    };
    if (sx.step <= 0x10000) {
        // A window pixel covers at most one picture pixel: it shows that one.
        for (int r = 0; r < capture_rows; ++r) {
            if (!covered(sy, r)) continue;
            const std::uint8_t* line =
                picture.rgb + static_cast<std::size_t>(sy.pixel_at(r)) * picture.width * 3;
            for (int c = 0; c < capture_columns; ++c)
                if (covered(sx, c)) put(r, c, line + 3 * sx.pixel_at(c));
        }
        return;
    }
    float linear[256];
    for (int v = 0; v < 256; ++v) linear[v] = static_cast<float>(srgb_to_linear(v / 255.0));
    std::vector<Cover> columns, rows;
    std::vector<double> column_weights, row_weights;
    axis_covers(sx, picture.width, capture_columns, columns, column_weights);
    axis_covers(sy, picture.height, capture_rows, rows, row_weights);
    int c0 = 0, c1 = capture_columns;
    while (c0 < c1 && !covered(sx, c0)) ++c0;
    while (c1 > c0 && !covered(sx, c1 - 1)) --c1;
    // One picture line summed across each window column, then weighted
    // into the window row: each picture pixel is read once a row it meets.
    std::vector<double> across(3 * capture_columns), down(3 * capture_columns);
    for (int r = 0; r < capture_rows; ++r) {
        if (!covered(sy, r)) continue;
        const Cover& rc = rows[static_cast<std::size_t>(r)];
        std::fill(down.begin(), down.end(), 0.0);
        for (std::uint32_t i = 0; i < rc.count; ++i) {
            const double wy = row_weights[rc.weights + i];
            if (wy <= 0) continue;
            const std::uint8_t* line =
                picture.rgb + static_cast<std::size_t>(rc.first + i) * picture.width * 3;
            for (int c = c0; c < c1; ++c) {
                const Cover& cc = columns[static_cast<std::size_t>(c)];
                const std::uint8_t* p = line + 3 * static_cast<std::size_t>(cc.first);
                const double* w = &column_weights[cc.weights];
                double red = 0, green = 0, blue = 0;
                for (std::uint32_t j = 0; j < cc.count; ++j, p += 3) {
                    red += w[j] * linear[p[0]];
                    green += w[j] * linear[p[1]];
                    blue += w[j] * linear[p[2]];
                }
                down[3 * c] += wy * red;
                down[3 * c + 1] += wy * green;
                down[3 * c + 2] += wy * blue;
            }
        }
        for (int c = c0; c < c1; ++c) {
            const double area = rc.total * columns[static_cast<std::size_t>(c)].total;
            const std::uint8_t colour[3] = {to_srgb8(down[3 * c] / area), to_srgb8(down[3 * c + 1] / area),
                                            to_srgb8(down[3 * c + 2] / area)};
            put(r, c, colour);
        }
    }
}

} // namespace

CapturedWindow capture_window(const PictureView& picture, const Framing& framing,
                              const SurroundColour& surround) {
    CapturedWindow window;
    window.indexed = picture.indexed();
    if (window.indexed) {
        window.palette = *picture.palette;
        window.indices.fill(surround.index);
    } else {
        for (int p = 0; p < capture_pixels; ++p) std::memcpy(&window.rgb[3 * p], surround.rgb.data(), 3);
    }
    window.surround.fill(1);
    const bool has_pixels = window.indexed || picture.rgb != nullptr;
    if (!has_pixels || picture.width == 0 || picture.height == 0) return window;
    const ScreenSpan sx = window.indexed
                              ? scaled_span(capture_centre_x, framing.anchor_x, picture.width, framing.zoom)
                              : exact_span(capture_centre_x, framing.anchor_x, picture.width, framing.zoom);
    const ScreenSpan sy = window.indexed
                              ? scaled_span(capture_centre_y, framing.anchor_y, picture.height, framing.zoom)
                              : exact_span(capture_centre_y, framing.anchor_y, picture.height, framing.zoom);
    for (int r = 0; r < capture_rows; ++r)
        for (int c = 0; c < capture_columns; ++c)
            window.surround[r * capture_columns + c] = !(covered(sx, c) && covered(sy, r));
    if (window.indexed)
        capture_indexed(picture, sx, sy, window);
    else
        capture_rgb(picture, sx, sy, window);
    return window;
}

std::array<std::uint8_t, capture_pixels> capture_levels(const CapturedWindow& window,
                                                        const GreySettings& settings) {
    std::array<std::uint8_t, capture_pixels> levels{};
    const GreyTables tables = make_grey_tables(settings);
    const LevelWindow out{levels.data(), capture_columns};
    if (window.indexed)
        convert_to_greys(tables, window.palette, {window.indices.data(), capture_columns}, out,
                         &window.surround);
    else
        convert_pixel_light(make_pixel_targets(tables.settings, window.rgb.data(), &window.surround),
                            tables.settings.dither, out, &window.surround);
    return levels;
}
