// The four image slots: their names, release, allocation for a file, and backup.
#pragma once
#include <initializer_list>
#include <string>

#include "platform/imagelib/imagelib.h"

// The slots by the numbers FreeImageMemory takes. Each marks that it holds memory in a
// byte of MemoryFlags of its own, which for ImageEight and ImagePreview is not its number:
// their bytes are 3 and 2. SlotHeld and MarkSlotHeld know which.
enum Slot : int { kImage1 = 0, kImage2 = 1, kImageEight = 2, kImagePreview = 3 };
// Ends a list of slots.
constexpr int kEndOfSlots = -1;

imgdes& SlotImage(Slot slot);
bool SlotHeld(Slot slot);
// Marks a slot that the caller filled itself as holding memory.
void MarkSlotHeld(Slot slot);

// Releases each listed slot up to the first kEndOfSlots; other numbers are passed over.
void FreeImageMemory(std::initializer_list<int> slots);
// Allocate Image1 / Image2 for the file whose information was last read with the same
// extension; 0 on success, 1 on failure.
int GetMemoryForImage(const std::string& path, const std::string& extension);
int GetMemoryForImage2(const std::string& path, const std::string& extension);
// Puts a picture decoded into a descriptor of its own into Image1, which holds none, as
// GetMemoryForImage and a load would leave it (ImageDesc included); `picture` is left empty.
void AdoptImage1(imgdes& picture);
void BackupImage();
// Allocates a slot at a size and depth of the caller's and marks it; false when the
// library refuses, the slot then being empty.
bool AllocateSlot(Slot slot, int width, int height, int bits);
