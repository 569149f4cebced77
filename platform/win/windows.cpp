#include "windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

win::MessageBoxResponder g_responder;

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

}  // namespace

namespace win {
void SetMessageBoxResponder(MessageBoxResponder responder) { g_responder = std::move(responder); }
}  // namespace win

int MessageBox(const std::string& text, const std::string& title, unsigned flags) {
    if (g_responder) return g_responder(text, title, flags);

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

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        case SM_CYCAPTION: return 19;
        default: return 0;
    }
}

int GetDeviceCaps(HDC, int index) {
    if (index != BITSPIXEL) return 0;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 24;
}
