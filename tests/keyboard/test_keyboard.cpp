// The key table and the BIOS key buffer stand-in, fed with raw set 1 bytes
// through the headless platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "test_support.h"
#include "ui/preview_screen.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Keyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_globals();
        set_platform(&headless);
    }
    void TearDown() override { test::reset_globals(); }
    void feed(const Bytes& bytes) {
        for (std::uint8_t b : bytes) keyboard_byte(b);
    }
    // The entries that are 1 as the view's next pass reads them (the last
    // pass has ended), as a list, so a failure shows them all.
    static std::vector<int> held() {
        end_key_pass();
        std::vector<int> codes;
        for (int k = 0; k < 128; ++k)
            if (key_table[k]) codes.push_back(k);
        return codes;
    }
    // The entries that are 1 as the current pass reads them.
    static std::vector<int> seen() {
        std::vector<int> codes;
        for (int k = 0; k < 128; ++k)
            if (key_table[k]) codes.push_back(k);
        return codes;
    }
    HeadlessPlatform headless;
};

TEST_F(Keyboard, InstallClearsEveryEntry) {
    install_key_table();
    for (int k = 0; k < 128; ++k) keyboard_byte(static_cast<std::uint8_t>(k));
    ASSERT_EQ(held().size(), 128u);
    remove_key_table();
    install_key_table();
    EXPECT_EQ(held(), std::vector<int>{});
    for (std::uint8_t v : key_table) EXPECT_TRUE(v == 0 || v == 1);
}

TEST_F(Keyboard, CursorBlockUpLandsOnKeypadEntryAndPrefixClears96) {
    install_key_table();
    feed({0x60}); // something that sets entry 0x60, so the prefix's clearing shows
    ASSERT_EQ(key_table[0x60], 1);
    feed({0xE0, 0x48});
    EXPECT_EQ(held(), std::vector<int>{72});
    feed({0x60, 0xE0, 0x48}); // a repeat: the prefix clears 0x60 again
    EXPECT_EQ(held(), std::vector<int>{72});
    feed({0xE0, 0xC8});
    EXPECT_EQ(held(), std::vector<int>{});
}

TEST_F(Keyboard, BytesSetAndClearEntries) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<int> held;
    };
    const Case cases[] = {
        {"keypad Enter sets Enter's entry", {0xE0, 0x1C}, {28}},
        {"main Enter", {0x1C}, {28}},
        {"Alt and Left together", {0x38, 0xE0, 0x4B}, {56, 75}},
        {"right Alt and keypad Left", {0xE0, 0x38, 0x4B}, {56, 75}},
        {"release of a key not held", {0x9C}, {}},
        {"release of one of two", {0x38, 0x4B, 0xB8}, {75}},
        {"repeated make", {0x30, 0x30, 0x30}, {48}},
        {"E1 reads as the release of 0x61", {0x61, 0xE1}, {}},
        {"Pause's bytes taken one by one", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
        {"Print Screen held", {0xE0, 0x2A, 0xE0, 0x37}, {0x2A, 0x37}},
        {"highest code", {0x7F}, {127}},
        {"0xFF clears entry 127", {0x7F, 0xFF}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install_key_table();
        feed(c.bytes);
        EXPECT_EQ(held(), c.held);
        remove_key_table();
    }
}

TEST_F(Keyboard, RemoveKeepsTableAndRoutesBytesToBuffer) {
    install_key_table();
    EXPECT_TRUE(key_table_installed());
    feed({0x38, 0xE0, 0x48, 0x1C}); // Alt, Up, Enter held
    EXPECT_EQ(key_waiting(), 0) << "no press reaches the buffer while the table is in";
    remove_key_table();
    EXPECT_FALSE(key_table_installed());
    feed({0xB8, 0xE0, 0xC8, 0x9C, 0x30}); // all released, then B
    EXPECT_EQ(held(), (std::vector<int>{28, 56, 72}));
    ASSERT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), 'b');
    EXPECT_EQ(key_waiting(), 0);
}

TEST_F(Keyboard, WaitingKeyStaysUntilRead) {
    headless.push_bytes({0x1C, 0x9C}); // delivered at the next pump
    EXPECT_EQ(key_waiting(), 0);
    headless.pump_input();
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), 13);
    EXPECT_EQ(key_waiting(), 0);
}

TEST_F(Keyboard, CharacterCodesOfPresses) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<int> codes; // read in this order
    };
    const Case cases[] = {
        {"Esc", {0x01, 0x81}, {27}},
        {"Enter", {0x1C, 0x9C}, {13}},
        {"keypad Enter folds onto Enter", {0xE0, 0x1C, 0xE0, 0x9C}, {13}},
        {"Space", {0x39}, {' '}},
        {"letters unshifted", {0x2A, 0x1E, 0x9E, 0xAA}, {0, 'a'}},
        {"digits", {0x02, 0x0B}, {'1', '0'}},
        {"B", {0x30}, {'b'}},
        {"Backspace and Tab", {0x0E, 0x0F}, {8, 9}},
        {"keypad 5 with Num Lock off", {0x4C, 0xCC}, {0}},
        {"keypad minus and plus", {0x4A, 0x4E, 0x37}, {'-', '+', '*'}},
        {"keypad / behind its prefix", {0xE0, 0x35}, {'/'}},
        {"cursor-block Up has no character", {0xE0, 0x48, 0xE0, 0xC8}, {0}},
        {"Home and Alt", {0xE0, 0x47, 0x38}, {0, 0}},
        {"Print Screen's faked shift is no press", {0xE0, 0x2A, 0xE0, 0x37}, {0}},
        {"Pause is never buffered", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, {'a'}},
        {"a held key's repeats each count", {0x1C, 0x1C, 0x1C, 0x9C}, {13, 13, 13}},
        {"releases alone", {0x81, 0x9C, 0xE0, 0xC8}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        feed(c.bytes);
        std::vector<int> got;
        while (key_waiting()) got.push_back(read_key());
        EXPECT_EQ(got, c.codes);
    }
}

TEST_F(Keyboard, FullBufferDropsNewPressesAndKeepsOrder) {
    const std::string typed = "qwertyuiopasdfghjkl";
    const std::uint8_t make[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                                 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26};
    for (std::uint8_t b : make) feed({b, static_cast<std::uint8_t>(b | 0x80)});
    std::string got;
    while (key_waiting()) got += static_cast<char>(read_key());
    EXPECT_EQ(got, typed.substr(0, 15)); // the BIOS ring holds 15
    feed({0x32});                        // room again once read
    EXPECT_EQ(read_key(), 'm');
}

TEST_F(Keyboard, TapsWithinAPassActOnceAndHeldKeysAsBefore) {
    install_key_table();
    // Down and up between two passes: the pass still sees it down...
    feed({0x30, 0xB0, 0xE0, 0x48, 0xE0, 0xC8});
    EXPECT_EQ(key_table[scan_b], 1);
    EXPECT_EQ(key_table[scan_up], 1);
    // ...and the pass after it sees it up.
    EXPECT_EQ(held(), std::vector<int>{});
    // A key held over a pass boundary is released at once, as before.
    feed({0x4B});
    EXPECT_EQ(held(), std::vector<int>{75});
    feed({0xCB});
    EXPECT_EQ(key_table[scan_left], 0);
    // Pressed again before the pass after its tap: it stays down.
    feed({0x1C, 0x9C, 0x1C});
    EXPECT_EQ(held(), std::vector<int>{28});
}

// A chord tapped as `xdotool key` sends it (modifier down, key down,
// modifier up, key up) or the other way round, with a pass ending between
// the modifier going down and the key. The pass that sees
// the key sees the modifiers that were down as it went down.
TEST_F(Keyboard, ATappedKeyKeepsTheModifiersItWentDownWith) {
    const std::vector<int> shift_right{54, 77}, ctrl_z{29, 44}, alt_right{56, 77};
    struct Case {
        const char* chord;
        Bytes modifier_down, rest; // a pass ends between them
        std::vector<int> sees;
    } cases[] = {
        {"Shift+Right", {0x36}, {0xE0, 0x4D, 0xE0, 0xCD, 0xB6}, shift_right},
        {"Shift up first", {0x36}, {0xE0, 0x4D, 0xB6, 0xE0, 0xCD}, shift_right},
        {"Ctrl+Z", {0x1D}, {0x2C, 0xAC, 0x9D}, ctrl_z},
        {"right Ctrl+Z", {0xE0, 0x1D}, {0x2C, 0xAC, 0xE0, 0x9D}, ctrl_z},
        {"Alt+Right", {0x38}, {0xE0, 0x4D, 0xE0, 0xCD, 0xB8}, alt_right},
        {"all in one pass", {}, {0x36, 0xE0, 0x4D, 0xE0, 0xCD, 0xB6}, shift_right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chord);
        install_key_table();
        feed(c.modifier_down);
        held();
        feed(c.rest);
        EXPECT_EQ(seen(), c.sees);
        EXPECT_EQ(held(), std::vector<int>{});
    }
    install_key_table();
    // A modifier let go with no key gone down under it since the last pass
    // is up at once, as before...
    feed({0x2A, 0xE0, 0x4D});
    EXPECT_EQ(held(), (std::vector<int>{42, 77}));
    feed({0xAA});
    EXPECT_EQ(seen(), std::vector<int>{77});
    // ...and a held key's repeats are no new press.
    feed({0x2A});
    held();
    feed({0xE0, 0x4D, 0xAA});
    EXPECT_EQ(seen(), std::vector<int>{77});
}

TEST_F(Keyboard, ReadKeyNeverWaits) {
    EXPECT_EQ(read_key(), 0);
    // The flow's wait pumps; the headless platform types a Space when nothing is queued.
    EXPECT_EQ(wait_for_key_press(), ' ');
    EXPECT_EQ(key_waiting(), 0);
}

TEST_F(Keyboard, WaitGivesUpOnQuit) {
    // Quit is never cleared, so it runs in a child of its own.
    EXPECT_EXIT(
        {
            request_quit();
            std::exit(wait_for_key_press() == 0 && key_waiting() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
