// The image window's tests: a temporary drive C: that is the current folder, the windows
// made as start-up makes them, and pictures written there by the library.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "app/startup.h"
#include "imaging/loadgraphic.h"
#include "imaging/slots.h"
#include "platform/forms/application.h"
#include "platform/imagelib/imagelib.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "support.h"
#include "viewer/frmImage.h"
#include "viewer/viewgraphic.h"

// The colour of pixel (x, y) of the test pictures, as 0x00BBGGRR.
inline int32_t PatternColour(int x, int y) {
    const int red = (x * 37 + y * 11) & 0xFF, green = (x * 5 + y * 53) & 0xFF, blue = (x * x + 3 * y) & 0xFF;
    return blue << 16 | green << 8 | red;
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = getcwd(nullptr, 0);
        drives_.emplace("C=" + c_.path());
        ASSERT_EQ(chdir(c_.path().c_str()), 0);
        ResetSharedState();
        Application->Initialize();
        CreateForms();
        giBorderWidth = giBorderHeight = 2;
        giTitleHeight = 18;
    }

    void TearDown() override {
        FreeImageMemory({0, 1, 2, 3, -1});
        Application->DestroyForms();
        if (chdir(saved_) != 0) ADD_FAILURE() << "cannot return to " << saved_;
        free(saved_);
    }

    static std::string Win(const std::string& name) { return "C:\\" + name; }

    // Writes a width x height picture under the name, in the format of its extension: the
    // pattern at 24 bits, palette index 0 everywhere at fewer bits.
    void WritePicture(const std::string& name, int width, int height, int bits = 24) {
        imgdes img{};
        ASSERT_EQ(allocimage(&img, width, height, bits), IL_OK);
        for (int y = 0; bits == 24 && y < height; ++y)
            for (int x = 0; x < width; ++x) setpixelcolor(&img, x, y, PatternColour(x, y));
        std::string extension;
        GetFileExtension(name, extension);
        const std::string path = Win(name);
        int rc = extension == "JPG" ? savejpg(path.c_str(), &img, 95)
                 : extension == "TGA" ? savetga(path.c_str(), &img, 0)
                                      : savebmp(path.c_str(), &img, 0);
        freeimage(&img);
        ASSERT_EQ(rc, IL_OK) << name;
    }

    // Opens the picture as ViewGraphic does, up to the modal showing.
    void Open(const std::string& name) {
        gszGraphicFile = Win(name);
        std::string message;
        LoadGraphic(gszGraphicFile, name, message);
        ASSERT_EQ(message, "");
        SetupDisplay(name);
        ImageDesc.szFileName = name;
        BackupImage();
        giTop = giLeft = 0;
        SetOpeningMenus(name);
        giEditFlag = 0;
    }

    TempFolder c_;
    std::optional<DriveTable> drives_;
    char* saved_ = nullptr;
};
