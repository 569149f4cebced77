/*
 * Passes the printer calls on to a PrintJob made by the print module. The HDC that CreateDC
 * returns is that job, and the other calls recover it with dynamic_cast, so a null or foreign
 * context counts as no printer. Failure reasons are copied from the job into g_lastError, because
 * DeleteDC destroys the job.
 */
#include "printer.h"

#include <strings.h>

#include <memory>

#include "platform/win/files.h"
#include "platform/win/module.h"
#include "platform/win/printjob.h"

namespace {

// Success does not clear this, so read it only right after a call has failed.
std::string g_lastError;
std::string g_lastNotice;

bool Fail(const std::string& reason) {
    g_lastError = reason;
    return false;
}

// The port has at least five characters when this is true, so FilePortPath can call substr(5)
// without it throwing.
bool IsFilePort(const std::string& port) { return port.size() >= 5 && strncasecmp(port.c_str(), "FILE:", 5) == 0; }

// The port's path on the host: a Windows path through the drive table, a host path as is.
bool FilePortPath(const std::string& port, std::string& hostPath) {
    const std::string path = port.substr(5);
    if (path.empty()) return Fail("The printer's port \"FILE:\" names no file.");
    if (path[0] == '/') {
        hostPath = path;
        return true;
    }
    if (!win::ToHostPath(path, hostPath)) return Fail("The printer's file \"" + path + "\" is on no drive.");
    return true;
}

// A job of the print module, nullptr when the module or the job fails (g_lastError says why).
PrintJob* NewPrintJob(const std::string& hostFile, const std::string& queue) {
    // Filled by whichever step fails, the module lookup or the job's creation.
    std::string why;
    const auto entry = reinterpret_cast<NewPrintJobEntry>(ModuleEntry(kPrintModule, kNewPrintJobEntry, why));
    PrintJob* job = entry ? entry(hostFile, queue, why) : nullptr;
    if (!job) Fail(why);
    return job;
}

// The job's outcome: its reason kept when it failed.
bool Outcome(const PrintJob& job, bool succeeded) { return succeeded || Fail(job.Reason()); }

}  // namespace

HDC CreateDC(const std::string& /*driver*/, const std::string& device, const std::string& port,
             const void* /*initData*/) {
    // An empty file name makes the module print on the queue `device`; a file job passes an empty
    // queue instead.
    if (!IsFilePort(port)) return NewPrintJob({}, device);
    std::string hostPath;
    return FilePortPath(port, hostPath) ? NewPrintJob(hostPath, {}) : nullptr;
}

bool StartDoc(HDC dc, const std::string& title) {
    auto* job = dynamic_cast<PrintJob*>(dc);
    if (!job) return Fail("This is not a printer.");
    return Outcome(*job, job->Name(title));
}

bool StartPage(HDC dc, bool grey) {
    auto* job = dynamic_cast<PrintJob*>(dc);
    if (!job) return Fail("This is not a printer.");
    return Outcome(*job, job->StartPage(grey));
}

bool DeleteDC(HDC dc) {
    g_lastNotice.clear();
    // Holds the context until return, so the job is still alive while its reason and notice are
    // copied; a context that is no print job is deleted too.
    std::unique_ptr<DeviceContext> context(dc);
    auto* job = dynamic_cast<PrintJob*>(dc);
    if (!job) return true;
    const bool finished = Outcome(*job, job->Finish());
    g_lastNotice = job->Notice();
    return finished;
}

// The picture belongs to the job: the pointer must not be used after DeleteDC.
const QImage* KeptPicture(HDC dc, size_t key) {
    auto* job = dynamic_cast<PrintJob*>(dc);
    return job ? job->KeptPicture(key) : nullptr;
}

void KeepPicture(HDC dc, size_t key, const QImage& picture) {
    if (auto* job = dynamic_cast<PrintJob*>(dc)) job->KeepPicture(key, picture);
}

namespace win {
std::string LastPrinterError() { return g_lastError; }
std::string LastJobNotice() { return g_lastNotice; }
}  // namespace win
