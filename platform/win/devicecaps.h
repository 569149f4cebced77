// Device capabilities of the display.
#pragma once
#include "platform/win/windows.h"

constexpr int BITSPIXEL = 12;
int GetDeviceCaps(HDC dc, int index);
