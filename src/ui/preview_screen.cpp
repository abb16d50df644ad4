/*
 * Paints the screen around the 128x64 levels and waits for the user. set_preview_greys comes
 * first, since the inks it returns are the palette entries the surround, captions and completion
 * band are drawn with. The completion screen draws its band, presents it, saves the screenshot and
 * only then waits.
 */
#include "ui/preview_screen.h"

#include <array>

#include "image/greys/lcd_model.h"
#include "keyboard/keyboard.h"
#include "outputs/preview_pixels.h"
#include "outputs/run_outputs.h"
#include "outputs/writers.h"
#include "platform/platform.h"
#include "screen/boxes.h"
#include "screen/screen.h"

namespace {

// The preview's greys: 8 * level, but level 7 is full white.
constexpr std::array<std::uint8_t, 8> grey_levels{0, 8, 16, 24, 32, 40, 48, 63};

// The LCD look's surround, frame and caption colours (DAC levels): a dark
// bezel, a light frame, black and white text.
constexpr std::uint8_t lcd_inks[4][3] = {{10, 11, 12}, {48, 50, 48}, {0, 0, 0}, {63, 63, 63}};
// Entry 8 + i holds row i of lcd_inks, so the order here and there must match.
constexpr PreviewInks lcd_ink_entries{8, 9, 10, 11};

} // namespace

void draw_shadowed(PreviewInks inks, std::int16_t x, std::int16_t y, const char* text, const Font& font) {
    // Dark goes first, so the light copy wins where the two overlap.
    draw_text(x, y, text, inks.dark, font);
    draw_text(static_cast<std::int16_t>(x + 1), static_cast<std::int16_t>(y + 1), text, inks.light, font);
}

WriteResult write_preview(const std::string& path, const GreyWindow& window, Look look, double lcd_gamma) {
    const PreviewPixels pixels = preview_pixels(window, look == Look::lcd, lcd_gamma);
    return write_png(path, grey_window_width, grey_window_height, pixels.channels, pixels.bytes.data());
}

PreviewInks set_preview_greys(Palette& palette, Look look, double lcd_gamma) {
    if (look == Look::lcd) {
        const LcdModel model = make_lcd_model(lcd_gamma);
        for (int i = 0; i < 8; ++i)
            for (int c = 0; c < 3; ++c) palette[i * 3 + c] = model.dac[i][c];
        // Three bytes an entry: row 0 fills bytes 24..26, just after level 7's 21..23.
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c) palette[(8 + i) * 3 + c] = lcd_inks[i][c];
        return lcd_ink_entries;
    }
    for (int i = 0; i < 8; ++i) palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = grey_levels[i];
    // The default inks all lie within entries 0..7, so the later entries stay as they were.
    return PreviewInks{};
}

// Four boxes go round the frame instead of one over the whole screen, because the grey capture has
// already put its levels inside and reads them back afterwards.
void draw_preview_surround(PreviewInks inks) {
    const std::uint8_t s = inks.surround;
    fill_box(0, 0, screen_width - 1, inner_frame.top - 1, s);
    fill_box(0, inner_frame.top, inner_frame.left - 1, inner_frame.bottom, s);
    fill_box(inner_frame.right + 1, inner_frame.top, screen_width - 1, inner_frame.bottom, s);
    fill_box(0, inner_frame.bottom + 1, screen_width - 1, screen_height - 1, s);
    draw_box(inner_frame.left, inner_frame.top, inner_frame.right, inner_frame.bottom, inks.frame);
}

RunOutcome run_completion_screen(const std::string& name, const char* line, const FlowOptions& options,
                                 PreviewInks inks) {
    fill_box(0, inner_frame.bottom + 1, screen_width - 1, screen_height - 1, inks.surround);
    // Centres the name in 40 columns of 8 pixels: 5 characters give (40 - 5) * 4 = 140. The cast
    // to int keeps the subtraction signed.
    const auto name_x = static_cast<std::int16_t>((40 - static_cast<int>(name.size())) * 4);
    draw_shadowed(inks, name_x, 136, name.c_str(), font_8x16);
    draw_shadowed(inks, 16, 157, line, font_8x8);
    present_screen();
    const WriteResult shot = save_screenshot(options.screenshot_dir, preview_shot_name);
    if (shot.status != WriteStatus::ok) {
        RunOutcome failed(RunEnd::screenshot_failed, shot.reason,
                          screenshot_path(options.screenshot_dir, preview_shot_name));
        // This screen is shown once the files are written.
        failed.output_written = true;
        // Returns without waiting for a key.
        return failed;
    }
    // Keys typed and clicks made before the screen was up do not count:
    // wait for a new one. A click ends it as a key does.
    platform().pump_input();
    while (key_waiting()) read_key();
    // Called for its effect alone: the clicks gathered so far are dropped.
    platform().take_pointer();
    while (!key_waiting() && !quit_requested() && platform().take_pointer().clicks == 0)
        platform().wait_input();
    // Takes the key that ended the wait, so it is not left for a later reader; after a click or a
    // quit there may be none.
    if (key_waiting()) read_key();
    // The default end is RunEnd::written, for a quit here too.
    return {};
}

// Unlike the completion screen, this accepts a key queued before the call, and a queued key is
// returned even when a quit is requested.
std::uint8_t wait_for_key_press() {
    while (!key_waiting() && !quit_requested()) platform().wait_input();
    return key_waiting() ? read_key() : 0;
}
