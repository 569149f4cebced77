// Test helpers for the codec tests: loading through our library by extension, expanding
// a picture to RGB, ImageMagick's decoding of the same file, and small byte builders.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imagelib/imagelib.h"
#include "support.h"

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first, R, G, B
};

// "C:" is the host's root in the default drive table.
inline std::string WinPath(const std::string& host) {
    std::string win = "C:" + host;
    std::replace(win.begin(), win.end(), '/', '\\');
    return win;
}

inline std::string Extension(const std::string& path) {
    std::string ext = path.substr(path.rfind('.') + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The type code a test file is read with, from its extension (.jpeg as JPG).
inline int TypeOfFile(const std::string& host) {
    const std::string ext = Extension(host);
    if (ext == "bmp") return IL_TYPE_BMP;
    if (ext == "jpg" || ext == "jpeg") return IL_TYPE_JPG;
    if (ext == "pcx") return IL_TYPE_PCX;
    if (ext == "tga") return IL_TYPE_TGA;
    return IL_TYPE_TIF;
}

// Width, height and delivered depth from the information function of the file's type.
inline int ReadInfo(const std::string& host, PictureSize& d) {
    const Codec& codec = CodecOfType(TypeOfFile(host));
    InfoRecord record{};
    int rc = codec.info(WinPath(host).c_str(), &record);
    d = codec.size(&record);
    return rc;
}

// Information, allocation and loading, as the system does it; img is allocated on success.
inline int LoadPicture(const std::string& host, imgdes& img) {
    PictureSize d;
    if (int rc = ReadInfo(host, d); rc != IL_OK) return rc;
    if (int rc = allocimage(&img, d.width, d.height, d.bits); rc != IL_OK) return rc;
    int rc = CodecOfType(TypeOfFile(host)).load(WinPath(host).c_str(), &img);
    if (rc != IL_OK) freeimage(&img);
    return rc;
}

inline RgbPicture ExpandToRgb(const imgdes& img) {
    RgbPicture out{ImageWidth(&img), ImageHeight(&img), {}};
    const int bits = ImageBits(&img);
    out.rgb.reserve(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row = ImageRow(&img, static_cast<uint32_t>(y));
        for (int x = 0; x < out.width; ++x) {
            if (bits == 24) {
                out.rgb.insert(out.rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
                continue;
            }
            unsigned index = bits == 8 ? row[x]
                           : bits == 4 ? (row[x / 2] >> (x & 1 ? 0 : 4)) & 15
                                       : (row[x / 8] >> (7 - x % 8)) & 1;
            const RGBQUAD& c = img.palette[index];
            out.rgb.insert(out.rgb.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
        }
    }
    return out;
}

// A 24-bit picture from an RGB picture.
inline void FillFromRgb(imgdes& img, const RgbPicture& rgb) {
    ASSERT_EQ(allocimage(&img, rgb.width, rgb.height, 24), IL_OK);
    for (int y = 0; y < rgb.height; ++y) {
        uint8_t* row = ImageRow(&img, static_cast<uint32_t>(y));
        for (int x = 0; x < rgb.width; ++x)
            for (int c = 0; c < 3; ++c) row[3 * x + c] = rgb.rgb[(static_cast<size_t>(y) * rgb.width + x) * 3 + 2 - c];
    }
}

// ImageMagick's decoding of the file's first picture, 8 bits per channel.
inline bool ImageMagickRgb(const std::string& host, RgbPicture& out, const std::string& folder,
                           std::string* message = nullptr) {
    std::string dims, raw = folder + "/im.rgb", ignored;
    std::string& said = message ? *message : ignored;
    RunCommand("/usr/bin/identify -format '%w %h' '" + host + "[0]'", &dims);
    // Warnings come first; the size is the last line.
    size_t last = dims.find_last_of('\n', dims.size() > 1 ? dims.size() - 2 : 0);
    std::string size = last == std::string::npos ? dims : dims.substr(last + 1);
    if (std::sscanf(size.c_str(), "%d %d", &out.width, &out.height) != 2) return said = dims, false;
    // ImageMagick keeps TGA rows in file order and records the orientation: apply it. A
    // warning (such as a missing trailing table) still leaves a complete picture.
    RunCommand("/usr/bin/convert '" + host + "[0]' -auto-orient -depth 8 rgb:'" + raw + "'", &said);
    std::vector<unsigned char> bytes = ReadBytes(raw);
    out.rgb.assign(bytes.begin(), bytes.end());
    return out.rgb.size() == static_cast<size_t>(out.width) * out.height * 3;
}

// Pillow's decoding of the file's first picture as RGB; false (with Pillow's words in
// *message) when it cannot read it. Pillow is Debian's python3-pil, run by /usr/bin/python3.
inline bool PillowRgb(const std::string& host, RgbPicture& out, const std::string& folder,
                      std::string* message = nullptr) {
    const std::string raw = folder + "/pillow.rgb";
    std::string said;
    const int rc = RunCommand("/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                              "print(im.size[0], im.size[1]); open(sys.argv[2], \"wb\").write(im.convert(\"RGB\").tobytes())' '" +
                                  host + "' '" + raw + "'",
                              &said);
    if (message) *message = said;
    if (rc != 0 || std::sscanf(said.c_str(), "%d %d", &out.width, &out.height) != 2) return false;
    std::vector<unsigned char> bytes = ReadBytes(raw);
    out.rgb.assign(bytes.begin(), bytes.end());
    return out.rgb.size() == static_cast<size_t>(out.width) * out.height * 3;
}

inline bool HavePillow() { return RunCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }
#define REQUIRE_PILLOW() \
    if (!HavePillow()) GTEST_SKIP() << "Pillow (python3-pil) is not installed; skipping"

// Pixel-exact comparison that names the first pixel that differs.
inline ::testing::AssertionResult SamePicture(const RgbPicture& ours, const RgbPicture& theirs) {
    if (ours.width != theirs.width || ours.height != theirs.height)
        return ::testing::AssertionFailure() << "size " << ours.width << "x" << ours.height << " against "
                                             << theirs.width << "x" << theirs.height;
    for (size_t i = 0; i < ours.rgb.size(); i += 3)
        if (!std::equal(&ours.rgb[i], &ours.rgb[i] + 3, &theirs.rgb[i])) {
            size_t pixel = i / 3;
            return ::testing::AssertionFailure()
                   << "pixel (" << pixel % ours.width << ", " << pixel / ours.width << ") is " << int(ours.rgb[i])
                   << "," << int(ours.rgb[i + 1]) << "," << int(ours.rgb[i + 2]) << " against " << int(theirs.rgb[i])
                   << "," << int(theirs.rgb[i + 1]) << "," << int(theirs.rgb[i + 2]);
        }
    return ::testing::AssertionSuccess();
}

// Decodes a file with our library and with ImageMagick and compares them.
inline ::testing::AssertionResult DecodesLikeImageMagick(const std::string& host, const std::string& folder) {
    imgdes img{};
    if (int rc = LoadPicture(host, img); rc != IL_OK) return ::testing::AssertionFailure() << "our code " << rc;
    RgbPicture ours = ExpandToRgb(img);
    freeimage(&img);
    RgbPicture theirs;
    std::string message;
    if (!ImageMagickRgb(host, theirs, folder, &message))
        return ::testing::AssertionFailure() << "ImageMagick cannot read it: " << message;
    return SamePicture(ours, theirs);
}

// Decodes the files in two processes whose allocators fill fresh memory with different
// bytes (glibc's MALLOC_PERTURB_, AddressSanitizer's malloc_fill_byte): the pictures, their
// row padding and their colour tables must come out the same, since no byte of a picture
// may be memory that nothing wrote.
inline ::testing::AssertionResult SameUnderEveryMallocFill(const std::vector<std::string>& files,
                                                           const std::string& folder) {
    std::string list;
    for (const std::string& f : files) list += " '" + f + "'";
    std::vector<unsigned char> dumps[2];
    for (int fill : {0, 1}) {
        const std::string byte = fill ? "165" : "90", out = folder + "/dump" + byte;
        const std::string command = "MALLOC_PERTURB_=" + byte + " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}" +
                                    "malloc_fill_byte=" + byte + ":max_malloc_fill_size=1073741824\" " +
                                    PICTURE_DUMP + " '" + out + "'" + list;
        std::string output;
        if (RunCommand(command, &output) != 0) return ::testing::AssertionFailure() << command << ": " << output;
        dumps[fill] = ReadBytes(out);
    }
    if (dumps[0] == dumps[1]) return ::testing::AssertionSuccess();
    // Name the first file whose dump differs: each begins with its path on a line.
    const auto first = std::mismatch(dumps[0].begin(), dumps[0].end(), dumps[1].begin(), dumps[1].end()).first;
    std::string differing = "?";
    for (const std::string& f : files) {
        const std::string line = f + "\n";
        auto at = std::search(dumps[0].begin(), dumps[0].end(), line.begin(), line.end());
        if (at != dumps[0].end() && at <= first) differing = f;
    }
    return ::testing::AssertionFailure() << "the decoding of " << differing << " depends on the allocator's fill";
}

// What each peer that reads a written file shows: ImageMagick's and Pillow's pictures.
inline ::testing::AssertionResult PeersRead(const std::string& file, const RgbPicture& expected,
                                            const std::string& folder) {
    RgbPicture magick, pillow;
    std::string message;
    if (!ImageMagickRgb(file, magick, folder, &message))
        return ::testing::AssertionFailure() << "ImageMagick cannot read it: " << message;
    if (auto same = SamePicture(magick, expected); !same) return same << " (ImageMagick)";
    if (!PillowRgb(file, pillow, folder, &message)) return ::testing::AssertionFailure() << "Pillow cannot read it: " << message;
    if (auto same = SamePicture(pillow, expected); !same) return same << " (Pillow)";
    return ::testing::AssertionSuccess();
}

// Little-endian byte building for hand-made files.
struct Bytes {
    std::vector<unsigned char> b;
    Bytes& u8(unsigned v) { return b.push_back(static_cast<unsigned char>(v)), *this; }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& raw(const std::vector<unsigned char>& more) { return b.insert(b.end(), more.begin(), more.end()), *this; }
    Bytes& fill(size_t n, unsigned v) { return b.insert(b.end(), n, static_cast<unsigned char>(v)), *this; }
};

// Runs a shell pipeline whose own error output must not land in a file it writes.
inline int RunPipeline(const std::string& command) { return RunCommand("(" + command + ")"); }

// A deterministic picture of every depth with a palette of distinct colours.
inline void FillPattern(imgdes& img, unsigned seed) {
    const int bits = ImageBits(&img);
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&] { return state = state * 1103515245u + 12345u, static_cast<uint8_t>(state >> 16); };
    for (int y = 0; y < ImageHeight(&img); ++y) {
        uint8_t* row = ImageRow(&img, static_cast<uint32_t>(y));
        size_t used = (static_cast<size_t>(ImageWidth(&img)) * bits + 7) / 8;
        for (size_t i = 0; i < used; ++i) row[i] = y % 3 == 0 ? static_cast<uint8_t>(i / 5 * 17) : next();
        if (bits < 8 && ImageWidth(&img) * bits % 8)  // keep the bits past the last pixel clear
            row[used - 1] &= static_cast<uint8_t>(0xFF00 >> (ImageWidth(&img) * bits % 8));
    }
    for (int i = 0; i < img.colors; ++i) img.palette[i] = {next(), next(), next(), 0};
}

// Our information function reports the size and depth, and our decoding equals ImageMagick's.
inline void CheckDecodesLikeImageMagick(const std::string& file, const std::string& folder, int width, int height,
                                        int bits) {
    PictureSize d;
    ASSERT_EQ(ReadInfo(file, d), IL_OK);
    EXPECT_EQ(d.width, width);
    EXPECT_EQ(d.height, height);
    EXPECT_EQ(d.bits, bits);
    EXPECT_TRUE(DecodesLikeImageMagick(file, folder));
}

// A fixture written by a peer tool: `command` writes the file named OUT.
struct ToolVariant {
    const char* name;
    std::string command;
    int bits;  // the depth our library must deliver
};

// Writes each variant into the folder, checks the size and depth our information function
// reports, and compares our decoding with ImageMagick's.
inline void CheckToolVariants(const std::string& folder, const std::string& extension,
                              const std::vector<ToolVariant>& variants, int width, int height) {
    std::vector<std::string> files;
    for (const ToolVariant& v : variants) {
        SCOPED_TRACE(v.name);
        std::string out = folder + "/" + v.name + "." + extension, command = v.command;
        command.replace(command.find("OUT"), 3, "'" + out + "'");
        ASSERT_EQ(RunPipeline(command), 0) << command;
        CheckDecodesLikeImageMagick(out, folder, width, height, v.bits);
        files.push_back(out);
    }
    EXPECT_TRUE(SameUnderEveryMallocFill(files, folder));
}

// A damaged or hostile file and the codes it may give.
struct HostileFile {
    const char* name;
    std::vector<unsigned char> bytes;
    std::vector<int> codes;  // any of these
};

// Writes each file into the folder and loads it as the system does: it must give one of
// its codes, and never crash (the tests run under AddressSanitizer).
inline void CheckHostileFiles(const std::string& folder, const std::string& extension,
                              const std::vector<HostileFile>& files) {
    std::vector<std::string> written;
    for (const HostileFile& f : files) {
        SCOPED_TRACE(f.name);
        std::string file = folder + "/" + f.name + "." + extension;
        WriteBytes(file, f.bytes);
        imgdes img{};
        int rc = LoadPicture(file, img);
        EXPECT_TRUE(std::find(f.codes.begin(), f.codes.end(), rc) != f.codes.end()) << "code " << rc;
        if (rc == IL_OK) freeimage(&img);
        written.push_back(file);
    }
    EXPECT_TRUE(SameUnderEveryMallocFill(written, folder));
}

// The first n bytes of a file.
inline std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

// A file with `width` bytes at `at` replaced by a little-endian value.
inline std::vector<unsigned char> WithValue(std::vector<unsigned char> bytes, size_t at, uint32_t value,
                                            int width = 2) {
    for (int i = 0; i < width; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    return bytes;
}

// A 37 x 23 photo-like picture written by ImageMagick as the source of tool fixtures.
class PlasmaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (ImageMagick().empty()) GTEST_SKIP() << "/usr/bin/convert is not installed; skipping";
        ASSERT_EQ(RunCommand("/usr/bin/convert -seed 7 -size 37x23 plasma: '" + Src() + "'"), 0);
    }
    std::string Src() const { return dir.File("src.ppm"); }
    TempFolder dir;
};
