// Loading a picture file into Image1, with its backup slot Image2.
#pragma once
#include <cstdint>
#include <string>
#include <thread>

#include "platform/imagelib/imagelib.h"
#include "platform/win/files.h"

// A picture decoded on a thread of its own while the program starts, so that the image
// window shows the file given on the command line without decoding it again. The thread
// reads the file into a descriptor of its own with the codec and memory limit of
// LoadGraphic, and touches no global state: the slots, ImageDesc and the information
// records are LoadGraphic's, on the main thread, as always.
class PictureAhead {
public:
    PictureAhead() = default;
    PictureAhead(const PictureAhead&) = delete;
    PictureAhead& operator=(const PictureAhead&) = delete;
    // Waits for the thread and releases a picture that was not taken.
    ~PictureAhead();

    // Starts decoding the file at `path` (a full Windows path), of the type of the
    // extension of `name`, as LoadGraphic would.
    void Start(const std::string& path, const std::string& name);
    // Waits for the decoding. When it succeeded on the file `path` names, unchanged since it
    // began, moves its picture into `picture` (which holds none) and gives what the decoder
    // noted and the seconds it took; otherwise releases it and returns false. Either way
    // nothing is left to take.
    bool Take(const std::string& path, imgdes& picture, LoadNotes& notes, double& seconds);
    // Waits for the decoding and releases its picture.
    void Drop();

private:
    void Decode();
    void DecodeFile();
    void Join();

    std::thread thread_;
    std::string path_, name_;
    win::FileStamp stamp_;
    imgdes picture_ {};
    LoadNotes notes_ {};
    int rc_ = IL_BAD_DATA;
    uint32_t elapsedMs_ = 0;
};

// path: the file's full path; name: the text the extension is taken from and the messages
// quote. message: empty after success, the finished message after a failure.
void LoadGraphic(const std::string& path, const std::string& name, std::string& message);
// The same; notice: empty, or what is wrong with a file that was loaded all the same (a
// JPEG cut short, whose missing part is grey), quoting name.
void LoadGraphic(const std::string& path, const std::string& name, std::string& message, std::string& notice);
// The same, without a notice, taking the picture that `ahead` decoded when it is of this
// file and of the size its header gives now, instead of decoding again; `ahead` has
// nothing left to take after. aheadSeconds: the seconds that ahead's decoding took when
// its picture was taken, otherwise negative.
void LoadGraphic(const std::string& path, const std::string& name, std::string& message, PictureAhead& ahead,
                 double& aheadSeconds);
// The notice of a file that LoadGraphic would load with one, read from a small decoding
// that leaves the slots alone; empty for a whole file and for one that cannot be read.
std::string DamageNotice(const std::string& path, const std::string& name);
// The message for a library code of the information or load step.
std::string LoadMessage(int code, const std::string& name);
