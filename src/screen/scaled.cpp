#include "screen/scaled.h"

#include <algorithm>
#include <cstring>

#include "screen/screen.h"

// Point sampling: screen pixel (X, Y) of the scaled rectangle shows picture
// column (X - left) * rx / 65536 and line (Y - top) * ry / 65536, rounded
// down, where rx and ry are the truncated reciprocals of the zooms.
//
// Range: the rectangle and the picture coordinates are worked out in 64-bit
// arithmetic. Wherever the 32-bit products and the 16-bit rectangle are
// exact this picks the same pixels as stepping 32-bit accumulators; beyond
// that (very wide or tall pictures at high zoom, anchors far outside) it
// keeps the closed form instead of wrapping.
//
// Past the picture: the reciprocal is slightly too large when the zoom's five
// low bits are not all 0, so on pictures wider (taller) than 2,114 pixels the
// last screen columns (rows) can map to column `width` (line `height`) or
// beyond. Those screen pixels are left unwritten, like the rest of the screen
// outside the picture, rather than showing a repeated or a wrapped column.
// Only lines wholly inside the `size` bytes of the block are ever read.

namespace {

// Below this length a run of equal or consecutive columns is cheaper to copy
// pixel by pixel than through memset/memcpy.
constexpr int min_block_run = 8;

enum class RunKind : std::uint8_t { fill, copy, gather };

// A stretch of one screen row: `fill` repeats one picture column, `copy`
// shows consecutive columns, `gather` steps the column coordinate by rx per
// pixel as the plain loop does.
struct Run {
    std::uint64_t u;     // Fixed16 picture column of the first pixel
    std::int16_t x;      // first screen column
    std::int16_t length; // screen pixels
    RunKind kind;
};

} // namespace

void draw_image_scaled(const Image& image, std::int16_t screen_x, std::int16_t screen_y, Fixed16 zoom_x,
                       Fixed16 zoom_y) {
    draw_image_scaled_within(image, screen_x, screen_y, zoom_x, zoom_y,
                             ScreenRect{0, 0, screen_width - 1, screen_height - 1});
}

void draw_image_scaled_within(const Image& image, std::int16_t screen_x, std::int16_t screen_y,
                              Fixed16 zoom_x, Fixed16 zoom_y, const ScreenRect& clip) {
    std::uint8_t* const screen = draw_target;
    const std::uint8_t* const pixels = image.pixels;
    const std::uint32_t width = image.width;
    if (screen == nullptr || pixels == nullptr || width == 0 || image.height == 0) return;
    if (zoom_x < scale_min_zoom || zoom_y < scale_min_zoom) return;
    // Lines that lie wholly in the block, should `size` disagree with the
    // dimensions.
    const std::uint32_t lines = std::min<std::uint32_t>(image.height, image.size / width);
    if (lines == 0) return;

    const std::int64_t left = screen_x - scaled_length(zoom_x, image.anchor_x);
    const std::int64_t top = screen_y - scaled_length(zoom_y, image.anchor_y);
    const std::int64_t right = left + scaled_length(zoom_x, width);
    const std::int64_t bottom = top + scaled_length(zoom_y, image.height);

    const std::uint64_t step_x = scale_step(zoom_x);
    const std::uint64_t step_y = zoom_y == zoom_x ? step_x : scale_step(zoom_y);
    // The clip, held to the screen, bounds what is written; the stepping
    // still counts from the picture's own left and top edges.
    const std::int64_t clip_left = std::max<std::int64_t>(clip.left, 0);
    const std::int64_t clip_top = std::max<std::int64_t>(clip.top, 0);
    const std::int64_t clip_end_x = std::min<std::int64_t>(clip.right + std::int64_t{1}, screen_width);
    const std::int64_t clip_end_y = std::min<std::int64_t>(clip.bottom + std::int64_t{1}, screen_height);
    const std::int64_t x0 = std::max<std::int64_t>(left, clip_left);
    const std::int64_t y0 = std::max<std::int64_t>(top, clip_top);
    const std::int64_t x_end =
        span_end_inside(x0, std::min<std::int64_t>(right, clip_end_x), left, step_x, width);
    const std::int64_t y_end =
        span_end_inside(y0, std::min<std::int64_t>(bottom, clip_end_y), top, step_y, lines);
    if (x0 >= x_end || y0 >= y_end) return;

    // Runs, once per call: long stretches of one column become memset, long
    // stretches of consecutive columns memcpy (a whole row at zoom 1.0). The
    // coordinate starts at the first visible column, so clipping never
    // shifts the phase.
    const std::uint64_t u0 = static_cast<std::uint64_t>(x0 - left) * step_x;
    const int first = static_cast<int>(x0);
    const int end = static_cast<int>(x_end);
    const std::size_t span = static_cast<std::size_t>(x_end - x0);
    if (step_x >= 2 * 65536) {
        // Every pixel skips at least one column, so there are no runs: each
        // row is a gather. The coordinate fits 32 bits here: the span ends
        // before the column reaches `width`, below 2^16.
        const auto step = static_cast<std::uint32_t>(step_x);
        const auto start = static_cast<std::uint32_t>(u0);
        std::uint64_t v = static_cast<std::uint64_t>(y0 - top) * step_y;
        for (std::int64_t y = y0; y < y_end; ++y, v += step_y) {
            const std::uint8_t* const source = pixels + (v >> 16) * width;
            std::uint8_t* const out = screen + y * screen_width + x0;
            std::uint32_t u = start;
            std::size_t i = 0;
            // Four independent lookups a turn keep the loads in flight.
            for (; i + 4 <= span; i += 4, u += 4 * step) {
                const std::uint8_t a = source[u >> 16];
                const std::uint8_t b = source[(u + step) >> 16];
                const std::uint8_t c = source[(u + 2 * step) >> 16];
                const std::uint8_t d = source[(u + 3 * step) >> 16];
                out[i] = a;
                out[i + 1] = b;
                out[i + 2] = c;
                out[i + 3] = d;
            }
            for (; i < span; ++i, u += step) out[i] = source[u >> 16];
        }
        return;
    }
    Run runs[screen_width];
    int run_count = 0;
    {
        std::uint32_t column_of[screen_width];
        std::uint64_t u = u0;
        for (int x = first; x < end; ++x, u += step_x) column_of[x] = static_cast<std::uint32_t>(u >> 16);
        int x = first;
        while (x < end) {
            int same = 1;
            while (x + same < end && column_of[x + same] == column_of[x]) ++same;
            int next = 1;
            while (x + next < end && column_of[x + next] == column_of[x] + next) ++next;
            const int length = std::max(same, next);
            if (length >= min_block_run) {
                runs[run_count++] =
                    Run{std::uint64_t{column_of[x]} << 16, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(length), same >= next ? RunKind::fill : RunKind::copy};
            } else if (run_count > 0 && runs[run_count - 1].kind == RunKind::gather) {
                runs[run_count - 1].length = static_cast<std::int16_t>(runs[run_count - 1].length + length);
            } else {
                runs[run_count++] =
                    Run{u0 + static_cast<std::uint64_t>(x - first) * step_x, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(length), RunKind::gather};
            }
            x += length;
        }
    }

    const std::uint8_t* previous_row = nullptr;
    std::uint64_t previous_line = 0;
    std::uint64_t v = static_cast<std::uint64_t>(y0 - top) * step_y;
    for (std::int64_t y = y0; y < y_end; ++y, v += step_y) {
        const std::uint64_t line = v >> 16;
        std::uint8_t* const row = screen + y * screen_width;
        if (previous_row != nullptr && line == previous_line) {
            // Same picture line as the row above: the same pixels.
            std::memcpy(row + x0, previous_row + x0, span);
        } else {
            const std::uint8_t* const source = pixels + line * width;
            for (int r = 0; r < run_count; ++r) {
                const Run& run = runs[r];
                std::uint8_t* const out = row + run.x;
                const int length = run.length;
                switch (run.kind) {
                case RunKind::fill:
                    std::memset(out, source[run.u >> 16], static_cast<std::size_t>(length));
                    break;
                case RunKind::copy:
                    std::memcpy(out, source + (run.u >> 16), static_cast<std::size_t>(length));
                    break;
                case RunKind::gather: {
                    std::uint64_t u = run.u;
                    for (int i = 0; i < length; ++i, u += step_x) out[i] = source[u >> 16];
                    break;
                }
                }
            }
        }
        previous_row = row;
        previous_line = line;
    }
}
