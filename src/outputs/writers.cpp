/*
 * Encodes each kind of output in memory, then hands the finished bytes to replace_file. Calculator
 * files take the window of levels, reduced first to black and white for a PIC. Images go through
 * write_png, which a screenshot reaches by way of write_frame_png, where palette indices become
 * RGB.
 */
#include "outputs/writers.h"

#include <vector>

#include "image/encode/png_encode.h"
#include "image/greys/black_white.h"
#include "image/greys/lcd_chart.h"
#include "screen/screen.h"

WriteResult write_85s(const std::string& path, const std::string& variable_name,
                      const GreyWindow& grey_window) {
    return replace_file(path, encode_85s(variable_name, grey_window));
}

// A path whose extension names no kind falls back to the .85S string.
CalcKind output_kind(const std::string& path) { return kind_of_path(path).value_or(CalcKind::string85); }

WriteResult write_calc_file(const std::string& path, const std::string& variable_name,
                            const GreyWindow& grey_window, Dither dither) {
    const CalcKind kind = output_kind(path);
    if (!is_pic(kind)) return replace_file(path, encode_calc_file(kind, variable_name, grey_window));
    const BlackWhiteWindow two = reduce_to_black_and_white(grey_window.first, grey_window.stride, dither);
    // The braces make a view into `two`, which must live until the encoding is done; its rows are
    // greys_width apart.
    return replace_file(path, encode_calc_file(kind, variable_name, {two.data(), greys_width}));
}

WriteResult write_chart(const std::string& path) {
    const ChartLevels chart = make_lcd_chart();
    return write_85s(path, "CHART", {chart.data(), chart_width});
}

WriteResult write_png(const std::string& path, int width, int height, int channels,
                      const std::uint8_t* pixels) {
    const Result<std::vector<std::uint8_t>> png = encode_png(width, height, channels, pixels);
    // replace_file is not reached when encoding fails, so an earlier file stays as it was.
    if (!png) return {WriteStatus::cannot_open, png.reason};
    return replace_file(path, png.value);
}

WriteResult write_frame_png(const std::string& path, const std::uint8_t* frame, const Palette& palette,
                            int scale) {
    const int width = screen_width * scale, height = screen_height * scale;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division repeats each source pixel `scale` times both ways. At scale 2,
            // output pixel (5, 3) reads source pixel (2, 1), index 1 * 320 + 2 = 322.
            std::uint8_t index = frame[(y / scale) * screen_width + x / scale];
            std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) out[c] = dac_to_8bit(palette[index * 3 + c]);
        }
    return write_png(path, width, height, 3, rgb.data());
}

WriteResult save_screenshot(const std::string& dir, const char* name) {
    // Returns before the display is read, so callers need not ask whether screenshots are wanted.
    if (dir.empty()) return {};
    return write_frame_png(screenshot_path(dir, name), display_memory, shown_palette(), 2);
}
