// Printer device contexts. CreateDC opens one print job on a Qt printer; each StartPage
// begins a page of that job; DeleteDC ends the job and hands it to the printer.
#pragma once
#include <QImage>
#include <string>

#include "platform/win/dc.h"

// The device entry's parts. The port "FILE:<path>" (a Windows or host path) writes a PDF
// file; any other port prints on the CUPS queue named `device`. nullptr, with the reason
// in win::LastPrinterError, when that queue is not set up. The context's pages are at the
// printer's resolution. A file's page is Letter with the origin at the paper's corner; a
// queue's page is its default media with the origin at the corner of its imageable area.
HDC CreateDC(const std::string& driver, const std::string& device, const std::string& port, const void* initData);

// Names the job (the queue lists it by that name; the PDF takes it as its title); a job
// not named is "Zelk". False once the job has begun, or when dc is no printer's.
bool StartDoc(HDC dc, const std::string& title);

// Begins a page; the context's painter then draws on it. The first page starts the job, in
// grey when `grey` (a job of grey pictures then embeds one channel, not three). False when
// dc is no printer's or the job cannot start (win::LastPrinterError says why).
bool StartPage(HDC dc, bool grey);

// Ends the job and releases the context: the PDF file is complete, or CUPS has taken the
// job. False when the job was refused or could not be written in full (win::LastPrinterError
// says why); a PDF file that was not written in full is removed. A job without pages
// prints nothing and succeeds. A queue that took the job but is paused says so in
// win::LastJobNotice.
bool DeleteDC(HDC dc);

// A picture that a page of the job drew, kept so that a later page of the same job can
// draw that very picture again: it is made once and the PDF holds it once. `key` names
// what it was made from; one picture is kept at a time. Nothing is kept for a context
// that is no printer's.
const QImage* KeptPicture(HDC dc, size_t key);
void KeepPicture(HDC dc, size_t key, const QImage& picture);

namespace win {
// Why the last printer call failed, in words for the user.
std::string LastPrinterError();
// What the user should know of the job that DeleteDC last handed on, though it was taken
// (its queue is paused and holds it); empty when there is nothing to tell.
std::string LastJobNotice();
}  // namespace win
