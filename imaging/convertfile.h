// Converting one file to another of the five formats, as batch conversion does it.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The files chosen for one conversion, known by what they are on disk, so that a target
// which is one of them under another spelling of its name (photo.JPG for photo.jpg) is
// recognised. A batch never replaces a file it was asked to convert.
class ConversionSources {
public:
    explicit ConversionSources(const std::vector<std::string>& paths);  // Windows paths
    // True when the file at path exists and is one of the chosen files.
    bool Holds(const std::string& path) const;

private:
    std::set<std::pair<uint64_t, uint64_t>> files_;  // device and inode
};

// The full path a file converts to (stem, ".", type, in the same folder). False when the
// file is passed over: already of that type, or a movie.
bool ConversionTarget(const std::string& folder, const std::string& name, const std::string& type,
                      std::string& target);
// Asks before replacing an existing target, loads the file and saves it under the target
// (SaveImage shows its own messages), then releases the main slots. A target that is one
// of the chosen sources is not touched. message: why the file was not converted (the
// loading message, or the target that was one of the sources), else empty. notice: what
// is wrong with a file that was converted all the same (LoadGraphic's notice), else empty.
void ConvertGraphicFile(const std::string& folder, const std::string& name, const std::string& type, int quality,
                        const ConversionSources& chosen, std::string& message, std::string& notice);
// The same, writing the target into targetFolder instead of the file's own folder.
void ConvertGraphicFileInto(const std::string& folder, const std::string& name, const std::string& targetFolder,
                            const std::string& type, int quality, const ConversionSources& chosen,
                            std::string& message, std::string& notice);
