// SDL key events into the set 1 bytes a PC keyboard sends for the same key.
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "platform/sdl_keys.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(SDL_Scancode key, bool down) {
    std::uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    std::size_t n = sdl_key_bytes(key, down, out);
    EXPECT_LE(n, 4u);
    return Bytes(out, out + (n > 4 ? 4 : n));
}

std::string name_of(SDL_Scancode key) {
    const char* name = SDL_GetScancodeName(key);
    return std::to_string(static_cast<int>(key)) + " " + (name ? name : "");
}

// The keys the program reads, on the main block, the cursor block and the
// keypad with Num Lock off.
TEST(SdlKeys, KeysTheProgramReads) {
    struct Case {
        SDL_Scancode key;
        Bytes make, brk;
        int entry; // the key table entry it leaves set
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}, scan_esc},
        {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}, scan_enter},
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}, scan_enter},
        {SDL_SCANCODE_B, {0x30}, {0xB0}, scan_b},
        {SDL_SCANCODE_LALT, {0x38}, {0xB8}, scan_alt},
        {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}, scan_alt},
        {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}, scan_home},
        {SDL_SCANCODE_KP_7, {0x47}, {0xC7}, scan_home},
        {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}, scan_up},
        {SDL_SCANCODE_KP_8, {0x48}, {0xC8}, scan_up},
        {SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, {0xE0, 0xC9}, scan_page_up},
        {SDL_SCANCODE_KP_9, {0x49}, {0xC9}, scan_page_up},
        {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}, scan_left},
        {SDL_SCANCODE_KP_4, {0x4B}, {0xCB}, scan_left},
        {SDL_SCANCODE_KP_5, {0x4C}, {0xCC}, scan_keypad_5},
        {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}, scan_right},
        {SDL_SCANCODE_KP_6, {0x4D}, {0xCD}, scan_right},
        {SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}, scan_down},
        {SDL_SCANCODE_KP_2, {0x50}, {0xD0}, scan_down},
        {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}, scan_page_down},
        {SDL_SCANCODE_KP_3, {0x51}, {0xD1}, scan_page_down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name_of(c.key));
        EXPECT_EQ(bytes_of(c.key, true), c.make);
        EXPECT_EQ(bytes_of(c.key, false), c.brk);
        install_key_table();
        for (std::uint8_t b : c.make) keyboard_byte(b);
        EXPECT_EQ(key_table[c.entry], 1);
        end_key_pass(); // held over a pass, so the release acts at once
        for (std::uint8_t b : c.brk) keyboard_byte(b);
        EXPECT_EQ(key_table[c.entry], 0);
        remove_key_table();
    }
}

// A few more that are easy to get wrong: codes out of order on the board,
// keys that share a code, and keys a PC keyboard does not have.
TEST(SdlKeys, OtherKeys) {
    const std::pair<SDL_Scancode, Bytes> cases[] = {
        {SDL_SCANCODE_A, {0x1E}},
        {SDL_SCANCODE_Z, {0x2C}},
        {SDL_SCANCODE_M, {0x32}},
        {SDL_SCANCODE_1, {0x02}},
        {SDL_SCANCODE_0, {0x0B}},
        {SDL_SCANCODE_GRAVE, {0x29}},
        {SDL_SCANCODE_BACKSLASH, {0x2B}},
        {SDL_SCANCODE_NONUSHASH, {0x2B}},
        {SDL_SCANCODE_NONUSBACKSLASH, {0x56}},
        {SDL_SCANCODE_SPACE, {0x39}},
        {SDL_SCANCODE_CAPSLOCK, {0x3A}},
        {SDL_SCANCODE_F1, {0x3B}},
        {SDL_SCANCODE_F10, {0x44}},
        {SDL_SCANCODE_F11, {0x57}},
        {SDL_SCANCODE_F12, {0x58}},
        {SDL_SCANCODE_NUMLOCKCLEAR, {0x45}},
        {SDL_SCANCODE_SCROLLLOCK, {0x46}},
        {SDL_SCANCODE_KP_0, {0x52}},
        {SDL_SCANCODE_KP_PERIOD, {0x53}},
        {SDL_SCANCODE_KP_1, {0x4F}},
        {SDL_SCANCODE_KP_MINUS, {0x4A}},
        {SDL_SCANCODE_KP_PLUS, {0x4E}},
        {SDL_SCANCODE_KP_MULTIPLY, {0x37}},
        {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}},
        {SDL_SCANCODE_LCTRL, {0x1D}},
        {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}},
        {SDL_SCANCODE_LSHIFT, {0x2A}},
        {SDL_SCANCODE_RSHIFT, {0x36}},
        {SDL_SCANCODE_INSERT, {0xE0, 0x52}},
        {SDL_SCANCODE_DELETE, {0xE0, 0x53}},
        {SDL_SCANCODE_END, {0xE0, 0x4F}},
        {SDL_SCANCODE_LGUI, {0xE0, 0x5B}},
        {SDL_SCANCODE_RGUI, {0xE0, 0x5C}},
        {SDL_SCANCODE_APPLICATION, {0xE0, 0x5D}},
        {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}},
        {SDL_SCANCODE_PAUSE, {}},
        {SDL_SCANCODE_F13, {}},
        {SDL_SCANCODE_KP_EQUALS, {}},
        {SDL_SCANCODE_UNKNOWN, {}},
        {SDL_SCANCODE_AUDIOPLAY, {}},
    };
    for (const auto& [key, make] : cases) {
        SCOPED_TRACE(name_of(key));
        EXPECT_EQ(bytes_of(key, true), make);
    }
    EXPECT_EQ(bytes_of(SDL_SCANCODE_PRINTSCREEN, false), (Bytes{0xE0, 0xB7, 0xE0, 0xAA}));
}

// Every scan code SDL has: the bytes are one or more units, each a code or
// E0 and a code; the release sends the same units in reverse order, each
// with bit 7 set; a press then a release leaves no entry of the key table
// held; and no two keys send the same press unless they are one key.
TEST(SdlKeys, EveryScancodeIsWellFormed) {
    std::map<Bytes, SDL_Scancode> seen;
    std::set<int> codes;
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
        auto key = static_cast<SDL_Scancode>(k);
        SCOPED_TRACE(name_of(key));
        Bytes make = bytes_of(key, true), brk = bytes_of(key, false);
        ASSERT_EQ(make.empty(), brk.empty());
        if (make.empty()) continue;

        std::vector<Bytes> units;
        for (std::size_t i = 0; i < make.size(); ++i) {
            if (make[i] == 0xE0) {
                ASSERT_LT(i + 1, make.size()) << "prefix without a code";
                units.push_back({0xE0, make[i + 1]});
                ++i;
            } else {
                units.push_back({make[i]});
            }
            ASSERT_LT(units.back().back(), 0x80) << "make code with bit 7";
            ASSERT_NE(units.back().back(), 0) << "code 0 is no key";
            if (units.back().size() == 1) codes.insert(units.back().back());
        }
        Bytes expected_break;
        for (auto u = units.rbegin(); u != units.rend(); ++u) {
            if (u->size() == 2) expected_break.push_back(0xE0);
            expected_break.push_back(static_cast<std::uint8_t>(u->back() | 0x80));
        }
        EXPECT_EQ(brk, expected_break);

        install_key_table();
        for (std::uint8_t b : make) keyboard_byte(b);
        for (std::uint8_t b : brk) keyboard_byte(b);
        end_key_pass(); // a tap acts for one pass, then it is up
        for (int e = 0; e < 128; ++e) EXPECT_EQ(key_table[e], 0) << "entry " << e;
        remove_key_table();

        auto [it, fresh] = seen.emplace(make, key);
        if (!fresh) {
            bool iso_twin = (it->second == SDL_SCANCODE_BACKSLASH && key == SDL_SCANCODE_NONUSHASH);
            EXPECT_TRUE(iso_twin) << "same bytes as " << name_of(it->second);
        }
    }
    // The 83-key board's codes 01..53 are all there, each from a key of its own.
    for (int c = 0x01; c <= 0x53; ++c) EXPECT_TRUE(codes.count(c)) << "no key sends " << c;
}

} // namespace
