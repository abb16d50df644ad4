// The picture's colours as the 256-entry, 6-bit palette the display takes:
// exactly when the picture has few enough colours, otherwise chosen by
// libimagequant at 6 bits a component.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <libimagequant.h>

#include "image/decode_parts.h"

namespace {

// Measured fastest on the 4000 x 3000 benchmark photograph
// (bench/bench_pictures.cpp) on a 15-core machine: 12; never more than the
// cores there are. The chosen colours are the same for any count.
constexpr int measured_threads = 12;
std::atomic<int> thread_count{measured_threads};

// Colour -> palette index for up to 256 colours; reports the 257th.
class ColourTable {
  public:
    ColourTable() { std::memset(keys_, 0xFF, sizeof keys_); }
    // The index of `key` (24 bits), adding it if new; -1 when full.
    int index_of(std::uint32_t key) {
        std::uint32_t slot = (key * 2654435761u) >> (32 - slot_bits);
        for (;;) {
            if (keys_[slot] == key) return values_[slot];
            if (keys_[slot] == empty) break;
            slot = (slot + 1) & (slots - 1);
        }
        if (count_ == 256) return -1;
        keys_[slot] = key;
        values_[slot] = static_cast<std::uint8_t>(count_);
        colours_[count_] = key;
        return count_++;
    }
    int count() const { return count_; }
    std::uint32_t colour(int i) const { return colours_[i]; }

  private:
    static constexpr int slot_bits = 10;
    static constexpr std::uint32_t slots = 1u << slot_bits;
    static constexpr std::uint32_t empty = 0xFFFFFFFF;
    std::uint32_t keys_[slots];
    std::uint8_t values_[slots];
    std::uint32_t colours_[256];
    int count_ = 0;
};

// Indices for every pixel when at most 256 distinct keys occur, keys being
// the 8-bit colour (shift 0) or the 6-bit one the display shows (shift 2);
// false as soon as a 257th appears.
bool index_exactly(const std::uint8_t* rgba, std::size_t n, int shift, std::uint8_t* indices,
                   Palette& palette) {
    ColourTable table;
    std::uint32_t last_key = 0xFFFFFFFF;
    std::uint8_t last_index = 0;
    for (std::size_t i = 0; i < n; ++i, rgba += 4) {
        const std::uint32_t key = std::uint32_t{static_cast<std::uint8_t>(rgba[0] >> shift)} |
                                  std::uint32_t{static_cast<std::uint8_t>(rgba[1] >> shift)} << 8 |
                                  std::uint32_t{static_cast<std::uint8_t>(rgba[2] >> shift)} << 16;
        if (key != last_key) {
            const int index = table.index_of(key);
            if (index < 0) return false;
            last_key = key;
            last_index = static_cast<std::uint8_t>(index);
        }
        indices[i] = last_index;
    }
    palette.fill(0);
    for (int i = 0; i < table.count(); ++i) {
        const std::uint32_t c = table.colour(i);
        for (int k = 0; k < 3; ++k)
            palette[3 * i + k] = static_cast<std::uint8_t>(((c >> (8 * k)) & 0xFF) >> (2 - shift));
    }
    return true;
}

void apply_thread_count() {
    int n = thread_count.load();
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (n == measured_threads && cores > 0) n = std::min(n, cores);
    // An explicit OMP_NUM_THREADS is the user's choice.
    if (n <= 0 || std::getenv("OMP_NUM_THREADS") != nullptr) return;
    // libimagequant runs its loops on OpenMP when it was built with it; the
    // count is set through the runtime it loaded, if any.
    using SetThreads = void (*)(int);
    static const auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (set != nullptr) set(n);
}

struct LiqParts {
    liq_attr* attr = nullptr;
    liq_image* image = nullptr;
    liq_result* result = nullptr;
    ~LiqParts() {
        if (result != nullptr) liq_result_destroy(result);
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
    liq.image = liq_image_create_rgba(liq.attr, rgba, static_cast<int>(w), static_cast<int>(h), 0);
    if (liq.image == nullptr) return failed(LIQ_OUT_OF_MEMORY, "take the picture");
    apply_thread_count();
    if (liq_error e = liq_image_quantize(liq.image, liq.attr, &liq.result); e != LIQ_OK)
        return failed(e, "choose the colours");
    // No dither: the grey capture decides how greys are spread.
    liq_set_dithering_level(liq.result, 0.0f);
    if (liq_error e = liq_write_remapped_image(liq.result, liq.image, indices, std::size_t{w} * h);
        e != LIQ_OK)
        return failed(e, "map the picture to its colours");
    const liq_palette* chosen = liq_get_palette(liq.result);
    palette.fill(0);
    for (unsigned i = 0; i < chosen->count && i < 256; ++i) {
        palette[3 * i] = static_cast<std::uint8_t>(chosen->entries[i].r >> 2);
        palette[3 * i + 1] = static_cast<std::uint8_t>(chosen->entries[i].g >> 2);
        palette[3 * i + 2] = static_cast<std::uint8_t>(chosen->entries[i].b >> 2);
    }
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
    if (index_exactly(rgba, n, 0, indices, palette) || index_exactly(rgba, n, 2, indices, palette))
        return ColourChoice{};
    return quantize(rgba, w, h, indices, palette);
}
