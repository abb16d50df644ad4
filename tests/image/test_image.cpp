// The Image record's ownership of its block: released once, by its
// destructor or by a later load, and never when there is none. free() is
// wrapped in this program to count the releases; under a sanitizer, which
// owns free() itself, the counts are not checked but the sanitizer reports
// any double release or leak.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "image/pcx.h"
#include "pcx_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define FREE_WRAPPED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define FREE_WRAPPED 0
#endif
#endif
#ifndef FREE_WRAPPED
#define FREE_WRAPPED 1
#endif

namespace {
bool counting = false;
int frees_counted = 0;         // non-null frees while counting
const void* watched = nullptr; // a block whose frees are counted at any time
int watched_frees = 0;
} // namespace

#if FREE_WRAPPED
// glibc's own free, under the wrapper.
extern "C" void __libc_free(void* p);
extern "C" void free(void* p) noexcept {
    if (p != nullptr) {
        if (counting) ++frees_counted;
        if (p == watched) ++watched_frees;
    }
    __libc_free(p);
}
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes picture(int width, int height, std::uint8_t value) {
    return test::make_pcx(width, height, Bytes(static_cast<std::size_t>(width * height), value),
                          test::pcx_test_palette());
}

LoadStatus load(Image& image, const Bytes& file) {
    Palette palette{};
    return load_pcx_memory(image, file.data(), file.size(), PaletteMode::read, palette);
}

// Destroys the Image in `storage` and checks how many blocks that freed.
void expect_destructor_frees(Image* image, int expected) {
    frees_counted = 0;
    counting = true;
    image->~Image();
    counting = false;
    if (FREE_WRAPPED) {
        EXPECT_EQ(frees_counted, expected);
    }
}

void expect_watched_frees(int expected) {
    if (FREE_WRAPPED) {
        EXPECT_EQ(watched_frees, expected);
    }
}

class ImageRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        watched = nullptr;
        watched_frees = 0;
    }
    alignas(Image) unsigned char storage[sizeof(Image)];
};

TEST_F(ImageRecord, FreshRecordIsEmptyAndReleasesNothing) {
    Image* image = new (storage) Image;
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(image->size, 0);
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->height, 0);
    EXPECT_EQ(image->anchor_x, 0);
    EXPECT_EQ(image->anchor_y, 0);
    expect_destructor_frees(image, 0);
}

TEST_F(ImageRecord, LoadedBlockIsReleasedOnce) {
    Image* image = new (storage) Image;
    ASSERT_EQ(load(*image, picture(5, 3, 4)), LoadStatus::ok);
    watched = image->pixels;
    expect_destructor_frees(image, 1);
    expect_watched_frees(1);
}

TEST_F(ImageRecord, EmptyPictureBlockIsReleasedToo) {
    Image* image = new (storage) Image;
    ASSERT_EQ(load(*image, picture(0, 3, 4)), LoadStatus::ok);
    ASSERT_NE(image->pixels, nullptr);
    expect_destructor_frees(image, 1);
}

TEST_F(ImageRecord, NothingToReleaseAfterNoMemory) {
    Image* image = new (storage) Image;
    pcx_block_allocator = [](std::size_t) -> void* { return nullptr; };
    const LoadStatus status = load(*image, picture(5, 3, 4));
    pcx_block_allocator = std::malloc;
    ASSERT_EQ(status, LoadStatus::no_memory);
    expect_destructor_frees(image, 0);
}

// A second load frees the first block before it takes the new one; a load
// that fails before that point keeps the picture held.
TEST_F(ImageRecord, ReloadReleasesTheHeldBlockFirst) {
    Image* image = new (storage) Image;
    image->anchor_x = 2;
    ASSERT_EQ(load(*image, picture(5, 3, 4)), LoadStatus::ok);
    watched = image->pixels;

    Bytes bad = picture(2, 2, 9);
    bad[1] = 4;
    EXPECT_EQ(load(*image, bad), LoadStatus::not_pcx);
    EXPECT_EQ(image->pixels, watched);
    expect_watched_frees(0);

    static int frees_before_alloc;
    frees_before_alloc = -1;
    pcx_block_allocator = [](std::size_t n) -> void* {
        frees_before_alloc = watched_frees;
        return std::malloc(n);
    };
    const LoadStatus status = load(*image, picture(2, 2, 9));
    pcx_block_allocator = std::malloc;
    ASSERT_EQ(status, LoadStatus::ok);
    if (FREE_WRAPPED) {
        EXPECT_EQ(frees_before_alloc, 1);
    }
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->size, 4);
    EXPECT_EQ(image->pixels[3], 9);
    EXPECT_EQ(image->anchor_x, 2);

    watched = image->pixels;
    watched_frees = 0;
    expect_destructor_frees(image, 1);
    expect_watched_frees(1);
}

// Releasing by hand empties the record, keeps the anchor, and leaves the
// destructor nothing to free.
TEST_F(ImageRecord, ReleaseByHandThenDestroy) {
    Image* image = new (storage) Image;
    ASSERT_EQ(load(*image, picture(5, 3, 4)), LoadStatus::ok);
    image->anchor_x = -40;
    image->anchor_y = 7;
    watched = image->pixels;
    release_image_pixels(*image);
    release_image_pixels(*image);
    expect_watched_frees(1);
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(image->size, 0);
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->height, 0);
    EXPECT_EQ(image->anchor_x, -40);
    EXPECT_EQ(image->anchor_y, 7);
    expect_destructor_frees(image, 0);
}

} // namespace
