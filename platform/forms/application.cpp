#include "application.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include "platform/forms/form.h"
#include "platform/win/windows.h"

namespace {
TApplication g_application;
TScreen g_screen;
}  // namespace

TApplication* Application = &g_application;
TScreen* Screen = &g_screen;

void TApplication::Initialize() { terminated_ = false; }

void TApplication::Register(TForm* form) {
    if (forms_.empty()) mainForm_ = form;
    forms_.push_back(form);
}

void TApplication::DestroyForms() {
    while (!forms_.empty()) {
        delete forms_.back();
        forms_.pop_back();
    }
    mainForm_ = nullptr;
}

void TApplication::Run() {
    if (!mainForm_ || terminated_) return;
    QApplication::setQuitOnLastWindowClosed(false);
    if (qApp) qApp->setApplicationName(QString::fromStdString(Title));
    mainForm_->Show();
    if (!terminated_) QApplication::exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::ShowException(const std::exception& e) {
    MessageBox(e.what(), Title, MB_OK | MB_ICONEXCLAMATION);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    return ::MessageBox(text, caption, flags);
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TScreen::SetCursor(TCursor cursor) {
    if (cursor == cursor_) return;
    if (cursor_ != crDefault) QGuiApplication::restoreOverrideCursor();
    cursor_ = cursor;
    if (cursor == crHourGlass) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

int TScreen::Width() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}
