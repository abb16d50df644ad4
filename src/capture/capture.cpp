/*
 * Samples a fixed-size window of a picture around an anchor point, then turns that window into
 * grey levels. capture_window first paints every pixel as surround, and one of two paths then
 * overwrites the pixels the picture reaches: palette indices are copied point by point, while sRGB
 * pixels are averaged by area. Both paths leave uncovered pixels as they find them, so the
 * painting has to come first. For the averages, axis_covers works out the weights of each axis
 * once and capture_rgb multiplies them together. capture_levels takes the finished window with its
 * surround mask and picks the conversion that fits its kind of pixels.
 */
#include "capture/capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "capture/framing_read.h"
#include "image/greys/greys_linear.h"
#include "image/greys/lcd_model.h"

namespace {

// The span is half-open: `end` itself is not covered, so a span with first == end covers nothing.
bool covered(const ScreenSpan& span, int at) { return span.first <= at && at < span.end; }

// The decoded pixels one window position covers along an axis, and how
// much of each (1 inside, the covered part at the two ends).
struct Cover {
    std::uint32_t first = 0;
    // Stays 0, as does the total, for a position that misses the file.
    std::uint32_t count = 0;
    // An index and not a pointer, because the shared weights vector may move its storage while
    // later positions append to it.
    std::size_t weights = 0; // where its weights start
    double total = 0;
};

// Each window position's part of the file by window_cover, in the decode's
// pixels (`scale` of the file's), held to the decode's `length`; `shown`
// says which positions cover any of the file's `file_length`. A position
// under one decoded pixel or less takes the one under its centre.
void axis_covers(std::int32_t anchor, Fixed16 zoom, int centre, int positions, std::uint32_t file_length,
                 double scale, std::uint32_t length, std::vector<Cover>& out, std::vector<double>& weights,
                 std::vector<bool>& shown) {
    out.assign(static_cast<std::size_t>(positions), Cover{});
    shown.assign(static_cast<std::size_t>(positions), false);
    weights.clear();
    for (int k = 0; k < positions; ++k) {
        const WindowCover at = window_cover(anchor, zoom, centre, k);
        if (!(at.hi > 0 && at.lo < file_length)) continue;
        shown[static_cast<std::size_t>(k)] = true;
        Cover& cover = out[static_cast<std::size_t>(k)];
        cover.weights = weights.size();
        // Example: at zoom 2.0 and scale 1 a position spans half a pixel, so it copies one pixel
        // with weight 1 and nothing is blended.
        if ((at.hi - at.lo) * scale <= 1) {
            const double middle =
                std::clamp((at.lo + at.hi) / 2, 0.0, static_cast<double>(file_length)) * scale;
            // A centre on the file's far edge scales to `length` itself, one past the last pixel,
            // hence the limit of length - 1.
            cover.first = std::min<std::uint32_t>(length - 1, static_cast<std::uint32_t>(middle));
            cover.count = 1;
            weights.push_back(1);
            cover.total = 1;
            continue;
        }
        // Clipping to the file before weighting keeps a position that straddles the edge an
        // average of picture pixels alone. Example: file pixels 5 to 10.5 at scale 0.5 give lo 2.5
        // and hi 5.25, so first is 2, end is 6, the weights are 0.5, 1, 1, 0.25 and the total is
        // 2.75.
        const double lo = std::max(0.0, at.lo) * scale;
        const double hi = std::min<double>(std::min<double>(file_length, at.hi) * scale, length);
        cover.first = std::min<std::uint32_t>(length - 1, static_cast<std::uint32_t>(lo));
        const auto end = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(std::ceil(hi)));
        // At least one pixel, so that cover.weights always points at a real entry for the sliver
        // case below.
        cover.count = std::max<std::uint32_t>(1, end - cover.first);
        for (std::uint32_t p = cover.first; p < cover.first + cover.count; ++p) {
            const double w = std::max(0.0, std::min<double>(p + 1, hi) - std::max<double>(p, lo));
            weights.push_back(w);
            cover.total += w;
        }
        if (!(cover.total > 0)) { // a sliver past the decode's last pixel: that pixel alone
            weights[cover.weights] = 1;
            cover.total = 1;
        }
    }
}

// The clamp absorbs rounding that carries an average slightly past 0 or 1, so the cast to a byte
// cannot wrap.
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

void capture_rgb(const PictureView& picture, const Framing& framing, CapturedWindow& window) {
    // Zero sizes and scales mean the picture is the file itself, at scale 1.
    const std::uint32_t file_w = picture.file_width != 0 ? picture.file_width : picture.width;
    const std::uint32_t file_h = picture.file_height != 0 ? picture.file_height : picture.height;
    const double scale_x = picture.scale_x > 0 ? picture.scale_x : 1.0;
    const double scale_y = picture.scale_y > 0 ? picture.scale_y : 1.0;
    std::vector<Cover> columns, rows;
    std::vector<double> column_weights, row_weights;
    std::vector<bool> column_shown, row_shown;
    axis_covers(framing.anchor_x, framing.zoom, capture_centre_x, capture_columns, file_w, scale_x,
                picture.width, columns, column_weights, column_shown);
    axis_covers(framing.anchor_y, framing.zoom, capture_centre_y, capture_rows, file_h, scale_y,
                picture.height, rows, row_weights, row_shown);
    // Trims the columns the file does not reach at either end. The loops below take everything
    // from c0 up to c1 as shown, so the shown columns must form one unbroken run: a hidden one
    // among them would have a total of 0 to divide by.
    int c0 = 0, c1 = capture_columns;
    while (c0 < c1 && !column_shown[static_cast<std::size_t>(c0)]) ++c0;
    while (c1 > c0 && !column_shown[static_cast<std::size_t>(c1 - 1)]) --c1;
    if (c0 == c1) return;
    // Converted once per byte value, since the inner loop looks up three components for each
    // decoded pixel.
    float linear[256];
    for (int v = 0; v < 256; ++v) linear[v] = static_cast<float>(srgb_to_linear(v / 255.0));
    // One decoded line summed across each window column, then weighted
    // into the window row: each decoded pixel is read once a row it meets.
    std::vector<double> down(3 * capture_columns);
    for (int r = 0; r < capture_rows; ++r) {
        if (!row_shown[static_cast<std::size_t>(r)]) continue;
        const Cover& rc = rows[static_cast<std::size_t>(r)];
        std::fill(down.begin(), down.end(), 0.0);
        for (std::uint32_t i = 0; i < rc.count; ++i) {
            const double wy = row_weights[rc.weights + i];
            // A line of zero weight adds nothing, so its pixels are not read.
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
            const std::size_t at = static_cast<std::size_t>(r * capture_columns + c);
            window.surround[at] = 0;
            // `down` holds sums of row weight times column weight times light, so the divisor is
            // the product of the two totals: 2 rows by 2.75 columns gives 5.5.
            const double area = rc.total * columns[static_cast<std::size_t>(c)].total;
            const std::uint8_t colour[3] = {to_srgb8(down[3 * c] / area), to_srgb8(down[3 * c + 1] / area),
                                            to_srgb8(down[3 * c + 2] / area)};
            std::memcpy(&window.rgb[3 * at], colour, 3);
        }
    }
}

} // namespace

// Works in stages: surround colour and a mask of all ones first, then the picture over them. Each
// early return therefore hands back a complete window, with mask and pixels in agreement.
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
    // The sRGB path clears the mask itself, pixel by pixel as it writes; the indexed path below
    // sets the mask from its spans before copying.
    if (!window.indexed) {
        if (framing.zoom >= scale_min_zoom) capture_rgb(picture, framing, window);
        return window;
    }
    // The same two spans decide both the mask and the copied indices, so a pixel is marked as
    // picture exactly when its index comes from the picture.
    const ScreenSpan sx = scaled_span(capture_centre_x, framing.anchor_x, picture.width, framing.zoom);
    const ScreenSpan sy = scaled_span(capture_centre_y, framing.anchor_y, picture.height, framing.zoom);
    for (int r = 0; r < capture_rows; ++r)
        for (int c = 0; c < capture_columns; ++c)
            window.surround[r * capture_columns + c] = !(covered(sx, c) && covered(sy, r));
    capture_indexed(picture, sx, sy, window);
    return window;
}

std::array<std::uint8_t, capture_pixels> capture_levels(const CapturedWindow& window,
                                                        const GreySettings& settings) {
    std::array<std::uint8_t, capture_pixels> levels{};
    const GreyTables tables = make_grey_tables(settings);
    // A view onto `levels`, through which either conversion writes its result in place.
    const LevelWindow out{levels.data(), capture_columns};
    if (window.indexed)
        convert_to_greys(tables, window.palette, {window.indices.data(), capture_columns}, out,
                         &window.surround);
    else
        convert_pixel_light(make_pixel_targets(tables.settings, window.rgb.data(), &window.surround),
                            tables.settings.dither, out, &window.surround);
    return levels;
}
