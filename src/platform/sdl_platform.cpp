#include "platform/sdl_platform.h"

#include <SDL_syswm.h>
#include <strings.h>

#define SDL_GetWindowWMInfo TINTCROP_LAZY_CALL(sdl_library, SDL_GetWindowWMInfo)
#if defined(SDL_VIDEO_DRIVER_X11) && defined(TINTCROP_HAVE_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// The window manager's checks, through libX11 opened when first needed.
inline LazyLibrary x11_library{"libX11.so.6"};
#define XFree TINTCROP_LAZY_CALL(x11_library, XFree)
#define XGetWindowProperty TINTCROP_LAZY_CALL(x11_library, XGetWindowProperty)
#define XInternAtom TINTCROP_LAZY_CALL(x11_library, XInternAtom)
#include <X11/Xproto.h>
#include <dlfcn.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "image/image.h"

namespace {

constexpr int frame_w = screen_width;
constexpr int frame_h = screen_height;
constexpr int default_scale = 3;
// Mode 0x13 scans out at 70 Hz; the pan and zoom speeds were felt at that rate.
constexpr int vga_refresh_hz = 70;
// A retrace this close to 70 Hz paces well enough by itself.
constexpr int vsync_low_hz = 56;
constexpr int vsync_high_hz = 86;

std::uint32_t channel(std::uint8_t level) { return dac_to_8bit(level); }

std::string sdl_reason(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

const char* env_or_null(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Whether SDL_VIDEODRIVER names `driver` (it may list several, comma-separated).
bool driver_asked_for(const char* driver) {
    const char* asked = env_or_null("SDL_VIDEODRIVER");
    if (!asked) return false;
    std::string list = asked;
    std::size_t begin = 0;
    while (begin <= list.size()) {
        std::size_t comma = list.find(',', begin);
        std::string one = list.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        if (strcasecmp(one.c_str(), driver) == 0) return true;
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
    return false;
}

// Whether the desktop can give the window the whole screen. On X11 only a
// window manager does that; without one SDL reports fullscreen while the
// window keeps its size and shows the enlarged picture cut off.
bool fullscreen_possible(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return true;
#if defined(SDL_VIDEO_DRIVER_X11) && defined(TINTCROP_HAVE_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        Display* display = info.info.x11.display;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const int got = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                           &type, &format, &items, &after, &data);
        const bool manager = got == Success && type == XA_WINDOW && items == 1;
        if (data) XFree(data);
        return manager;
    }
#endif
    return true;
}

#if defined(SDL_VIDEO_DRIVER_X11) && defined(TINTCROP_HAVE_X11)
using XErrorFunction = int (*)(Display*, XErrorEvent*);
XErrorFunction x11_error_before = nullptr;

// SDL's X11 driver wakes its own wait by sending a message to the window on
// a second connection; a key that closes the window can be read during that
// wait, so the server may see the window destroyed (on the first connection)
// before the message. The BadWindow that comes back is reported when SDL
// closes that connection, and Xlib's default handler would end the program
// for a message nobody needs any more. Every other error goes on as before.
int x11_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return x11_error_before ? x11_error_before(display, error) : 0;
}

// Installed before SDL opens its connections: SDL keeps the handler it
// finds, chains its own to it, and puts it back before closing the second
// connection, where the error is read.
void pass_over_late_wakeups() {
    static bool installed = false;
    if (installed || !env_or_null("DISPLAY")) return;
    installed = true;
    // Already loaded with SDL where SDL links it; without libX11 there is no
    // X11 driver to guard.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY);
    if (!x11) return;
    using SetHandler = XErrorFunction (*)(XErrorFunction);
    auto set_handler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"));
    if (set_handler) x11_error_before = set_handler(x11_error);
}
#else
void pass_over_late_wakeups() {}
#endif

// Which display was tried and what to do, in one line; `detail` is SDL's
// word when it had one.
std::string no_display_reason(const std::string& detail) {
    const char* x11 = env_or_null("DISPLAY");
    const char* wayland = env_or_null("WAYLAND_DISPLAY");
    const char* asked = env_or_null("SDL_VIDEODRIVER");
    std::string tried;
    if (asked) {
        tried = std::string("cannot open a window with SDL_VIDEODRIVER=") + asked;
    } else if (!x11 && !wayland) {
        tried = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    } else {
        tried = "no display: cannot open a window on";
        if (x11) tried += std::string(" the X display DISPLAY=") + x11;
        if (x11 && wayland) tried += " nor";
        if (wayland) tried += std::string(" the Wayland display WAYLAND_DISPLAY=") + wayland;
    }
    if (!detail.empty()) tried += " (" + detail + ")";
    return tried + "; run tintcrop in a desktop session, or use --keys SCRIPT to run without a window";
}

long long floor_div(long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int whole_scale_that_fits() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return default_scale;
    int scale = default_scale;
    while (scale > 1 && (frame_w * scale > usable.w || frame_h * scale > usable.h)) --scale;
    return scale;
}

} // namespace

Letterbox letterbox_for(int output_w, int output_h) {
    Letterbox box;
    box.scale = std::max(1, std::min(output_w / frame_w, output_h / frame_h));
    box.left = (output_w - frame_w * box.scale) / 2;
    box.top = (output_h - frame_h * box.scale) / 2;
    return box;
}

ScreenPoint screen_point_at(int window_x, int window_y, int window_w, int window_h, int output_w,
                            int output_h) {
    if (window_w <= 0 || window_h <= 0 || output_w <= 0 || output_h <= 0) return {};
    const Letterbox box = letterbox_for(output_w, output_h);
    // Output pixel = window point * output / window; screen pixel = (output
    // pixel - offset) / scale, both rounded down, in one exact division.
    auto along = [&](long long at, long long window, long long output, long long offset) {
        return static_cast<int>(floor_div(at * output - offset * window, box.scale * window));
    };
    return {along(window_x, window_w, output_w, box.left), along(window_y, window_h, output_h, box.top)};
}

void frame_to_argb(const std::uint8_t* frame, const std::array<std::uint32_t, 256>& colours, void* pixels,
                   int pitch) {
    for (int y = 0; y < frame_h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < frame_w; ++x) row[x] = colours[frame[x]];
        frame += frame_w;
    }
}

SdlPlatform::SdlPlatform() {
    std::uint8_t black[768] = {};
    load_palette(black);
}

SdlPlatform::~SdlPlatform() { close_display(); }

Outcome<> SdlPlatform::open_display() {
    if (window_) return {};

    // Our own SIGINT/SIGTERM handlers decide what a quit means.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Alt and Tab stay the window manager's; losing focus must not hide us.
    SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Square, sharp pixels: nearest-neighbour scaling.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");

    // Wayland only when the session names one: tried with nothing there, its
    // library prints its own complaint before ours. SDL_VIDEODRIVER still
    // chooses whatever it names.
    if (!env_or_null("SDL_VIDEODRIVER") && !env_or_null("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");

    const char* no_pacing = std::getenv("TINTCROP_NO_PACING");
    if (no_pacing && std::strcmp(no_pacing, "1") == 0) pacing_ = false;

    pass_over_late_wakeups();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return failure(no_display_reason(SDL_GetError()));
    }
    video_started_ = true;
    // SDL falls back to drivers that show nothing to anyone; a window there
    // would wait for keys that can never come.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !driver_asked_for(driver)) {
        std::string why = no_display_reason("");
        close_display();
        return failure(std::move(why));
    }

    int scale = whole_scale_that_fits();
    window_.reset(SDL_CreateWindow("TINTCROP", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   frame_w * scale, frame_h * scale, SDL_WINDOW_RESIZABLE));
    if (!window_) {
        std::string why = sdl_reason("cannot open a window");
        close_display();
        return failure(std::move(why));
    }
    SDL_SetWindowMinimumSize(window_.get(), frame_w, frame_h);

    Uint32 vsync_flag = pacing_ ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED | vsync_flag));
    if (!renderer_)
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE | vsync_flag));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) {
        std::string why = sdl_reason("cannot draw in a window");
        close_display();
        return failure(std::move(why));
    }
    SDL_RendererInfo info;
    vsync_ =
        SDL_GetRendererInfo(renderer_.get(), &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // The letterboxing is ours (render), not SDL's logical size: with one,
    // SDL hands mouse positions over in screen pixels rounded toward 0, a
    // pixel off left of and above the screen.

    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     frame_w, frame_h));
    if (!texture_) {
        std::string why = sdl_reason("cannot draw in a window");
        close_display();
        return failure(std::move(why));
    }

    SDL_DisplayMode mode;
    refresh_rate_ = SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 ? mode.refresh_rate : 0;
    timer_paced_ = !vsync_ || refresh_rate_ < vsync_low_hz || refresh_rate_ > vsync_high_hz;
    next_deadline_ = 0;
    down_.reset();
    dragging_ = false;
    pointer_ = {};
    pointer_known_ = false;
    wheel_rest_ = 0;
    presents_ = 0;
    stale_ = repaint_ = true;
    show_frame();
    return {};
}

void SdlPlatform::close_display() {
    // The renderer owns its texture, and the window its renderer.
    texture_.reset();
    renderer_.reset();
    window_.reset();
    down_.reset();
    if (video_started_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_started_ = false;
    }
}

const char* SdlPlatform::renderer_name() const {
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_.get(), &info) != 0) return "";
    return info.name;
}

void SdlPlatform::load_palette(const std::uint8_t* levels) {
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t colour = 0xFF000000u | channel(levels[3 * i]) << 16 |
                                     channel(levels[3 * i + 1]) << 8 | channel(levels[3 * i + 2]);
        if (lut_[i] != colour) stale_ = true;
        lut_[i] = colour;
    }
}

void SdlPlatform::upload() {
    if (!texture_) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) return;
    frame_to_argb(frame_.data(), lut_, pixels, pitch);
    SDL_UnlockTexture(texture_.get());
    uploaded_ = frame_;
    stale_ = false;
}

Letterbox SdlPlatform::current_letterbox() const {
    int w = frame_w, h = frame_h;
    if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0) SDL_GetWindowSize(window_.get(), &w, &h);
    return letterbox_for(w, h);
}

void SdlPlatform::render() {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    const Letterbox box = current_letterbox();
    const SDL_Rect shown{box.left, box.top, frame_w * box.scale, frame_h * box.scale};
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &shown);
}

void SdlPlatform::present() {
    render();
    SDL_RenderPresent(renderer_.get());
    repaint_ = false;
    ++presents_;
}

void SdlPlatform::show_frame() {
    if (!window_) return;
    // An idle view shows the same frame 70 times a second; scaling it in
    // software each time would cost half a core for nothing.
    const bool changed = stale_ || std::memcmp(frame_.data(), uploaded_.data(), frame_.size()) != 0;
    if (changed) upload();
    const bool presented = changed || repaint_;
    if (presented) present();
    pace(presented);
}

void SdlPlatform::pace(bool presented) {
    if (!pacing_) return;
    // Without a present there is no retrace to wait for: the timer paces.
    if (presented && !timer_paced_) {
        next_deadline_ = 0;
        return;
    }
    const std::uint64_t freq = SDL_GetPerformanceFrequency();
    const std::uint64_t period = freq / vga_refresh_hz;
    std::uint64_t now = SDL_GetPerformanceCounter();
    // First frame, or more than a frame late: start afresh rather than rush.
    if (next_deadline_ == 0 || now >= next_deadline_ + period) {
        next_deadline_ = now + period;
        return;
    }
    if (now < next_deadline_) {
        double seconds = static_cast<double>(next_deadline_ - now) / static_cast<double>(freq);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    next_deadline_ += period;
}

void SdlPlatform::toggle_fullscreen() {
    bool full =
        (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Where fullscreen cannot be had, the window stays as it was.
    if (!full && !fullscreen_possible(window_.get())) return;
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    present();
}

void SdlPlatform::set_title(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_.get(), title.c_str());
}

bool SdlPlatform::read_window_pixels(std::vector<std::uint32_t>& pixels, int& w, int& h) {
    if (!renderer_) return false;
    render();
    // The letterboxed picture, in output pixels, as far as the output holds it.
    int output_w = 0, output_h = 0;
    if (SDL_GetRendererOutputSize(renderer_.get(), &output_w, &output_h) != 0) return false;
    const Letterbox box = letterbox_for(output_w, output_h);
    const SDL_Rect shown{box.left, box.top, frame_w * box.scale, frame_h * box.scale};
    const SDL_Rect output{0, 0, output_w, output_h};
    SDL_Rect read;
    if (!SDL_IntersectRect(&shown, &output, &read)) return false;
    w = read.w;
    h = read.h;
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    return SDL_RenderReadPixels(renderer_.get(), &read, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) == 0;
}

std::uint32_t SdlPlatform::window_id() const { return window_ ? SDL_GetWindowID(window_.get()) : 0; }

std::unique_ptr<Platform> make_sdl_platform() { return std::make_unique<SdlPlatform>(); }
