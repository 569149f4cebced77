// A print job: a PDF written by a Qt printer into a file, or handed to a CUPS queue as one
// job. The jobs are made by the print module (zelk_print: Qt Print Support and CUPS, see
// platform/win/module.h), which loads when printing is first used; the calls of printer.h
// work on them.
#pragma once
#include <QImage>
#include <string>

#include "platform/win/dc.h"

class PrintJob : public DeviceContext {
public:
    using DeviceContext::DeviceContext;
    // Each false, with Reason() saying why in words for the user, when it fails; see the
    // calls of the same names in printer.h.
    virtual bool Name(const std::string& title) = 0;
    virtual bool StartPage(bool grey) = 0;
    virtual bool Finish() = 0;
    virtual const QImage* KeptPicture(size_t key) const = 0;
    virtual void KeepPicture(size_t key, const QImage& picture) = 0;

    const std::string& Reason() const { return reason_; }
    // What the user should know of the job that Finish handed on, though it was taken (its
    // queue is paused and holds it); empty when there is nothing to tell.
    const std::string& Notice() const { return notice_; }

protected:
    bool Fail(const std::string& reason) {
        reason_ = reason;
        return false;
    }
    std::string reason_;
    std::string notice_;
};

// The module's entry points. A job that writes the host file `hostFile`, or, for an empty
// one, prints on the CUPS queue `queue`: nullptr, with `why` set, when that queue is not set
// up or the job cannot be prepared.
using NewPrintJobEntry = PrintJob* (*)(const std::string& hostFile, const std::string& queue, std::string& why);
constexpr const char* kNewPrintJobEntry = "ZelkNewPrintJob";
// The name of the CUPS default queue into `queue`; empty when there is none.
using DefaultQueueEntry = void (*)(std::string& queue);
constexpr const char* kDefaultQueueEntry = "ZelkDefaultQueue";
constexpr const char* kPrintModule = "zelk_print";
