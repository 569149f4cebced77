// A CUPS scheduler of the test's own, so that printing tests never touch the host's
// printers, default printer or settings, and two runs side by side never meet.
#pragma once
#include <sys/types.h>

#include <string>

#include "support.h"

// Starts cupsd with its configuration, spool, cache, state, logs and socket in a
// temporary folder, and points CUPS_SERVER (and HOME, for lpoptions) of this process at
// it, so that lpadmin, lpstat and the program's own calls reach it. cups-pdf writes into
// OutputFolder(): its configuration file, which it reads only from the host's fixed
// place, is bound over in a mount namespace of the scheduler's own. Ends the scheduler
// and restores the settings when destroyed.
class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Empty when the scheduler runs; else why it cannot run here.
    const std::string& why() const { return why_; }
    // Adds a cups-pdf queue, described by cups-pdf's own PPD or by `ppd`; false with why()
    // set when lpadmin fails.
    bool AddPdfQueue(const std::string& name, const std::string& ppd = PdfPpd());
    // cups-pdf's PPD, for a test that makes a variant of it.
    static std::string PdfPpd();
    // True once the queue has no job left that is not completed.
    bool QueueIdle(const std::string& queue) const;
    const std::string& OutputFolder() const { return output_; }
    // The scheduler's error log, for a failure's message.
    std::string Log() const;

private:
    bool Start();
    void Stop();

    TempFolder root_;
    std::string socket_, output_, why_, oldHome_, oldServer_;
    bool hadHome_ = false, hadServer_ = false;
    pid_t pid_ = -1;
};

#define REQUIRE_PRIVATE_CUPS(var) \
    PrivateCups var;              \
    if (!var.why().empty()) GTEST_SKIP() << var.why()
