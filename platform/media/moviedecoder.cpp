/*
 * Asks the movie module for a decoder and gives the caller sole ownership of it.
 */
#include "moviedecoder.h"

#include "platform/win/module.h"

std::unique_ptr<MovieDecoder> MakeMovieDecoder(std::string& why) {
    using Maker = MovieDecoder* (*)();
    const auto maker = reinterpret_cast<Maker>(ModuleEntry(kMovieModule, "ZelkNewMovieDecoder", why));
    return std::unique_ptr<MovieDecoder>(maker ? maker() : nullptr);
}
