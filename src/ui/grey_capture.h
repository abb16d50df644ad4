#pragma once
// The grey capture that follows the framing view inside the display
// session: the final frame, the window turned into levels, the .85S file
// and any preview PNG, then the completion screen and its wait for a key.
// It prints nothing: what failed comes back in the outcome.
#include "image/image.h"
#include "outputs/naming.h"
#include "ui/run_outcome.h"
#include "ui/view_state.h"

RunOutcome run_grey_capture(Image& image, Palette& palette, const ViewState& state, const Naming& naming,
                            const FlowOptions& options);
