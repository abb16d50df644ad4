// The headless platform's held-key script, its byte queue, its waits that
// never hang, and the quit flag with its signals.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <thread>

#include "keyboard/keyboard.h"
#include "platform/headless.h"
#include "test_support.h"
#include "ui/preview_screen.h"

namespace {

using Held = std::set<std::uint8_t>;

// The table as the view's next pass reads it: the last pass has ended.
Held held_keys() {
    end_key_pass();
    Held held;
    for (std::size_t code = 0; code < key_table.size(); ++code)
        if (key_table[code]) held.insert(static_cast<std::uint8_t>(code));
    return held;
}

class Headless : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_globals();
        set_platform(&display);
        ASSERT_TRUE(display.open_display());
    }
    void TearDown() override { test::reset_globals(); }
    // One pass of a view: the frame shown, then input read.
    void show_and_pump() {
        display.show_frame();
        display.pump_input();
    }
    HeadlessPlatform display;
};

TEST_F(Headless, ScriptHoldsEachStepForItsFramesThenPressesEsc) {
    display.set_script({{{scan_left}, 2},
                        {{scan_left, scan_alt}, 1},
                        {{}, 1},
                        {{scan_page_up, scan_page_down}, 0},
                        {{scan_enter}, 1}});
    install_key_table();
    const std::vector<Held> expected = {
        {scan_left}, {scan_left},  {scan_left, scan_alt},
        {},          {scan_enter}, {scan_enter, scan_esc}, // steps ran out: Esc, as the user would end it
    };
    for (std::size_t frame = 0; frame < expected.size(); ++frame) {
        show_and_pump();
        EXPECT_EQ(held_keys(), expected[frame]) << "frame " << frame;
    }
    EXPECT_TRUE(display.script_done());
}

TEST_F(Headless, ScriptWaitsForTheKeyTable) {
    display.set_script({{{scan_b}, 1}, {{scan_up}, 1}});
    show_and_pump();
    show_and_pump();
    EXPECT_EQ(key_waiting(), 0) << "script keys reached the BIOS queue";
    install_key_table();
    show_and_pump();
    EXPECT_EQ(held_keys(), Held{scan_b}) << "frames before the view used up steps";
    remove_key_table();
    show_and_pump();
    install_key_table(); // cleared: the table must again hold the step's keys
    show_and_pump();
    EXPECT_EQ(held_keys(), Held{scan_up});
}

TEST_F(Headless, PresentingReadsNoInputTheScriptArrivesAtThePump) {
    display.set_script({{{scan_b}, 1}, {{scan_up}, 1}});
    install_key_table();
    display.show_frame();
    EXPECT_EQ(held_keys(), Held{}) << "show_frame delivered keys";
    display.pump_input();
    EXPECT_EQ(held_keys(), Held{scan_b});
    display.pump_input(); // no frame shown since: the step stays
    EXPECT_EQ(held_keys(), Held{scan_b});
    EXPECT_FALSE(display.script_done());
}

TEST_F(Headless, NoScriptSendsNothing) {
    install_key_table();
    for (int i = 0; i < 3; ++i) show_and_pump();
    EXPECT_EQ(held_keys(), Held{});
}

TEST_F(Headless, QueuedBytesArriveAtThePumpInOrder) {
    install_key_table();
    display.push_bytes({scan_alt, scan_right, scan_alt | 0x80});
    EXPECT_EQ(held_keys(), Held{});
    display.pump_input();
    EXPECT_EQ(held_keys(), Held{scan_right});
}

TEST_F(Headless, WaitFeedsSpaceOnlyWhenNothingIsWaiting) {
    display.wait_input();
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), ' ');
    EXPECT_EQ(key_waiting(), 0);

    display.push_bytes({scan_enter, scan_enter | 0x80});
    display.wait_input();
    EXPECT_EQ(read_key(), 13);
    EXPECT_EQ(key_waiting(), 0) << "a Space was fed beside a waiting key";

    // The flow's wait for a key, and the headless wait ends it.
    EXPECT_EQ(wait_for_key_press(), ' ');
}

TEST_F(Headless, QuitEndsWaitsWithoutAKey) {
    request_quit();
    display.wait_input();
    EXPECT_EQ(key_waiting(), 0) << "fed a key after quit";
    EXPECT_EQ(wait_for_key_press(), 0); // returns instead of waiting forever
}

TEST(QuitSignals, EachSignalRequestsQuitAndWakesABlockingRead) {
    install_quit_signals();
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        reset_quit_for_tests();
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        pthread_t reader = pthread_self();
        // Without SA_RESTART the read fails with EINTR; with it, the read
        // would go on until the writer closes it later.
        std::thread sender([=] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pthread_kill(reader, signal_number);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            close(pipe_fds[1]);
        });
        char byte;
        auto start = std::chrono::steady_clock::now();
        ssize_t got = read(pipe_fds[0], &byte, 1);
        int error = errno;
        auto waited = std::chrono::steady_clock::now() - start;
        sender.join();
        close(pipe_fds[0]);
        EXPECT_EQ(got, -1) << "signal " << signal_number;
        EXPECT_EQ(error, EINTR) << "signal " << signal_number;
        EXPECT_LT(waited, std::chrono::milliseconds(300)) << "signal " << signal_number;
        EXPECT_TRUE(quit_requested()) << "signal " << signal_number;
    }
    reset_quit_for_tests();
}

} // namespace
