// The colours of a picture kept exactly when there are few enough: no
// quantizer here, so the web page's core shares it.
#include <cstdint>
#include <cstring>

#include "image/decode/private/decode_parts.h"

namespace {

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

} // namespace

bool index_colours_exactly(const std::uint8_t* rgba, std::size_t n, int shift, std::uint8_t* indices,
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
