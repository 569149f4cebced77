// Converting one file to another of the five formats, as batch conversion does it.
#pragma once
#include <string>

// The full path a file converts to (stem, ".", type, in the same folder). False when the
// file is passed over: already of that type, or a movie.
bool ConversionTarget(const std::string& folder, const std::string& name, const std::string& type,
                      std::string& target);
// Asks before replacing an existing target, loads the file and saves it under the target
// (SaveImage shows its own messages), then releases the main slots. message: the loading
// message when the file could not be loaded, else empty.
void ConvertGraphicFile(const std::string& folder, const std::string& name, const std::string& type, int quality,
                        std::string& message);
// The same, writing the target into targetFolder instead of the file's own folder.
void ConvertGraphicFileInto(const std::string& folder, const std::string& name, const std::string& targetFolder,
                            const std::string& type, int quality, std::string& message);
