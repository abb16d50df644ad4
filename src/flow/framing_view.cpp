/*
 * Runs the interactive view in which the user places the picture behind a fixed window. Each turn
 * of the loop draws the picture scaled about its anchor, presents it, reads the held keys and
 * applies them to the anchor and to ViewState, until Enter captures or Esc leaves. The two frames
 * and the text take their colours from the darkest and brightest palette entries, so
 * choose_frame_colours has to fill those in before run_framing_view starts.
 */
#include "flow/view.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "screen/boxes.h"
#include "screen/font.h"
#include "screen/screen.h"

void choose_frame_colours(const Palette& palette, ViewState& state) {
    int lowest = 255, highest = 0;
    state.darkest = state.brightest = 0;
    for (int i = 0; i < 256; ++i) {
        // Integer mean of the three components. The comparisons are strict, so among equal entries
        // the lowest index wins; an all-black palette leaves both results at index 0.
        int brightness = (palette[i * 3] + palette[i * 3 + 1] + palette[i * 3 + 2]) / 3;
        if (brightness < lowest) {
            lowest = brightness;
            state.darkest = static_cast<std::uint8_t>(i);
        }
        if (brightness > highest) {
            highest = brightness;
            state.brightest = static_cast<std::uint8_t>(i);
        }
    }
}

void draw_picture_and_frames(const Image& image, const ViewState& state, std::uint8_t inner,
                             std::uint8_t outer) {
    // Order matters: the fill covers the whole screen, the picture goes over it, and the frames
    // come last so the picture cannot hide them.
    clear_screen(state.surround);
    draw_image_scaled(image, view_point_x, view_point_y, state.zoom, state.zoom);
    draw_box(inner_frame.left, inner_frame.top, inner_frame.right, inner_frame.bottom, inner);
    draw_box(outer_frame.left, outer_frame.top, outer_frame.right, outer_frame.bottom, outer);
}

void draw_view_frame(const Image& image, const ViewState& state) {
    const bool dark = state.surround == state.darkest;
    const std::uint8_t back = dark ? state.darkest : state.brightest;
    const std::uint8_t fore = dark ? state.brightest : state.darkest;
    draw_picture_and_frames(image, state, fore, back);
    // The shadow goes first, one pixel right and down. Its colour equals the surround, so it shows
    // just where the text lies over the picture.
    draw_text(109, 137, "TINTCROP v1.2", back, font_8x16);
    draw_text(108, 136, "TINTCROP v1.2", fore, font_8x16);
    draw_text(72, 155, "Press Enter to Capture", fore, font_8x8);
}

PassResult apply_held_keys(Image& image, ViewState& state) {
    const std::int16_t step = key_table[scan_alt] ? 1 : 5;
    // The anchor wraps as the original's 16-bit registers did; the drawing
    // copes with any anchor.
    auto move = [](std::int16_t& v, int by) { v = static_cast<std::int16_t>(v + by); };
    // The tests are independent, so two arrows pan diagonally and opposite arrows cancel out. A
    // sum past the range wraps: 32767 + 5 becomes -32764.
    if (key_table[scan_left]) move(image.anchor_x, step);
    if (key_table[scan_right]) move(image.anchor_x, -step);
    if (key_table[scan_up]) move(image.anchor_y, step);
    if (key_table[scan_down]) move(image.anchor_y, -step);
    auto centre = [&] {
        image.anchor_x = static_cast<std::int16_t>(image.width / 2);
        image.anchor_y = static_cast<std::int16_t>(image.height / 2);
    };
    // Comes after the arrows, so Home overrides a pan made in the same pass.
    if (key_table[scan_home]) {
        state.zoom = zoom_one;
        centre();
    }
    if (key_table[scan_keypad_5]) centre();
    // 2104/2048 in, 1976/2048 out; the five low bits are dropped first so the
    // product stays within 32 bits up to the bounds.
    if (key_table[scan_page_up] && state.zoom < 0x40000) state.zoom = ((state.zoom >> 5) * 2104) >> 6;
    // The limit is tested before the step, so the result can land a little past it: 4097 gives 128
    // * 1976 >> 6 = 3952. Steps in and out do not cancel exactly either: 65536 goes to 67328 and
    // back to 64961.
    if (key_table[scan_page_down] && state.zoom > 0x1000) state.zoom = ((state.zoom >> 5) * 1976) >> 6;
    if (key_table[scan_esc]) return PassResult::escape;
    if (key_table[scan_b]) {
        // The table tells what is held, not what was just pressed; the latch makes one long press
        // toggle once instead of on each frame.
        if (!state.b_latch)
            state.surround = state.surround == state.brightest ? state.darkest : state.brightest;
        state.b_latch = true;
    } else {
        state.b_latch = false;
    }
    return key_table[scan_enter] ? PassResult::capture : PassResult::next;
}

ViewOutcome run_framing_view(Image& image, const Palette& palette, ViewState& state) {
    set_palette(palette);
    image.anchor_x = static_cast<std::int16_t>(image.width / 2);
    image.anchor_y = static_cast<std::int16_t>(image.height / 2);
    state.zoom = zoom_one;
    state.surround = state.darkest;
    state.b_latch = false;
    load_rom_fonts();
    install_key_table();

    while (true) {
        draw_view_frame(image, state);
        present_screen();
        // The loop owns the pump: input is read once a frame, after presenting.
        platform().pump_input();
        // A quit signal or a closed window leaves as Esc does.
        PassResult result = quit_requested() ? PassResult::escape : apply_held_keys(image, state);
        end_key_pass();
        if (result != PassResult::next) {
            // Both ways out pass here, so the key table installed before the loop is removed after
            // a capture as well as after Esc.
            remove_key_table();
            return result == PassResult::escape ? ViewOutcome::escaped : ViewOutcome::captured;
        }
    }
}
