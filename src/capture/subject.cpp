#include "capture/subject.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

struct Cell {
    int r = 0, g = 0, b = 0;
};

// The grid's size for a file: the file itself when it is small, else its
// aspect within subject_grid_side on the long side.
void grid_size(std::uint32_t w, std::uint32_t h, int& columns, int& rows) {
    const std::uint64_t side = std::max(w, h);
    if (side <= static_cast<std::uint64_t>(subject_grid_side)) {
        columns = static_cast<int>(w), rows = static_cast<int>(h);
        return;
    }
    columns = static_cast<int>(
        std::max<std::uint64_t>(1, (std::uint64_t{w} * subject_grid_side + side / 2) / side));
    rows = static_cast<int>(
        std::max<std::uint64_t>(1, (std::uint64_t{h} * subject_grid_side + side / 2) / side));
}

// The view's span [first, end) that grid cell i of n covers: at least one
// pixel, however small the view.
void span(int i, int n, std::uint32_t size, std::uint32_t& first, std::uint32_t& end) {
    first = static_cast<std::uint32_t>(std::uint64_t{size} * static_cast<std::uint64_t>(i) / n);
    end = static_cast<std::uint32_t>(std::uint64_t{size} * static_cast<std::uint64_t>(i + 1) / n);
    first = std::min(first, size - 1);
    end = std::max(end, first + 1);
}

// Area average of the view over each cell, sRGB, 8 bits.
std::vector<Cell> reduce(const PictureView& picture, int columns, int rows) {
    std::array<Cell, 256> colours{};
    if (picture.indexed())
        for (int i = 0; i < 256; ++i)
            colours[i] = {dac_to_8bit((*picture.palette)[i * 3]), dac_to_8bit((*picture.palette)[i * 3 + 1]),
                          dac_to_8bit((*picture.palette)[i * 3 + 2])};
    std::vector<std::uint32_t> first(columns), end(columns);
    for (int c = 0; c < columns; ++c) span(c, columns, picture.width, first[c], end[c]);
    std::vector<Cell> cells(static_cast<std::size_t>(columns) * rows);
    std::vector<std::uint64_t> sum(static_cast<std::size_t>(columns) * 3);
    for (int r = 0; r < rows; ++r) {
        std::uint32_t top = 0, bottom = 0;
        span(r, rows, picture.height, top, bottom);
        std::fill(sum.begin(), sum.end(), 0);
        for (std::uint32_t y = top; y < bottom; ++y) {
            const std::size_t row = std::size_t{y} * picture.width;
            for (int c = 0; c < columns; ++c) {
                std::uint64_t sr = 0, sg = 0, sb = 0;
                if (picture.indexed()) {
                    for (std::uint32_t x = first[c]; x < end[c]; ++x) {
                        const Cell& k = colours[picture.indices[row + x]];
                        sr += k.r, sg += k.g, sb += k.b;
                    }
                } else {
                    const std::uint8_t* p = picture.rgb + (row + first[c]) * 3;
                    for (std::uint32_t x = first[c]; x < end[c]; ++x, p += 3)
                        sr += p[0], sg += p[1], sb += p[2];
                }
                sum[c * 3] += sr, sum[c * 3 + 1] += sg, sum[c * 3 + 2] += sb;
            }
        }
        for (int c = 0; c < columns; ++c) {
            const std::uint64_t n = std::uint64_t{end[c] - first[c]} * (bottom - top);
            Cell& cell = cells[static_cast<std::size_t>(r) * columns + c];
            cell.r = static_cast<int>((sum[c * 3] + n / 2) / n);
            cell.g = static_cast<int>((sum[c * 3 + 1] + n / 2) / n);
            cell.b = static_cast<int>((sum[c * 3 + 2] + n / 2) / n);
        }
    }
    return cells;
}

// Skin of any people, in the chroma plane: a hue between red and yellow,
// less saturated than an orange or a brick, not in deep shadow.
bool looks_like_skin(const Cell& c) {
    const int cb = 128 * 256 + (-43 * c.r - 85 * c.g + 128 * c.b);
    const int cr = 128 * 256 + (128 * c.r - 107 * c.g - 21 * c.b);
    const int y = 77 * c.r + 150 * c.g + 29 * c.b;
    return y >= 60 * 256 && cb >= 77 * 256 && cb <= 127 * 256 && cr >= 136 * 256 && cr <= 170 * 256;
}

// What is usual for the picture and how widely it spreads: the median and
// the median distance from it, of values 0..max.
void usual(const std::vector<int>& values, int max, int& median, int& spread) {
    std::vector<std::size_t> counts(static_cast<std::size_t>(max) + 1);
    auto middle = [&]() {
        const std::size_t half = values.size() / 2;
        std::size_t seen = 0;
        for (int v = 0; v <= max; ++v)
            if ((seen += counts[v]) > half) return v;
        return max;
    };
    for (int v : values) ++counts[v];
    median = middle();
    std::fill(counts.begin(), counts.end(), 0);
    for (int v : values) ++counts[std::abs(v - median)];
    spread = middle();
}

} // namespace

SubjectMap map_subject(const PictureView& picture, std::uint32_t file_width, std::uint32_t file_height) {
    SubjectMap map;
    if (picture.width == 0 || picture.height == 0 || file_width == 0 || file_height == 0) return map;
    if (!picture.indexed() && picture.rgb == nullptr) return map;
    map.file_width = file_width, map.file_height = file_height;
    grid_size(file_width, file_height, map.columns, map.rows);
    const int w = map.columns, h = map.rows;
    const std::vector<Cell> cells = reduce(picture, w, h);

    const std::size_t n = cells.size();
    std::vector<int> luma(n), edge(n), saturation(n);
    std::size_t skin_cells = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Cell& c = cells[i];
        luma[i] = (77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8;
        saturation[i] = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
        skin_cells += looks_like_skin(c);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto at = [&](int cx, int cy) {
                return luma[static_cast<std::size_t>(std::clamp(cy, 0, h - 1)) * w +
                            std::clamp(cx, 0, w - 1)];
            };
            edge[static_cast<std::size_t>(y) * w + x] =
                std::abs(at(x + 1, y) - at(x - 1, y)) + std::abs(at(x, y + 1) - at(x, y - 1));
        }
    // Each measure counts only above what the picture usually has, by a
    // margin that a gradient, a reduced JPEG's noise or a wide spread of
    // the measure itself does not pass.
    int edge_median = 0, edge_spread = 0, sat_median = 0, sat_spread = 0;
    usual(edge, 510, edge_median, edge_spread);
    usual(saturation, 255, sat_median, sat_spread);
    const int edge_floor = edge_median + std::max(6, 2 * edge_spread);
    const int sat_floor = sat_median + std::max(24, 2 * sat_spread);
    // Skin stands out only where it is not most of the picture.
    const bool skin_counts = skin_cells * 4 < n;

    map.sums.assign(static_cast<std::size_t>(w + 1) * (h + 1), 0);
    for (int y = 0; y < h; ++y) {
        std::int64_t row = 0;
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            // Each measure is held to a ceiling, so that a few hard edges
            // (a glint, a logo) or a large coloured thing do not outweigh
            // the many features of a face.
            int score = 2 * std::min(128, std::max(0, edge[i] - edge_floor)) +
                        std::min(32, std::max(0, saturation[i] - sat_floor));
            if (skin_counts && looks_like_skin(cells[i])) score += 192;
            row += score;
            map.sums[static_cast<std::size_t>(y + 1) * (w + 1) + x + 1] =
                map.sums[static_cast<std::size_t>(y) * (w + 1) + x + 1] + row;
        }
    }
    return map;
}

namespace {

std::int64_t box(const SubjectMap& map, int left, int top, int width, int height) {
    const std::size_t stride = static_cast<std::size_t>(map.columns) + 1;
    auto s = [&](int x, int y) { return map.sums[static_cast<std::size_t>(y) * stride + x]; };
    return s(left + width, top + height) - s(left, top + height) - s(left + width, top) + s(left, top);
}

// The window's span on one axis, `half` window pixels either side of the
// anchor: its size in cells, and the anchor's range in file pixels (empty
// when the picture does not fill the window there).
struct Axis {
    int cells = 0;     // window size in grid cells, 1..grid
    bool free = false; // the anchor may move on this axis
    std::int64_t low = 0, high = 0;
};

Axis axis(std::uint32_t file_size, int grid, int half, Fixed16 zoom) {
    Axis a;
    const std::int64_t z = std::max<Fixed16>(zoom, 1);
    const std::int64_t reach = (std::int64_t{half} * 65536 + z - 1) / z; // file pixels, rounded up
    a.free = 2 * reach < static_cast<std::int64_t>(file_size);
    a.low = reach, a.high = static_cast<std::int64_t>(file_size) - reach;
    const std::int64_t cells = (std::int64_t{2 * half} * 65536 * grid + z * file_size / 2) / (z * file_size);
    a.cells = static_cast<int>(std::clamp<std::int64_t>(cells, 1, grid));
    if (a.cells >= grid) a.free = false;
    return a;
}

} // namespace

SubjectFraming frame_subject(const SubjectMap& map, Fixed16 zoom) {
    SubjectFraming centre;
    centre.anchor_x = static_cast<std::int32_t>(map.file_width / 2);
    centre.anchor_y = static_cast<std::int32_t>(map.file_height / 2);
    if (map.sums.empty() || zoom <= 0) return centre;
    const int w = map.columns, h = map.rows;
    const Axis ax = axis(map.file_width, w, capture_columns / 2, zoom);
    const Axis ay = axis(map.file_height, h, capture_rows / 2, zoom);
    if (!ax.free && !ay.free) return centre;
    const std::int64_t total = box(map, 0, 0, w, h);
    if (total <= 0) return centre;

    const int ww = ax.cells, wh = ay.cells;
    const int iw = std::max(1, ww / 2), ih = std::max(1, wh / 2);
    auto value = [&](int left, int top) {
        return box(map, left, top, ww, wh) + box(map, left + (ww - iw) / 2, top + (wh - ih) / 2, iw, ih);
    };
    const int centre_left = (w - ww) / 2, centre_top = (h - wh) / 2;
    const int last_left = ax.free ? w - ww : centre_left, first_left = ax.free ? 0 : centre_left;
    const int last_top = ay.free ? h - wh : centre_top, first_top = ay.free ? 0 : centre_top;
    std::int64_t best = -1;
    int best_left = centre_left, best_top = centre_top, best_distance = 0;
    for (int top = first_top; top <= last_top; ++top)
        for (int left = first_left; left <= last_left; ++left) {
            const std::int64_t v = value(left, top);
            // Of equal windows, the one nearest the picture's centre.
            const int distance = std::abs(2 * left + ww - w) + std::abs(2 * top + wh - h);
            if (v > best || (v == best && distance < best_distance)) {
                best = v, best_left = left, best_top = top, best_distance = distance;
            }
        }
    // A clear subject: the window found holds clearly more than the centred
    // one, by a share of the whole picture's score, which noise and even
    // patterns, spread all over, do not give.
    const std::int64_t centred = value(centre_left, centre_top);
    if (best * 10 < centred * 11 || (best - centred) * 16 < total) return centre;

    SubjectFraming found;
    found.found = true;
    found.anchor_x = centre.anchor_x, found.anchor_y = centre.anchor_y;
    if (ax.free) {
        const std::int64_t x = (std::int64_t{2 * best_left + ww} * map.file_width) / (2 * std::int64_t{w});
        found.anchor_x = static_cast<std::int32_t>(std::clamp(x, ax.low, ax.high));
    }
    if (ay.free) {
        const std::int64_t y = (std::int64_t{2 * best_top + wh} * map.file_height) / (2 * std::int64_t{h});
        found.anchor_y = static_cast<std::int32_t>(std::clamp(y, ay.low, ay.high));
    }
    return found;
}

SubjectFraming frame_subject(const PictureView& picture, std::uint32_t file_width, std::uint32_t file_height,
                             Fixed16 zoom) {
    return frame_subject(map_subject(picture, file_width, file_height), zoom);
}
