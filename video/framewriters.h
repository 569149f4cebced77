// The making and writing of exported frames' pictures on threads beside the
// user-interface thread.
//
// A frame no longer needs the player once the window's pixels are copied, so while earlier
// frames are turned into pictures, reduced and written here, the next one is decoded and
// copied. A few frames go round: the export copies into a free one and hands it on with
// its file name; the outcomes come back in the order in which the frames were handed on,
// so that the failures are reported in frame order on the user-interface thread. Nothing
// here touches a slot or shows anything (FillFramePicture, WritePicture).
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/imagelib/imagelib.h"
#include "video/framecapture.h"

class FrameWriters {
public:
    // The outcome of one frame: the message of a picture that could not be made (nullptr
    // when it was made), else the library's code of its write.
    struct Written {
        std::string fileName;
        const char* failure = nullptr;
        int code = IL_OK;
        int bitsPerPixel = 0;
    };

    // A thread for each core this process may use (at least one, at most a few), with
    // frames for them that hold at most a few frames of `frameBytes` (the bytes of one
    // frame's bitmap and pictures) in all. A frame takes longer to reduce and write than to
    // decode and copy, so the user-interface thread mostly waits for a free frame, and a
    // writer on its core as well keeps every core busy.
    explicit FrameWriters(size_t frameBytes);
    // Writes the frames handed on and not yet written, then ends the threads.
    ~FrameWriters();
    FrameWriters(const FrameWriters&) = delete;
    FrameWriters& operator=(const FrameWriters&) = delete;

    // A frame of the writers' to copy the next frame into, waiting for one to be written
    // when none is free. It keeps its bitmap and pictures from its last frame.
    ExportFrame* FreeFrame();
    // Hands on the frame that FreeFrame gave, to be written to the file name.
    void Write(const std::string& fileName, int quality);
    // The outcomes, in the order the frames were handed on, up to the first not yet
    // written; with `all`, after every frame handed on has been written.
    std::vector<Written> TakeWritten(bool all);

private:
    struct Job {
        ExportFrame frame;
        std::string fileName;
        int quality = 0;
        size_t sequence = 0;  // the order in which it was handed on
    };
    struct Outcome {
        Written written;
        bool done = false;
    };

    void WriteJobs();

    std::vector<std::unique_ptr<Job>> jobs_;
    std::vector<Job*> free_;
    Job* taking_ = nullptr;  // given by FreeFrame, not yet handed on
    std::deque<Job*> queue_;
    std::deque<Outcome> outcomes_;  // from the first not yet taken back
    size_t firstOutcome_ = 0;       // the sequence number of outcomes_.front()
    size_t handedOn_ = 0;
    bool ending_ = false;
    std::mutex mutex_;
    std::condition_variable work_;  // a job is queued, or the writers end
    std::condition_variable done_;  // a job is written
    std::vector<std::thread> threads_;
};
