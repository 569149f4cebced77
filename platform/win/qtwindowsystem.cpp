#include "qtwindowsystem.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWindow>
#include <memory>

#include "platform/win/windows.h"

namespace {

// A Yes/No box that only its two buttons can end.
class YesNoBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!clickedButton()) event->ignore();
        else QMessageBox::closeEvent(event);
    }
};

int ShowQtMessageBox(const std::string& text, const std::string& title, unsigned flags) {
    QWidget* owner = QApplication::activeWindow();
    QString qText = QString::fromStdString(text);
    QString qTitle = QString::fromStdString(title);
    if ((flags & 0xF) == MB_YESNO) {
        YesNoBox box(QMessageBox::NoIcon, qTitle, qText, QMessageBox::NoButton, owner);
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        box.setDefaultButton(yes);
        box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
        box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                           ~Qt::WindowCloseButtonHint);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        return box.clickedButton() == yes ? IDYES : IDNO;
    }
    QMessageBox::Icon icon = (flags & 0xF0) == MB_ICONINFORMATION   ? QMessageBox::Information
                             : (flags & 0xF0) == MB_ICONEXCLAMATION ? QMessageBox::Warning
                                                                    : QMessageBox::NoIcon;
    QMessageBox box(icon, qTitle, qText, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return IDOK;
}

// The hourglass and the hidden cursor are an override cursor over every window; the
// default cursor removes it.
void ShowQtCursor(win::Cursor cursor) {
    const bool overriding = QGuiApplication::overrideCursor() != nullptr;
    if (cursor != win::kHourGlassCursor && cursor != win::kNoCursor) {
        if (overriding) QGuiApplication::restoreOverrideCursor();
        return;
    }
    const QCursor shape(cursor == win::kNoCursor ? Qt::BlankCursor : Qt::WaitCursor);
    if (overriding) QGuiApplication::changeOverrideCursor(shape);
    else QGuiApplication::setOverrideCursor(shape);
}

bool IsUserInput(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease: return true;
        case QEvent::Close: return event->spontaneous();  // the close box, not the program's own close
        default: return false;
    }
}

// The top-level widget that an event's receiver belongs to: a widget's window, or the
// widget of a window system window; none for other objects (actions, the application).
QWidget* TopLevelOf(QObject* receiver) {
    if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window();
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window) return top;
    }
    return nullptr;
}

// Drops the user's input to the program's windows, as the windows under a modal window
// lose it, while paint, timer and all other events go on. Input reaches a modal window
// opened after the block began: the question or message box of the blocked command.
class InputBlocker : public QObject {
public:
    InputBlocker() : modalAtStart_(QApplication::activeModalWidget()) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!IsUserInput(event)) return false;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != modalAtStart_ && TopLevelOf(receiver) == modal) return false;
        event->ignore();
        return true;
    }

private:
    QPointer<QWidget> modalAtStart_;
};

std::unique_ptr<InputBlocker> g_inputBlocker;

void BlockQtInput(bool block) { g_inputBlocker = block ? std::make_unique<InputBlocker>() : nullptr; }

}  // namespace

namespace win {

void UseQtWindowSystem() {
    SetWindowSystem({ShowQtMessageBox, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); }, ShowQtCursor,
                     BlockQtInput});
}

}  // namespace win
