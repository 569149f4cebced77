// No C++ exception leaves the imaging library: running out of memory inside a codec, its
// writer or a library callback gives IL_NO_MEMORY through the codec table, and inside
// the colour reduction likewise.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "picture_compare.h"

namespace {

// While set below SIZE_MAX, `new` refuses every request of that many bytes or more, as it
// does when the process reaches its memory limit.
std::atomic<size_t> g_refuseFrom{SIZE_MAX};
std::atomic<int> g_refused{0};

void* Allocate(size_t n) {
    if (n >= g_refuseFrom) {
        ++g_refused;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// Arms the refusal for its lifetime.
struct MemoryLimit {
    explicit MemoryLimit(size_t bytes) {
        g_refused = 0;
        g_refuseFrom = bytes;
    }
    ~MemoryLimit() { g_refuseFrom = SIZE_MAX; }
};

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

struct Fixture {
    const char* name;
    int type;
    std::string command;  // writes OUT from our TIFF of the picture, SRC; empty: our writer
};

TEST(ExceptionBoundary, RunningOutOfMemoryGivesTheMemoryCode) {
    TempFolder dir;
    const std::string source = dir.File("source.tif");
    imgdes picture{};
    ASSERT_EQ(allocimage(&picture, 640, 400, 24), IL_OK);
    FillPattern(picture, 9);
    ASSERT_EQ(CodecOfType(IL_TYPE_TIF).save(WinPath(source).c_str(), &picture, 0), IL_OK);

    std::vector<Fixture> fixtures = {{"bmp", IL_TYPE_BMP, ""}, {"jpg", IL_TYPE_JPG, ""}, {"pcx", IL_TYPE_PCX, ""},
                                     {"tga", IL_TYPE_TGA, ""}, {"tif", IL_TYPE_TIF, ""}};
    // The case users met: an LZW TIFF under a memory limit.
    if (!FindTool("tiffcp").empty()) fixtures.push_back({"lzw.tif", IL_TYPE_TIF, "tiffcp -c lzw SRC OUT"});

    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string file = dir.File(std::string("picture.") + f.name), copy = dir.File(std::string("copy.") + f.name);
        if (f.command.empty()) {
            ASSERT_EQ(CodecOfType(f.type).save(WinPath(file).c_str(), &picture, 90), IL_OK);
        } else {
            std::string command = f.command;
            command.replace(command.find("SRC"), 3, "'" + source + "'");
            command.replace(command.find("OUT"), 3, "'" + file + "'");
            ASSERT_EQ(RunPipeline(command), 0) << command;
        }
        PictureSize size{};
        ASSERT_EQ(ReadInfo(file, size), IL_OK);
        imgdes img{};
        ASSERT_EQ(allocimage(&img, size.width, size.height, size.bits), IL_OK);

        // Small requests still succeed; buffers of a few rows and more are refused.
        const Codec& codec = CodecOfType(f.type);
        InfoRecord record{};
        int refusals = 0;
        auto check = [&](const char* step, int rc) {
            if (g_refused > 0) ++refusals;
            if (g_refused > 0) EXPECT_EQ(rc, IL_NO_MEMORY) << step;
            else EXPECT_EQ(rc, IL_OK) << step;
        };
        {
            MemoryLimit limit(4096);
            check("info", codec.info(WinPath(file).c_str(), &record));
        }
        {
            MemoryLimit limit(4096);
            check("load", codec.load(WinPath(file).c_str(), &img));
        }
        {
            MemoryLimit limit(4096);
            check("save", codec.save(WinPath(copy).c_str(), &img, 90));
        }
        EXPECT_GT(refusals, 0) << "no step of this format asked for a buffer: the limit shows nothing";
        freeimage(&img);
    }

    // The colour reduction's row buffers too (a row of errors is 6 bytes a pixel).
    imgdes eight{};
    ASSERT_EQ(allocimage(&eight, 640, 400, 8), IL_OK);
    {
        MemoryLimit limit(2048);
        EXPECT_EQ(colorscatter(&picture, &eight, 1), IL_NO_MEMORY);
        EXPECT_GT(g_refused, 0);
    }
    freeimage(&eight);
    freeimage(&picture);
}

// A picture of one row has no row below to diffuse errors to: reducing it keeps no row of
// errors, which for a picture as wide as a resize may make it would be larger than the
// picture itself.
TEST(ExceptionBoundary, ReducingOneRowKeepsNoRowOfErrors) {
    const int width = 100000;
    imgdes row{}, eight{};
    ASSERT_EQ(allocimage(&row, width, 1, 24), IL_OK);
    ASSERT_EQ(allocimage(&eight, width, 1, 8), IL_OK);
    FillPattern(row, 3);
    {
        MemoryLimit limit(size_t{64} << 10);  // a tenth of a row of errors
        EXPECT_EQ(colorscatter(&row, &eight, 1), IL_OK);
    }
    freeimage(&row);
    freeimage(&eight);
}

// Resizing works in a few rows of the output whatever the source's shape: a column
// turned into a row (all its rows summed into one) once needed a scaled row of the
// output's width for every source row.
TEST(ExceptionBoundary, ResizeWorksInAFewRowsOfTheOutput) {
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        const int length = 4096;
        imgdes column{}, row{};
        ASSERT_EQ(allocimage(&column, 1, length, bits), IL_OK);
        ASSERT_EQ(allocimage(&row, length, 1, bits), IL_OK);
        for (int y = 0; y < length; ++y) std::memset(ImageRow(&column, static_cast<uint32_t>(y)), y % 2 ? 200 : 100, 3);
        {
            MemoryLimit limit(size_t{64} << 10);  // 16 rows of the 24-bit output
            ASSERT_EQ(resize(&column, &row), IL_OK);
        }
        // Each output pixel averages the whole column: 150.
        const size_t values = static_cast<size_t>(length) * (bits / 8);
        EXPECT_EQ(std::count(row.ibuff, row.ibuff + values, 150), static_cast<long>(values));
        freeimage(&column);
        freeimage(&row);
    }
    // Wider than one band of columns: the bands meet without a seam.
    imgdes pair{}, wide{};
    ASSERT_EQ(allocimage(&pair, 2, 1, 8), IL_OK);
    ASSERT_EQ(allocimage(&wide, 140000, 1, 8), IL_OK);
    pair.ibuff[1] = 255;
    ASSERT_EQ(resize(&pair, &wide), IL_OK);
    EXPECT_EQ(wide.ibuff[0], 0);
    EXPECT_EQ(wide.ibuff[139999], 255);
    EXPECT_TRUE(std::is_sorted(wide.ibuff, wide.ibuff + 140000));
    EXPECT_EQ(std::adjacent_find(wide.ibuff, wide.ibuff + 140000, [](uint8_t a, uint8_t b) { return b - a > 1; }),
              wide.ibuff + 140000);
    freeimage(&pair);
    freeimage(&wide);
}

}  // namespace
