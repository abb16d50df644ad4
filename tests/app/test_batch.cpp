// --batch, --zoom fill (and Shift+F) and --no-clobber: whole runs of the
// real program on real files, and the units behind them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "app/batch.h"
#include "base/replace_file.h"
#include "base/scoped_value.h"
#include "calcfile/ti85_read.h"
#include "capture/framing_numbers.h"
#include "image/encode/png_encode.h"
#include "outputs/naming.h"
#include "test_support.h"
#include "ui/frame_drawing.h"

namespace fs = std::filesystem;

namespace {

// A PNG of one grey (w x h), or of a few greys in bands.
void write_grey_png(const fs::path& path, int w, int h, std::uint8_t grey = 255, bool banded = false) {
    // One byte per pixel, rows top to bottom without padding, as the encoder is given one channel.
    // The width is widened before the multiplication, so the product is worked out in size_t.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h, grey);
    // The bands replace the flat grey altogether, so `grey` has no effect when they are asked for.
    // Each column steps by 4 and the ramp starts again every 64 columns: column 63 is 252, column
    // 64 is 0. A 300 wide picture holds four whole ramps and 44 columns of a fifth.
    if (banded)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(x * 4 % 256);
    const Result<std::vector<std::uint8_t>> png = encode_png(w, h, 1, pixels.data());
    // An ASSERT can only stand in a function returning void, and it ends this helper alone: the
    // calling test is marked failed but runs on, without the file.
    ASSERT_TRUE(png) << png.reason;
    test::write_file(path, png.value);
}

// Splits at newlines and drops them. Text ending in a newline gives no empty last entry, so back()
// is the last line the program printed; empty text gives an empty vector, whose back() must not be
// taken.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Names only, without going into subfolders. The directory iterator promises no order, so the
// names are sorted to be compared with a written list. Dot files are listed too, which is how a
// leftover temporary would show up in the tests that compare the whole folder.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path sample(const char* name) { return test::source_dir() / "samples" / name; }

} // namespace

// Covering needs the larger of 128/width and 64/height. For 640x480 these are 0.2 and about 0.133,
// so 0.2 rules and some height is cropped. The pairs at the end of the table close in on the upper
// limit: 40 wide needs 3.2 and 17 high about 3.76, which both cover, while 30 wide needs about
// 4.27 and does not.
TEST(FillZoom, TheSmallestZoomAtWhichThePictureCoversTheWindow) {
    // Shapes wider, taller, exactly the window, just above it, odd sizes,
    // the largest a picture is loaded at, and too small to fill.
    struct Shape {
        int w, h;
        bool covers;
    };
    const Shape shapes[] = {{640, 480, true}, {640, 320, true},  {128, 64, true},    {129, 65, true},
                            {127, 63, true},  {1000, 999, true}, {2048, 1024, true}, {40, 2000, true},
                            {2000, 17, true}, {513, 7, false},   {30, 2000, false},  {1, 1, false}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h));
        Image image;
        const std::size_t size = static_cast<std::size_t>(shape.w) * shape.h;
        // The image is built by hand instead of loaded, so its pixel block, its two 16-bit sides
        // and its size must be kept in agreement here. The largest side in the table, 2048, fits
        // the 16-bit fields.
        image.pixels = static_cast<std::uint8_t*>(std::malloc(size));
        std::memset(image.pixels, 1, size);
        image.width = static_cast<std::uint16_t>(shape.w);
        image.height = static_cast<std::uint16_t>(shape.h);
        image.size = static_cast<std::uint32_t>(size);
        // The window is centred on the picture, so what is cropped or missing is shared between
        // opposite sides. Halves are dropped for odd sizes: 129 wide puts the anchor at 64. An
        // anchor off the centre could bring the surround in at a zoom that is large enough.
        image.anchor_x = static_cast<std::int16_t>(shape.w / 2);
        image.anchor_y = static_cast<std::int16_t>(shape.h / 2);
        ViewState state;
        state.zoom = fill_zoom(shape.w, shape.h);
        // The real drawing decides: no window pixel is left to the surround...
        EXPECT_EQ(!surround_in_window(image, state), shape.covers) << "zoom " << format_zoom(state.zoom);
        // A picture too small to fill stops at the upper limit with surround still showing. The
        // check one step lower would say nothing about such a shape, as it is uncovered at both
        // zooms, so the loop goes on to the next.
        if (!shape.covers) {
            EXPECT_EQ(state.zoom, zoom_given_max);
            continue;
        }
        // ...and one step less leaves some.
        state.zoom -= 1;
        EXPECT_TRUE(surround_in_window(image, state));
    }
}

TEST(FillZoom, WhiteFillsEveryPixelInBatchAndShiftF) {
    test::TempDir dir;
    write_grey_png(dir / "white.png", 640, 480);
    write_grey_png(dir / "wide.png", 640, 320);
    fs::create_directory(dir / "out");
    // No --zoom is given, so this also holds the batch to filling by default. One picture is 4:3
    // and must be cropped; the other is 2:1, the window's own shape, and fits exactly.
    const test::RunResult batch = test::run_tintcrop(
        {"--batch", (dir / "out").string(), (dir / "white.png").string(), (dir / "wide.png").string()});
    ASSERT_EQ(batch.exit_code, 0) << batch.err;
    EXPECT_EQ(batch.err, "");
    for (const char* name : {"white", "wide"}) {
        Ti85Picture picture;
        ASSERT_EQ(read_85s_file((dir / "out" / (std::string(name) + ".85S")).string(), picture).status,
                  Ti85ReadStatus::ok);
        // 8192 is 128 x 64, every pixel of the window, and 7 is the lightest of the eight levels.
        // A single pixel of surround at another level would lower the count.
        EXPECT_EQ(std::count(picture.levels.begin(), picture.levels.end(), 7), 8192) << name;
    }
    // Shift+F in the view gives the same framing; F alone still fits.
    const test::RunResult shifted = test::run_tintcrop(
        {"--keys", "shift+f enter", (dir / "white.png").string(), (dir / "shift.85S").string()});
    const test::RunResult given = test::run_tintcrop(
        {"--keys", "enter", "--zoom", "fill", (dir / "white.png").string(), (dir / "given.85S").string()});
    // The 4:3 picture is needed to tell the two keys apart: fit takes 64/480, about 0.133, and
    // fill takes 128/640, 0.2. For the 2:1 picture both come to 0.2 and the last check below could
    // not hold.
    const test::RunResult fitted =
        test::run_tintcrop({"--keys", "f enter", (dir / "white.png").string(), (dir / "fit.85S").string()});
    ASSERT_EQ(shifted.exit_code, 0) << shifted.err;
    // Compares the framing arguments each run prints for repeating itself, not the output files:
    // an all-white picture would hide a difference in framing.
    EXPECT_EQ(test::repeat_arguments(shifted.out), test::repeat_arguments(given.out));
    EXPECT_NE(test::repeat_arguments(fitted.out), test::repeat_arguments(given.out));
}

// The first of several equal names stays as it is and later ones count from 2. The number takes
// the place of the last bytes when there is no room: IMG_2024 is cut to IMG_202 and becomes
// IMG_2022. For é, seven bytes would split the character, so the cut goes back to six and gives
// abcdef2.
TEST(UniqueNames, LaterCollisionsGetANumberEndingWithinEightBytes) {
    struct Case {
        std::vector<std::string> names, unique;
    };
    const Case cases[] = {
        {{"IMG_2024", "IMG_2024", "IMG_2024"}, {"IMG_2024", "IMG_2022", "IMG_2023"}},
        // Case-blind, as a case-blind file system would see them.
        {{"photo", "PHOTO", "Photo"}, {"photo", "PHOTO2", "Photo3"}},
        // A made name that an original later wants: the original gets its ending.
        {{"a", "a", "a2"}, {"a", "a2", "a22"}},
        // Ten and more: the ending grows and the name is cut further.
        {std::vector<std::string>(11, "abcdefgh"),
         {"abcdefgh", "abcdefg2", "abcdefg3", "abcdefg4", "abcdefg5", "abcdefg6", "abcdefg7", "abcdefg8",
          "abcdefg9", "abcdef10", "abcdef11"}},
        // Never inside a UTF-8 character: "é" is 2 bytes.
        {{"abcdef\xC3\xA9", "abcdef\xC3\xA9"}, {"abcdef\xC3\xA9", "abcdef2"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> unique = make_names_unique(c.names);
        EXPECT_EQ(unique, c.unique);
        // The names must depend on the list alone, with nothing kept from one call to the next;
        // otherwise repeating a batch would write under other names.
        EXPECT_EQ(make_names_unique(c.names), unique); // the same again
        for (const std::string& name : unique) EXPECT_LE(name.size(), 8u);
    }
}

TEST(Batch, SameBytesAsSingleRunsWithTheSameOptions) {
    test::TempDir dir;
    fs::create_directory(dir / "in");
    for (const char* name : {"chelsea.png", "coffee.png", "rose.pcx", "logo.pcx"})
        fs::copy_file(sample(name), dir / "in" / name);
    // The ramp gives the dithering options many greys to work on, where a flat picture would
    // exercise them little. The grey passed here is overwritten by the bands.
    write_grey_png(dir / "in" / "bands.png", 300, 200, 0, true);
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"--zoom", "1.5", "--at", "40,30"},
        {"--zoom", "fit", "--dither", "atkinson", "--brightness", "5", "--gamma", "1.5"},
        {"--surround", "bright", "--zoom", "0.5", "--dither", "floyd-steinberg", "--contrast", "2"},
    };
    for (const auto& options : option_sets) {
        SCOPED_TRACE(::testing::PrintToString(options));
        const fs::path out = dir / "out", single = dir / "single";
        // Both folders start empty for each set of options, so a file left by the set before
        // cannot stand in for one that this set failed to write.
        fs::remove_all(out);
        fs::remove_all(single);
        fs::create_directory(out);
        fs::create_directory(single);
        std::vector<std::string> args{"--batch", out.string()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back((dir / "in").string());
        const test::RunResult batch = test::run_tintcrop(args);
        ASSERT_EQ(batch.exit_code, 0) << batch.err;
        // Five pictures give eleven lines: 0 to 4 name them, 5 to 9 report the files written and
        // 10 is the summary. The checks below find a picture's two lines by index, so `inputs` is
        // in the sorted order the batch takes a folder in, not the order the files were copied.
        const std::vector<std::string> said = lines(batch.out);
        const std::vector<std::string> inputs = {"bands.png", "chelsea.png", "coffee.png", "logo.pcx",
                                                 "rose.pcx"};
        // A line naming each picture, then one for each picture converted.
        ASSERT_EQ(said.size(), 2 * inputs.size() + 1);
        EXPECT_EQ(said.back(), "5 written, 0 failed");
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const std::string name = fs::path(inputs[i]).stem().string();
            const std::string input = (dir / "in" / inputs[i]).string();
            const std::string target = (out / (name + ".85S")).string();
            EXPECT_EQ(said[i], input + " -> " + name);
            const std::string& wrote = said[inputs.size() + i];
            // rfind with position 0 can match only at the start, so a result of 0 means the line
            // begins with this text. The rest of the line, which holds the repeat arguments, is
            // left open.
            EXPECT_EQ(wrote.rfind("Wrote " + target + " from " + input + ": variable " + name + ", ", 0), 0u)
                << wrote;
            std::vector<std::string> single_args{"--keys", "enter"};
            single_args.insert(single_args.end(), options.begin(), options.end());
            // With no options the batch fills the window, so the single run has to be told to fill
            // for the bytes to be comparable. The other sets name their own zoom.
            if (options.empty()) single_args.insert(single_args.end(), {"--zoom", "fill"});
            single_args.push_back(input);
            single_args.push_back((single / (name + ".85S")).string());
            const test::RunResult one = test::run_tintcrop(single_args);
            ASSERT_EQ(one.exit_code, 0) << one.err;
            EXPECT_EQ(test::read_file(target), test::read_file(single / (name + ".85S"))) << inputs[i];
            // The line's own repeat gives the same bytes again.
            std::vector<std::string> repeat{"--keys", "enter"};
            for (const std::string& a : test::repeat_arguments(wrote)) repeat.push_back(a);
            repeat.push_back(input);
            repeat.push_back((single / (name + ".85S")).string());
            // This run writes over the single run's file. Its exit code is asserted first, because
            // a failed run could leave the earlier file in place and the comparison after it would
            // pass on old bytes.
            ASSERT_EQ(test::run_tintcrop(repeat).exit_code, 0);
            EXPECT_EQ(test::read_file(target), test::read_file(single / (name + ".85S"))) << inputs[i];
        }
    }
}

// The photos hold PNG bytes under .jpg names and are still expected to convert, so the ending of a
// name does not settle how a file is read. At 200x100 they have the window's shape and are scaled
// without cropping.
TEST(Batch, FoldersNamesFailuresAndTheWorstExit) {
    test::TempDir dir;
    fs::create_directories(dir / "photos" / "sub");
    fs::create_directory(dir / "out");
    // Phone photos whose first 8 bytes agree, as they all do.
    for (int n = 1; n <= 12; ++n)
        write_grey_png(
            dir / "photos" /
                ("IMG_20241224_1000" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".jpg"),
            200, 100, static_cast<std::uint8_t>(n * 20));
    test::write_file(dir / "photos" / "notes.txt", std::string("not a picture\n"));
    test::write_file(dir / "photos" / ".hidden.png", std::string("hidden\n"));
    const std::string photos = (dir / "photos").string(), out = (dir / "out").string();
    const std::string missing = (dir / "gone.png").string();

    const test::RunResult run = test::run_tintcrop({"--batch", out, photos, missing});
    EXPECT_EQ(run.exit_code, 1);
    std::vector<std::string> said = lines(run.out);
    // Thirteen naming lines (twelve photos and the missing file), twelve files written, one
    // failure and the summary make 27. The skipped entries are told on the error stream and do not
    // count here.
    ASSERT_EQ(said.size(), 27u) << run.out;
    said.erase(said.begin(), said.begin() + 13); // the names, told first
    EXPECT_EQ(said.back(), "12 written, 1 failed, 2 skipped");
    std::set<std::string> names;
    for (int i = 0; i < 12; ++i) {
        const std::size_t at = said[i].find("variable ");
        ASSERT_NE(at, std::string::npos) << said[i];
        // "variable " is 9 characters long, so the name starts at at + 9 and runs to the next
        // comma. With `at` 0 and IMG2024B the comma is at 17, and 17 - 0 - 9 gives the 8
        // characters.
        const std::string name = said[i].substr(at + 9, said[i].find(',', at) - at - 9);
        names.insert(name);
        Ti85Picture picture;
        ASSERT_EQ(read_85s_file(out + "/" + name + ".85S", picture).status, Ti85ReadStatus::ok);
        EXPECT_EQ(picture.variable_name, name);
        EXPECT_EQ(picture.levels[0], (i + 1) * 20 * 8 / 256) << name; // each its own picture, in order
    }
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(files_in(dir / "out").size(), 12u);
    // Typeable names, the ones that agree told apart by a letter, never a number.
    EXPECT_EQ(said[0].rfind("Wrote " + out + "/IMG20241.85S from " + photos + "/IMG_20241224_100001.jpg", 0),
              0u);
    // The underscores are dropped before the cut to eight, so the first photo becomes IMG20241.
    // The second would be the same, so it keeps seven characters, IMG2024, and takes the letter B.
    EXPECT_EQ(said[1].rfind("Wrote " + out + "/IMG2024B.85S from " + photos + "/IMG_20241224_100002.jpg", 0),
              0u);
    // The same run again gives the same names, replacing what the last run wrote.
    const test::RunResult again = test::run_tintcrop({"--batch", out, photos, missing});
    // The output folder already holds twelve files of these names. Equal output shows that names
    // are told apart within the batch only, without looking at what the folder contains.
    EXPECT_EQ(again.out, run.out);
    const std::string err = run.err;
    EXPECT_NE(err.find("tintcrop: " + photos + "/notes.txt: skipped, not a picture\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("tintcrop: " + photos + "/sub: skipped"), std::string::npos) << err;
    // A dot file is passed over without a word and is not counted: the two skipped in the summary
    // are notes.txt and the subfolder.
    EXPECT_EQ(err.find("hidden"), std::string::npos);
    // The picture that cannot be read says so, and the batch went on past it.
    EXPECT_EQ(said[12], "Cannot open input file " + missing);

    // --no-clobber: the existing ones are kept, and only the missing picture fails.
    const std::vector<std::uint8_t> before = test::read_file(dir / "out" / "IMG20241.85S");
    // The missing file now comes before the folder, yet the photos must keep their names for the
    // kept files to be met again. Keeping a file does not raise a batch's exit code: the 1 comes
    // from the missing picture, while a single run that meets an existing output ends with 4.
    const test::RunResult kept = test::run_tintcrop({"--batch", out, "--no-clobber", missing, photos});
    EXPECT_EQ(kept.exit_code, 1);
    EXPECT_EQ(lines(kept.out).back(), "0 written, 1 failed, 12 kept, 2 skipped");
    EXPECT_NE(kept.out.find("Kept " + out + "/IMG20241.85S from " + photos +
                            "/IMG_20241224_100001.jpg: it exists, and --no-clobber keeps it\n"),
              std::string::npos);
    EXPECT_EQ(test::read_file(dir / "out" / "IMG20241.85S"), before);
}

TEST(NoClobber, AnExistingOutputIsKeptWholeInASingleRun) {
    test::TempDir dir;
    write_grey_png(dir / "pic.png", 128, 64, 40);
    const std::string pic = (dir / "pic.png").string(), out = (dir / "pic.85S").string(),
                      preview = (dir / "pic.png.preview").string();
    test::write_file(dir / "pic.85S", std::string("earlier"));
    test::RunResult run = test::run_tintcrop({"--keys", "enter", "--no-clobber", pic, out});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_NE(run.err.find(out), std::string::npos) << run.err;
    EXPECT_EQ(test::read_file(out), test::read_file(dir / "pic.85S"));
    // The exact list also shows that the refused run left no temporary or other extra file behind.
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"pic.85S", "pic.png"}));
    // An existing preview stops the run before the .85S is written.
    fs::remove(dir / "pic.85S");
    test::write_file(preview, std::string("earlier"));
    run = test::run_tintcrop({"--keys", "enter", "--no-clobber", "--preview", preview, pic, out});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_NE(run.err.find(preview), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
    // Nothing there: written as usual.
    fs::remove(preview);
    run = test::run_tintcrop({"--keys", "enter", "--no-clobber", "--preview", preview, pic, out});
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST(NoClobber, AnExistingFileOrLinkedFileIsKept) {
    test::TempDir dir;
    const std::string path = (dir / "x.85S").string();
    {
        // The policy is a variable shared by the whole process. The scoped value puts the earlier
        // one back at the end of the block, even when an assertion leaves early, so later tests do
        // not inherit it.
        const ScopedValue<ReplacePolicy> keep(replace_policy, {.keep_existing = true});
        EXPECT_EQ(replace_file(path, {1, 2, 3}).status, WriteStatus::ok);
        const WriteResult second = replace_file(path, {4, 5});
        EXPECT_EQ(second.status, WriteStatus::cannot_open);
        // The reason must be the system's own text for "file exists", which tells this refusal
        // from other failures that also end in cannot_open.
        EXPECT_EQ(second.reason, std::strerror(EEXIST));
        // Through a link to an existing file, too.
        fs::create_symlink(path, dir / "link.85S");
        EXPECT_EQ(replace_file((dir / "link.85S").string(), {6}).status, WriteStatus::cannot_open);
    }
    EXPECT_EQ(test::read_file(path), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"link.85S", "x.85S"}));
}

// Another program creates the file while it is being written: either that
// one or ours is there, never ours over theirs.
TEST(NoClobber, AFileThatAppearsMeanwhileIsKept) {
    test::TempDir dir;
    const std::string path = (dir / "x.85S").string();
    const ScopedValue<ReplacePolicy> keep(replace_policy, {.keep_existing = true});
    int both = 0, theirs_won = 0, ours_won = 0;
    // Each round removes the file and runs the race anew. Which side wins is left to the
    // scheduler, so the counts of each winner are not checked, only their sum.
    for (int round = 0; round < 400; ++round) {
        unlink(path.c_str());
        bool theirs = false;
        std::thread other([&] {
            // O_EXCL makes creating and checking one step: the open fails if the file is already
            // there. The other side therefore never writes over ours, and a round with two winners
            // could only come from replace_file.
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0) return;
            theirs = write(fd, "theirs", 6) == 6;
            close(fd);
        });
        const bool ours = replace_file(path, {'o', 'u', 'r', 's'}).status == WriteStatus::ok;
        // The thread sets `theirs` without a lock, so it may be read only after the join. The file
        // is read after it too, when neither side is still writing.
        other.join();
        const std::vector<std::uint8_t> there = test::read_file(path);
        both += ours && theirs;
        theirs_won += theirs && !ours && there == std::vector<std::uint8_t>{'t', 'h', 'e', 'i', 'r', 's'};
        ours_won += ours && !theirs && there == std::vector<std::uint8_t>{'o', 'u', 'r', 's'};
    }
    EXPECT_EQ(both, 0);
    // A round counts only if exactly one side reports success and the file holds that side's
    // complete bytes. Reaching 400 rules out rounds where both failed or the content was cut or
    // mixed.
    EXPECT_EQ(theirs_won + ours_won, 400);
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"x.85S"})); // no temporary left
}

TEST(Batch, RefusalsAndUsage) {
    test::TempDir dir;
    write_grey_png(dir / "pic.png", 64, 64);
    const std::string pic = (dir / "pic.png").string();
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--batch", (dir / "none").string(), pic},
                                               {"--batch", dir.path().string()},
                                               {"--batch", dir.path().string(), "--keys", "enter", pic},
                                               {"--batch", dir.path().string(), "--preview", "p.png", pic},
                                               {"--batch", dir.path().string(), "--jobs", "0", pic},
                                               {"--batch", dir.path().string(), "--names", "short", pic},
                                               // The sheet would land on the picture.
                                               {"--batch", dir.path().string(), "--contact-sheet", pic, pic},
                                               {"--keys", "enter", "--names", "as-is", pic},
                                               {"--keys", "enter", "--contact-sheet", "s.png", pic}}) {
        const test::RunResult run = test::run_tintcrop(args);
        // Each of these is turned down as a mistake in how the program was called, with a code of
        // its own, apart from the 1 for an unreadable picture and the 4 for an output that cannot
        // be written.
        EXPECT_EQ(run.exit_code, 255) << ::testing::PrintToString(args);
        EXPECT_EQ(run.err.rfind("tintcrop: ", 0), 0u) << run.err;
    }
    const test::RunResult help = test::run_tintcrop({"--help"});
    EXPECT_NE(help.out.find("--batch DIR"), std::string::npos);
    EXPECT_NE(help.out.find("--no-clobber"), std::string::npos);
    EXPECT_EQ(worse_exit(worse_exit(worse_exit(0, 4), 1), 0), 4);
    // The worse code is not simply the larger number: 2, with which a batch stopped by a signal
    // ends, outranks 255.
    EXPECT_EQ(worse_exit(255, 2), 2);
}

TEST(Batch, ProgressOnlyOnATerminal) {
    if (!test::have_program("script")) GTEST_SKIP() << "script(1) is not installed";
    test::TempDir dir;
    write_grey_png(dir / "a.png", 64, 64);
    write_grey_png(dir / "b.png", 64, 64);
    // script hands this to a shell as one string, so the paths are quoted against spaces.
    const std::string command = "'" + test::tintcrop_binary() + "' --batch '" + dir.path().string() + "' '" +
                                (dir / "a.png").string() + "' '" + (dir / "b.png").string() + "'";
    // script runs the command on a pseudo-terminal and copies what appears there to its own
    // output, so progress and results are both looked for in `out`. Its -e passes on the command's
    // exit code, without which the check below would see script's own. The silent side is held by
    // the fill test, which expects an empty error stream.
    const test::RunResult tty = test::run("script", {"script", "-qec", command, "/dev/null"});
    EXPECT_EQ(tty.exit_code, 0) << tty.err;
    EXPECT_NE(tty.out.find("picture 1 of 2: " + (dir / "a.png").string()), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("2 written, 0 failed"), std::string::npos);
}

// SIGTERM to the batch alone, and SIGINT to the whole group as Ctrl+C in a
// terminal sends it, reaching the workers directly too.
TEST(Batch, AQuitSignalFinishesOrAbandonsPicturesWhole) {
    for (const bool whole_group : {false, true}) {
        SCOPED_TRACE(whole_group ? "SIGINT to the group" : "SIGTERM to the batch");
        test::TempDir dir;
        fs::create_directory(dir / "out");
        // Forty pictures on two workers leave plenty undone when the signal arrives; with a few,
        // the batch could finish first and the checks for a stopped run would fail.
        for (int n = 0; n < 40; ++n)
            fs::copy_file(sample("coffee.png"), dir / ("p" + std::to_string(n) + ".png"));
        int pipe_out[2];
        ASSERT_EQ(pipe(pipe_out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            dup2(pipe_out[1], STDOUT_FILENO);
            close(pipe_out[0]);
            const std::string bin = test::tintcrop_binary(), out = (dir / "out").string(),
                              in = dir.path().string();
            execl(bin.c_str(), bin.c_str(), "--batch", out.c_str(), "--jobs", "2", in.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Parent and child both set the group, as either may run first after the fork. With only
        // the child's call, the signal to -pid could be sent before the group exists.
        setpgid(pid, pid);
        // The parent's copy of the write end has to go: while it is open, read would wait for more
        // instead of returning 0 after the batch has ended.
        close(pipe_out[1]);
        std::string said;
        char buffer[4096];
        // Once the first picture is reported, the batch is told to stop.
        for (ssize_t n;
             said.find('\n') == std::string::npos && (n = read(pipe_out[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<std::size_t>(n));
        // The wait above ends at the first newline received, or when the pipe closes. A negative
        // pid addresses the whole process group, which the child has to itself, so the test
        // program is not hit.
        if (whole_group)
            kill(-pid, SIGINT);
        else
            kill(pid, SIGTERM);
        // The pipe is emptied before waiting for the process. A batch with much left to print
        // could otherwise block on a full pipe while the test waits for it to exit.
        for (ssize_t n; (n = read(pipe_out[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<std::size_t>(n));
        close(pipe_out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The batch must catch the signal and exit by itself. Being killed by it would leave no
        // exit code to read, and no summary line.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        const std::vector<std::string> reported = lines(said);
        ASSERT_FALSE(reported.empty());
        EXPECT_NE(reported.back().find(" written, "), std::string::npos) << said;
        // stoul reads the digits the summary starts with and stops at the space, so "7 written,
        // ..." gives 7. That number must then match the files found in the folder.
        const std::size_t written = std::stoul(reported.back());
        EXPECT_LT(written, 40u);
        // Every file there is whole, none is a temporary.
        const std::vector<std::string> files = files_in(dir / "out");
        EXPECT_EQ(files.size(), written);
        for (const std::string& name : files) {
            EXPECT_NE(name[0], '.') << name;
            Ti85Picture picture;
            // Reading each file back is what shows it to be whole; matching the count alone would
            // let a cut file through.
            EXPECT_EQ(read_85s_file((dir / "out" / name).string(), picture).status, Ti85ReadStatus::ok)
                << name;
        }
    }
}
