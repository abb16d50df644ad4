/*
 * Keeps undo and redo as two stacks around the settled framing. note_pass runs once per pass and
 * settle records a finished gesture; stepping moves settled onto one stack and takes its
 * replacement from the other. The caller must then show the returned framing, or the next settle
 * sees a new change.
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

} // namespace

void note_pass(FramingHistory& history, const FramingPoint& before, const FramingPoint& now,
               const Gesture& held, bool own_step) {
    if (!history.started) {
        history.settled = before;
        history.last = held;
        history.started = true;
    }
    // The old gesture ended at `before`: panning 100 to 85 over three passes records one step, on
    // release.
    if (own_step || held != history.last) settle(history, before);
    if (own_step) settle(history, now);
    history.last = held;
}

std::optional<FramingPoint> step_back(FramingHistory& history, const FramingPoint& now) {
    if (history.started) settle(history, now);
    if (history.undo.empty()) return std::nullopt;
    history.redo.push_back(history.settled);
    history.settled = history.undo.back();
    history.undo.pop_back();
    return history.settled;
}

std::optional<FramingPoint> step_forward(FramingHistory& history, const FramingPoint& now) {
    // An unsettled change clears redo here, leaving nothing to step forward to.
    if (history.started) settle(history, now);
    if (history.redo.empty()) return std::nullopt;
    history.undo.push_back(history.settled);
    history.settled = history.redo.back();
    history.redo.pop_back();
    return history.settled;
}
