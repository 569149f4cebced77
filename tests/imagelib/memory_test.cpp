// Image descriptors: the depths the library allocates, its limit, copying.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/imagelib/imagelib.h"
#include "platform/imagelib/internal.h"

TEST(Allocation, GivesDibRowsForTheFourDepthsAndRefusesTheRest) {
    struct {
        int width, height, bits;
        int result;
        uint32_t rowBytes;
        int colors;
    } cases[] = {
        {1, 1, 1, IL_OK, 4, 2},          {33, 2, 1, IL_OK, 8, 2},       {9, 3, 4, IL_OK, 8, 16},
        {5, 5, 8, IL_OK, 8, 256},        {5, 5, 24, IL_OK, 16, 0},      {5, 5, 16, IL_BAD_BPP, 0, 0},
        {5, 5, 32, IL_BAD_BPP, 0, 0},    {5, 5, 2, IL_BAD_BPP, 0, 0},   {0, 5, 8, IL_BAD_DATA, 0, 0},
        {5, -1, 8, IL_BAD_DATA, 0, 0},   {INT_MAX, INT_MAX, 24, IL_NO_MEMORY, 0, 0},
        {INT_MAX, 1, 24, IL_NO_MEMORY, 0, 0},
    };
    for (const auto& c : cases) {
        imgdes img;
        EXPECT_EQ(allocimage(&img, c.width, c.height, c.bits), c.result) << c.width << "x" << c.height << "x" << c.bits;
        if (c.result == IL_OK) {
            EXPECT_EQ(img.buffwidth, c.rowBytes);
            EXPECT_EQ(img.colors, c.colors);
            EXPECT_EQ(ImageWidth(&img), c.width);
            EXPECT_EQ(ImageHeight(&img), c.height);
            EXPECT_EQ(img.bmh->biHeight, -c.height) << "a top-down DIB";
            EXPECT_EQ(img.endx, uint32_t(c.width - 1));
            if (c.colors) EXPECT_EQ(reinterpret_cast<uint8_t*>(img.palette), reinterpret_cast<uint8_t*>(img.bmh + 1));
        } else {
            EXPECT_EQ(img.ibuff, nullptr);
        }
        freeimage(&img);
        EXPECT_EQ(img.bmh, nullptr);
    }
}

TEST(Allocation, CopyNeedsTheSameSizeAndDepth) {
    imgdes a, b, c, d;
    ASSERT_EQ(allocimage(&a, 7, 3, 8), IL_OK);
    ASSERT_EQ(allocimage(&b, 7, 3, 8), IL_OK);
    ASSERT_EQ(allocimage(&c, 7, 4, 8), IL_OK);
    ASSERT_EQ(allocimage(&d, 7, 3, 24), IL_OK);
    ImageRow(&a, 2)[6] = 99;
    a.palette[99] = {1, 2, 3, 0};
    ASSERT_EQ(copyimage(&a, &b), IL_OK);
    EXPECT_EQ(ImageRow(&b, 2)[6], 99);
    EXPECT_EQ(b.palette[99].rgbRed, 3);
    EXPECT_EQ(copyimage(&a, &c), IL_BAD_DATA);
    EXPECT_EQ(copyimage(&a, &d), IL_BAD_BPP);
    imgdes empty {};
    EXPECT_EQ(copyimage(&empty, &a), IL_BAD_DATA);
    for (imgdes* img : {&a, &b, &c, &d}) freeimage(img);
}

// Picture buffers come from the ordinary allocator in the sanitizer build, so a read past
// the end of a large one is caught.
TEST(Allocation, AnOverrunOfALargeBufferIsCaughtUnderTheSanitizer) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    imgdes img;
    ASSERT_EQ(allocimage(&img, 1024, 1024, 24), IL_OK);  // 3 MB
    volatile const uint8_t* end = img.ibuff + size_t{img.buffwidth} * 1024;
    EXPECT_DEATH((void)end[0], "heap-buffer-overflow");
    freeimage(&img);
#else
    GTEST_SKIP() << "not a sanitizer build";
#endif
}

// The huge-page allocator that large pictures get outside the sanitizer build, run under
// the sanitizers too: mappings aligned to 2 MB, zero-filled, every byte asked for
// writable, and released.
TEST(Allocation, MappedBuffersAreAlignedZeroFilledAndReleased) {
    for (size_t bytes : {size_t{1}, size_t{2} << 20, (size_t{5} << 20) + 17}) {
        SCOPED_TRACE(bytes);
        uint8_t* buffer = imagelib::AllocateMapped(bytes);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % (size_t{2} << 20), 0u);
        EXPECT_EQ(std::count(buffer, buffer + bytes, 0), static_cast<long>(bytes));
        std::memset(buffer, 0xA5, bytes);
        imagelib::FreeMapped(buffer, bytes);
    }
}

namespace {

bool WhollyMapped(uint8_t* start, size_t bytes) { return msync(start, bytes, MS_ASYNC) == 0; }

bool AllZero(const uint8_t* start, size_t bytes) { return std::all_of(start, start + bytes, [](uint8_t b) { return b == 0; }); }

}  // namespace

// A released mapping serves the next request of about its size, cleared as a fresh one
// is; a request it does not fit releases it, so that it never adds to what the pictures
// hold.
TEST(Allocation, AReleasedMappingServesTheNextOfAboutItsSizeCleared) {
    constexpr size_t kMb = size_t{1} << 20;
    uint8_t* first = imagelib::AllocateMapped(10 * kMb);
    uint8_t* shorter = imagelib::AllocateMapped(kMb);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(shorter, nullptr);
    std::memset(first, 0xA5, 10 * kMb);
    imagelib::FreeMapped(first, 10 * kMb);
    // A shorter mapping released after it does not take its place.
    imagelib::FreeMapped(shorter, kMb);
    EXPECT_FALSE(WhollyMapped(shorter, kMb));

    uint8_t* same = imagelib::AllocateMapped(10 * kMb - 5);
    EXPECT_EQ(same, first);
    EXPECT_TRUE(AllZero(same, 10 * kMb - 5));
    std::memset(same, 0xA5, 10 * kMb - 5);
    imagelib::FreeMapped(same, 10 * kMb - 5);

    // Up to a quarter shorter: cut from the spare, whose tail goes back to the system.
    uint8_t* cut = imagelib::AllocateMapped(8 * kMb);
    EXPECT_EQ(cut, first);
    EXPECT_TRUE(AllZero(cut, 8 * kMb));
    EXPECT_FALSE(WhollyMapped(first + 8 * kMb, 2 * kMb));
    imagelib::FreeMapped(cut, 8 * kMb);

    // Much shorter: a mapping of its own, the spare released first.
    uint8_t* other = imagelib::AllocateMapped(2 * kMb);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(AllZero(other, 2 * kMb));
    EXPECT_FALSE(WhollyMapped(first, 8 * kMb));
    imagelib::FreeMapped(other, 2 * kMb);
}
