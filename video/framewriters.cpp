#include "framewriters.h"

#include <QThread>
#include <algorithm>

#include "imaging/saveimage.h"

namespace {

// Beyond this many writers the user-interface thread, which decodes and copies each frame,
// cannot keep them busy.
constexpr int kMostWriters = 4;
// The memory that the frames going round may hold, unless two frames need more.
constexpr size_t kMostBytes = size_t{64} << 20;

}  // namespace

FrameWriters::FrameWriters(size_t frameBytes) {
    const int writers = std::clamp(QThread::idealThreadCount(), 1, kMostWriters);
    // One frame more than writers, so that a frame is copied while each writer writes one.
    const size_t fitting = frameBytes > 0 ? kMostBytes / frameBytes : kMostBytes;
    const size_t frames = std::clamp<size_t>(fitting, 2, static_cast<size_t>(writers) + 1);
    for (size_t i = 0; i < frames; ++i) {
        jobs_.push_back(std::make_unique<Job>());
        free_.push_back(jobs_.back().get());
    }
    for (size_t i = 0; i + 1 < frames; ++i) threads_.emplace_back([this] { WriteJobs(); });
}

FrameWriters::~FrameWriters() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    for (const auto& job : jobs_) ReleaseExportFrame(job->frame);
}

ExportFrame* FrameWriters::FreeFrame() {
    std::unique_lock lock(mutex_);
    if (!taking_) {
        done_.wait(lock, [this] { return !free_.empty(); });
        taking_ = free_.back();
        free_.pop_back();
    }
    return &taking_->frame;
}

void FrameWriters::Write(const std::string& fileName, int quality) {
    {
        std::lock_guard lock(mutex_);
        if (!taking_) return;
        taking_->fileName = fileName;
        taking_->quality = quality;
        taking_->sequence = handedOn_++;
        outcomes_.push_back({{fileName, nullptr, IL_OK, taking_->frame.bitsPerPixel}, false});
        queue_.push_back(taking_);
        taking_ = nullptr;
    }
    work_.notify_one();
}

std::vector<FrameWriters::Written> FrameWriters::TakeWritten(bool all) {
    std::unique_lock lock(mutex_);
    const auto allDone = [this] {
        return std::all_of(outcomes_.begin(), outcomes_.end(), [](const Outcome& o) { return o.done; });
    };
    if (all) done_.wait(lock, allDone);
    std::vector<Written> written;
    while (!outcomes_.empty() && outcomes_.front().done) {
        written.push_back(std::move(outcomes_.front().written));
        outcomes_.pop_front();
        ++firstOutcome_;
    }
    return written;
}

// Each writer takes the queued frames one after another until the writers end and no
// frame waits.
void FrameWriters::WriteJobs() {
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = queue_.front();
            queue_.pop_front();
        }
        ExportFrame& frame = job->frame;
        const char* failure = FillFramePicture(frame);
        const int code = failure ? IL_OK : WritePicture(job->fileName, &frame.picture, &frame.eightBits, job->quality);
        {
            std::lock_guard lock(mutex_);
            Outcome& outcome = outcomes_[job->sequence - firstOutcome_];
            outcome.written.failure = failure;
            outcome.written.code = code;
            outcome.done = true;
            free_.push_back(job);
        }
        done_.notify_all();
    }
}
