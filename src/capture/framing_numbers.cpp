#include "capture/framing_numbers.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

namespace {

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A signed whole number from -2147483648 to 2147483647.
bool parse_coordinate(std::string_view text, std::int32_t& value) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !all_digits(text)) return false;
    long long v = 0;
    for (char c : text) {
        v = v * 10 + (c - '0');
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

} // namespace

Result<std::int64_t> parse_zoom_decimal(const std::string& text) {
    const std::size_t point = text.find('.');
    const std::string_view all(text);
    const std::string_view whole = all.substr(0, point);
    const std::string_view fraction = point == std::string::npos ? std::string_view() : all.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction)) {
        return failure("\"" + text + "\" is not a decimal number such as 1.5");
    }
    // Far above any zoom already; capping keeps the arithmetic small.
    constexpr std::int64_t whole_cap = 1000000;
    std::int64_t units = 0;
    for (char c : whole) units = std::min(units * 10 + (c - '0'), whole_cap);
    // 0.fraction * 65536, digit by digit from the last: the carry out of the
    // first digit is the whole part of the product, and the first digit left
    // behind says whether what remains is at least a half. Exact at any length.
    std::string digits(fraction);
    std::uint32_t carry = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const std::uint32_t v = static_cast<std::uint32_t>(digits[i] - '0') * 65536 + carry;
        digits[i] = static_cast<char>('0' + v % 10);
        carry = v / 10;
    }
    const bool half_or_more = !digits.empty() && digits[0] >= '5';
    return units * 65536 + carry + (half_or_more ? 1 : 0);
}

std::string format_zoom(Fixed16 zoom) {
    // The nearest decimal with k digits after the point, for k = 0, 1, ..;
    // five always suffice: 0.5e-5 is less than half of 1/65536.
    std::int64_t ten_to_k = 1;
    std::string text;
    for (int k = 0; k <= 5; ++k, ten_to_k *= 10) {
        const std::int64_t nearest = (2 * static_cast<std::int64_t>(zoom) * ten_to_k + 65536) / 131072;
        text = std::to_string(nearest / ten_to_k);
        if (k > 0) {
            std::string fraction = std::to_string(nearest % ten_to_k);
            text += "." + std::string(static_cast<std::size_t>(k) - fraction.size(), '0') + fraction;
        }
        if (const Result<std::int64_t> back = parse_zoom_decimal(text); back && back.value == zoom) break;
    }
    return text;
}

Result<Anchor> parse_anchor(const std::string& text) {
    const std::size_t comma = text.find(',');
    const std::string_view all(text);
    Anchor anchor;
    if (comma == std::string::npos || !parse_coordinate(all.substr(0, comma), anchor.x) ||
        !parse_coordinate(all.substr(comma + 1), anchor.y))
        return failure("\"" + text +
                       "\" is not X,Y: two whole numbers from -2147483648 to 2147483647, such as 35,23");
    return anchor;
}

std::string format_anchor(std::int32_t x, std::int32_t y) {
    return std::to_string(x) + "," + std::to_string(y);
}

Fixed16 fill_zoom(std::int64_t width, std::int64_t height, Fixed16 lowest_zoom) {
    if (width <= 0 || height <= 0) return zoom_one;
    constexpr int room_left = view_point_x - capture_rect.left;
    constexpr int room_right = capture_rect.right + 1 - view_point_x;
    constexpr int room_up = view_point_y - capture_rect.top;
    constexpr int room_down = capture_rect.bottom + 1 - view_point_y;
    // What the drawing does: lengths rounded down, and each screen pixel
    // stepped back to a picture pixel by the truncated reciprocal, which can
    // land past the last column or line and then leaves the pixel undrawn.
    auto length = [](Fixed16 zoom, std::int64_t n) { return (static_cast<std::int64_t>(zoom) * n) >> 16; };
    auto covers_side = [&](Fixed16 zoom, std::int64_t n, int before, int after) {
        const std::int64_t centre = length(zoom, n / 2);
        if (centre < before || length(zoom, n) - centre < after) return false;
        const std::int64_t step = std::int64_t{2097152 / (zoom >> 5)} * 64;
        const std::int64_t last = centre + after - 1; // the window's last pixel, from the picture's edge
        return ((last * step) >> 16) < n;
    };
    // Below this the picture is narrower or lower than the window.
    const std::int64_t lowest = std::max({(std::int64_t{room_left + room_right} * 65536 + width - 1) / width,
                                          (std::int64_t{room_up + room_down} * 65536 + height - 1) / height,
                                          std::int64_t{lowest_zoom}});
    for (std::int64_t zoom = lowest; zoom <= zoom_given_max; ++zoom)
        if (covers_side(static_cast<Fixed16>(zoom), width, room_left, room_right) &&
            covers_side(static_cast<Fixed16>(zoom), height, room_up, room_down))
            return static_cast<Fixed16>(zoom);
    return zoom_given_max;
}

Fixed16 wheel_zoom(Fixed16 base, int notches) {
    // 2^(k / 5) for k = 0..4, in units of 2^-30, rounded.
    constexpr std::int64_t fifth_powers[5] = {1073741824, 1233405467, 1416810831, 1627488271, 1869493099};
    const int n = std::clamp(notches, -150, 150);
    const int whole = n >= 0 ? n / 5 : -((-n + 4) / 5); // rounded toward minus infinity
    const std::int64_t product = static_cast<std::int64_t>(base) * fifth_powers[n - 5 * whole];
    const int shift = 30 - whole; // 0..60
    const std::int64_t zoom = shift == 0 ? product : (product + (std::int64_t{1} << (shift - 1))) >> shift;
    return static_cast<Fixed16>(std::clamp<std::int64_t>(zoom, 0, INT32_MAX));
}

Fixed16 fit_zoom(std::int64_t width, std::int64_t height, Fixed16 lowest, Fixed16 highest) {
    const std::int64_t centre_x = width / 2, centre_y = height / 2;
    constexpr int room_left = view_point_x - capture_rect.left;
    constexpr int room_right = capture_rect.right + 1 - view_point_x;
    constexpr int room_up = view_point_y - capture_rect.top;
    constexpr int room_down = capture_rect.bottom + 1 - view_point_y;
    // Screen pixels n picture pixels cover, as the scaled drawing counts them.
    auto length = [](Fixed16 zoom, std::int64_t n) { return (static_cast<std::int64_t>(zoom) * n) >> 16; };
    // The picture no larger than the window: by its exact size, since the
    // drawing's rounded-down length would let a 128x64 picture "fit" just
    // above 1.0, with its last column and line cut off. These only grow with
    // the zoom...
    auto no_larger = [&](Fixed16 zoom) {
        return static_cast<std::int64_t>(zoom) * width <= std::int64_t{room_left + room_right} << 16 &&
               static_cast<std::int64_t>(zoom) * height <= std::int64_t{room_up + room_down} << 16;
    };
    // ...but the drawn rectangle around the centre, a difference of two
    // rounded lengths on the right and below, can shrink as it grows.
    auto drawn_inside = [&](Fixed16 zoom) {
        return length(zoom, centre_x) <= room_left &&
               length(zoom, width) - length(zoom, centre_x) <= room_right &&
               length(zoom, centre_y) <= room_up &&
               length(zoom, height) - length(zoom, centre_y) <= room_down;
    };
    if (!no_larger(lowest)) return lowest;
    Fixed16 low = lowest, high = highest; // no_larger(low) holds
    while (low < high) {
        const Fixed16 middle = low + (high - low + 1) / 2;
        if (no_larger(middle))
            low = middle;
        else
            high = middle - 1;
    }
    while (low > lowest && !drawn_inside(low)) --low;
    // The exact size rounds the drawn lengths down, which can leave a line
    // of the window on both long sides bare (640x320 drew 127x63). Of the
    // zooms up to a screen pixel larger, which draw no more than the window
    // holds, the first that draws more of it inside it: the least change,
    // so the picture loses the least to the larger zoom.
    auto drawn_area = [&](Fixed16 zoom) -> std::int64_t {
        const ScreenSpan across =
            scaled_span(view_point_x, width / 2, static_cast<std::uint64_t>(width), zoom);
        const ScreenSpan down =
            scaled_span(view_point_y, height / 2, static_cast<std::uint64_t>(height), zoom);
        if (across.first < capture_rect.left || across.end > capture_rect.right + 1 ||
            down.first < capture_rect.top || down.end > capture_rect.bottom + 1)
            return -1;
        return (across.end - across.first) * (down.end - down.first);
    };
    const std::int64_t at_low = drawn_area(low);
    for (Fixed16 zoom = low + 1; zoom <= highest && length(zoom, width) <= room_left + room_right &&
                                 length(zoom, height) <= room_up + room_down;
         ++zoom)
        if (drawn_area(zoom) > at_low) return zoom;
    return low;
}
