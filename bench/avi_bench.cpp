// The AVI player's costly paths, in the program's own windows:
//
//   avi_bench play MOVIE FPS  plays the movie in the player window to its end and prints
//                           "frames_shown dropped latest_ms seconds movie_seconds"
//   avi_bench export MOVIE  exports every frame as BMP (Save All Frames) into the movie's
//                           folder and prints "frames seconds"
//   avi_bench open MOVIE    opens the movie as the player does and, for comparison, decodes
//                           each of its pictures once with FFmpeg alone; prints
//                           "open_seconds decode_once_seconds frames"
//
// bench/run-avi-bench makes the movies, runs them pinned to one core and sets them beside
// ffmpeg's own export.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "app/startup.h"
#include "platform/forms/application.h"
#include "platform/media/moviedecoder.h"
#include "platform/win/files.h"
#include "platform/win/qtwindowsystem.h"
#include "shell/globals.h"
#include "video/frmAvi.h"

namespace {

// Runs `work` once the shown player has opened its movie, then closes the player.
void WhenOpened(const std::function<void()>& work) {
    QTimer::singleShot(1, [work] {
        if (frmAvi->media1->Mode() == mpNotReady) return WhenOpened(work);
        work();
        frmAvi->SetModalResult(mrOk);
    });
}

// Shows the player on the movie, runs `work` in it and closes it.
void InPlayer(const std::string& winPath, const std::function<void()>& work) {
    gszGraphicFile = winPath;
    frmAvi->media1->FileName = winPath;
    frmAvi->media1->Display = frmAvi;
    WhenOpened(work);
    frmAvi->ShowModal();
}

void Pump() {
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
}

// Plays from the first frame to the end, noting how late each new frame reached the
// player's position against its time at the movie's frame rate.
void Play(double fps) {
    TMediaPlayer* player = frmAvi->media1;
    player->Previous();
    player->Play();
    QElapsedTimer clock;
    clock.start();
    int shown = 1, last = 0;
    double latestMs = 0;
    while (player->Mode() == mpPlaying) {
        Pump();
        const int position = player->Position();
        if (position == last) continue;
        ++shown;
        latestMs = std::max(latestMs, clock.nsecsElapsed() * 1e-6 - position * 1000.0 / fps);
        last = position;
    }
    std::printf("%d %d %.1f %.3f %.3f\n", shown, player->DroppedFrames(), latestMs, clock.nsecsElapsed() * 1e-9,
                player->Length() / fps);
}

// Reads the movie and gives every picture packet to FFmpeg's decoder once, taking every
// picture it gives: one decoding pass, the least that counting the frames can cost.
double DecodeOnceSeconds(const std::string& path) {
    QElapsedTimer clock;
    clock.start();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder || avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder, codec, nullptr) < 0) {
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
        return -1;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto takePictures = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) av_frame_unref(frame);
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && packet->size > 0) {
            avcodec_send_packet(decoder, packet);
            takePictures();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(decoder, nullptr);
    takePictures();
    const double seconds = clock.nsecsElapsed() * 1e-9;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return seconds;
}

void Open(const std::string& path) {
    // The decoder module is loaded first: its one-time cost is not the opening's.
    std::string why;
    const std::unique_ptr<MovieDecoder> decoder = MakeMovieDecoder(why);
    if (!decoder) return;
    QElapsedTimer clock;
    clock.start();
    if (!decoder->Open(path).empty()) return;
    const double seconds = clock.nsecsElapsed() * 1e-9;
    std::printf("%.4f %.4f %d\n", seconds, DecodeOnceSeconds(path), decoder->FrameCount());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: avi_bench play MOVIE FPS | export MOVIE | open MOVIE\n");
        return 2;
    }
    QApplication application(argc, argv);
    if (std::string(argv[1]) == "open") {
        Open(argv[2]);
        return 0;
    }
    const std::filesystem::path movie = std::filesystem::absolute(argv[2]).lexically_normal();
    std::string winPath;
    if (!win::ToWindowsPath(movie.string(), winPath) || chdir(movie.parent_path().c_str()) != 0) return 2;
    // Messages are processed between the frames of an export, as in the program: the
    // player paints each frame and the counter while it runs.
    win::UseQtWindowSystem();
    ResetSharedState();
    Application->Initialize();
    CreateForms();
    giBorderWidth = giBorderHeight = 2;
    giTitleHeight = 18;
    giBitsPerPixel = 24;
    win::SetMessageBoxResponder([](const std::string&, const std::string&, unsigned flags) {
        return (flags & 0xF) == MB_YESNO ? IDYES : IDOK;
    });

    const std::string mode = argv[1];
    InPlayer(winPath, [&] {
        if (mode == "play") {
            Play(argc > 3 ? std::atof(argv[3]) : 30.0);
        } else {
            frmAvi->media1->Stop();
            QElapsedTimer clock;
            clock.start();
            frmAvi->mnuSaveAllFramesBMPClick(nullptr);
            std::printf("%d %.3f\n", frmAvi->media1->Length() + 1, clock.nsecsElapsed() * 1e-9);
        }
    });
    Application->DestroyForms();
    return 0;
}
