/*
 * Starts the program without arguments and expects exit code 255.
 */
#include <gtest/gtest.h>

#include "test_support.h"

TEST(Program, RunsAndExits) {
    auto r = test::run_tintcrop({});
    EXPECT_EQ(r.exit_code, 255);
}
