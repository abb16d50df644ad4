// The picture's colours as the 256-entry, 6-bit palette the display takes:
// exactly when the picture has few enough colours, otherwise chosen by
// libimagequant at 6 bits a component.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <libimagequant.h>

#include "image/decode/private/decode_parts.h"

namespace {

// One thread: with the quantizer shown a sample (below) it takes tens of
// milliseconds, less than OpenMP's threads cost to start and then spin
// while they wait, and a batch loads pictures side by side anyway.
constexpr int default_threads = 1;
std::atomic<int> thread_count{default_threads};

// The quantizer chooses the colours from at most this many pixels, every
// k-th of each row and column, then maps every pixel to them: eight greys
// need far less than a photograph's full colour accuracy.
constexpr std::size_t sample_pixels = 1u << 16;
// Its speed setting (1 slowest and best to 10): 8 keeps the colours within
// a level of the slowest on photographs at a fifth of the time.
constexpr int quantizer_speed = 8;

void apply_thread_count() {
    int n = thread_count.load();
    if (n <= 0) n = default_threads;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores > 0) n = std::min(n, cores);
    // An explicit OMP_NUM_THREADS is the user's choice.
    if (std::getenv("OMP_NUM_THREADS") != nullptr) return;
    // libimagequant runs its loops on OpenMP when it was built with it; the
    // count is set through the runtime it loaded, if any.
    using SetThreads = void (*)(int);
    static const auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set != nullptr) set(n);
}

// Every k-th pixel of every k-th row, k the smallest that keeps the sample
// within sample_pixels; empty when the picture is small enough as it is.
std::vector<std::uint8_t> sample_of(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h,
                                    std::uint32_t& sample_w, std::uint32_t& sample_h) {
    std::uint32_t k = 1;
    while (std::uint64_t{(w + k - 1) / k} * ((h + k - 1) / k) > sample_pixels) ++k;
    sample_w = (w + k - 1) / k;
    sample_h = (h + k - 1) / k;
    std::vector<std::uint8_t> sample;
    if (k == 1) return sample;
    sample.resize(std::size_t{sample_w} * sample_h * 4);
    std::uint8_t* out = sample.data();
    for (std::uint32_t y = 0; y < h; y += k)
        for (std::uint32_t x = 0; x < w; x += k, out += 4)
            std::memcpy(out, rgba + (std::size_t{y} * w + x) * 4, 4);
    return sample;
}

// Each pixel's nearest palette colour (squared distance, green weighted
// most and blue least, as brightness is). A pixel is looked up by the
// 6-bit colour the display shows, so each of those is searched for once.
bool remap_nearest(const std::uint8_t* rgba, std::size_t n, const std::uint8_t (*rgb)[3], unsigned count,
                   std::uint8_t* indices) {
    constexpr std::uint16_t unknown = 0xFFFF;
    std::vector<std::uint16_t> nearest;
    try {
        nearest.assign(std::size_t{1} << 18, unknown);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i, rgba += 4) {
        const unsigned r = rgba[0] >> 2, g = rgba[1] >> 2, b = rgba[2] >> 2;
        std::uint16_t& slot = nearest[r << 12 | g << 6 | b];
        if (slot == unknown) {
            // The middle of the 8-bit levels the key stands for.
            const int cr = static_cast<int>(r << 2 | 2), cg = static_cast<int>(g << 2 | 2),
                      cb = static_cast<int>(b << 2 | 2);
            int best = 0, best_distance = INT32_MAX;
            for (unsigned c = 0; c < count; ++c) {
                const int dr = cr - rgb[c][0], dg = cg - rgb[c][1], db = cb - rgb[c][2];
                const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (d < best_distance) best_distance = d, best = static_cast<int>(c);
            }
            slot = static_cast<std::uint16_t>(best);
        }
        indices[i] = static_cast<std::uint8_t>(slot);
    }
    return true;
}

struct LiqParts {
    liq_attr* attr = nullptr;
    liq_image* image = nullptr; // what the colours are chosen from: a sample, or the whole picture
    liq_histogram* histogram = nullptr;
    liq_result* result = nullptr;
    ~LiqParts() {
        if (result != nullptr) liq_result_destroy(result);
        if (histogram != nullptr) liq_histogram_destroy(histogram);
        if (image != nullptr) liq_image_destroy(image);
        if (attr != nullptr) liq_attr_destroy(attr);
    }
};

ColourChoice quantize(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h, std::uint8_t* indices,
                      Palette& palette) {
    ColourChoice choice;
    choice.quantized = true;
    auto failed = [&](liq_error e, const char* step) {
        choice.status = e == LIQ_OUT_OF_MEMORY ? PictureStatus::no_memory : PictureStatus::unreadable;
        choice.reason = std::string("libimagequant could not ") + step + " (error " +
                        std::to_string(static_cast<int>(e)) + ")";
        return choice;
    };
    LiqParts liq;
    liq.attr = liq_attr_create();
    if (liq.attr == nullptr) return failed(LIQ_OUT_OF_MEMORY, "start");
    liq_set_max_colors(liq.attr, 256);
    // 6 bits a component: exactly what the display takes.
    liq_set_min_posterization(liq.attr, 2);
    liq_set_speed(liq.attr, quantizer_speed);
    apply_thread_count();
    std::uint32_t sample_w = w, sample_h = h;
    std::vector<std::uint8_t> sample;
    try {
        sample = sample_of(rgba, w, h, sample_w, sample_h);
    } catch (const std::bad_alloc&) {
        return failed(LIQ_OUT_OF_MEMORY, "take a sample of the picture");
    }
    const std::uint8_t* chosen_from = sample.empty() ? rgba : sample.data();
    liq.image = liq_image_create_rgba(liq.attr, chosen_from, static_cast<int>(sample_w),
                                      static_cast<int>(sample_h), 0);
    if (liq.image == nullptr) return failed(LIQ_OUT_OF_MEMORY, "take the picture");
    liq.histogram = liq_histogram_create(liq.attr);
    if (liq.histogram == nullptr) return failed(LIQ_OUT_OF_MEMORY, "start");
    if (liq_error e = liq_histogram_add_image(liq.histogram, liq.attr, liq.image); e != LIQ_OK)
        return failed(e, "count the colours");
    if (liq_error e = liq_histogram_quantize(liq.histogram, liq.attr, &liq.result); e != LIQ_OK)
        return failed(e, "choose the colours");
    // No dither: the grey capture decides how greys are spread. The
    // colours are the 256 chosen from the sample; every pixel gets the
    // nearest (remap_nearest), which is many times faster than the
    // quantizer's own mapping of a picture this size.
    const liq_palette* chosen = liq_get_palette(liq.result);
    if (chosen == nullptr || chosen->count == 0) return failed(LIQ_VALUE_OUT_OF_RANGE, "choose the colours");
    palette.fill(0);
    std::uint8_t rgb[256][3] = {};
    const unsigned count = std::min(chosen->count, 256u);
    for (unsigned i = 0; i < count; ++i) {
        rgb[i][0] = chosen->entries[i].r, rgb[i][1] = chosen->entries[i].g, rgb[i][2] = chosen->entries[i].b;
        for (int k = 0; k < 3; ++k) palette[3 * i + k] = static_cast<std::uint8_t>(rgb[i][k] >> 2);
    }
    if (!remap_nearest(rgba, std::size_t{w} * h, rgb, count, indices))
        return failed(LIQ_OUT_OF_MEMORY, "map the picture to its colours");
    return choice;
}

} // namespace

void set_quantizer_threads(int threads) { thread_count.store(threads < 0 ? 0 : threads); }
int quantizer_threads() { return thread_count.load(); }

ColourChoice choose_colours(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h, std::uint8_t* indices,
                            Palette& palette) {
    const std::size_t n = std::size_t{w} * h;
    // Few colours are kept as they are; more that the display still shows
    // as at most 256 are kept as it shows them.
    if (index_colours_exactly(rgba, n, 0, indices, palette) ||
        index_colours_exactly(rgba, n, 2, indices, palette))
        return ColourChoice{};
    return quantize(rgba, w, h, indices, palette);
}
