#pragma once
// The display session: the one owner of the display for a run. It opens the
// screen buffer and the graphics display once, runs the framing view and the
// grey capture inside, and closes the buffer and the display once on every
// way out, before the outcome is reported.
#include "flow/naming.h"
#include "flow/view.h"
#include "image/image.h"

RunOutcome run_display_session(Image& image, Palette& palette, const Naming& naming,
                               const FlowOptions& options);
