#pragma once
// Undo and redo of the framing: the framings a view passed through, one
// step per gesture. A gesture is what one set of held keys (and the left
// button) did over the passes it was held, or one pass of its own (a wheel
// notch, a drag without a button); a pass that changes nothing leaves no
// step. Knows nothing of keys or drawing: the view says what was held and
// what the framing was.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "keyboard/keyboard.h"
#include "screen/scaled.h"

// What a step restores: the anchor (with what drags left over), the zoom and
// the surround.
struct FramingPoint {
    std::int16_t anchor_x = 0;
    std::int16_t anchor_y = 0;
    std::int32_t rest_x = 0;
    std::int32_t rest_y = 0;
    Fixed16 zoom = 0;
    std::uint8_t surround = 0;
    bool operator==(const FramingPoint&) const = default;
};

// What was held in a pass: the key table and the left button.
struct Gesture {
    KeyTable keys{};
    bool button = false;
    bool operator==(const Gesture&) const = default;
};

struct FramingHistory {
    std::vector<FramingPoint> undo; // oldest first
    std::vector<FramingPoint> redo; // the next redo last
    FramingPoint settled;           // the framing at the last step's end
    Gesture last;                   // what the previous pass held
    bool started = false;
};

// Steps kept; older ones are forgotten.
inline constexpr std::size_t history_steps = 1000;

// One pass: the framing `before` it and `now` after it, what was held, and
// whether the pass is a gesture of its own. A gesture ends when what is held
// changes; its framing becomes a step when it differs from the last.
void note_pass(FramingHistory& history, const FramingPoint& before, const FramingPoint& now,
               const Gesture& held, bool own_step);

// Back one step (or forward one, after an undo) from `now`: the framing to
// show, or nothing when there is no step that way. A change still in
// progress counts as a step first; a new step clears the steps forward.
std::optional<FramingPoint> step_back(FramingHistory& history, const FramingPoint& now);
std::optional<FramingPoint> step_forward(FramingHistory& history, const FramingPoint& now);
