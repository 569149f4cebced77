// The writing of exported frames on threads beside the user-interface thread.
//
// A frame no longer needs the player once its pixels are taken, so while earlier frames
// are reduced and written here, the next one is decoded and taken. A few pictures go
// round: the export takes a frame into a free one and hands it on with its file name;
// the outcomes come back in the order in which the frames were handed on, so that the
// failures are reported in frame order on the user-interface thread. The writing touches
// no slot and shows nothing (WritePicture).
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

class FrameWriters {
public:
    // The outcome of one frame: the library's code of its write.
    struct Written {
        std::string fileName;
        int code = IL_OK;
        int bitsPerPixel = 0;
    };

    // As many threads as the cores this process may use allow, beside the user-interface
    // thread's (at least one), with pictures for them that hold at most a few frames of
    // `frameBytes` (the bytes of one frame's picture) in all.
    explicit FrameWriters(size_t frameBytes);
    // Writes the frames handed on and not yet written, then ends the threads.
    ~FrameWriters();
    FrameWriters(const FrameWriters&) = delete;
    FrameWriters& operator=(const FrameWriters&) = delete;

    // A picture of the writers' to take the next frame into, waiting for one to be written
    // when none is free. It keeps its size and depth from its last frame.
    imgdes* FreePicture();
    // Hands on the picture that FreePicture gave, to be written to the file name.
    void Write(const std::string& fileName, int quality);
    // The outcomes, in the order the frames were handed on, up to the first not yet
    // written; with `all`, after every frame handed on has been written.
    std::vector<Written> TakeWritten(bool all);

private:
    struct Job {
        imgdes picture{};
        imgdes eightBits{};  // its 8-bit copy, for BMP files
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
    Job* taking_ = nullptr;  // given by FreePicture, not yet handed on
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
