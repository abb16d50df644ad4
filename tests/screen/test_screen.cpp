// The screen buffer's states (Unset, Direct, Buffered), the copy to the
// display, clearing and the palette, seen through the headless platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/headless.h"
#include "screen/screen.h"
#include "screen/screen_memory.h"

namespace {

// These counters live outside the fixture because the allocation hooks are plain functions with no
// object to count in. SetUp clears them, so each ScreenBuffer test reads only its own calls.
int blocks_taken = 0;
int blocks_released = 0;
bool heap_refuses = false;
constexpr std::uint8_t tail_mark = 0xA5;

// The heap, counted; the bytes past the 64,000 that serve are marked so a
// stray write shows.
void* counting_allocate(std::size_t bytes) {
    // A refusal returns before the count, so blocks_taken holds only the blocks really handed out.
    if (heap_refuses) return nullptr;
    auto* block = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (block) {
        ++blocks_taken;
        std::memset(block, tail_mark, bytes);
    }
    return block;
}
void counting_release(void* block) {
    // A null block would be counted too, so a count of zero means that the hook was not called at
    // all.
    ++blocks_released;
    std::free(block);
}

bool all_bytes(const std::uint8_t* bytes, std::size_t n, std::uint8_t value) {
    return std::all_of(bytes, bytes + n, [value](std::uint8_t b) { return b == value; });
}

// Each test gets a new headless display in graphics mode, with the screen buffer's heap calls sent
// through the counting hooks. The hooks, the platform pointer and the buffer are global, so
// TearDown has to put them back or later tests would inherit them.
class ScreenBuffer : public ::testing::Test {
  protected:
    void SetUp() override {
        set_platform(&display);
        ASSERT_TRUE(set_video_mode(mode_graphics));
        screen_block_allocate = counting_allocate;
        screen_block_release = counting_release;
        blocks_taken = blocks_released = 0;
        // Tests that set this flag leave it true, so the reset here is what lets the next one open
        // a real block.
        heap_refuses = false;
    }
    void TearDown() override {
        // The buffer is closed while the counting hooks and the platform are still in place, so a
        // block is returned through the pair that supplied it.
        close_screen_buffer();
        screen_block_allocate = std::malloc;
        screen_block_release = std::free;
        set_platform(nullptr);
    }
    HeadlessPlatform display;
};

TEST_F(ScreenBuffer, SecondOpenKeepsTheOneBlock) {
    ASSERT_EQ(open_screen_buffer(), Buffering::off_screen);
    EXPECT_EQ(buffered, 1);
    std::uint8_t* first = draw_target;
    EXPECT_NE(first, display_memory);
    EXPECT_EQ(open_screen_buffer(), Buffering::already_open);
    EXPECT_EQ(draw_target, first);
    EXPECT_EQ(blocks_taken, 1);
    // The second open took no new block, so one close is enough to release the buffer.
    close_screen_buffer();
    EXPECT_EQ(blocks_released, 1);
}

TEST_F(ScreenBuffer, BufferedDrawingShowsOnlyWhenPresented) {
    ASSERT_EQ(open_screen_buffer(), Buffering::off_screen);
    std::uint8_t* block = draw_target;
    clear_screen(5);
    EXPECT_TRUE(all_bytes(display_memory, screen_bytes, 0)) << "drawn straight to the display";
    present_screen();
    EXPECT_TRUE(all_bytes(display_memory, screen_bytes, 5));
    EXPECT_TRUE(all_bytes(display.shown().data(), screen_bytes, 5));
    EXPECT_EQ(display.frames_shown(), 1);
    // The block's last 1,535 bytes are never touched.
    EXPECT_TRUE(all_bytes(block + screen_bytes, screen_block_bytes - screen_bytes, tail_mark));
}

TEST_F(ScreenBuffer, NoMemoryDrawsStraightToTheDisplay) {
    heap_refuses = true;
    ASSERT_EQ(open_screen_buffer(), Buffering::direct);
    EXPECT_EQ(buffered, 0);
    EXPECT_EQ(draw_target, display_memory);
    clear_screen(7);
    EXPECT_TRUE(all_bytes(display.frame(), screen_bytes, 7));
    // Nothing to copy, but the frame is still shown (a window shows only what
    // it is told to).
    display.frame()[100] = 9;
    // The 9 was written into the frame after clear_screen filled it with 7, so finding it in
    // shown() proves that presenting passes on the frame's current contents.
    present_screen();
    EXPECT_EQ(display.shown()[100], 9);
    EXPECT_EQ(display.frames_shown(), 1);
    // Still not buffered, so a second open tries the heap again.
    EXPECT_EQ(open_screen_buffer(), Buffering::direct);
    close_screen_buffer();
    // The refused opens left no block to give back, so closing must not call the release hook,
    // even with null.
    EXPECT_EQ(blocks_released, 0);
    EXPECT_EQ(draw_target, display_memory);
}

TEST_F(ScreenBuffer, CloseTwiceReleasesOnce) {
    ASSERT_EQ(open_screen_buffer(), Buffering::off_screen);
    close_screen_buffer();
    EXPECT_EQ(draw_target, display_memory);
    close_screen_buffer();
    EXPECT_EQ(draw_target, display_memory);
    EXPECT_EQ(blocks_released, 1);
    EXPECT_EQ(buffered, 0);
}

TEST_F(ScreenBuffer, PresentAfterCloseCopiesNothing) {
    ASSERT_EQ(open_screen_buffer(), Buffering::off_screen);
    clear_screen(9);
    close_screen_buffer();
    // The block held 9 when it was closed. Filling the display with 4 makes a late copy from that
    // block visible, since presenting would then bring the 9 back.
    std::memset(display_memory, 4, screen_bytes);
    present_screen();
    EXPECT_TRUE(all_bytes(display_memory, screen_bytes, 4));
    EXPECT_TRUE(all_bytes(display.shown().data(), screen_bytes, 4));
}

TEST_F(ScreenBuffer, ClearUsesTheLowByteOnly) {
    ASSERT_EQ(open_screen_buffer(), Buffering::off_screen);
    for (auto [colour, fill] : {std::pair<std::uint16_t, std::uint8_t>{0x1FF, 0xFF},
                                {0x100, 0x00},
                                {0xAB12, 0x12},
                                {0x0080, 0x80}}) {
        // The colour is 16 bits wide but a pixel is one byte: 0x1FF fills with 0xFF, and 0x100
        // fills with 0 although the colour itself is not zero.
        clear_screen(colour);
        EXPECT_TRUE(all_bytes(draw_target, screen_bytes, fill)) << "colour 0x" << std::hex << colour;
    }
}

TEST_F(ScreenBuffer, DirectBufferFollowsASwappedPlatform) {
    // With the heap refusing, draw_target is the display's own frame, so it must move along with
    // display_memory when the platform changes.
    heap_refuses = true;
    ASSERT_EQ(open_screen_buffer(), Buffering::direct);
    HeadlessPlatform other;
    set_platform(&other);
    EXPECT_EQ(display_memory, other.frame());
    EXPECT_EQ(draw_target, other.frame());
    clear_screen(3);
    EXPECT_TRUE(all_bytes(other.frame(), screen_bytes, 3));
    EXPECT_TRUE(all_bytes(display.frame(), screen_bytes, 0));
    // The local platform is destroyed when the test body ends, before TearDown runs, so the global
    // pointer must leave it first.
    set_platform(&display);
}

TEST(Palette, SentAsStoredWithNoConversion) {
    HeadlessPlatform display;
    set_platform(&display);
    Palette palette;
    // Every byte distinct from its neighbours, and many above 63.
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Scaling to 6-bit levels would show up here: entry 10 is 73, which a shift by two would turn
    // into 18. Values wrap at 256, so entry 37 is 262 - 256 = 6.
    set_palette(palette);
    EXPECT_EQ(display.palette_loads(), 1);
    EXPECT_EQ(display.palette(), palette);
    set_platform(nullptr);
}

TEST(VideoMode, GraphicsOpensAndTextCloses) {
    HeadlessPlatform display;
    set_platform(&display);
    EXPECT_TRUE(set_video_mode(mode_graphics));
    EXPECT_TRUE(display.display_open());
    EXPECT_EQ(display_memory, display.frame());
    EXPECT_TRUE(set_video_mode(mode_text));
    EXPECT_FALSE(display.display_open());
    EXPECT_TRUE(set_video_mode(mode_text)) << "text mode twice";

    // The display is closed at this point, so the next graphics request has to open it again and
    // meets the refusal.
    display.refuse_display("no display here");
    const Outcome<> opened = set_video_mode(mode_graphics);
    const std::string& why = opened.reason;
    EXPECT_FALSE(opened);
    EXPECT_EQ(why, "no display here");
    EXPECT_FALSE(display.display_open());
    set_platform(nullptr);
}

TEST(VideoMode, DisplayMemoryExistsBeforeAnyPlatformIsSet) {
    set_platform(nullptr);
    ASSERT_EQ(open_screen_buffer(), Buffering::off_screen);
    close_screen_buffer();
    ASSERT_NE(draw_target, nullptr);
    EXPECT_EQ(draw_target, display_memory);
    clear_screen(1); // lands in the stand-in frame, not through a null pointer
    // Index 63999 is the last of the 64,000 pixels, so the clear is seen to reach the end of the
    // frame.
    EXPECT_EQ(display_memory[63999], 1);
}

} // namespace
