#include "printer.h"

#include <cups/cups.h>

#include <strings.h>

#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <memory>

#include "platform/win/files.h"

namespace {

std::string g_lastError;

bool Fail(const std::string& reason) {
    g_lastError = reason;
    return false;
}

// One print job: a PDF written by a Qt printer, into the port's file or into a temporary
// file that is then handed to the CUPS queue as one job.
class PrinterContext : public DeviceContext {
public:
    PrinterContext(const std::string& hostFile, const std::string& queue)
        : DeviceContext(&printer_), file_(hostFile), queue_(queue) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setFullPage(true);
        // A file gets the paper the dialog's limits are made for: 8.5 x 11 inches, a
        // whole number of printer pixels.
        printer_.setPageSize(QPageSize(QPageSize::Letter));
    }

    // For a CUPS queue: its default paper and resolution, and the spool file.
    bool PrepareForQueue() {
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(queue_));
        if (!info.isNull()) {
            printer_.setPageSize(info.defaultPageSize());
            printer_.setResolution(QPrinter(info, QPrinter::HighResolution).resolution());
        }
        spool_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/zelk-print-XXXXXX.pdf");
        if (!spool_->open()) return Fail("A temporary file for the print job cannot be created.");
        file_ = spool_->fileName().toStdString();
        return true;
    }

    bool StartPage(bool grey) {
        if (IsOpen()) return printer_.newPage();
        if (begun_) return false;  // a job that could not start does not start later
        begun_ = true;
        printer_.setOutputFileName(QString::fromStdString(file_));
        printer_.setColorMode(grey ? QPrinter::GrayScale : QPrinter::Color);
        Open();
        QPainter* painter = Painter();
        if (!painter) {
            Close();
            return Fail("The file \"" + file_ + "\" cannot be written.");
        }
        // Pictures go into the PDF as they are, never through lossy compression.
        painter->setRenderHint(QPainter::LosslessImageRendering);
        return true;
    }

    bool Finish() {
        if (!begun_) return true;
        if (!IsOpen()) return false;  // the reason was kept when it failed to start
        const bool written = Painter()->end();
        Close();
        if (!written) return Fail("The file \"" + file_ + "\" cannot be written.");
        return queue_.empty() || Submit();
    }

private:
    bool Submit() {
        const int job = cupsPrintFile(queue_.c_str(), file_.c_str(), "Zelk", 0, nullptr);
        if (job == 0) return Fail("The printer \"" + queue_ + "\" refused the job: " + cupsLastErrorString());
        return true;
    }

    QPrinter printer_{QPrinter::HighResolution};
    std::string file_;
    std::string queue_;  // empty for a FILE: port
    std::unique_ptr<QTemporaryFile> spool_;
    bool begun_ = false;
};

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

bool QueueIsSetUp(const std::string& queue) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
    if (!dest) return Fail("The printer \"" + queue + "\" is not set up.");
    cupsFreeDests(1, dest);
    return true;
}

}  // namespace

HDC CreateDC(const std::string& /*driver*/, const std::string& device, const std::string& port,
             const void* /*initData*/) {
    if (IsFilePort(port)) {
        std::string hostPath;
        if (!FilePortPath(port, hostPath)) return nullptr;
        return new PrinterContext(hostPath, {});
    }
    if (!QueueIsSetUp(device)) return nullptr;
    auto job = std::make_unique<PrinterContext>(std::string(), device);
    if (!job->PrepareForQueue()) return nullptr;
    return job.release();
}

bool StartPage(HDC dc, bool grey) {
    auto* printer = dynamic_cast<PrinterContext*>(dc);
    if (!printer) return Fail("This is not a printer.");
    return printer->StartPage(grey);
}

bool DeleteDC(HDC dc) {
    std::unique_ptr<DeviceContext> context(dc);
    auto* printer = dynamic_cast<PrinterContext*>(dc);
    return !printer || printer->Finish();
}

namespace win {
std::string LastPrinterError() { return g_lastError; }
}  // namespace win
