#include "qtwindowsystem.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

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

}  // namespace

namespace win {

void UseQtWindowSystem() {
    SetWindowSystem({ShowQtMessageBox, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); }, ShowQtCursor});
}

}  // namespace win
