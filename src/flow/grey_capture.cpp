/*
 * Turns the framed picture into the calculator file and shows the result. The final frame is drawn
 * into draw_target, the pixels inside its window are replaced there by grey levels 0 to 7, and
 * both the .85S file and the optional PNG preview are read back from that buffer. Nothing may
 * therefore be drawn inside the window between the conversion and the writes. Write failures leave
 * through fail_output; success ends with a completion screen that waits for a key.
 */
#include <array>
#include <cstdio>
#include <string>

#include "flow/outputs.h"
#include "flow/program.h"
#include "flow/view.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "screen/boxes.h"
#include "screen/font.h"
#include "screen/screen.h"

namespace {

// First pixel inside the frame: the box drawn at 96,68 to 225,133 encloses columns 97 to 224 and
// rows 69 to 132.
constexpr int window_left = 97, window_top = 69;

// The preview's greys: 8 * level, but level 7 is full white.
constexpr std::array<std::uint8_t, 8> grey_levels{0, 8, 16, 24, 32, 40, 48, 63};

// Colours 0 and 7 are black and white only once the grey palette is set, so this suits the screens
// after the conversion. White is drawn second and wins where the two overlap.
void draw_shadowed(std::int16_t x, std::int16_t y, const char* text, const Font& font) {
    draw_text(x, y, text, 0, font);
    draw_text(static_cast<std::int16_t>(x + 1), static_cast<std::int16_t>(y + 1), text, 7, font);
}

// The 128x64 window in the preview's greys, as 8-bit values.
WriteResult write_preview(const std::string& path) {
    std::array<std::uint8_t, grey_window_width * grey_window_height> grey{};
    GreyWindow window = screen_grey_window(draw_target);
    for (int r = 0; r < grey_window_height; ++r)
        for (int c = 0; c < grey_window_width; ++c) {
            int v = grey_levels[window.first[r * window.stride + c] & 7];
            // Scales 0..63 to 0..255, rounded to nearest by doubling and adding half the divisor:
            // 8 gives 4143 / 126 = 32, and 63 gives 255.
            grey[r * grey_window_width + c] = static_cast<std::uint8_t>((v * 255 * 2 + 63) / 126);
        }
    return write_png(path, grey_window_width, grey_window_height, 1, grey.data());
}

int fail_output(const std::string& message) {
    // Back to text mode before printing, so the message is not lost with the graphics screen.
    set_video_mode(mode_text);
    close_screen_buffer();
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
    return exit_cannot_write;
}

} // namespace

std::uint8_t grey_level(const Palette& palette, std::uint8_t index) {
    // Mean brightness divided by 8, in one division. With 6-bit components the sum is at most 189,
    // so the level cannot exceed 7; 30, 20, 10 gives 60 / 24 = 2.
    return static_cast<std::uint8_t>((palette[index * 3] + palette[index * 3 + 1] + palette[index * 3 + 2]) / 24);
}

int run_grey_capture(Image& image, Palette& palette, const ViewState& state, const Naming& naming,
                     const FlowOptions& options) {
    // Final frame, in fixed colours whatever the surround.
    clear_screen(state.surround);
    draw_image_scaled(image, view_point_x, view_point_y, state.zoom, state.zoom);
    draw_box(96, 68, 225, 133, state.brightest);
    draw_box(95, 67, 226, 134, state.darkest);
    draw_text(104, 136, "Please Wait...", state.darkest, font_8x16);
    draw_text(105, 137, "Please Wait...", state.brightest, font_8x16);
    present_screen();

    // The window becomes grey levels in place; the file is read from there.
    for (int y = window_top; y < window_top + grey_window_height; ++y) {
        std::uint8_t* row = draw_target + y * screen_width + window_left;
        for (int x = 0; x < grey_window_width; ++x) row[x] = grey_level(palette, row[x]);
    }
    // Must follow the loop above, which still looks up the picture's own colours. This changes the
    // caller's palette, and entries from 8 up keep their old colours.
    for (int i = 0; i < 8; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = grey_levels[i];

    // These four boxes repaint all but the window and its one-pixel frame, because pixels there
    // still hold picture indices that would show wrongly under the new palette.
    fill_box(0, 0, 319, 67, 2);
    fill_box(0, 68, 95, 133, 2);
    fill_box(226, 68, 319, 133, 2);
    fill_box(0, 134, 319, 199, 2);
    draw_box(96, 68, 225, 133, 7);
    present_screen();
    set_palette(palette);
    draw_shadowed(104, 136, "Please Wait...", font_8x16);
    present_screen();

    WriteResult written = write_85s(naming.output_path, naming.variable_name, screen_grey_window(draw_target));
    if (written.status == WriteStatus::cannot_open)
        return fail_output("Error: Cannot open " + naming.output_path + " for output.\n");
    if (written.status != WriteStatus::ok)
        return fail_output("Error: Cannot write " + naming.output_path + ": " + written.reason +
                           " (any earlier file there is unchanged)\n");
    if (!options.preview_path.empty()) {
        // Runs after the .85S is in place, which is why its failure message can say that file was
        // written.
        const WriteResult preview = write_preview(options.preview_path);
        if (preview.status != WriteStatus::ok)
            return fail_output("Error: Cannot write the preview " + options.preview_path + ": " + preview.reason +
                               " (" + naming.output_path + " was written)\n");
    }

    // Completion screen.
    fill_box(0, 134, 319, 199, 2);
    // Centres the name on 40 columns of 8 pixels: 6 characters start at 34 * 4 = 136 and end at
    // 183. The cast keeps the subtraction signed.
    const auto name_x = static_cast<std::int16_t>((40 - static_cast<int>(naming.variable_name.size())) * 4);
    draw_shadowed(name_x, 136, naming.variable_name.c_str(), font_8x16);
    draw_shadowed(16, 157, "Complete!  Press a key to continue", font_8x8);
    present_screen();
    save_screenshot(options.screenshot_dir, "preview.png", palette);

    // Keys typed before the screen was up do not count: wait for a new one.
    while (key_waiting()) read_key();
    while (!key_waiting() && !quit_requested()) platform().wait_input();
    // A quit request can end the wait with no key there, so look before reading.
    if (key_waiting()) read_key();

    close_screen_buffer();
    set_video_mode(mode_text);
    return exit_written;
}
