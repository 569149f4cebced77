// What each format can hold, asked before anything is written: the code its writer gives
// and the reason, and the writers keep to it.
#include "picture_compare.h"

namespace {

TEST(FormatLimits, EachFormatSaysWhatItCannotHold) {
    struct Case {
        int type, width, height, bits;
        int code;
        const char* reason;  // a part of it
    } cases[] = {
        {IL_TYPE_BMP, 40000, 40000, 24, IL_NO_MEMORY, "4 GB"},
        {IL_TYPE_BMP, 65535, 65535, 8, IL_OK, ""},
        {IL_TYPE_JPG, 65501, 10, 24, IL_NO_MEMORY, "65500 pixels"},
        {IL_TYPE_JPG, 65500, 10, 24, IL_OK, ""},
        {IL_TYPE_PCX, 65535, 1, 8, IL_BAD_DATA, "65534 wide"},
        {IL_TYPE_PCX, 65535, 1, 24, IL_BAD_DATA, "65534 wide"},
        {IL_TYPE_PCX, 65534, 1, 24, IL_OK, ""},
        {IL_TYPE_PCX, 65535, 65535, 1, IL_OK, ""},
        {IL_TYPE_PCX, 65536, 1, 1, IL_BAD_DATA, "65535 pixels"},
        {IL_TYPE_TGA, 65536, 1, 24, IL_BAD_DATA, "65535 pixels"},
        {IL_TYPE_TGA, 10, 10, 4, IL_BAD_BPP, "8 or 24 bits"},
        {IL_TYPE_TIF, 40000, 40000, 24, IL_NO_MEMORY, "4 GB"},
        {IL_TYPE_TIF, 100000, 10, 1, IL_OK, ""},
        {IL_TYPE_BMP, 0, 10, 8, IL_BAD_DATA, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CodecOfType(c.type).extension) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + "x" + std::to_string(c.bits));
        EXPECT_EQ(CodecOfType(c.type).fits(c.width, c.height, c.bits), c.code);
        EXPECT_NE(std::string(CodecFailureReason()).find(c.reason), std::string::npos) << CodecFailureReason();
        if (c.code == IL_OK) {
            EXPECT_STREQ(CodecFailureReason(), "");
        }
    }
}

// PCX keeps each plane's line length in 16 bits: a line of 65536 bytes would be 0 and the
// file unreadable. Such a picture is refused before a file is made; the widest one of
// each depth is written and read back.
TEST(FormatLimits, PcxLinesTheHeaderCannotHoldAreRefusedBeforeWriting) {
    TempFolder dir;
    for (int bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        const int widest = bits <= 4 ? 65535 : 65534;
        for (int width : {widest, widest + 1}) {
            imgdes img{};
            ASSERT_EQ(allocimage(&img, width, 1, bits), IL_OK);
            FillPattern(img, static_cast<unsigned>(width));
            if (bits == 1) img.palette[0] = {0, 0, 0, 0}, img.palette[1] = {255, 255, 255, 0};
            const std::string file = dir.File(std::to_string(bits) + "-" + std::to_string(width) + ".pcx");
            const int rc = CodecOfType(IL_TYPE_PCX).save(WinPath(file).c_str(), &img, 0);
            if (width > widest) {
                EXPECT_EQ(rc, IL_BAD_DATA);
                EXPECT_TRUE(ReadBytes(file).empty());
            } else {
                ASSERT_EQ(rc, IL_OK);
                imgdes back{};
                ASSERT_EQ(LoadPicture(file, back), IL_OK);
                EXPECT_TRUE(SamePicture(ExpandToRgb(back), ExpandToRgb(img)));
                freeimage(&back);
            }
            freeimage(&img);
        }
    }
}

}  // namespace
