// One framing, one file: the same picture, framing and options give the same
// bytes through the window (a real one under Xvfb, and the headless view a
// key script drives), a single --keys enter run, a batch, and each one's
// repeat line; and a photo's window lies where its numbers put it, in the
// file's own pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "calcfile/ti85_read.h"
#include "capture/capture.h"
#include "image/greys/lcd_model.h"
#include "test_support.h"
#include "xvfb.h"

namespace fs = std::filesystem;

namespace {

bool sh(const std::string& command) {
    return test::run("/bin/sh", {"/bin/sh", "-c", command}).exit_code == 0;
}

// The phone-sized pictures, made once: JPEG and PNG, landscape and portrait,
// and one the drawing copy holds whole.
struct Pictures {
    test::TempDir dir;
    std::vector<std::string> names;
    Pictures() {
        const std::string samples = (test::source_dir() / "samples").string();
        struct Made {
            const char* name;
            const char* sample;
            const char* size;
        };
        for (const Made& m :
             {Made{"land.jpg", "astronaut.png", "4000x3000"}, Made{"tall.jpg", "coffee.png", "3024x4032"},
              Made{"land.png", "chelsea.png", "4032x2720"}, Made{"tall.png", "astronaut.png", "2000x3000"},
              Made{"small.png", "coffee.png", "640x480"}}) {
            const bool made = sh("convert " + samples + "/" + m.sample + " -resize '" + m.size +
                                 "!' -quality 92 " + (dir / m.name).string());
            EXPECT_TRUE(made) << m.name;
            names.push_back(m.name);
        }
    }
};

Pictures& pictures() {
    static Pictures made;
    return made;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// A run that writes X.85S (variable X, as the batch names it) from `picture`
// into its own folder: the file's bytes and the repeat line.
struct Written {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> repeat;
};

Written single(const fs::path& picture, const std::string& keys, const std::vector<std::string>& options) {
    test::TempDir out;
    std::vector<std::string> args{"--keys", keys};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {picture.string(), (out / "X.85S").string()});
    const test::RunResult r = test::run_tintcrop(args);
    EXPECT_EQ(r.exit_code, 0) << joined(args) << "\n" << r.out << r.err;
    return {test::read_file(out / "X.85S"), test::repeat_arguments(r.out)};
}

Written batch(const fs::path& picture, const std::vector<std::string>& options) {
    test::TempDir in, out;
    fs::copy_file(picture, in / ("X" + picture.extension().string()));
    std::vector<std::string> args{"--batch", out.path().string()};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((in / ("X" + picture.extension().string())).string());
    const test::RunResult r = test::run_tintcrop(args);
    EXPECT_EQ(r.exit_code, 0) << joined(args) << "\n" << r.out << r.err;
    return {test::read_file(out / "X.85S"), {}};
}

struct FramingCase {
    const char* what;
    std::vector<std::string> options;
};

// Fill (where a photo starts), fit, zoom 1, a corner with the bright
// surround, and framings by number drawn from a fixed seed, each anchor
// inside every picture of the table.
std::vector<FramingCase> framing_cases() {
    std::vector<FramingCase> cases{
        {"fill", {}},
        {"fit", {"--zoom", "fit"}},
        {"zoom 1", {"--zoom", "1", "--at", "300,200"}},
        // Over the corner, the bright surround showing: the repeat line must say so.
        {"corner", {"--at", "0,0", "--zoom", "0.1", "--surround", "bright"}}};
    std::mt19937 random(34);
    for (int i = 0; i < 2; ++i) {
        const int x = std::uniform_int_distribution<int>(0, 640)(random);
        const int y = std::uniform_int_distribution<int>(0, 480)(random);
        const double zoom = std::uniform_real_distribution<double>(0.07, 0.8)(random);
        char text[16];
        std::snprintf(text, sizeof text, "%.4f", zoom);
        cases.push_back({"by number", {"--at", std::to_string(x) + "," + std::to_string(y), "--zoom", text}});
    }
    return cases;
}

const char* const dithers[] = {"none", "floyd-steinberg", "atkinson", "bayer"};

class EveryFrontEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryFrontEnd, AndEveryRepeatLineWriteTheSameBytes) {
    {
        const std::string name = GetParam();
        const fs::path picture = pictures().dir / name;
        for (const FramingCase& c : framing_cases())
            for (const char* dither : dithers) {
                std::vector<std::string> options = c.options;
                options.insert(options.end(), {"--dither", dither});
                SCOPED_TRACE(name + ", " + c.what + ": " + joined(options));
                // The window's view (driven headless) and a run with no screen.
                const Written shown = single(picture, ". enter", options);
                const Written alone = single(picture, "enter", options);
                ASSERT_FALSE(shown.bytes.empty());
                EXPECT_EQ(shown.bytes, alone.bytes);
                EXPECT_EQ(shown.repeat, alone.repeat);
                EXPECT_EQ(shown.bytes, batch(picture, options).bytes);
                // The repeat line gives the same file in each front end again.
                EXPECT_EQ(shown.bytes, single(picture, "enter", shown.repeat).bytes) << joined(shown.repeat);
                EXPECT_EQ(shown.bytes, batch(picture, shown.repeat).bytes) << joined(shown.repeat);
            }
    }
}

INSTANTIATE_TEST_SUITE_P(OneFraming, EveryFrontEnd,
                         ::testing::Values("land.jpg", "tall.jpg", "land.png", "tall.png", "small.png"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name[name.find('.')] = '_';
                             return name;
                         });

// A JPEG whose decode has few colours (a drawing, a flat scan) is still a
// photo, captured from its decode in the LCD tone: the window, whose copy
// holds those colours exactly, must not take it for a picture of exact
// colours and write the DOS conversion under the same repeat line.
TEST(OneFraming, AJpegOfFewColoursIsAPhotoInEveryFrontEnd) {
    test::TempDir dir;
    const fs::path picture = dir / "few.jpg";
    ASSERT_TRUE(sh("convert -size 200x100 xc:'#808080' -fill '#202020' -draw 'rectangle 20,20 100,80' "
                   "-quality 100 " +
                   picture.string()));
    const Written shown = single(picture, ". enter", {});
    const Written alone = single(picture, "enter", {});
    ASSERT_FALSE(shown.bytes.empty());
    EXPECT_EQ(shown.bytes, alone.bytes);
    EXPECT_EQ(shown.repeat, alone.repeat);
    EXPECT_EQ(shown.bytes, batch(picture, {}).bytes);
    EXPECT_EQ(shown.bytes, single(picture, "enter", {"--tone", "lcd"}).bytes);
}

// A window moved and zoomed by keys, in and out across DCT scales: its
// repeat line gives its file in a run without a screen and in a batch.
TEST(OneFraming, AFramingFoundByKeysIsWrittenAgainByItsRepeatLine) {
    for (const char* name : {"land.jpg", "tall.jpg", "land.png"}) {
        const fs::path picture = pictures().dir / name;
        for (const char* keys :
             {"g pageup*40 left*9 alt+up*3 enter", "g pageup*90 pagedown*60 shift+right*3 enter",
              "f pagedown*2 home right*4 enter"}) {
            SCOPED_TRACE(std::string(name) + ": " + keys);
            const Written shown = single(picture, keys, {"--dither", "floyd-steinberg"});
            ASSERT_FALSE(shown.repeat.empty());
            EXPECT_EQ(shown.bytes, single(picture, "enter", shown.repeat).bytes) << joined(shown.repeat);
            EXPECT_EQ(shown.bytes, batch(picture, shown.repeat).bytes) << joined(shown.repeat);
        }
    }
}

TEST(OneFraming, FillIsCentredOnTheFilesOwnCentre) {
    for (const auto& [name, at] : {std::pair{"land.jpg", "2000,1500"}, std::pair{"tall.jpg", "1512,2016"},
                                   std::pair{"land.png", "2016,1360"}}) {
        const std::vector<std::string> repeat = single(pictures().dir / name, "enter", {}).repeat;
        ASSERT_GE(repeat.size(), 2u) << name;
        EXPECT_EQ(repeat[0], "--at");
        EXPECT_EQ(repeat[1], at) << name;
    }
}

// The window at fill against an exact reduction of the part of the file its
// numbers frame: window pixel (c, r) averages, in linear light, the file's
// pixels under [x + (c - 64) / z, x + (c - 63) / z) x [y + (r - 32) / z, ..),
// each by the part it covers. Undithered, nearly every level must agree
// (only averages within rounding of a threshold may not); a window laid a
// fifth of a calculator pixel off agreed on 88 to 90%.
TEST(OneFraming, APhotosWindowIsTheExactReductionOfTheFramedPart) {
    test::TempDir dir;
    const std::string samples = (test::source_dir() / "samples").string();
    for (const auto& [name, sample, size] : {std::tuple{"wide.png", "astronaut.png", "4032x2720"},
                                             std::tuple{"high.png", "coffee.png", "3024x4032"}}) {
        const fs::path picture = dir / name;
        ASSERT_TRUE(sh("convert " + samples + "/" + sample + " -resize '" + size + "!' " + picture.string()));
        const Written got = single(picture, "enter", {"--dither", "none", "--tone", "lcd"});
        auto after = [&](const std::string& option) {
            const auto at = std::find(got.repeat.begin(), got.repeat.end(), option);
            return at != got.repeat.end() && at + 1 != got.repeat.end() ? *(at + 1) : std::string("0");
        };
        const std::string anchor = after("--at");
        ASSERT_NE(anchor.find(','), std::string::npos) << joined(got.repeat);
        const int x = std::stoi(anchor), y = std::stoi(anchor.substr(anchor.find(',') + 1));
        const double per_pixel = 1 / std::stod(after("--zoom"));

        int w = 0, h = 0;
        const std::vector<std::uint8_t> rgb = test::read_png(picture, 3, w, h);
        ASSERT_FALSE(rgb.empty());
        CapturedWindow exact;
        auto weights = [&](double lo, double hi, int n) {
            std::vector<std::pair<int, double>> out;
            for (int p = std::max(0, static_cast<int>(std::floor(lo)));
                 p < std::min(n, static_cast<int>(std::ceil(hi))); ++p)
                out.emplace_back(p, std::min<double>(p + 1, hi) - std::max<double>(p, lo));
            return out;
        };
        for (int r = 0; r < capture_rows; ++r) {
            const auto rows = weights(y + (r - 32) * per_pixel, y + (r - 31) * per_pixel, h);
            for (int c = 0; c < capture_columns; ++c) {
                const auto columns = weights(x + (c - 64) * per_pixel, x + (c - 63) * per_pixel, w);
                double sum[3] = {0, 0, 0}, total = 0;
                for (const auto& [py, wy] : rows)
                    for (const auto& [px, wx] : columns) {
                        const std::uint8_t* p = &rgb[3 * (static_cast<std::size_t>(py) * w + px)];
                        for (int k = 0; k < 3; ++k) sum[k] += wy * wx * srgb_to_linear(p[k] / 255.0);
                        total += wy * wx;
                    }
                ASSERT_GT(total, 0) << "the window reaches past the file at fill";
                for (int k = 0; k < 3; ++k)
                    exact.rgb[3 * (r * capture_columns + c) + k] =
                        static_cast<std::uint8_t>(std::lround(255 * linear_to_srgb(sum[k] / total)));
                exact.surround[r * capture_columns + c] = 0;
            }
        }
        GreySettings settings;
        settings.tone = Tone::lcd;
        settings.dither = Dither::none;
        const auto want = capture_levels(exact, settings);
        test::TempDir out;
        test::write_file(out / "X.85S", got.bytes);
        Ti85Picture file;
        ASSERT_TRUE(read_85s_file((out / "X.85S").string(), file));
        int equal = 0;
        for (int p = 0; p < capture_pixels; ++p) equal += file.levels[p] == want[p];
        EXPECT_GE(equal, capture_pixels * 97 / 100) << name << ": " << equal << " of " << capture_pixels;
        std::printf("%s at fill: %.2f%% of undithered levels as the exact reduction's\n", name,
                    100.0 * equal / capture_pixels);
    }
}

// The real window, typed at with real X key events, grey view shown before
// Enter: the same file as the repeat line it prints gives without a screen.
TEST(OneFraming, TheRealWindowWritesWhatItsRepeatLineGivesElsewhere) {
    SKIP_WITHOUT_X_TOOLS();
    test::Xvfb server;
    ASSERT_TRUE(server.ok()) << server.why();
    auto sleep_ms = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    struct Typed {
        const char* picture;
        std::vector<std::string> options;
        std::vector<std::string> keys;
    };
    for (const Typed& t :
         {Typed{"land.jpg", {"--dither", "floyd-steinberg"}, {"Prior", "Prior", "Left", "g"}},
          Typed{"tall.png", {"--dither", "atkinson", "--zoom", "fit"}, {"g"}},
          Typed{"tall.jpg", {"--dither", "bayer", "--at", "500,700", "--zoom", "0.3"}, {"Next"}}}) {
        SCOPED_TRACE(t.picture);
        test::TempDir out;
        std::vector<std::string> argv{"tintcrop"};
        argv.insert(argv.end(), t.options.begin(), t.options.end());
        argv.insert(argv.end(), {(pictures().dir / t.picture).string(), (out / "X.85S").string()});
        test::Background program(test::tintcrop_binary(), argv, server.sdl_client_env());
        const std::string window = server.find_window("TINTCROP");
        ASSERT_FALSE(window.empty()) << program.err();
        server.focus(window);
        sleep_ms(300);
        for (const std::string& key : t.keys) {
            ASSERT_TRUE(server.key({key}, 0));
            sleep_ms(150);
        }
        ASSERT_TRUE(server.key({"Return"}, 0));
        for (int i = 0; i < 400 && !fs::exists(out / "X.85S"); ++i) sleep_ms(50);
        std::optional<int> code;
        for (int i = 0; i < 20 && !code; ++i) {
            server.key({"space"}, 0);
            code = program.wait(1);
        }
        ASSERT_TRUE(code) << "the completion screen did not end";
        ASSERT_EQ(*code, 0) << program.out() << program.err();
        const std::vector<std::string> repeat = test::repeat_arguments(program.out());
        const std::vector<std::uint8_t> typed = test::read_file(out / "X.85S");
        EXPECT_EQ(typed, single(pictures().dir / t.picture, "enter", repeat).bytes) << joined(repeat);
        EXPECT_EQ(typed, batch(pictures().dir / t.picture, repeat).bytes) << joined(repeat);
    }
}

} // namespace
