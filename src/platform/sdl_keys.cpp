#include "platform/sdl_keys.h"

namespace {

// Set 1 code of each key, with 0x100 for the keys that the keyboard sends
// behind an E0 prefix (the keys added on the 101-key board beside an old
// key: the cursor block beside the keypad, right Ctrl and Alt, keypad Enter
// and /). 0: no such key on a PC keyboard.
constexpr unsigned e0 = 0x100;

// Print Screen sends a faked left Shift around its own code; handled apart.
constexpr unsigned print_screen = 0x200;

unsigned set1_code(SDL_Scancode key) {
    switch (key) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_1: return 0x02;
    case SDL_SCANCODE_2: return 0x03;
    case SDL_SCANCODE_3: return 0x04;
    case SDL_SCANCODE_4: return 0x05;
    case SDL_SCANCODE_5: return 0x06;
    case SDL_SCANCODE_6: return 0x07;
    case SDL_SCANCODE_7: return 0x08;
    case SDL_SCANCODE_8: return 0x09;
    case SDL_SCANCODE_9: return 0x0A;
    case SDL_SCANCODE_0: return 0x0B;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_Q: return 0x10;
    case SDL_SCANCODE_W: return 0x11;
    case SDL_SCANCODE_E: return 0x12;
    case SDL_SCANCODE_R: return 0x13;
    case SDL_SCANCODE_T: return 0x14;
    case SDL_SCANCODE_Y: return 0x15;
    case SDL_SCANCODE_U: return 0x16;
    case SDL_SCANCODE_I: return 0x17;
    case SDL_SCANCODE_O: return 0x18;
    case SDL_SCANCODE_P: return 0x19;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_A: return 0x1E;
    case SDL_SCANCODE_S: return 0x1F;
    case SDL_SCANCODE_D: return 0x20;
    case SDL_SCANCODE_F: return 0x21;
    case SDL_SCANCODE_G: return 0x22;
    case SDL_SCANCODE_H: return 0x23;
    case SDL_SCANCODE_J: return 0x24;
    case SDL_SCANCODE_K: return 0x25;
    case SDL_SCANCODE_L: return 0x26;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    // The ISO board's key left of Enter sits where the US backslash is.
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_Z: return 0x2C;
    case SDL_SCANCODE_X: return 0x2D;
    case SDL_SCANCODE_C: return 0x2E;
    case SDL_SCANCODE_V: return 0x2F;
    case SDL_SCANCODE_B: return 0x30;
    case SDL_SCANCODE_N: return 0x31;
    case SDL_SCANCODE_M: return 0x32;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_F1: return 0x3B;
    case SDL_SCANCODE_F2: return 0x3C;
    case SDL_SCANCODE_F3: return 0x3D;
    case SDL_SCANCODE_F4: return 0x3E;
    case SDL_SCANCODE_F5: return 0x3F;
    case SDL_SCANCODE_F6: return 0x40;
    case SDL_SCANCODE_F7: return 0x41;
    case SDL_SCANCODE_F8: return 0x42;
    case SDL_SCANCODE_F9: return 0x43;
    case SDL_SCANCODE_F10: return 0x44;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    // The keypad as it reads with Num Lock off: its digits are cursor keys.
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    // F11 is the window's fullscreen toggle and is taken before it gets
    // here; its code is still the keyboard's.
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    // Keys of the Japanese 106-key board.
    case SDL_SCANCODE_INTERNATIONAL2: return 0x70; // katakana/hiragana
    case SDL_SCANCODE_INTERNATIONAL1: return 0x73; // ro
    case SDL_SCANCODE_INTERNATIONAL4: return 0x79; // henkan
    case SDL_SCANCODE_INTERNATIONAL5: return 0x7B; // muhenkan
    case SDL_SCANCODE_INTERNATIONAL3: return 0x7D; // yen

    case SDL_SCANCODE_KP_ENTER: return e0 | 0x1C;
    case SDL_SCANCODE_RCTRL: return e0 | 0x1D;
    case SDL_SCANCODE_KP_DIVIDE: return e0 | 0x35;
    case SDL_SCANCODE_RALT: return e0 | 0x38;
    case SDL_SCANCODE_HOME: return e0 | 0x47;
    case SDL_SCANCODE_UP: return e0 | 0x48;
    case SDL_SCANCODE_PAGEUP: return e0 | 0x49;
    case SDL_SCANCODE_LEFT: return e0 | 0x4B;
    case SDL_SCANCODE_RIGHT: return e0 | 0x4D;
    case SDL_SCANCODE_END: return e0 | 0x4F;
    case SDL_SCANCODE_DOWN: return e0 | 0x50;
    case SDL_SCANCODE_PAGEDOWN: return e0 | 0x51;
    case SDL_SCANCODE_INSERT: return e0 | 0x52;
    case SDL_SCANCODE_DELETE: return e0 | 0x53;
    case SDL_SCANCODE_LGUI: return e0 | 0x5B;
    case SDL_SCANCODE_RGUI: return e0 | 0x5C;
    case SDL_SCANCODE_APPLICATION: return e0 | 0x5D;

    case SDL_SCANCODE_PRINTSCREEN: return print_screen;
    // Pause sends six bytes on press and nothing on release; it has no
    // place in a table of held keys.
    default: return 0;
    }
}

} // namespace

std::size_t sdl_key_bytes(SDL_Scancode key, bool down, std::uint8_t out[4]) {
    unsigned code = set1_code(key);
    if (code == 0) return 0;
    if (code == print_screen) {
        // With no Shift or Ctrl held: E0 2A E0 37, released E0 B7 E0 AA.
        const std::uint8_t make[4] = {0xE0, 0x2A, 0xE0, 0x37};
        const std::uint8_t brk[4] = {0xE0, 0xB7, 0xE0, 0xAA};
        for (int i = 0; i < 4; ++i) out[i] = down ? make[i] : brk[i];
        return 4;
    }
    std::uint8_t byte = static_cast<std::uint8_t>(code & 0x7F);
    if (!down) byte |= 0x80;
    if (code & e0) {
        out[0] = 0xE0;
        out[1] = byte;
        return 2;
    }
    out[0] = byte;
    return 1;
}
