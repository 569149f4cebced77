// The default printer's drawing context.
#pragma once
#include <string>

#include "platform/win/printer.h"

// The context of the printer in the "device" entry of the profile's "windows" section
// ("device,driver,port"); nullptr when the entry is empty or incomplete or the printer
// cannot be opened, with the reason in `reason`.
HDC GetPrinterDC(std::string& reason);
