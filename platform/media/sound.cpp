/*
 * Makes the sound output with the maker that was set, else through the movie module's entry point.
 */
#include "sound.h"

#include <string>

#include "platform/win/module.h"

namespace {

SoundOutputMaker& OutputMaker() {
    // Built on first use, so it exists however early a maker is set.
    static SoundOutputMaker maker;
    return maker;
}

std::unique_ptr<SoundOutput> DesktopOutput() {
    using Maker = SoundOutput* (*)();
    std::string why;
    const auto maker = reinterpret_cast<Maker>(ModuleEntry(kMovieModule, "ZelkNewSoundOutput", why));
    return std::unique_ptr<SoundOutput>(maker ? maker() : nullptr);
}

}  // namespace

std::unique_ptr<SoundOutput> MakeSoundOutput() { return OutputMaker() ? OutputMaker()() : DesktopOutput(); }

// An empty maker brings the desktop's output back.
void SetSoundOutputMaker(SoundOutputMaker maker) { OutputMaker() = std::move(maker); }
