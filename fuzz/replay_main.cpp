// Replays saved fuzz inputs through a fuzz target without libFuzzer: every file named on
// the command line, and every file inside a folder named there (dot-files excepted). A
// folder without inputs fails the replay: it would show nothing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (!std::filesystem::is_directory(arg)) {
            Replay(arg);
            ++replayed;
            continue;
        }
        int inFolder = 0;
        for (const auto& entry : std::filesystem::directory_iterator(arg)) {
            if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
            Replay(entry.path());
            ++inFolder;
        }
        if (inFolder == 0) {
            std::fprintf(stderr, "%s holds no inputs\n", arg.c_str());
            return 1;
        }
        replayed += inFolder;
    }
    std::printf("%d inputs replayed\n", replayed);
    return replayed > 0 ? 0 : 1;
}
