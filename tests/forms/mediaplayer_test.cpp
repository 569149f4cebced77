#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <optional>

#include "modal.h"
#include "movies.h"
#include "platform/forms/form.h"
#include "platform/media/moviedecoder.h"
#include "platform/media/sound.h"
#include "platform/forms/mediaplayer.h"
#include "support.h"

namespace {

bool SamePicture(const QImage& a, const QImage& b) {
    return a.size() == b.size() && a.convertToFormat(QImage::Format_BGR888) == b.convertToFormat(QImage::Format_BGR888);
}

// Frame n, reached in order, backwards and by the jumps given, is the expected frame n.
// A decoder from the module, as the player gets one.
std::unique_ptr<MovieDecoder> NewDecoder() {
    std::string why;
    std::unique_ptr<MovieDecoder> decoder = MakeMovieDecoder(why);
    EXPECT_TRUE(decoder) << why;
    return decoder;
}

void ExpectFramesInAnyOrder(MovieDecoder& decoder, const std::vector<QImage>& expected, std::initializer_list<int> jumps) {
    const int count = static_cast<int>(expected.size());
    std::vector<int> order;
    for (int n = 0; n < count; ++n) order.push_back(n);
    for (int n = count - 1; n >= 0; --n) order.push_back(n);
    order.insert(order.end(), jumps);
    for (int n : order) {
        QImage picture;
        ASSERT_TRUE(decoder.SeekFrame(n, picture)) << "frame " << n;
        ASSERT_TRUE(SamePicture(picture, expected[n])) << "frame " << n;
    }
}

struct CodecCase {
    const char* name;
    const char* options;
    bool sound = false;
};

// Every codec the player must show frame-exactly, with short groups of pictures so that
// seeks land between key frames.
const CodecCase kCodecs[] = {
    {"mjpeg", "-c:v mjpeg"},
    {"raw", "-c:v rawvideo -pix_fmt bgr24"},
    {"mpeg4", "-c:v mpeg4 -vtag xvid -g 5"},
    {"mpeg4_bframes", "-c:v mpeg4 -vtag xvid -bf 2 -g 6"},
    {"h264_bframes", "-c:v libx264 -bf 3 -g 6"},
    // 8-bit movies, whose palette comes beside the pictures.
    {"pal8", "-c:v rawvideo -pix_fmt pal8"},
    {"pal8_msadpcm", "-c:v rawvideo -pix_fmt pal8 -c:a adpcm_ms", true},
};

class MovieFrames : public ::testing::TestWithParam<CodecCase> {};

// Frame n, reached in order, backwards and by jumps, is ffmpeg's own frame n.
TEST_P(MovieFrames, EveryFrameIsFfmpegsOwnDecodingInAnyOrderOfSeeks) {
    REQUIRE_FFMPEG();
    TempFolder folder;
    const std::string movie = folder.File("clip.avi");
    ASSERT_EQ(MakeMovie(movie, {GetParam().options, 20, "96x64", 15, GetParam().sound}), "");
    const std::vector<QImage> expected = FfmpegFrames(movie, 96, 64);
    ASSERT_EQ(expected.size(), 20u);

    const std::unique_ptr<MovieDecoder> owned = NewDecoder();

    ASSERT_TRUE(owned);

    MovieDecoder& decoder = *owned;
    ASSERT_EQ(decoder.Open(movie), "");
    ASSERT_EQ(decoder.FrameCount(), 20);
    ExpectFramesInAnyOrder(decoder, expected, {7, 3, 15, 16, 2, 19, 0, 11, 12, 5});
}

INSTANTIATE_TEST_SUITE_P(Codecs, MovieFrames, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

// The decoder hands out views of buffers it reuses: a picture that is kept shows its own
// frame after later frames, a seek back, and the decoder itself have gone.
TEST(MovieDecoder, PicturesKeptShowTheirFramesAfterLaterOnesAndTheDecoder) {
    REQUIRE_FFMPEG();
    TempFolder folder;
    const std::string movie = folder.File("clip.avi");
    ASSERT_EQ(MakeMovie(movie, {"-c:v mpeg4 -vtag xvid -g 5", 12, "96x64", 15}), "");
    const std::vector<QImage> expected = FfmpegFrames(movie, 96, 64);
    ASSERT_EQ(expected.size(), 12u);

    std::vector<QImage> kept(12);
    {
        const std::unique_ptr<MovieDecoder> decoder = NewDecoder();
        ASSERT_TRUE(decoder);
        ASSERT_EQ(decoder->Open(movie), "");
        ASSERT_TRUE(decoder->RestartAt(0, kept[0]));
        int index = 0;
        for (QImage picture; decoder->NextFrame(picture, index);) kept.at(static_cast<size_t>(index)) = picture;
        QImage again;
        ASSERT_TRUE(decoder->SeekFrame(3, again));
        EXPECT_TRUE(SamePicture(again, expected[3]));
    }
    for (size_t n = 0; n < kept.size(); ++n) EXPECT_TRUE(SamePicture(kept[n], expected[n])) << "frame " << n;
}

struct NarrowCase {
    const char* name;
    const char* codec;
    int width, height;
};

// Pictures a few pixels wide, where the scaler's SIMD blocks reach furthest past the end of
// a row of its destination.
const NarrowCase kNarrowMovies[] = {
    {"raw2x8", "-c:v rawvideo -pix_fmt yuv420p", 2, 8},    {"raw4x8", "-c:v rawvideo -pix_fmt yuv420p", 4, 8},
    {"raw6x8", "-c:v rawvideo -pix_fmt yuv420p", 6, 8},    {"raw8x8", "-c:v rawvideo -pix_fmt yuv420p", 8, 8},
    {"raw10x8", "-c:v rawvideo -pix_fmt yuv420p", 10, 8},  {"raw24x8", "-c:v rawvideo -pix_fmt yuv420p", 24, 8},
    {"raw40x8", "-c:v rawvideo -pix_fmt yuv420p", 40, 8},  {"h264_8x8", "-c:v libx264", 8, 8},
    {"h264_10x10", "-c:v libx264", 10, 10},                {"h264_24x24", "-c:v libx264", 24, 24},
    {"h264_40x30", "-c:v libx264", 40, 30},                {"mjpeg8x8", "-c:v mjpeg", 8, 8},
};

class NarrowMovieFrames : public ::testing::TestWithParam<NarrowCase> {};

// The scaler's writes stay inside the room it is given (the decoder checks a canary after
// it on every frame), and every frame is still ffmpeg's own.
TEST_P(NarrowMovieFrames, DecodeWithinTheScalersRoomAndMatchFfmpeg) {
    REQUIRE_FFMPEG();
    const NarrowCase& c = GetParam();
    TempFolder folder;
    const std::string movie = folder.File("narrow.avi");
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    ASSERT_EQ(MakeMovie(movie, {c.codec, 4, size, 5}), "");
    const std::vector<QImage> expected = FfmpegFrames(movie, c.width, c.height);
    ASSERT_EQ(expected.size(), 4u);

    const std::unique_ptr<MovieDecoder> owned = NewDecoder();

    ASSERT_TRUE(owned);

    MovieDecoder& decoder = *owned;
    ASSERT_EQ(decoder.Open(movie), "");
    ASSERT_EQ(decoder.FrameCount(), 4);
    ExpectFramesInAnyOrder(decoder, expected, {});
}

INSTANTIATE_TEST_SUITE_P(Sizes, NarrowMovieFrames, ::testing::ValuesIn(kNarrowMovies),
                         [](const auto& info) { return std::string(info.param.name); });

// A cut-off file keeps its header's frame count; the length is what really decodes.
TEST(MovieDecoder, TruncatedMovieHasTheLengthThatDecodes) {
    REQUIRE_FFMPEG();
    TempFolder folder;
    const std::string whole = folder.File("whole.avi"), cut = folder.File("cut.avi");
    ASSERT_EQ(MakeMovie(whole, {"-c:v mjpeg", 40}), "");
    std::vector<unsigned char> bytes = ReadBytes(whole);
    bytes.resize(bytes.size() / 2);
    WriteBytes(cut, bytes);
    const std::vector<QImage> expected = FfmpegFrames(cut, 96, 64);
    ASSERT_GT(expected.size(), 5u);
    ASSERT_LT(expected.size(), 40u);

    const std::unique_ptr<MovieDecoder> owned = NewDecoder();

    ASSERT_TRUE(owned);

    MovieDecoder& decoder = *owned;
    ASSERT_EQ(decoder.Open(cut), "");
    EXPECT_EQ(decoder.FrameCount(), static_cast<int>(expected.size()));
    // The cut frame itself shows whatever the decoder's buffer held; the one before is whole.
    QImage picture;
    EXPECT_TRUE(decoder.SeekFrame(decoder.FrameCount() - 1, picture));
    ASSERT_TRUE(decoder.SeekFrame(decoder.FrameCount() - 2, picture));
    EXPECT_TRUE(SamePicture(picture, expected[expected.size() - 2]));
    EXPECT_FALSE(decoder.SeekFrame(decoder.FrameCount(), picture));
}

// FFmpeg opens any container under an .avi name: here IVF, whose frames carry 64-bit
// timestamps of the file's choosing, set so far apart that their difference overflows.
TEST(MovieDecoder, TimestampsFarApartGiveFramesInTheirOrder) {
    REQUIRE_FFMPEG();
    TempFolder folder;
    const std::string movie = folder.File("far.avi");
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=32x32:rate=5 -frames:v 3 -c:v libvpx -f ivf '" +
                         movie + "'"),
              0);
    std::vector<unsigned char> bytes = ReadBytes(movie);
    const int64_t timestamps[] = {-5'000'000'000'000'000'000, 5'000'000'000'000'000'000, 5'000'000'000'000'000'001};
    size_t at = 32;  // the file header; each frame has a 4-byte size and an 8-byte timestamp
    for (int64_t ts : timestamps) {
        ASSERT_LE(at + 12, bytes.size());
        for (int b = 0; b < 8; ++b) bytes[at + 4 + b] = static_cast<unsigned char>(static_cast<uint64_t>(ts) >> (8 * b));
        at += 12 + (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<size_t>(bytes[at + 3]) << 24);
    }
    WriteBytes(movie, bytes);

    const std::unique_ptr<MovieDecoder> owned = NewDecoder();

    ASSERT_TRUE(owned);

    MovieDecoder& decoder = *owned;
    ASSERT_EQ(decoder.Open(movie), "");
    ASSERT_EQ(decoder.FrameCount(), 3);
    for (int n = 0; n < 3; ++n) {
        QImage picture;
        EXPECT_TRUE(decoder.SeekFrame(n, picture)) << "frame " << n;
    }
}

// Blanks the data of every picture chunk of an AVI after the first, keeping its size: the
// pictures after the first do not decode.
void BlankPicturesAfterTheFirst(std::vector<unsigned char>& avi) {
    const auto le32 = [&avi](size_t at) {
        return avi[at] | avi[at + 1] << 8 | avi[at + 2] << 16 | static_cast<size_t>(avi[at + 3]) << 24;
    };
    const char movi[] = "movi";
    size_t at = std::search(avi.begin(), avi.end(), movi, movi + 4) - avi.begin() + 4;
    for (bool first = true; at + 8 <= avi.size(); first = false) {
        const size_t size = le32(at + 4);
        if (std::equal(avi.begin() + at, avi.begin() + at + 4, "00dc") && !first)
            std::fill_n(avi.begin() + at + 8, std::min(size, avi.size() - at - 8), 0);
        if (std::equal(avi.begin() + at, avi.begin() + at + 4, "idx1")) break;
        at += 8 + size + (size & 1);
    }
}

// Opening decodes each picture at most once, however few of them decode.
TEST(MovieDecoder, OpeningDecodesTheMovieAtMostOnce) {
    REQUIRE_FFMPEG();
    TempFolder folder;
    struct Case {
        const char* name;
        MovieRecipe recipe;
        bool blank;
        int frames;
        int64_t mostPackets;
    };
    const Case cases[] = {
        // The first picture and the last.
        {"intact.avi", {"-c:v mjpeg", 300, "16x16", 30}, false, 300, 2},
        // The first picture, and the last group of pictures.
        {"groups.avi", {"-c:v mpeg4 -g 30", 300, "16x16", 30}, false, 300, 31},
        // One pass, and the first and the last picture once more.
        {"blank.avi", {"-c:v mjpeg", 300, "16x16", 30}, true, 1, 302},
    };
    for (const Case& c : cases) {
        const std::string movie = folder.File(c.name);
        ASSERT_EQ(MakeMovie(movie, c.recipe), "");
        if (c.blank) {
            std::vector<unsigned char> bytes = ReadBytes(movie);
            BlankPicturesAfterTheFirst(bytes);
            WriteBytes(movie, bytes);
        }
        const std::unique_ptr<MovieDecoder> owned = NewDecoder();
        ASSERT_TRUE(owned);
        MovieDecoder& decoder = *owned;
        ASSERT_EQ(decoder.Open(movie), "") << c.name;
        EXPECT_EQ(decoder.FrameCount(), c.frames) << c.name;
        EXPECT_LE(decoder.PacketsDecoded(), c.mostPackets) << c.name;
    }
}

TEST(MovieDecoder, FilesThatAreNoMoviesSayWhy) {
    REQUIRE_FFMPEG();
    TempFolder folder;
    WriteBytes(folder.File("text.avi"), std::vector<unsigned char>(300, 'x'));
    // A movie whose pictures are in a format that no decoder knows.
    ASSERT_EQ(MakeMovie(folder.File("unknown.avi"), {"-c:v mjpeg", 3}), "");
    std::vector<unsigned char> bytes = ReadBytes(folder.File("unknown.avi"));
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::equal(bytes.begin() + i, bytes.begin() + i + 4, "MJPG")) std::fill_n(bytes.begin() + i, 4, 'Z');
    WriteBytes(folder.File("unknown.avi"), bytes);
    ASSERT_EQ(MakeMovie(folder.File("soundonly.avi"), {"-map 1:a -c:a pcm_s16le -t 1", 3, "96x64", 15, true}), "");
    const std::unique_ptr<MovieDecoder> owned = NewDecoder();
    ASSERT_TRUE(owned);
    MovieDecoder& decoder = *owned;
    EXPECT_NE(decoder.Open(folder.File("missing.avi")), "");
    EXPECT_NE(decoder.Open(folder.File("text.avi")), "");
    EXPECT_EQ(decoder.Open(folder.File("unknown.avi")), "there is no decoder for its pictures");
    EXPECT_EQ(decoder.Open(folder.File("soundonly.avi")), "it holds no pictures");
    EXPECT_FALSE(decoder.IsOpen());
}

// A frame without a picture of its own shows the picture before it, as ffmpeg's constant
// rate does, however it is reached.
TEST(MovieDecoder, DroppedFramesShowThePictureBeforeThem) {
    REQUIRE_FFMPEG();
    TempFolder folder;
    const std::string movie = folder.File("dropped.avi");
    ASSERT_EQ(MakeMovieWithDroppedFrames(movie), "");
    const std::vector<QImage> expected = FfmpegFrames(movie, 96, 64, true);
    ASSERT_EQ(expected.size(), 160u);

    const std::unique_ptr<MovieDecoder> owned = NewDecoder();

    ASSERT_TRUE(owned);

    MovieDecoder& decoder = *owned;
    ASSERT_EQ(decoder.Open(movie), "");
    ASSERT_EQ(decoder.FrameCount(), 160);
    ExpectFramesInAnyOrder(decoder, expected, {45, 12, 100, 69, 70, 130, 9, 10, 159});
}

// The sound that a decoder gives its sink, at the channel count it announced when it opened.
struct SoundRecording {
    explicit SoundRecording(MovieDecoder& decoder) : channels(decoder.SoundChannels()) {
        decoder.SetSoundSink([this](double seconds, const float* samples, int frames) {
            if (times.empty() || seconds >= 0) times.push_back(seconds);
            samples_.insert(samples_.end(), samples, samples + static_cast<size_t>(frames) * channels);
        });
    }
    double Seconds(int rate) const { return static_cast<double>(samples_.size()) / channels / rate; }
    const int channels;
    std::vector<double> times;
    std::vector<float> samples_;
};

// Every sound frame reaches the sink in the format of the movie's start, whatever the
// frames themselves carry: here MP3 that turns from stereo 22,050 Hz to mono 44,100 Hz.
TEST(MovieDecoder, SoundIsConvertedToTheFormatItStartedWith) {
    REQUIRE_FFMPEG();
    TempFolder folder;
    const std::string ff = "ffmpeg -v error -y -f lavfi ";
    for (const std::string& command :
         {ff + "-i sine=d=1:sample_rate=22050 -ar 22050 -ac 2 -c:a libmp3lame '" + folder.File("a.mp3") + "'",
          ff + "-i sine=d=1 -ar 44100 -ac 1 -c:a libmp3lame '" + folder.File("b.mp3") + "'",
          "cat '" + folder.File("a.mp3") + "' '" + folder.File("b.mp3") + "' >'" + folder.File("ab.mp3") + "'",
          ff + "-i testsrc=size=96x64:rate=25:duration=2 -i '" + folder.File("ab.mp3") +
              "' -c:v mjpeg -c:a copy -shortest '" + folder.File("ab.avi") + "'"})
        ASSERT_EQ(RunCommand(command), 0) << command;

    const std::unique_ptr<MovieDecoder> owned = NewDecoder();

    ASSERT_TRUE(owned);

    MovieDecoder& decoder = *owned;
    ASSERT_EQ(decoder.Open(folder.File("ab.avi")), "");
    ASSERT_TRUE(decoder.HasSound());
    EXPECT_EQ(decoder.SoundRate(), 22050);
    ASSERT_EQ(decoder.SoundChannels(), 2);
    SoundRecording sound(decoder);
    QImage picture;
    int index = 0;
    ASSERT_TRUE(decoder.RestartAt(0, picture));
    while (decoder.NextFrame(picture, index)) {
    }
    EXPECT_EQ(decoder.SoundRate(), 22050);
    EXPECT_EQ(decoder.SoundChannels(), 2);
    // Two seconds of sound at the first rate (MP3 pads each part by a frame or two).
    EXPECT_NEAR(sound.Seconds(22050), 2.0, 0.15);
    EXPECT_TRUE(std::is_sorted(sound.times.begin(), sound.times.end()));
    EXPECT_GT(*std::max_element(sound.samples_.begin(), sound.samples_.end()), 0.05f) << "the sound is silent";
}

// The player on a form, as the AVI window uses it.
class Player : public ::testing::Test {
protected:
    void SetUp() override {
        drives_.emplace("C=" + folder_.path());
        player_ = new TMediaPlayer(form_.ClientArea());
        player_->Display = &form_;
    }
    void Open(const MovieRecipe& recipe) {
        ASSERT_EQ(MakeMovie(folder_.File("clip.avi"), recipe), "");
        OpenExisting("clip.avi");
    }
    void OpenExisting(const std::string& name) {
        player_->FileName = "C:\\" + name;
        player_->Open();
    }
    TempFolder folder_;
    std::optional<DriveTable> drives_;
    TForm form_;
    TMediaPlayer* player_;
};

TEST_F(Player, StepBackNextAndPrevMoveByFramesWithinTheMovie) {
    REQUIRE_FFMPEG();
    Open({"-c:v mpeg4 -g 4", 10});
    ASSERT_EQ(player_->Length(), 9);
    EXPECT_EQ(player_->Mode(), mpStopped);
    EXPECT_EQ(player_->Position(), 0);
    TMediaPlayer& p = *player_;
    const std::pair<std::function<void()>, int> moves[] = {
        {[&] { p.Back(); }, 0}, {[&] { p.Step(); }, 1}, {[&] { p.Step(); }, 2},     {[&] { p.Back(); }, 1},
        {[&] { p.Next(); }, 9}, {[&] { p.Step(); }, 9}, {[&] { p.Back(); }, 8}, {[&] { p.Previous(); }, 0}};
    for (size_t i = 0; i < std::size(moves); ++i) {
        moves[i].first();
        EXPECT_EQ(p.Position(), moves[i].second) << "move " << i;
    }
    player_->Frames = 3;
    player_->Step();
    EXPECT_EQ(player_->Position(), 3);
    EXPECT_EQ(player_->DisplayRect().Right, 96);
    EXPECT_EQ(player_->DisplayRect().Bottom, 64);
}

// Frames shown faster than the screen refreshes (as an export steps through them) are
// painted at most once per refresh, and the last one shown is always painted.
TEST_F(Player, FramesFasterThanTheScreenArePaintedOncePerRefreshAndTheLastAlways) {
    REQUIRE_FFMPEG();
    Open({"-c:v mjpeg", 40});
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    QWidget* area = nullptr;
    for (QWidget* child : form_.findChildren<QWidget*>())
        if (child->accessibleName() == "Movie") area = child;
    ASSERT_TRUE(area);
    struct PaintCount : QObject {
        int paints = 0;
        QElapsedTimer last;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints, last.start();
            return false;
        }
    } count;
    QTest::qWait(50);  // past the paint of the first frame
    area->installEventFilter(&count);
    QElapsedTimer stepping;
    stepping.start();
    for (int frame = 1; frame <= player_->Length(); ++frame) {
        player_->SetPosition(frame);
        QCoreApplication::processEvents();
    }
    const qint64 stepped = stepping.elapsed();
    QElapsedTimer sinceLastFrame;
    sinceLastFrame.start();
    QTest::qWait(100);
    area->removeEventFilter(&count);
    // One paint per refresh while stepping, the last frame's after it, and one that the
    // window system may ask for (a loaded machine shows the window late).
    EXPECT_LE(count.paints, stepped / 16 + 3) << player_->Length() << " frames in " << stepped << " ms";
    ASSERT_GE(count.paints, 1);
    EXPECT_LE(count.last.elapsed(), sinceLastFrame.elapsed()) << "the last frame was not painted";
}

// Step and Back go through dropped frames one at a time, also after playing.
TEST_F(Player, StepAndBackMoveThroughDroppedFramesOneAtATime) {
    REQUIRE_FFMPEG();
    ASSERT_EQ(MakeMovieWithDroppedFrames(folder_.File("dropped.avi")), "");
    OpenExisting("dropped.avi");
    ASSERT_EQ(player_->Length(), 159);
    for (int n = 1; n <= 159; ++n) {
        player_->Step();
        ASSERT_EQ(player_->Position(), n);
    }
    for (int n = 158; n >= 150; --n) {
        player_->Back();
        ASSERT_EQ(player_->Position(), n);
    }
    player_->Previous();
    player_->Play();
    ASSERT_TRUE(WaitUntil([&] { return player_->Position() >= 35; }, 15000));
    player_->Pause();
    const int paused = player_->Position();
    ASSERT_LT(paused, 159);
    player_->Step();
    EXPECT_EQ(player_->Position(), paused + 1);
    player_->Back();
    player_->Back();
    EXPECT_EQ(player_->Position(), paused - 1);
}

// Play runs to the last frame and stays there; Pause toggles; Stop keeps the position.
TEST_F(Player, PlaysToTheEndWithoutRewindingAndPauseResumes) {
    REQUIRE_FFMPEG();
    Open({"-c:v mjpeg", 12, "96x64", 30, true});  // with sound: silent where there is no output
    player_->Play();
    EXPECT_EQ(player_->Mode(), mpPlaying);
    player_->Pause();
    EXPECT_EQ(player_->Mode(), mpPaused);
    const int paused = player_->Position();
    player_->Pause();
    EXPECT_EQ(player_->Mode(), mpPlaying);
    ASSERT_TRUE(WaitUntil([&] { return player_->Mode() == mpStopped; }));
    EXPECT_GE(player_->Position(), paused);
    EXPECT_EQ(player_->Position(), player_->Length());
    player_->Play();  // at the end: plays nothing and stays at the end
    ASSERT_TRUE(WaitUntil([&] { return player_->Mode() == mpStopped; }));
    EXPECT_EQ(player_->Position(), player_->Length());

    player_->Previous();
    player_->Play();
    player_->Stop();
    EXPECT_EQ(player_->Mode(), mpStopped);
    EXPECT_LT(player_->Position(), player_->Length());
    player_->Close();
    EXPECT_EQ(player_->Mode(), mpNotReady);
}

// A sound output that records what it plays, pulling from the feed at the pace of real time.
class RecordingOutput : public SoundOutput {
public:
    explicit RecordingOutput(std::vector<float>& record) : record_(record) {}
    bool Open(int rate, int channels) override {
        rate_ = rate;
        channels_ = channels;
        return true;
    }
    bool Start(QIODevice* feed) override {
        feed_ = feed;
        clock_.start();
        QObject::connect(&pull_, &QTimer::timeout, [this] { Pull(); });
        pull_.start(5);
        return true;
    }
    int64_t LatencyNs() const override { return 0; }

private:
    void Pull() {
        const int64_t due = clock_.nsecsElapsed() * rate_ / 1'000'000'000;
        std::vector<float> samples(static_cast<size_t>(due - pulled_) * channels_);
        feed_->read(reinterpret_cast<char*>(samples.data()), static_cast<qint64>(samples.size() * sizeof(float)));
        record_.insert(record_.end(), samples.begin(), samples.end());
        pulled_ = due;
    }
    std::vector<float>& record_;
    QIODevice* feed_ = nullptr;
    QElapsedTimer clock_;
    QTimer pull_;
    int rate_ = 0, channels_ = 0;
    int64_t pulled_ = 0;
};

// Playback restarted after Pause, or after Step, starts its sound at the time of the
// picture it starts from. The movie's sound tells its own time, 0.1 + 0.2 × seconds, and
// comes in chunks of a second, so that sound lost from before the picture shows.
TEST_F(Player, SoundStartsAtThePicturesTimeAfterPauseAndAfterStep) {
    REQUIRE_FFMPEG();
    constexpr int kRate = 22050;
    constexpr double kFps = 30;
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=30 -f lavfi -i "
                         "aevalsrc=0.1+0.2*t:s=22050:n=22050 -frames:v 90 -c:v mpeg4 -g 12 -c:a pcm_s16le '" +
                         folder_.File("timed.avi") + "'"),
              0);
    std::vector<float> heard;
    TMediaPlayer::SetSoundOutputMaker([&heard] { return std::make_unique<RecordingOutput>(heard); });
    OpenExisting("timed.avi");
    // The time of the sound that the output played first, from where it lies in the record.
    const auto soundStart = [&heard] {
        const auto first = std::find_if(heard.begin(), heard.end(), [](float v) { return v > 0.05f; });
        if (first == heard.end()) return -1.0;
        return (*first - 0.1) / 0.2 - static_cast<double>(first - heard.begin()) / kRate;
    };
    const auto playAWhile = [&] {
        heard.clear();
        player_->Play();
        EXPECT_TRUE(WaitUntil([&] { return heard.size() > kRate / 4; }, 15000));
    };

    player_->SetPosition(20);
    playAWhile();
    player_->Pause();
    const int paused = player_->Position();
    playAWhile();
    EXPECT_NEAR(soundStart(), paused / kFps, 1 / kFps) << "after Pause at " << paused;

    player_->Stop();
    player_->Step();
    const int stepped = player_->Position();
    playAWhile();
    EXPECT_NEAR(soundStart(), stepped / kFps, 1 / kFps) << "after Step to " << stepped;
    player_->Stop();
    TMediaPlayer::SetSoundOutputMaker(nullptr);
}

// The desktop's output lives in the movie module with the decoder: without a test's
// output the player gets it from there.
TEST(SoundOutput, TheDesktopsComesFromTheMovieModule) {
    SetSoundOutputMaker(nullptr);
    EXPECT_TRUE(MakeSoundOutput());
}

TEST_F(Player, OpeningADamagedMovieRaisesTheDeviceErrorNamingTheFile) {
    WriteBytes(folder_.File("broken.avi"), std::vector<unsigned char>(100, 7));
    player_->FileName = "C:\\broken.avi";
    try {
        player_->Open();
        ADD_FAILURE() << "no error";
    } catch (const EMCIDeviceError& e) {
        EXPECT_EQ(e.Message().rfind("Cannot play broken.avi: ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(player_->Mode(), mpNotReady);
}

}  // namespace
