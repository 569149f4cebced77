#include "loadgraphic.h"

#include <exception>
#include <system_error>

#include "graphictypes.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "slots.h"

std::string LoadMessage(int code, const std::string& name) {
    switch (code) {
        case IL_CANNOT_OPEN: return "Can't open '" + name + "'.";
        case IL_BAD_BMP: return "'" + name + "' is a bad BMP file.";
        case IL_BAD_JPG: return "'" + name + "' is a bad JPG file.";
        case IL_BAD_PCX: return "'" + name + "' is a bad PCX file.";
        case IL_BAD_TGA: return "'" + name + "' is a bad TGA file.";
        case IL_BAD_TIF: return "'" + name + "' is a bad TIF file.";
        case IL_NO_MEMORY: return "Cannot allocate enough memory!";
        default: return "'" + name + "' could not be read (error " + std::to_string(code) + ").";
    }
}

namespace {

std::string NoticeOf(const LoadNotes& notes, const std::string& name) {
    return notes.cutShort ? "'" + name + "' is cut short: part of the picture is missing." : "";
}

// Decodes the file into img with the codec of its type; only the JPEG decoder has notes.
int LoadNoted(int typeCode, const std::string& path, imgdes* img, int jpegDenominator, LoadNotes& notes) {
    notes = {};
    if (typeCode == IL_TYPE_JPG) return loadjpgnoted(path.c_str(), img, jpegDenominator, &notes);
    return CodecOfType(typeCode).load(path.c_str(), img);
}

}  // namespace

PictureAhead::~PictureAhead() { Drop(); }

void PictureAhead::Start(const std::string& path, const std::string& name) {
    Drop();
    path_ = path;
    name_ = name;
    // The memory limit is read from the environment here, before the thread: Qt may
    // change the environment while it starts, and reading it then is not safe.
    MaxImageBytes();
    try {
        thread_ = std::thread(&PictureAhead::Decode, this);
    } catch (const std::system_error&) {
        // No thread to be had: the picture is decoded in the window, as without one.
    }
}

// On the thread of its own: only the file, this object's members and the library, whose
// allocation and failure reasons are safe on any thread.
void PictureAhead::Decode() {
    try {
        DecodeFile();
    } catch (const std::exception&) {  // no memory for a name: the window decodes it
        freeimage(&picture_);
        rc_ = IL_NO_MEMORY;
    }
}

void PictureAhead::DecodeFile() {
    const uint32_t start = GetTickCount();
    rc_ = win::GetFileStamp(path_, stamp_) ? IL_OK : IL_CANNOT_OPEN;
    std::string extension;
    GetFileExtension(name_, extension);
    const int code = GetExtCode(extension);
    const Codec& codec = CodecOfType(code);
    InfoRecord record {};
    if (rc_ == IL_OK) rc_ = codec.info(path_.c_str(), &record);
    if (rc_ == IL_OK) {
        const PictureSize size = codec.size(&record);
        rc_ = allocimage(&picture_, size.width, size.height, size.bits);
    }
    if (rc_ == IL_OK) rc_ = LoadNoted(code, path_, &picture_, 1, notes_);
    if (rc_ != IL_OK) freeimage(&picture_);
    // The file's buffer, which the decoder released, would be cleared again for the backup
    // slot that the window allocates next and leaves untouched.
    ReleaseSpareBuffer();
    elapsedMs_ = GetTickCount() - start;
}

void PictureAhead::Join() {
    if (thread_.joinable()) thread_.join();
}

bool PictureAhead::Take(const std::string& path, imgdes& picture, LoadNotes& notes, double& seconds) {
    Join();
    win::FileStamp now;
    if (rc_ != IL_OK || path != path_ || !win::GetFileStamp(path_, now) || !(now == stamp_)) {
        Drop();
        return false;
    }
    picture = picture_;
    picture_ = {};
    notes = notes_;
    seconds = elapsedMs_ * 0.001;
    rc_ = IL_BAD_DATA;
    return true;
}

void PictureAhead::Drop() {
    Join();
    freeimage(&picture_);
    rc_ = IL_BAD_DATA;
}

void LoadGraphic(const std::string& path, const std::string& name, std::string& message) {
    std::string notice;
    LoadGraphic(path, name, message, notice);
}

std::string DamageNotice(const std::string& path, const std::string& name) {
    std::string extension;
    GetFileExtension(name, extension);
    if (GetExtCode(extension) != IL_TYPE_JPG || GetGraphicInfo(extension, path) != IL_OK) return "";
    // An eighth of each side is enough: every byte of the file is read all the same.
    constexpr int kDenominator = 8;
    const GraphicSize size = GetInfoSize(extension);
    imgdes picture {};
    if (allocimage(&picture, (size.width + kDenominator - 1) / kDenominator,
                   (size.height + kDenominator - 1) / kDenominator, size.bits) != IL_OK)
        return "";
    LoadNotes notes;
    const int rc = LoadNoted(IL_TYPE_JPG, path, &picture, kDenominator, notes);
    freeimage(&picture);
    return rc == IL_OK ? NoticeOf(notes, name) : "";
}

namespace {

// The picture of the file whose header was just read with `extension`: the one decoded
// ahead when it has the size the header gives, otherwise one decoded here; true when it
// is the one decoded ahead. Image1 and Image2 are free on entry.
bool LoadSlots(const std::string& path, const std::string& name, const std::string& extension, imgdes& ahead,
               const LoadNotes& aheadNotes, std::string& message, std::string& notice) {
    const GraphicSize size = GetInfoSize(extension);
    const bool aheadFits = ahead.bmh && ImageWidth(&ahead) == size.width && ImageHeight(&ahead) == size.height &&
                           ImageBits(&ahead) == size.bits;
    if (aheadFits) {
        AdoptImage1(ahead);
    } else {
        freeimage(&ahead);
        if (GetMemoryForImage(path, extension) != 0) {
            message = "Cannot allocate enough memory!";
            return false;
        }
    }
    if (GetMemoryForImage2(path, extension) != 0) {
        FreeImageMemory({kImage1, kEndOfSlots});
        message = "Cannot allocate enough memory!";
        return false;
    }
    if (aheadFits) {
        message.clear();
        notice = NoticeOf(aheadNotes, name);
        return true;
    }
    // The codec table turns every fault of a decoder into a code, so a damaged JPEG is
    // reported as any other damaged file.
    LoadNotes notes;
    const int rc = LoadNoted(GetExtCode(extension), path, &Image1, 1, notes);
    if (rc == IL_OK) {
        message.clear();
        notice = NoticeOf(notes, name);
        return false;
    }
    FreeImageMemory({kImage1, kImage2, kEndOfSlots});
    message = LoadMessage(rc, name);
    return false;
}

// LoadGraphic with the picture decoded ahead, if any (an empty descriptor for none); true
// when Image1 holds that picture.
bool LoadWithAhead(const std::string& path, const std::string& name, imgdes& ahead, const LoadNotes& aheadNotes,
                   std::string& message, std::string& notice) {
    notice.clear();
    std::string extension;
    GetFileExtension(name, extension);
    const int rc = GetGraphicInfo(extension, path);
    if (rc != IL_OK) {
        freeimage(&ahead);
        message = LoadMessage(rc, name);
        return false;
    }
    FreeImageMemory({kImage1, kImage2, kEndOfSlots});
    return LoadSlots(path, name, extension, ahead, aheadNotes, message, notice);
}

}  // namespace

void LoadGraphic(const std::string& path, const std::string& name, std::string& message, std::string& notice) {
    imgdes none {};
    LoadWithAhead(path, name, none, LoadNotes {}, message, notice);
}

void LoadGraphic(const std::string& path, const std::string& name, std::string& message, PictureAhead& ahead,
                 double& aheadSeconds) {
    imgdes picture {};
    LoadNotes notes {};
    double seconds = 0;
    ahead.Take(path, picture, notes, seconds);
    std::string notice;
    aheadSeconds = LoadWithAhead(path, name, picture, notes, message, notice) ? seconds : -1;
}
