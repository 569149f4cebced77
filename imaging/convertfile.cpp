/*
 * Converts a picture file by loading it into the image slots and saving it under another
 * extension. ConversionTarget settles the target's path, ConversionSources turns down a target
 * that is itself a chosen file, and only then is the source loaded and saved. The chosen set has
 * to be built from the whole batch beforehand.
 */
#include "convertfile.h"

#include "loadgraphic.h"
#include "platform/win/files.h"
#include "saveimage.h"
#include "shell/common.h"
#include "slots.h"
#include "targetnames.h"

namespace {

bool FileIdentity(const std::string& path, std::pair<uint64_t, uint64_t>& identity) {
    win::FileStamp stamp;
    if (!win::GetFileStamp(path, stamp)) return false;
    identity = {stamp.device, stamp.inode};
    return true;
}

}  // namespace

ConversionSources::ConversionSources(const std::vector<std::string>& paths) {
    std::pair<uint64_t, uint64_t> identity;
    // A path that yields no stamp is left out, and two spellings of one file make a single entry.
    for (const std::string& path : paths)
        if (FileIdentity(path, identity)) files_.insert(identity);
}

bool ConversionSources::Holds(const std::string& path) const {
    std::pair<uint64_t, uint64_t> identity;
    return FileIdentity(path, identity) && files_.count(identity) > 0;
}

bool ConversionTarget(const std::string& folder, const std::string& name, const std::string& type,
                      std::string& target) {
    std::string extension, stem;
    GetFileExtension(name, extension);
    if (StrCompare(extension, type) == 0 || StrCompare(extension, "AVI") == 0) return false;
    GetPrefix(name, stem);
    MakeFullPath(folder, stem + "." + type, target);
    return true;
}

void ConvertGraphicFile(const std::string& folder, const std::string& name, const std::string& type, int quality,
                        const ConversionSources& chosen, std::string& message, std::string& notice) {
    ConvertGraphicFileInto(folder, name, folder, type, quality, chosen, message, notice);
}

void ConvertGraphicFileInto(const std::string& folder, const std::string& name, const std::string& targetFolder,
                            const std::string& type, int quality, const ConversionSources& chosen,
                            std::string& message, std::string& notice) {
    message.clear();
    notice.clear();
    std::string target, source;
    if (!ConversionTarget(targetFolder, name, type, target)) return;
    // Tested before the question about replacing, so a chosen file is kept whatever the answer to
    // that would be.
    if (chosen.Holds(target)) {
        std::string existing, existingName;
        win::NameOnDisk(target, existing);
        StripPath(existing, existingName);
        message = "'" + existingName + "' was chosen for this conversion and was not replaced.";
        return;
    }
    if (CheckForExisting(target) == 1) return;
    MakeFullPath(folder, name, source);
    LoadGraphic(source, name, message, notice);
    // A notice alone doesn't stop the conversion: a JPEG cut short is still saved.
    if (!message.empty()) return;
    // The target is tested a second time after the load; any answer but 0 skips the save, yet the
    // slots are still released.
    if (CheckForExisting(target) == 0) SaveImage(target, quality);
    FreeImageMemory({kImage1, kImage2, kEndOfSlots});
}
