// Zooms and anchors as --zoom and --at read them and as the program prints
// them back: every zoom the view can have prints as the shortest decimal
// that reads back to it.
#include <gtest/gtest.h>

#include <climits>

#include "capture/framing_numbers.h"

namespace {

std::int64_t zoom_of(const std::string& text) {
    const Result<std::int64_t> zoom = parse_zoom_decimal(text);
    EXPECT_TRUE(zoom) << text << ": " << zoom.reason;
    return zoom.value;
}

bool reads_as(const std::string& text, Fixed16 zoom) {
    const Result<std::int64_t> back = parse_zoom_decimal(text);
    return back && back.value == zoom;
}

TEST(ZoomText, EveryZoomReadsBackFromTheShortestDecimal) {
    for (Fixed16 zoom = 0; zoom <= zoom_given_max; ++zoom) {
        const std::string text = format_zoom(zoom);
        ASSERT_TRUE(reads_as(text, zoom)) << zoom << " printed as " << text;
        // No decimal with one digit fewer after the point reads as it: the
        // two nearest such decimals do not.
        const std::size_t point = text.find('.');
        if (point == std::string::npos) continue;
        const int digits = static_cast<int>(text.size() - point - 1);
        ASSERT_LE(digits, 5) << text;
        ASSERT_NE(text.back(), '0') << text;
        std::int64_t scale = 1;
        for (int k = 1; k < digits; ++k) scale *= 10;
        const std::int64_t below = static_cast<std::int64_t>(zoom) * scale / 65536;
        for (std::int64_t m : {below, below + 1}) {
            std::string shorter = std::to_string(m / scale);
            if (digits > 1) {
                std::string fraction = std::to_string(m % scale);
                shorter +=
                    "." + std::string(static_cast<std::size_t>(digits - 1) - fraction.size(), '0') + fraction;
            }
            ASSERT_FALSE(reads_as(shorter, zoom)) << zoom << ": " << shorter << " is shorter than " << text;
        }
    }
}

TEST(ZoomText, DecimalsGiveTheNearestFixed16) {
    struct Case {
        const char* text;
        std::int64_t zoom;
    } cases[] = {
        {"1", 0x10000},
        {"1.5", 0x18000},
        {"2", 0x20000},
        {".25", 0x4000},
        {"1.", 0x10000},
        {"007", 7 * 0x10000},
        {"1.02734375", 0x10700},
        {"1.02734", 0x10700},
        {"1.0273", 67325}, // not the key step's zoom: 1.0273 * 65536 = 67325.1
        {"0.0603", zoom_given_min},
        {"4.10938", zoom_given_max},
        // Half of 1/65536 rounds up; anything less rounds down, however
        // far from the point the difference is.
        {"0.00000762939453125", 1},
        {"0.00000762939453124999999999999999", 0},
        {"1.0000000000000000000000000000000000001", 0x10000},
        {"0", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(zoom_of(c.text), c.zoom) << c.text;
    // Huge values stay huge rather than wrap.
    EXPECT_GT(zoom_of("99999999999999999999"), std::int64_t{INT_MAX});
    EXPECT_EQ(format_zoom(0x10700), "1.02734");
    EXPECT_EQ(format_zoom(0x18000), "1.5");
    EXPECT_EQ(format_zoom(zoom_one), "1");
}

TEST(ZoomText, AnythingButDigitsAndOnePointIsRefused) {
    for (const char* text : {"", ".", "1,5", "-1", "+1", "1e3", " 1", "1 ", "1.2.3", "abc", "fit", "0x10"}) {
        const Result<std::int64_t> zoom = parse_zoom_decimal(text);
        EXPECT_FALSE(zoom) << text;
        EXPECT_NE(zoom.reason.find("not a decimal"), std::string::npos) << zoom.reason;
    }
}

TEST(AnchorText, TwoSignedThirtyTwoBitNumbers) {
    struct Case {
        const char* text;
        std::int32_t x, y;
    } good[] = {{"35,23", 35, 23},
                {"-15,+3", -15, 3},
                {"40000,65535", 40000, 65535},
                {"-2147483648,2147483647", INT32_MIN, INT32_MAX},
                {"0,0", 0, 0}};
    for (const Case& c : good) {
        const Result<Anchor> anchor = parse_anchor(c.text);
        ASSERT_TRUE(anchor) << c.text << ": " << anchor.reason;
        const auto [x, y] = anchor.value;
        EXPECT_EQ(x, c.x) << c.text;
        EXPECT_EQ(y, c.y) << c.text;
        EXPECT_EQ(format_anchor(x, y), std::to_string(c.x) + "," + std::to_string(c.y));
    }
    for (const char* text : {"2147483648,0", "0,-2147483649", "1", "1,", ",1", "1,2,3", "a,b", " 1,2", "1, 2",
                             "", "-,1", "99999999999999999999,1"}) {
        const Result<Anchor> anchor = parse_anchor(text);
        EXPECT_FALSE(anchor) << text;
        EXPECT_NE(anchor.reason.find("X,Y"), std::string::npos) << anchor.reason;
    }
    // What a picture at its own size holds: 16 bits each way.
    struct Held {
        const char* text;
        bool fits;
    } held[] = {{"-32768,32767", true}, {"32767,-32768", true}, {"32768,0", false},
                {"0,-32769", false},    {"99999,5", false},     {"-2147483648,0", false}};
    for (const Held& c : held)
        EXPECT_EQ(anchor_fits_own_pixels(parse_anchor(c.text).value), c.fits) << c.text;
}

} // namespace
