// The cost of showing a frame: the copy to the display and the upload to the
// window, alone and as part of a whole pass of the framing view. A pass at
// 70 Hz must leave the machine idle most of the time: the aim is within
// 1/50 of a frame, 0.286 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "image/image.h"
#include "platform/headless.h"
#include "platform/sdl_platform.h"
#include "screen/boxes.h"
#include "screen/font.h"
#include "screen/scaled.h"
#include "screen/screen.h"
#include "ui/frame_drawing.h"

namespace {

// The window on SDL's offscreen driver, unpaced, with a buffered screen.
class Window {
  public:
    Window() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("TINTCROP_NO_PACING", "1", 1);
        const Outcome<> opened = display_.open_display();
        ok_ = opened.ok();
        why_ = opened.reason;
        set_platform(&display_);
        Palette palette;
        for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
        set_palette(palette);
        open_screen_buffer();
    }
    ~Window() {
        close_screen_buffer();
        display_.close_display();
        set_platform(nullptr);
    }
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    const char* renderer() const { return display_.renderer_name(); }
    SdlPlatform& display() { return display_; }

  private:
    SdlPlatform display_;
    bool ok_ = false;
    std::string why_;
};

void fill_picture(Image& image, std::uint16_t width, std::uint16_t height) {
    image.width = width;
    image.height = height;
    image.size = static_cast<std::uint32_t>(width * height);
    image.pixels = static_cast<std::uint8_t*>(std::malloc(image.size));
    for (std::size_t i = 0; i < image.size; ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 13);
    image.anchor_x = static_cast<std::int16_t>(width / 2);
    image.anchor_y = static_cast<std::int16_t>(height / 2);
}

// The start of the view: dark surround, zoom 1.0.
const ViewState start_view = [] {
    ViewState s;
    s.darkest = s.surround = 0;
    s.brightest = 255;
    return s;
}();

// One pass of the framing view as the program draws it, then shown.
void view_pass(const Image& image) {
    draw_view_frame(image, start_view);
    present_screen();
}

// Labels the benchmark with the renderer, or skips it when no window opened.
bool window_ready(benchmark::State& state, const Window& window) {
    if (!window.ok()) {
        state.SkipWithError(window.why().c_str());
        return false;
    }
    state.SetLabel(window.renderer());
    return true;
}

void BM_PresentScreenHeadless(benchmark::State& state) {
    HeadlessPlatform display;
    set_platform(&display);
    display.open_display();
    open_screen_buffer();
    clear_screen(7);
    for (auto _ : state) present_screen();
    close_screen_buffer();
    set_platform(nullptr);
}
BENCHMARK(BM_PresentScreenHeadless)->Unit(benchmark::kMicrosecond);

// The part of a window upload that is ours: palette lookup into the texture's
// layout. The rest is the renderer's (a GPU on real machines).
void BM_FrameToArgb(benchmark::State& state) {
    static std::uint8_t frame[64000];
    static std::uint32_t texture[64000];
    std::array<std::uint32_t, 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010203);
    for (std::size_t i = 0; i < sizeof frame; ++i) frame[i] = static_cast<std::uint8_t>(i * 13);
    for (auto _ : state) {
        frame_to_argb(frame, colours, texture, 320 * 4);
        benchmark::DoNotOptimize(texture);
    }
}
BENCHMARK(BM_FrameToArgb)->Unit(benchmark::kMicrosecond);

// Argument 1: every frame differs from the last (panning, zooming); 0: the
// same frame again, as an idle view shows it 70 times a second, which costs
// only the comparison since nothing is uploaded or presented.
void BM_PresentScreenWindow(benchmark::State& state) {
    Window window;
    if (!window_ready(state, window)) return;
    const bool changing = state.range(0) != 0;
    std::uint8_t colour = 7;
    clear_screen(colour);
    for (auto _ : state) {
        if (changing) draw_target[0] = ++colour;
        present_screen();
    }
    state.counters["presents"] = window.display().presents();
}
BENCHMARK(BM_PresentScreenWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ViewPassWindow(benchmark::State& state) {
    Window window;
    if (!window_ready(state, window)) return;
    load_rom_fonts();
    Image image;
    fill_picture(image, 320, 200);
    for (auto _ : state) view_pass(image);
}
BENCHMARK(BM_ViewPassWindow)->Unit(benchmark::kMicrosecond);

// A pass with the window upload but not the renderer's scaling and flip,
// which a GPU does on machines that have one.
void BM_ViewPassUpload(benchmark::State& state) {
    Window window;
    if (!window_ready(state, window)) return;
    load_rom_fonts();
    Image image;
    fill_picture(image, 320, 200);
    for (auto _ : state) {
        draw_view_frame(image, start_view);
        std::memcpy(display_memory, draw_target, screen_bytes);
        window.display().upload();
    }
}
BENCHMARK(BM_ViewPassUpload)->Unit(benchmark::kMicrosecond);

void BM_ViewPassHeadless(benchmark::State& state) {
    HeadlessPlatform display;
    set_platform(&display);
    display.open_display();
    open_screen_buffer();
    load_rom_fonts();
    Image image;
    fill_picture(image, 320, 200);
    for (auto _ : state) view_pass(image);
    close_screen_buffer();
    set_platform(nullptr);
}
BENCHMARK(BM_ViewPassHeadless)->Unit(benchmark::kMicrosecond);

} // namespace
