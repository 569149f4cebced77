// The four image slots: release, allocation for a file, and backup.
#pragma once
#include <initializer_list>
#include <string>

#include "platform/imagelib/imagelib.h"

// Releases each listed slot (0 Image1, 1 Image2, 2 ImageEight, 3 ImagePreview) up to the
// first -1; other numbers are passed over.
void FreeImageMemory(std::initializer_list<int> slots);
// Allocate Image1 / Image2 for the file whose information was last read with the same
// extension; 0 on success, 1 on failure.
int GetMemoryForImage(const std::string& path, const std::string& extension);
int GetMemoryForImage2(const std::string& path, const std::string& extension);
void BackupImage();
// Allocates a slot (its flag byte in MemoryFlags) at a size and depth of the caller's and
// marks it; false when the library refuses, the slot then being empty.
bool AllocateSlot(imgdes* slot, int flagByte, int width, int height, int bits);
