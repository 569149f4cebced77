// Test helpers for the JPEG and TIFF codecs: loading as the system does it, a source
// picture for the peer tools, and reading their PNM output.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "picture_compare.h"

// Information, allocation and loading of a .jpg or .jpeg (JPEG functions) or any other
// name (TIFF functions); img is allocated on success.
inline int LoadJpgOrTif(const std::string& host, imgdes& img) { return LoadPicture(host, img); }

// Our decoding of a file as RGB; an empty picture when it fails (the code in *rc).
inline RgbPicture OurRgb(const std::string& host, int* rc = nullptr) {
    imgdes img{};
    int code = LoadJpgOrTif(host, img);
    if (rc) *rc = code;
    if (code != IL_OK) return {};
    RgbPicture out = ExpandToRgb(img);
    freeimage(&img);
    return out;
}

// A picture with what codecs get wrong: smooth gradients, a ripple, hard colour edges and
// an odd size (partial MCUs and tiles, row padding). Written as a binary PPM.
inline void WriteSourcePpm(const std::string& path, int width = 61, int height = 43) {
    std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double ripple = 0.5 + 0.5 * std::sin(x * 0.31 + y * 0.17) * std::cos(y * 0.23 - x * 0.05);
            bool edge = (x / 9 + y / 7) % 5 == 0;
            data += static_cast<char>(edge ? 250 : x * 255 / (width - 1));
            data += static_cast<char>(edge ? 20 : static_cast<int>(ripple * 255));
            data += static_cast<char>(edge ? 40 : y * 255 / (height - 1));
        }
    WriteBytes(path, std::vector<unsigned char>(data.begin(), data.end()));
}

// Reads a binary PPM (P6) or PGM (P5) with maxval 255 as RGB.
inline bool ReadPnm(const std::string& path, RgbPicture& out) {
    std::vector<unsigned char> bytes = ReadBytes(path);
    size_t pos = 0;
    auto token = [&] {
        std::string t;
        while (pos < bytes.size()) {
            if (bytes[pos] == '#')
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            else if (std::isspace(bytes[pos]))
                ++pos;
            else
                break;
        }
        while (pos < bytes.size() && !std::isspace(bytes[pos])) t += static_cast<char>(bytes[pos++]);
        return t;
    };
    std::string magic = token();
    if (magic != "P5" && magic != "P6") return false;
    out.width = std::stoi(token());
    out.height = std::stoi(token());
    if (token() != "255") return false;
    ++pos;  // the single white space before the samples
    const size_t pixels = static_cast<size_t>(out.width) * out.height, channels = magic == "P6" ? 3 : 1;
    if (bytes.size() - pos < pixels * channels) return false;
    out.rgb.clear();
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) out.rgb.push_back(bytes[pos + i * channels + (channels == 3 ? c : 0)]);
    return true;
}

// Largest and mean absolute difference per channel of two pictures of one size.
struct Difference {
    int largest = 0;
    double mean = 0;
};
inline Difference Compare(const RgbPicture& a, const RgbPicture& b) {
    Difference d;
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return {256, 256};
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        int diff = std::abs(a.rgb[i] - b.rgb[i]);
        d.largest = std::max(d.largest, diff);
        sum += diff;
    }
    d.mean = sum / static_cast<double>(a.rgb.size());
    return d;
}

// Runs a peer tool's command; fails the test with its output when it does not succeed.
inline ::testing::AssertionResult RunTool(const std::string& command) {
    std::string output;
    if (RunCommand(command, &output) != 0) return ::testing::AssertionFailure() << command << ": " << output;
    return ::testing::AssertionSuccess();
}
