#include "image/greys/search_dither.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "image/greys/lcd_model.h"

namespace {

constexpr int w = greys_width, h = greys_height, n = w * h;

// Half of each symmetric 1-D kernel, from its centre out, in 1/1024: a
// sampled Gaussian of sigma s correlated with itself (what the error's blur
// of sigma s, squared and summed, weighs a pair of pixels d apart by),
// for s = 0.5, 1 and 2. Whole numbers worked out once, so no machine's
// exp() enters the result.
constexpr int close_half[] = {657, 172, 12};
constexpr int middle_half[] = {289, 225, 106, 30, 5};
constexpr int far_half[] = {145, 136, 113, 82, 53, 30, 15, 7, 2, 1};
struct Kernel {
    const int* half;
    int radius;
};
constexpr Kernel kernels[] = {{close_half, 2}, {middle_half, 4}, {far_half, 9}};
constexpr int distances = 3;
// On top of the inverse of each distance's starting error: the close view
// counts most, since a blur of 1 or 2 px forgives what it moves there.
// Chosen on the bundled photos so that all three fall well below
// Floyd-Steinberg's (bench/bench_search.cpp).
constexpr std::array<std::int64_t, distances> distance_factor{16, 4, 1};
constexpr int reach = 9; // the widest radius
constexpr int span = 2 * reach + 1;

// A sigma-1 Gaussian, in 1/1025, for the light the L* weight is read at.
constexpr int weight_blur[] = {409, 248, 55, 5};
constexpr int weight_blur_sum = 1025;

// The largest x with x^3 <= v.
std::uint64_t cube_root(std::uint64_t v) {
    std::uint64_t lo = 0, hi = 2097152; // 2^21: its cube passes 2^63
    while (lo < hi) {
        const std::uint64_t mid = (lo + hi + 1) / 2;
        if (mid * mid * mid <= v)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// How much an error in light weighs, per 1/16 of the light scale: L*'s
// slope there relative to its slope at level 7's light, in 1/64. L* goes as
// the cube root of luminance, so its slope as Y^(-2/3); Y runs from the lit
// state's luminance to the unlit state's as light runs from 0 to 1.
struct LightWeights {
    std::array<std::int32_t, 257> at{};
    LightWeights() {
        const LcdModel model = make_lcd_model();
        const std::uint64_t lit = static_cast<std::uint64_t>(std::lround(model.luminance[0] * 65536));
        const std::uint64_t unlit = static_cast<std::uint64_t>(std::lround(model.luminance[7] * 65536));
        for (int i = 0; i <= 256; ++i) {
            const std::uint64_t y = lit + (unlit - lit) * static_cast<std::uint64_t>(i) / 256;
            // (unlit / y)^(2/3) in 1/64: the cube root of (unlit / y)^2 in 1/2^18.
            const std::uint64_t ratio_squared = ((unlit * unlit) << 18) / (y * y);
            at[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(cube_root(ratio_squared));
        }
    }
};

const LightWeights& light_weights() {
    static const LightWeights weights;
    return weights;
}

constexpr int half_at(const Kernel& k, int d) {
    d = d < 0 ? -d : d;
    return d <= k.radius ? k.half[d] : 0;
}

// A kernel laid out whole, -reach..reach.
using Row = std::array<std::int64_t, 2 * reach + 1>;
struct DenseKernels {
    std::array<Row, distances> at{};
    constexpr DenseKernels() {
        for (int s = 0; s < distances; ++s)
            for (int d = -reach; d <= reach; ++d)
                at[static_cast<std::size_t>(s)][static_cast<std::size_t>(d + reach)] = half_at(kernels[s], d);
    }
};
constexpr std::array<Row, distances> dense = DenseKernels().at;

// Changes are noted by tiles of 8 x 8 pixels: a pixel is tried again only
// when something within reach of its tries changed since it was last tried.
constexpr int tile = 8, tiles_across = w / tile, tiles_down = h / tile;

struct Search {
    const std::array<std::int32_t, 8>& level_light;
    const SearchTargets& target;
    std::array<std::int32_t, n> weight{}; // 0 for a fixed pixel
    std::array<std::uint8_t, n> below{};  // the level at or just below the target
    std::array<std::uint8_t, n> level{};
    std::array<std::int32_t, n> error{}; // weighted error of the level held
    std::vector<std::int64_t> gradient;  // the combined blur of the error, twice over
    std::array<std::int64_t, span * span> pair{};
    std::array<int, tiles_across * tiles_down> changed_in{}; // the last pass that changed each tile

    Search(const std::array<std::int32_t, 8>& l, const SearchTargets& t) : level_light(l), target(t) {
        changed_in.fill(-1);
    }

    std::int32_t error_at(int p, int k) const {
        return ((level_light[static_cast<std::size_t>(k)] - target[static_cast<std::size_t>(p)]) *
                weight[static_cast<std::size_t>(p)]) >>
               6;
    }

    void weigh(const SurroundMask* fixed) {
        for (int p = 0; p < n; ++p) {
            int k = 0;
            while (k < 6 &&
                   level_light[static_cast<std::size_t>(k + 1)] <= target[static_cast<std::size_t>(p)])
                ++k;
            below[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(k);
        }
        // The target blurred (sigma 1, edges held), where the weight is read.
        std::vector<std::int64_t> across(n);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                std::int64_t sum = 0;
                for (int d = -3; d <= 3; ++d)
                    sum += weight_blur[d < 0 ? -d : d] *
                           static_cast<std::int64_t>(
                               target[static_cast<std::size_t>(r * w + std::clamp(c + d, 0, w - 1))]);
                across[static_cast<std::size_t>(r * w + c)] = sum;
            }
        const LightWeights& lw = light_weights();
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const auto p = static_cast<std::size_t>(r * w + c);
                if (fixed && (*fixed)[p]) {
                    weight[p] = 0;
                    continue;
                }
                std::int64_t sum = 0;
                for (int d = -3; d <= 3; ++d)
                    sum += weight_blur[d < 0 ? -d : d] *
                           across[static_cast<std::size_t>(std::clamp(r + d, 0, h - 1) * w + c)];
                const std::int64_t light = sum / (std::int64_t{weight_blur_sum} * weight_blur_sum);
                weight[p] =
                    lw.at[static_cast<std::size_t>(std::clamp<std::int64_t>((light + 8) >> 4, 0, 256))];
            }
    }

    // The error blurred along rows by kernel k.
    void blur_rows(int k, std::vector<std::int64_t>& across) const {
        const int radius = kernels[k].radius;
        const Row& along = dense[static_cast<std::size_t>(k)];
        across.assign(n, 0);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                std::int64_t sum = 0;
                const int* from = &error[static_cast<std::size_t>(r * w + c)];
                for (int d = std::max(-radius, -c); d <= std::min(radius, w - 1 - c); ++d)
                    sum += along[static_cast<std::size_t>(d + reach)] * from[d];
                across[static_cast<std::size_t>(r * w + c)] = sum;
            }
    }

    // Rows blurred by kernel k, then down the columns by `down` (the
    // kernel itself, or scaled), added to `out`.
    static void blur_columns(int k, const Row& down, const std::vector<std::int64_t>& across,
                             std::int64_t* out) {
        const int radius = kernels[k].radius;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                std::int64_t sum = 0;
                for (int d = std::max(-radius, -r); d <= std::min(radius, h - 1 - r); ++d)
                    sum += down[static_cast<std::size_t>(d + reach)] *
                           across[static_cast<std::size_t>((r + d) * w + c)];
                out[r * w + c] += sum;
            }
    }

    void start() {
        for (int p = 0; p < n; ++p)
            error[static_cast<std::size_t>(p)] = error_at(p, level[static_cast<std::size_t>(p)]);
        // Each distance's error as the starting levels give it.
        std::array<std::vector<std::int64_t>, distances> across;
        std::vector<std::int64_t> own(n);
        std::array<std::int64_t, distances> total{};
        for (int s = 0; s < distances; ++s) {
            blur_rows(s, across[static_cast<std::size_t>(s)]);
            std::fill(own.begin(), own.end(), 0);
            blur_columns(s, dense[static_cast<std::size_t>(s)], across[static_cast<std::size_t>(s)],
                         own.data());
            for (int p = 0; p < n; ++p)
                total[static_cast<std::size_t>(s)] +=
                    (error[static_cast<std::size_t>(p)] * own[static_cast<std::size_t>(p)]) >> 8;
        }
        // Each weighed by the inverse of its start (the least start's in
        // 1/65536) and by its factor: the three fall together.
        std::int64_t most = 1;
        for (std::int64_t& t : total) {
            t = std::max<std::int64_t>(t, 1);
            most = std::max(most, t);
        }
        int shift = 0;
        while ((most >> shift) >= (std::int64_t{1} << 46)) ++shift;
        std::int64_t least = most;
        for (std::int64_t& t : total) {
            t = std::max<std::int64_t>(t >> shift, 1);
            least = std::min(least, t);
        }
        std::array<Row, distances> scaled{};
        for (int s = 0; s < distances; ++s) {
            const std::int64_t share = (least << 16) / total[static_cast<std::size_t>(s)] *
                                       distance_factor[static_cast<std::size_t>(s)];
            for (int d = 0; d < span; ++d)
                scaled[static_cast<std::size_t>(s)][static_cast<std::size_t>(d)] =
                    (dense[static_cast<std::size_t>(s)][static_cast<std::size_t>(d)] * share + 8192) >> 14;
        }
        gradient.assign(n, 0);
        for (int s = 0; s < distances; ++s)
            blur_columns(s, scaled[static_cast<std::size_t>(s)], across[static_cast<std::size_t>(s)],
                         gradient.data());
        // What a unit of error at one pixel adds to the gradient d away.
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                std::int64_t v = 0;
                for (int s = 0; s < distances; ++s)
                    v += dense[static_cast<std::size_t>(s)][static_cast<std::size_t>(dx + reach)] *
                         scaled[static_cast<std::size_t>(s)][static_cast<std::size_t>(dy + reach)];
                pair[static_cast<std::size_t>((dy + reach) * span + dx + reach)] = v;
            }
    }

    std::int64_t pair_at(int dx, int dy) const {
        return pair[static_cast<std::size_t>((dy + reach) * span + dx + reach)];
    }

    void change(int p, int k, int now) {
        changed_in[static_cast<std::size_t>(p / w / tile * tiles_across + p % w / tile)] = now;
        const std::int32_t e = error_at(p, k);
        const std::int64_t delta = e - error[static_cast<std::size_t>(p)];
        level[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(k);
        error[static_cast<std::size_t>(p)] = e;
        const int r = p / w, c = p % w;
        const int c0 = std::max(0, c - reach), c1 = std::min(w - 1, c + reach);
        for (int rr = std::max(0, r - reach); rr <= std::min(h - 1, r + reach); ++rr) {
            const int row = (rr - r + reach) * span + reach - c; // + cc: pair's column of cc
            std::int64_t* to = &gradient[static_cast<std::size_t>(rr * w)];
            for (int cc = c0; cc <= c1; ++cc) to[cc] += delta * pair[static_cast<std::size_t>(row + cc)];
        }
    }

    // Whether a tile that a try at row r, tiles column tc, reads changed in
    // pass `since` or later.
    bool worth_trying(int r, int tc, int since) const {
        const int tr0 = std::max(0, r - reach - 1) / tile, tr1 = std::min(h - 1, r + reach + 1) / tile;
        const int tc0 = std::max(0, tc * tile - reach - 1) / tile;
        const int tc1 = std::min(w - 1, tc * tile + tile - 1 + reach + 1) / tile;
        for (int tr = tr0; tr <= tr1; ++tr)
            for (int t = tc0; t <= tc1; ++t)
                if (changed_in[static_cast<std::size_t>(tr * tiles_across + t)] >= since) return true;
        return false;
    }

    // Pass `now` (0 first) over the window in reading order; whether
    // anything changed. A run of pixels nothing has reached since the pass
    // before is skipped: its tries would find what they found then, nothing.
    bool pass(int now) {
        static constexpr int around[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
        const std::int64_t centre = pair_at(0, 0);
        bool changed = false;
        for (int p = 0; p < n; ++p) {
            if (now > 0 && p % tile == 0 && !worth_trying(p / w, p % w / tile, now - 1)) {
                p += tile - 1;
                continue;
            }
            const auto up = static_cast<std::size_t>(p);
            if (weight[up] == 0) continue;
            const int a = level[up];
            const std::int64_t e0 = error[up], g = gradient[up];
            std::int64_t best = 0;
            int best_level = -1, best_other = -1;
            // A level up or down only to one of the two around the target:
            // a speck of another level in a flat grey shows close up.
            for (const int k : {a - 1, a + 1}) {
                if (k < below[up] || k > below[up] + 1) continue;
                const std::int64_t d = error_at(p, k) - e0;
                const std::int64_t gain = 2 * d * g + d * d * centre;
                if (gain < best) best = gain, best_level = k, best_other = -1;
            }
            const int r = p / w, c = p % w;
            for (const auto& o : around) {
                const int rr = r + o[1], cc = c + o[0];
                if (rr < 0 || rr >= h || cc < 0 || cc >= w) continue;
                const int q = rr * w + cc;
                const auto uq = static_cast<std::size_t>(q);
                const int b = level[uq];
                if (weight[uq] == 0 || b == a) continue;
                const std::int64_t d1 = error_at(p, b) - e0;
                const std::int64_t d2 = error_at(q, a) - error[uq];
                const std::int64_t gain = 2 * d1 * g + 2 * d2 * gradient[uq] + (d1 * d1 + d2 * d2) * centre +
                                          2 * d1 * d2 * pair_at(o[0], o[1]);
                if (gain < best) best = gain, best_level = b, best_other = q;
            }
            if (best_level < 0) continue;
            if (best_other >= 0) change(best_other, a, now);
            change(p, best_level, now);
            changed = true;
        }
        return changed;
    }
};

} // namespace

std::uint16_t search_light(double light) {
    if (!(light > 0)) return 0;
    if (light >= 1) return search_unit;
    return static_cast<std::uint16_t>(std::lround(light * search_unit));
}

int search_levels(const std::array<std::int32_t, 8>& level_light, const SearchTargets& target,
                  const SurroundMask* fixed, LevelWindow levels, int passes) {
    // Some 90 kB: kept off the stack, which is small in some builds.
    const auto held = std::make_unique<Search>(level_light, target);
    Search& search = *held;
    search.weigh(fixed);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            search.level[static_cast<std::size_t>(r * w + c)] = levels.first[r * levels.stride + c] & 7;
    search.start();
    int made = 0;
    while (made < passes) {
        ++made;
        if (!search.pass(made - 1)) break;
    }
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            levels.first[r * levels.stride + c] = search.level[static_cast<std::size_t>(r * w + c)];
    return made;
}
