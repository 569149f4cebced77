// The browser window started over a temporary drive C:, for the tests of its commands.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "browser/frmMain.h"
#include "imaging/graphictypes.h"
#include "platform/forms/application.h"
#include "platform/imagelib/imagelib.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "app/startup.h"
#include "support.h"

// The working folder is C:\WORK, or the drive root C:\ itself; it is the start-up folder,
// so the file list shows it.
class BrowserCommands : public ::testing::Test {
protected:
    explicit BrowserCommands(bool driveRoot = false) : folder_(driveRoot ? "" : "WORK") {
        saved_ = getcwd(nullptr, 0);
        if (!folder_.empty()) mkdir(c_.File(folder_).c_str(), 0755);
        drives_.emplace("C=" + c_.path());
        EXPECT_EQ(chdir(Host("").c_str()), 0);
        ResetSharedState();
    }
    ~BrowserCommands() override {
        Application->DestroyForms();
        ResetSharedState();
        if (chdir(saved_) != 0) ADD_FAILURE() << "cannot return to " << saved_;
        free(saved_);
    }

    void Start() {
        Application->Initialize();
        CreateForms();
        frmMain->Show();
        frmMain->filelist1->Update();  // pictures made after start-up
    }

    std::string Host(const std::string& name) const {
        return folder_.empty() ? c_.File(name) : c_.File(folder_ + "/" + name);
    }
    std::string Win(const std::string& name) const { return folder_.empty() ? "C:\\" + name : "C:\\WORK\\" + name; }

    // A picture of the given size and depth (24, or 8 with a palette) in the format of its
    // extension, written by the imaging library: a pattern in grey, or one plain colour
    // (0x00BBGGRR) when one is given.
    void MakePicture(const std::string& name, int width, int height, int bits, int32_t colour = -1) {
        imgdes img {};
        ASSERT_EQ(allocimage(&img, width, height, bits), IL_OK);
        for (int y = 0; y < height; ++y)
            for (uint32_t x = 0; x < img.buffwidth; ++x) ImageRow(&img, y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
        for (int i = 0; i < img.colors; ++i) img.palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        if (colour >= 0) {
            for (int i = 0; i < img.colors; ++i)
                img.palette[i] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0};
            if (bits == 24)
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) setpixelcolor(&img, x, y, colour);
        }
        std::string extension, path = Win(name);
        GetFileExtension(name, extension);
        const int rc = CodecOfType(GetExtCode(extension)).save(path.c_str(), &img, 90);
        freeimage(&img);
        ASSERT_EQ(rc, IL_OK) << name;
    }

    // Bits per pixel of a file, from its header.
    int FileBits(const std::string& name) {
        std::string extension;
        GetFileExtension(name, extension);
        EXPECT_EQ(GetGraphicInfo(extension, Win(name)), IL_OK) << name;
        return GetInfoSize(extension).bits;
    }

    // Selects the named items, as a Ctrl+click on each would.
    void Choose(std::initializer_list<std::string> names) {
        TFileListBox* list = frmMain->filelist1;
        for (const std::string& name : names) {
            bool found = false;
            for (int i = 0; i < list->Count(); ++i) {
                if (list->Items()[i] != name) continue;
                list->setCurrentRow(i, QItemSelectionModel::Select);
                found = true;
            }
            EXPECT_TRUE(found) << name << " is not listed";
        }
    }

    std::vector<std::string> ListedNames() const { return frmMain->filelist1->Items(); }

    TempFolder c_;
    std::string folder_;
    std::optional<DriveTable> drives_;
    char* saved_ = nullptr;
};
