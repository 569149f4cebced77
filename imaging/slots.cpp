/*
 * Keeps the four image descriptors in step with the MemoryFlags bytes that tell which of them hold
 * memory: allocating sets a slot's byte, and releasing frees by that byte and clears it. Image1 is
 * filled by allocation or by taking over another descriptor, and both ways also write its size and
 * depth to ImageDesc. Code that fills a slot directly must mark it, or a later release frees
 * nothing.
 */
#include "slots.h"

#include "graphictypes.h"
#include "shell/globals.h"

namespace {

struct SlotEntry {
    imgdes* image;
    int flagByte;
};

// By slot number: slots 2 and 3 use flag bytes 3 and 2.
const SlotEntry kSlots[] = {{&Image1, 0}, {&Image2, 1}, {&ImageEight, 3}, {&ImagePreview, 2}};

}  // namespace

imgdes& SlotImage(Slot slot) { return *kSlots[slot].image; }

bool SlotHeld(Slot slot) { return MemoryFlags[kSlots[slot].flagByte] != 0; }

void MarkSlotHeld(Slot slot) { MemoryFlags[kSlots[slot].flagByte] = 1; }

void FreeImageMemory(std::initializer_list<int> slots) {
    for (int slot : slots) {
        if (slot == kEndOfSlots) break;
        if (slot < kImage1 || slot > kImagePreview) continue;
        const SlotEntry& entry = kSlots[slot];
        // Clearing the byte after freeing makes a second release, or a slot listed twice, do
        // nothing.
        if (MemoryFlags[entry.flagByte] == 1) freeimage(entry.image);
        MemoryFlags[entry.flagByte] = 0;
    }
}

namespace {

void DescribeImage1(const GraphicSize& size) {
    ImageDesc.iBitsPerPixel = size.bits;
    ImageDesc.iWidth = size.width;
    ImageDesc.iHeight = size.height;
}

}  // namespace

int GetMemoryForImage(const std::string& /*path*/, const std::string& extension) {
    GraphicSize size = GetInfoSize(extension);
    int rc = allocimage(&Image1, size.width, size.height, size.bits);
    // Set before the result is checked, so ImageDesc has the file's size after a failure too.
    DescribeImage1(size);
    if (rc != IL_OK) return 1;
    MarkSlotHeld(kImage1);
    return 0;
}

void AdoptImage1(imgdes& picture) {
    Image1 = picture;
    // Leaves Image1 as the one descriptor that refers to the picture.
    picture = {};
    DescribeImage1({ImageWidth(&Image1), ImageHeight(&Image1), ImageBits(&Image1)});
    MarkSlotHeld(kImage1);
}

int GetMemoryForImage2(const std::string& /*path*/, const std::string& extension) {
    GraphicSize size = GetInfoSize(extension);
    int rc = allocimage(&Image2, size.width, size.height, size.bits);
    if (rc != IL_OK) {
        // A failure for the second image gives up the first as well.
        FreeImageMemory({kImage1, kEndOfSlots});
        return 1;
    }
    MarkSlotHeld(kImage2);
    return 0;
}

void BackupImage() { copyimage(&Image1, &Image2); }

bool AllocateSlot(Slot slot, int width, int height, int bits) {
    if (allocimage(&SlotImage(slot), width, height, bits) != IL_OK) return false;
    MarkSlotHeld(slot);
    return true;
}
