#pragma once
// The preview screen: 128x64 levels inside the inner frame on a plain
// surround, a caption below, the completion band and the wait for a key.
// The grey capture, the grey view and --show all draw it; it draws into the
// screen buffer and presents, and returns what failed instead of printing.
//
// The classic look: the greys 0, 8, .. 48, 63 in palette entries 0..7; grey
// 2 outside the inner frame and the frame white; a caption in black with a
// white copy a pixel right and down. The LCD look: the LCD model's colours
// for the levels (with the LCD gamma given), and in entries 8..11 a dark
// surround, a light frame and the caption's black and white, so that
// captions stay legible whatever the levels look like. set_preview_greys
// returns which entries the rest draw with, for the caller to pass on.
#include <cstdint>
#include <string>

#include "base/replace_file.h"
#include "calcfile/ti85.h"
#include "image/image.h"
#include "screen/font.h"
#include "ui/run_outcome.h"

struct PreviewInks {
    std::uint8_t surround = 2, frame = 7, dark = 0, light = 7;
};
[[nodiscard]] PreviewInks set_preview_greys(Palette& palette, Look look = Look::classic,
                                            double lcd_gamma = 1.0);
void draw_preview_surround(PreviewInks inks);
void draw_shadowed(PreviewInks inks, std::int16_t x, std::int16_t y, const char* text, const Font& font);
// The 128x64 levels as a PNG: in the preview's greys (grey) or the LCD's
// colours (RGB, 8-bit, as the model rounds them).
WriteResult write_preview(const std::string& path, const GreyWindow& window, Look look = Look::classic,
                          double lcd_gamma = 1.0);
// The band below the frame with the centred name and a line of text, shown;
// the screenshot of it when asked for; then, once presses typed so far are
// discarded, the wait for a new one or a click (or a quit).
RunOutcome run_completion_screen(const std::string& name, const char* line, const FlowOptions& options,
                                 PreviewInks inks);

// The one blocking wait for a key: pumps the platform until a press is
// queued and takes it (or until a quit is requested). Returns its character
// code, or 0 on quit.
std::uint8_t wait_for_key_press();
