#pragma once
// The display session: the one owner of the display for a run. It opens the
// screen buffer and the graphics display once, runs the framing view and the
// grey capture inside, and closes the buffer and the display once on every
// way out, before the outcome is reported.
#include <string>

#include "calcfile/ti85.h"
#include "image/image.h"
#include "outputs/naming.h"
#include "ui/run_outcome.h"

class PhotoSource;
// `photos`, when given, is where a JPEG's photo for each framing is decoded
// (the same decode --keys and the batch capture from).
RunOutcome run_display_session(Image& image, Palette& palette, const Naming& naming,
                               const FlowOptions& options, PhotoSource* photos = nullptr);

// A .85S file's picture on the preview screen, the variable name below it,
// until a key; the screenshot option applies as in a capture.
RunOutcome run_show_session(const GreyWindow& levels, const std::string& variable_name,
                            const FlowOptions& options);
