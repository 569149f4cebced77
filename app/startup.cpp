#include "startup.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <exception>

#include "browser/frmMain.h"
#include "imaging/loadgraphic.h"
#include "platform/forms/application.h"
#include "platform/win/files.h"
#include "printing/frmPrint.h"
#include "shell/common.h"
#include "shell/globals.h"
#include "slideshow/frmBlack.h"
#include "video/frmAvi.h"
#include "viewer/frmAmount.h"
#include "viewer/frmImage.h"
#include "viewer/frmResize.h"
#include "viewer/viewgraphic.h"

namespace {

// The longest wait for a window's first paint: a window system that never shows the
// window must not keep the program from going on.
constexpr int kFirstPaintWaitMs = 1000;

// Watches a window from before it shows until it has painted once.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : window_(window) { window_->installEventFilter(this); }
    ~PaintWatch() override { window_->removeEventFilter(this); }

    // Runs the message loop until the window has painted, or for kFirstPaintWaitMs.
    void Wait() {
        if (painted_) return;
        QTimer::singleShot(kFirstPaintWaitMs, &loop_, &QEventLoop::quit);
        loop_.exec();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            painted_ = true;
            loop_.quit();  // once this paint is done
        }
        return false;
    }

private:
    QWidget* window_;
    QEventLoop loop_;
    bool painted_ = false;
};

// A picture given at start-up shows first, and the browser is made and shown behind it
// once the picture is on the screen; the browser then goes on as after a double click on
// the file. False, with nothing shown, when the picture cannot be loaded.
bool ViewStartPictureFirst(const std::string& name, PictureAhead& ahead) {
    win::GetCurrentFolder(gszCurrentGraphicPath);
    MakeFullPath(gszCurrentGraphicPath, name, gszGraphicFile);
    GetWindowEdges();
    Application->CreateFormAhead(frmImage);
    Application->PrepareWindows();
    PaintWatch painted(frmImage);
    std::string message;
    if (!BeginViewGraphic(gszGraphicFile, name, message, ahead)) return false;
    painted.Wait();
    CreateForms();
    frmMain->Show();
    frmImage->Show();  // back over the browser, with the keyboard
    frmMain->ViewStartPicture(name);
    return true;
}

}  // namespace

void CreateForms() {
    Application->CreateForm(frmMain);
    Application->CreateForm(frmImage);
    Application->CreateForm(frmAmount);
    Application->CreateForm(frmResize);
    Application->CreateForm(frmPrint);
    Application->CreateForm(frmBlack);
    Application->CreateForm(frmAvi);
}

void DecodeStartPictureAhead(const std::string& hostFolder, const std::string& name, PictureAhead& ahead) {
    // The folder as the current folder names it once the program has entered it.
    char* real = realpath(hostFolder.c_str(), nullptr);
    std::string folder, path;
    const bool named = real && win::ToWindowsPath(real, folder);
    std::free(real);
    if (!named || !ListedAsPicture(folder, name)) return;
    MakeFullPath(folder, name, path);
    ahead.Start(path, name);
}

int WinMain(const std::string& startFile) {
    PictureAhead none;
    return WinMain(startFile, none);
}

int WinMain(const std::string& startFile, PictureAhead& ahead) {
    try {
        Application->Initialize();
        Application->Title = "Zelk for Windows 3.01";
        if (!ListedAsPicture(startFile) || !ViewStartPictureFirst(startFile, ahead)) {
            ahead.Drop();  // its memory is the browser's to use
            // Anything else given opens once the browser shows its folder, as a double
            // click opens it; a picture that cannot be loaded is reported there.
            CreateForms();
            if (!startFile.empty()) QTimer::singleShot(0, [startFile] { frmMain->OpenStartFile(startFile); });
        }
        Application->Run();
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
    Application->DestroyForms();
    return 0;
}
