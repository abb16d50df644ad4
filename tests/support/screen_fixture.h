#pragma once
// A 64,000-byte screen buffer with guard bytes on both sides, made the
// drawing target for the lifetime of the object (the previous target comes
// back afterwards). Guards catch writes outside the buffer without ASan.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/scoped_value.h"
#include "screen/screen.h"

namespace test {

class GuardedScreen {
  public:
    static constexpr int guard = 4096;
    static constexpr std::uint8_t guard_value = 0xA5;

    explicit GuardedScreen(std::uint8_t background = 0)
        : block_(guard + screen_bytes + guard, guard_value), target_(draw_target, block_.data() + guard) {
        fill(background);
    }
    GuardedScreen(const GuardedScreen&) = delete;
    GuardedScreen& operator=(const GuardedScreen&) = delete;

    std::uint8_t* data() { return block_.data() + guard; }
    std::uint8_t at(int x, int y) const { return block_[guard + y * screen_width + x]; }
    void set(int x, int y, std::uint8_t v) { block_[guard + y * screen_width + x] = v; }
    void fill(std::uint8_t v) { std::fill(block_.begin() + guard, block_.begin() + guard + screen_bytes, v); }
    bool guards_intact() const {
        for (int i = 0; i < guard; ++i)
            if (block_[i] != guard_value || block_[guard + screen_bytes + i] != guard_value) return false;
        return true;
    }
    std::vector<std::uint8_t> pixels() const {
        return {block_.begin() + guard, block_.begin() + guard + screen_bytes};
    }

  private:
    std::vector<std::uint8_t> block_;
    ScopedValue<std::uint8_t*> target_; // after block_, which it points into
};

} // namespace test
