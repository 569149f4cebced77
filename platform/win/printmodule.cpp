// The print module: print jobs on Qt Print Support and CUPS, loaded when printing is first
// used.
#include <cups/cups.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "printjob.h"

namespace {

// Whether a PDF file holds every byte its writer meant it to (Qt's PDF writer does not
// report a failed write): the file ends with the trailer's "startxref", its offset and
// "%%EOF", and the cross-reference table starts at that very offset, so no byte is missing
// before the table or after it. A device or a pipe cannot be read back; it is taken as
// written.
bool IsCompletePdf(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (info.exists() && !info.isFile()) return true;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    if (!file.seek(std::max<qint64>(0, size - 64))) return false;
    const QByteArray tail = file.readAll();
    const QByteArray end = "%%EOF\n", mark = "startxref";
    const qsizetype at = tail.lastIndexOf(mark);
    if (at < 0 || !tail.endsWith(end)) return false;
    bool ok = false;
    const QByteArray offset = tail.mid(at + mark.size(), tail.size() - end.size() - at - mark.size());
    const qint64 table = offset.trimmed().toLongLong(&ok);
    return ok && table >= 0 && table <= size - 4 && file.seek(table) && file.read(4) == "xref";
}

// Removes what was written of a PDF file (through a link, the file it names); a device
// or a pipe is left alone.
void RemovePartialFile(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (info.isFile()) QFile::remove(info.canonicalFilePath());
}

// One print job: a PDF written by a Qt printer, into the port's file or into a temporary
// file that is then handed to the CUPS queue as one job.
class PrinterContext : public PrintJob {
public:
    PrinterContext(const std::string& hostFile, const std::string& queue)
        : PrintJob(&printer_), file_(hostFile), queue_(queue) {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setFullPage(true);
        // A file gets the paper the dialog's limits are made for: 8.5 x 11 inches, a
        // whole number of printer pixels.
        printer_.setPageSize(QPageSize(QPageSize::Letter));
    }

    // For a CUPS queue: its default paper, imageable area and resolution, and the spool file.
    bool PrepareForQueue(cups_dest_t* dest) {
        UseImageableArea(dest);
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(queue_));
        if (!info.isNull()) printer_.setResolution(QPrinter(info, QPrinter::HighResolution).resolution());
        spool_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/zelk-print-XXXXXX.pdf");
        if (!spool_->open()) return Fail("A temporary file for the print job cannot be created.");
        file_ = spool_->fileName().toStdString();
        return true;
    }

    bool Name(const std::string& title) override {
        if (begun_) return Fail("The print job has begun; it cannot be named any more.");
        title_ = title;
        return true;
    }

    bool StartPage(bool grey) override {
        if (IsOpen()) return printer_.newPage();
        if (begun_) return false;  // a job that could not start does not start later
        begun_ = true;
        printer_.setOutputFileName(QString::fromStdString(file_));
        printer_.setDocName(QString::fromStdString(title_));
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

    bool Finish() override {
        if (!begun_) return true;
        if (!IsOpen()) return false;  // the reason was kept when it failed to start
        const bool written = Painter()->end() && IsCompletePdf(file_);
        Close();
        kept_ = {};
        if (!written) {
            if (queue_.empty()) RemovePartialFile(file_);  // a spool file goes with its context
            return Fail("The print job could not be written in full to \"" + file_ + "\"; the disk may be full.");
        }
        return queue_.empty() || Submit();
    }

    const QImage* KeptPicture(size_t key) const override {
        return kept_.image.isNull() || kept_.key != key ? nullptr : &kept_.image;
    }
    void KeepPicture(size_t key, const QImage& picture) override { kept_ = {key, picture}; }

private:
    // A printer's context has its origin at the corner of the area the printer can print
    // on, as on Windows, so that what is drawn at (0, 0) is not lost in the printer's
    // margin. The queue's default media gives the paper and that area; a queue that gives
    // none keeps the Letter page, drawn from its corner.
    void UseImageableArea(cups_dest_t* dest) {
        cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
        const char* name = info ? DefaultMedia(dest, info) : nullptr;
        cups_size_t media{};
        if (name && cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, name, CUPS_MEDIA_FLAGS_DEFAULT, &media) &&
            media.width > 0 && media.length > 0) {
            // CUPS gives hundredths of a millimetre.
            const QPageSize paper(QSizeF(media.width, media.length) / 100, QPageSize::Millimeter);
            const QMarginsF margins = QMarginsF(media.left, media.top, media.right, media.bottom) / 100;
            printer_.setPageLayout(QPageLayout(paper, QPageLayout::Portrait, margins, QPageLayout::Millimeter));
            printer_.setFullPage(false);
        }
        cupsFreeDestInfo(info);
    }

    // The media the user chose for the queue, else the printer's default. (CUPS's own
    // default lookup takes Letter whenever the user chose none.)
    static const char* DefaultMedia(cups_dest_t* dest, cups_dinfo_t* info) {
        if (const char* chosen = cupsGetOption("media", dest->num_options, dest->options)) return chosen;
        ipp_attribute_t* preset = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media");
        return preset ? ippGetString(preset, 0, nullptr) : nullptr;
    }

    // The page goes to the printer as drawn, at its own size: the queue's filters would
    // otherwise shrink the whole paper into the imageable area, and the inches asked for
    // would not be the inches printed.
    bool Submit() {
        cups_option_t unscaled{const_cast<char*>("print-scaling"), const_cast<char*>("none")};
        const int job = cupsPrintFile(queue_.c_str(), file_.c_str(), title_.c_str(), 1, &unscaled);
        if (job == 0) return Fail("The printer \"" + queue_ + "\" refused the job: " + cupsLastErrorString());
        if (QueueIsPaused()) notice_ = "The printer \"" + queue_ + "\" is paused; the job waits in its queue.";
        return true;
    }

    bool QueueIsPaused() const {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue_.c_str(), nullptr);
        if (!dest) return false;
        const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
        const bool paused = state && std::atoi(state) == IPP_PSTATE_STOPPED;
        cupsFreeDests(1, dest);
        return paused;
    }

    QPrinter printer_{QPrinter::HighResolution};
    std::string file_;
    std::string queue_;  // empty for a FILE: port
    std::string title_ = "Zelk";
    std::unique_ptr<QTemporaryFile> spool_;
    bool begun_ = false;
    struct {
        size_t key = 0;
        QImage image;
    } kept_;
};

// The queue's destination, or nullptr, with `why` set, when the queue is not set up.
cups_dest_t* QueueDestination(const std::string& queue, std::string& why) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
    if (!dest) why = "The printer \"" + queue + "\" is not set up.";
    return dest;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PrintJob* ZelkNewPrintJob(const std::string& hostFile,
                                                                              const std::string& queue,
                                                                              std::string& why) {
    if (!hostFile.empty()) return new PrinterContext(hostFile, {});
    cups_dest_t* dest = QueueDestination(queue, why);
    if (!dest) return nullptr;
    auto job = std::make_unique<PrinterContext>(std::string(), queue);
    const bool prepared = job->PrepareForQueue(dest);
    cupsFreeDests(1, dest);
    if (!prepared) why = job->Reason();
    return prepared ? job.release() : nullptr;
}

extern "C" __attribute__((visibility("default"))) void ZelkDefaultQueue(std::string& queue) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    queue = dest ? dest->name : "";
    cupsFreeDests(dest ? 1 : 0, dest);
}
