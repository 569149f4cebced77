/*
 * Holds the application and screen objects and carries the program from its first form to its
 * last. Forms are registered in the order of their CreateForm calls, Run shows the first of them
 * and enters Qt's event loop, and Terminate ends that loop. DestroyForms then empties both lists.
 */
#include "application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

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

bool TApplication::TakeFormMadeAhead(TForm* form) {
    // The pointer is only compared, not followed, so a null one is simply not found.
    const auto found = std::find(madeAhead_.begin(), madeAhead_.end(), form);
    if (found == madeAhead_.end()) return false;
    madeAhead_.erase(found);
    return true;
}

void TApplication::DestroyForms() {
    // Forms still waiting for their turn go to the end of the list and are therefore deleted
    // first.
    forms_.insert(forms_.end(), madeAhead_.begin(), madeAhead_.end());
    madeAhead_.clear();
    while (!forms_.empty()) {
        delete forms_.back();
        forms_.pop_back();
    }
    mainForm_ = nullptr;
}

void TApplication::PrepareWindows() {
    QApplication::setQuitOnLastWindowClosed(false);
    if (qApp) qApp->setApplicationName(QString::fromStdString(Title));
}

void TApplication::Run() {
    if (!mainForm_ || terminated_) return;
    PrepareWindows();
    mainForm_->Show();
    // Showing the window can run handlers that call Terminate, and an exit requested before the
    // loop starts does not stop it, so the flag is tested again.
    if (!terminated_) QApplication::exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::ShowException(const std::exception& e) {
    MessageBox(e.what(), Title, MB_OK | MB_ICONEXCLAMATION);
}

int TScreen::Width() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

namespace {
QRect WorkArea() {
    QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen the empty rectangle gives 0 for all four values.
    return s ? s->availableGeometry() : QRect();
}
}  // namespace

int TScreen::WorkAreaLeft() const { return WorkArea().left(); }
int TScreen::WorkAreaTop() const { return WorkArea().top(); }
int TScreen::WorkAreaWidth() const { return WorkArea().width(); }
int TScreen::WorkAreaHeight() const { return WorkArea().height(); }
