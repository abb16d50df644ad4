/*
 * Keeps one settled framing between two stacks: a finished gesture that changed it pushes the old
 * one onto undo, and stepping shifts framings from one stack to the other.
 */
#include "ui/framing_history.h"

namespace {

void settle(FramingHistory& history, const FramingPoint& point) {
    if (point == history.settled) return;
    if (history.undo.size() >= history_steps) history.undo.erase(history.undo.begin());
    history.undo.push_back(history.settled);
    history.settled = point;
    history.redo.clear();
}

// An undo takes the settled framing from `from` and keeps it on `to`; a
// redo is the same with the two stacks swapped.
std::optional<FramingPoint> step(FramingHistory& history, const FramingPoint& now,
                                 std::vector<FramingPoint>& from, std::vector<FramingPoint>& to) {
    // A change settled here clears redo, so stepping forward in mid-change finds `from` empty.
    if (history.started) settle(history, now);
    if (from.empty()) return std::nullopt;
    // Undo holding A, B with C settled: C goes to redo, B is settled and returned, A stays.
    to.push_back(history.settled);
    history.settled = from.back();
    from.pop_back();
    return history.settled;
}

} // namespace

void note_pass(FramingHistory& history, const FramingPoint& before, const FramingPoint& now,
               const Gesture& held, bool own_step) {
    if (!history.started) {
        history.settled = before;
        history.last = held;
        history.started = true;
    }
    // Settles `before`, not `now`: what this pass did belongs to the gesture just begun.
    if (own_step || held != history.last) settle(history, before);
    if (own_step) settle(history, now);
    history.last = held;
}

std::optional<FramingPoint> step_back(FramingHistory& history, const FramingPoint& now) {
    return step(history, now, history.undo, history.redo);
}

std::optional<FramingPoint> step_forward(FramingHistory& history, const FramingPoint& now) {
    return step(history, now, history.redo, history.undo);
}
