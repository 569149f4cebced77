// A printer's drawing context, as the imaging library prints on it (platform/win/printer.h
// opens and closes one).
#pragma once

class QPainter;

// Pages of one print job at the printer's resolution, the origin at the paper's corner.
class PrinterDC {
public:
    virtual ~PrinterDC() = default;
    // A painter on a new page. The first call starts the job, in grey when `grey` (a job
    // of grey pictures then embeds one channel, not three); later calls add a page.
    // nullptr when the job cannot start (win::LastPrinterError says why).
    virtual QPainter* StartPage(bool grey) = 0;
};
