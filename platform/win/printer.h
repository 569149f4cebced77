// Printer device contexts. CreateDC opens one print job on a Qt printer; each picture
// printed on it is a page of that job; DeleteDC ends the job and hands it to the printer.
#pragma once
#include <string>

#include "platform/win/printerdc.h"

// The device entry's parts. The port "FILE:<path>" (a Windows or host path) writes a PDF
// file; any other port prints on the CUPS queue named `device`. nullptr, with the reason
// in win::LastPrinterError, when that queue is not set up.
PrinterDC* CreateDC(const std::string& driver, const std::string& device, const std::string& port,
                    const void* initData);
// Ends the job: the PDF file is complete, or CUPS has taken the job. False when the job
// was refused or could not be written (win::LastPrinterError says why). A job without
// pages prints nothing and succeeds.
bool DeleteDC(PrinterDC* dc);

namespace win {
// Why the last printer call failed, in words for the user.
std::string LastPrinterError();
}  // namespace win
