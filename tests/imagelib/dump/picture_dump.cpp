// Decodes pictures as the system does and writes what came out, byte for byte, so that a
// test can compare decodings made in processes whose allocators differ:
//   picture_dump OUT FILE...
// For each file OUT gets its name, the result code and, when it loaded, its size, depth,
// colour table and every byte of its rows (padding included); a JPEG is also decoded as
// the preview decodes it, at a quarter of each side.
#include <cstdio>
#include <string>

#include "platform/imagelib/imagelib.h"

namespace {

int TypeOf(const std::string& path) {
    std::string ext = path.substr(path.rfind('.') + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == "JPEG") return IL_TYPE_JPG;
    for (int code = 0; code < IL_TYPE_COUNT; ++code)
        if (ext == CodecOfType(code).extension) return code;
    return IL_TYPE_TIF;
}

void WritePicture(std::FILE* out, int rc, const imgdes& img) {
    std::fprintf(out, "code %d\n", rc);
    if (rc != IL_OK) return;
    std::fprintf(out, "%d x %d x %d\n", ImageWidth(&img), ImageHeight(&img), ImageBits(&img));
    if (img.colors) std::fwrite(img.palette, sizeof(RGBQUAD), static_cast<size_t>(img.colors), out);
    std::fwrite(img.ibuff, img.buffwidth, static_cast<size_t>(ImageHeight(&img)), out);
    std::fputc('\n', out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return std::fprintf(stderr, "usage: picture_dump OUT FILE...\n"), 2;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 1;
    for (int i = 2; i < argc; ++i) {
        const std::string host = argv[i];
        std::string win = "C:" + host;
        for (char& c : win) c = c == '/' ? '\\' : c;
        std::fprintf(out, "%s\n", host.c_str());
        const Codec& codec = CodecOfType(TypeOf(host));
        InfoRecord record{};
        imgdes img{};
        int rc = codec.info(win.c_str(), &record);
        const PictureSize size = codec.size(&record);
        if (rc == IL_OK) rc = allocimage(&img, size.width, size.height, size.bits);
        if (rc == IL_OK) rc = codec.load(win.c_str(), &img);
        WritePicture(out, rc, img);
        freeimage(&img);
        if (TypeOf(host) != IL_TYPE_JPG || rc != IL_OK) continue;
        rc = allocimage(&img, (size.width + 3) / 4, (size.height + 3) / 4, size.bits);
        if (rc == IL_OK) rc = loadjpgscaled(win.c_str(), &img, 4);
        WritePicture(out, rc, img);
        freeimage(&img);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
