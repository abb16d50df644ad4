#pragma once
// One picture turned into its .85S with no screen session (a batch, or a
// --keys run that holds Enter alone): the picture is loaded for its capture
// alone (a JPEG at the DCT scale its framing needs, no drawing copy, no
// choice of colours), framed as the window would start it with the same
// options, captured through capture_window and capture_levels, and written.
// The bytes are those the window writes for the same picture, framing and
// options. Nothing here prints.
#include "image/decode/decode_picture.h"
#include "outputs/naming.h"
#include "ui/run_outcome.h"

// The load is the caller's (its failure is reported as for a single run):
// `loaded` is what load_picture gave with framing_picture_needs(start, false).
// What a run that starts at `start` loads: a JPEG's photo at the DCT scale
// that framing needs (Home's fill for a picture larger than the window when
// the zoom is the usual one), and the drawing copy when `indices` (the
// window's) or nothing more (a capture alone).
PictureNeeds framing_picture_needs(const FramingStart& start, bool indices);
RunOutcome convert_without_screen(Image& image, const Palette& palette, const PictureResult& loaded,
                                  const Naming& naming, const FlowOptions& options);
