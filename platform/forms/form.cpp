/*
 * Builds a top-level window on QWidget that is sized by its outer Windows measures while the
 * widget itself covers only the menu bar and the client area. The size setters turn an outer size
 * into a client size, resize the widget and lay out the bar and client area again. Border style,
 * icons and dialog state are stored first and then turned into window flags in one place. Close
 * requests from the window system and from code meet in Close, which asks OnClose itself or, for a
 * modal form, leaves that to the loop in ShowModal. With key preview on, a filter on the
 * application raises OnKeyDown early and marks the event, so that keyPressEvent does not raise it
 * twice.
 */
#include "form.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

#include "platform/forms/accessibility.h"
#include "platform/forms/menus.h"

namespace {

// The forms' layouts were made for a sans-serif face of 8 points at 96 dots per inch, about
// 11 pixels: the desktop's own sans-serif family at that size lets every caption fit its
// component. On a scaled screen the pixels are scaled with the whole form.
QFont FormFont() {
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

}  // namespace

TForm::TForm() : client_(new QWidget(this)), canvas_(this) {
    InstallFormAccessibility();
    // Closing never deletes the object, so ShowModal can still return its result and the form can
    // be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(FormFont());
    setWindowIcon(QApplication::windowIcon());
    ApplyWindowFlags();
}

TForm::~TForm() {
    if (keyPreview_) qApp->removeEventFilter(this);
}

std::string TForm::Caption() const { return windowTitle().toStdString(); }
void TForm::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

int TForm::MenuBarHeight() const { return menuBar_ ? menuBar_->height() : 0; }
int TForm::EdgeWidth() const { return borderStyle_ == bsNone ? 0 : GetSystemMetrics(SM_CXEDGE); }
int TForm::OuterExtraHeight() const {
    if (borderStyle_ == bsNone) return 0;
    return GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYEDGE);
}

int TForm::ClientWidth() const { return width(); }
int TForm::ClientHeight() const { return height() - MenuBarHeight(); }
// A sizeable form is only resized, while the other styles pin minimum and maximum to the same
// width, so the user cannot drag it. The layout is called directly because Qt holds back the
// resize event of a hidden widget.
void TForm::SetClientWidth(int w) {
    if (borderStyle_ == bsSizeable) resize(w, height());
    else setFixedWidth(w);
    LayOutClientArea();
}
void TForm::SetClientHeight(int h) {
    if (borderStyle_ == bsSizeable) resize(width(), h + MenuBarHeight());
    else setFixedHeight(h + MenuBarHeight());
    LayOutClientArea();
}
int TForm::Width() const { return ClientWidth() + 2 * EdgeWidth(); }
int TForm::Height() const { return ClientHeight() + MenuBarHeight() + OuterExtraHeight(); }
void TForm::SetWidth(int w) { SetClientWidth(w - 2 * EdgeWidth()); }
// With a menu bar of 20, a caption of 19 and edges of 2, SetHeight(400) asks for a client height
// of 400 - 20 - 23 = 357, and the widget becomes 377 high.
void TForm::SetHeight(int h) { SetClientHeight(h - MenuBarHeight() - OuterExtraHeight()); }
int TForm::Left() const { return x(); }
int TForm::Top() const { return y(); }
void TForm::SetLeft(int left) { move(left, y()); }
void TForm::SetTop(int top) { move(x(), top); }
void TForm::SetBounds(int left, int top, int w, int h) {
    move(left, top);
    SetWidth(w);
    SetHeight(h);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    // Read before the style changes, since the edge and caption extras depend on it. The outer
    // size is kept and the client area gives way: with edges of 2, a form 300 wide has 296 client
    // pixels with a border and 300 without.
    int w = Width(), h = Height();
    borderStyle_ = style;
    if (style == bsSizeable) {
        // A fixed style leaves minimum and maximum equal, which would hold back every later
        // resize.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    ApplyWindowFlags();
    SetWidth(w);
    SetHeight(h);
}

void TForm::SetBorderIcons(TBorderIcons icons) {
    borderIcons_ = icons;
    ApplyWindowFlags();
}

void TForm::SetDialog(bool dialog) {
    dialog_ = dialog;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags() {
    // setWindowFlags hides a visible window, so the state is noted here and the window shown again
    // at the end. That show passes through showEvent and raises OnShow again.
    bool visible = isVisible();
    Qt::WindowFlags flags = IsDialog() ? Qt::Dialog : Qt::Window;
    if (borderStyle_ == bsNone) {
        flags |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint turns off Qt's default buttons, so the title bar gets just the ones
        // added below.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (borderIcons_ & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if ((borderIcons_ & biMinimize) && !IsDialog()) flags |= Qt::WindowMinimizeButtonHint;
        if ((borderIcons_ & biMaximize) && borderStyle_ == bsSizeable && !IsDialog())
            flags |= Qt::WindowMaximizeButtonHint;
    }
    setWindowFlags(flags);
    if (visible) QWidget::show();
}

void TForm::SetKeyPreview(bool preview) {
    if (preview == keyPreview_) return;
    keyPreview_ = preview;
    // The filter sits on the application and sees the events of all its widgets; eventFilter picks
    // out those of this form.
    if (preview) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

void TForm::SetMenu(TMainMenu* menu) {
    // Taken before the bar counts, then set again below, so the widget grows by the bar and the
    // client area keeps its height: 300 with a bar of 22 gives a widget of 322.
    int clientHeight = ClientHeight();
    menu_ = menu;
    menuBar_ = menu->Bar();
    menuBar_->setParent(this);
    menuBar_->setFixedHeight(menuBar_->sizeHint().height());
    menuBar_->show();
    SetClientHeight(clientHeight);
    // F10 opens the menu bar's first menu, as on Windows; arrows and Escape go on from there.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        if (menuBar_ && !menuBar_->actions().isEmpty()) menuBar_->setActiveAction(menuBar_->actions().first());
    });
}

void TForm::SetPopupMenu(TPopupMenu* menu) {
    popupMenu_ = menu;
    // One shortcut serves every later menu, because contextMenuEvent looks up popupMenu_ when it
    // runs. A second one on the same keys would be ambiguous to Qt and neither would be activated.
    if (popupKey_) return;
    // Shift+F10 asks the focused component for its popup menu, as the Menu key does.
    popupKey_ = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(popupKey_, &QShortcut::activated, this, [this] {
        QWidget* focused = QApplication::focusWidget();
        QWidget* target = focused && focused->window() == this ? focused : this;
        QPoint at = target->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
    });
}

void TForm::PlaceOnScreen() {
    if (position_ != poScreenCenter) return;
    SetLeft((Screen->Width() - Width()) / 2);
    SetTop((Screen->Height() - Height()) / 2);
}

void TForm::PlaceBeside(const TForm* other) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !other) return;
    const QRect free = screen->availableGeometry();
    int left = other->Left() + other->Width();
    // QRect::right() is the last pixel inside, hence the + 1. On a free area 1024 wide, a form of
    // 300 beside one at 500 of width 300 would end at 1100, so it goes to the left, at 200.
    if (left + Width() > free.right() + 1) left = other->Left() - Width();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a form wider than the area starts at its left edge.
    left = std::clamp(left, free.left(), std::max(free.left(), free.right() + 1 - Width()));
    const int top = std::clamp(other->Top(), free.top(), std::max(free.top(), free.bottom() + 1 - Height()));
    move(left, top);
}

void TForm::Show() {
    QWidget::show();
    raise();
    activateWindow();
}

void TForm::Hide() { QWidget::hide(); }

void TForm::Repaint() { repaint(); }

bool TForm::CloseQuery(TCloseAction defaultAction, TCloseAction& action) {
    // Set first, so a handler that leaves the action alone accepts the default.
    action = defaultAction;
    Fire(OnClose, this, action);
    return action != caNone;
}

void TForm::Close() {
    // Shown modal, its loop running or yet to run: the loop ends it.
    if (modalLoop_ || (isModal() && isVisible())) {
        // OnClose is not raised here: ShowModal raises it once it sees the result.
        SetModalResult(mrCancel);
        return;
    }
    TCloseAction action;
    if (!CloseQuery(caHide, action)) return;
    // For the main form any action but caNone ends the application, caMinimize included.
    if (this == Application->MainForm()) {
        Application->Terminate();
        return;
    }
    if (action == caMinimize) showMinimized();
    else Hide();
}

void TForm::BeginModal() {
    // Cleared before the form is shown, so a result set by OnShow counts. The modality also has to
    // precede the show, as Qt does not apply it to a window already visible.
    modalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    Show();
}

TModalResult TForm::ShowModal() {
    if (!isVisible() || !isModal()) BeginModal();
    QEventLoop loop;
    modalLoop_ = &loop;
    for (;;) {
        // A result set before the loop runs skips it, since a quit sent earlier would be lost and
        // exec would wait on.
        if (modalResult_ == mrNone) loop.exec();
        if (modalResult_ == mrNone) {  // the loop was ended from outside: the application ends
            modalResult_ = mrCancel;
            break;
        }
        TCloseAction action;
        if (CloseQuery(caHide, action)) break;
        // The handler refused to close; without this reset the loop would ask again at once
        // instead of waiting for a new result.
        modalResult_ = mrNone;
    }
    // The loop is a local object, so the pointer must not outlive this call.
    modalLoop_ = nullptr;
    Hide();
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    if (result != mrNone && modalLoop_) modalLoop_->quit();
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and do
    // not count as showing the form.
    if (event->spontaneous()) return;
    // Focus is set before OnShow, so the handler can still move it.
    if (activeControl_) activeControl_->setFocus(Qt::OtherFocusReason);
    Fire(OnShow, this);
    // The window is placed before the window system maps it.
    if (isVisible()) PlaceOnScreen();
}

void TForm::closeEvent(QCloseEvent* event) {
    // Ignored first, so Qt does not hide the window by itself; Close decides what happens.
    event->ignore();
    // A form without the system menu has no close box: a window manager that draws one
    // anyway does not close it.
    if (event->spontaneous() && !(borderIcons_ & biSystemMenu) && borderStyle_ != bsNone) return;
    Close();
}

void TForm::keyPressEvent(QKeyEvent* event) {
    if (event == previewedKey_) {  // seen already on its way to the focused component
        event->ignore();
        return;
    }
    WORD key = VirtualKeyOf(*event);
    Fire(OnKeyDown, this, key, ShiftStateOf(event->modifiers()));
    if (key != 0) event->ignore();
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    // The application's filter sees a key at every step of its way up the parents; the
    // first step, at the focused component, is the one to preview.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return QWidget::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    if (widget != first || widget->window() != this) return QWidget::eventFilter(watched, event);
    // A new event can lie at the address of an earlier one, so the old mark is dropped before each
    // key.
    previewedKey_ = nullptr;
    // In these cases keyPressEvent handles the key when it reaches the form.
    if (widget == this || !OnKeyDown) return QWidget::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    previewedKey_ = event;
    WORD key = VirtualKeyOf(*keyEvent);
    Fire(OnKeyDown, this, key, ShiftStateOf(keyEvent->modifiers()));
    // True stops the event before the component, which happens when the handler set the key to 0.
    // Otherwise the component gets it, and if it passes the key up, keyPressEvent knows it by the
    // mark.
    return key == 0;
}

void TForm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    canvas_.Handle()->Open();
    Fire(OnPaint, this);
    canvas_.Handle()->Close();
}

void TForm::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    Fire(OnDblClick, this);
}

void TForm::contextMenuEvent(QContextMenuEvent* event) {
    if (!popupMenu_) {
        event->ignore();
        return;
    }
    popupMenu_->Popup(event->globalPos().x(), event->globalPos().y());
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutClientArea();
}

void TForm::LayOutClientArea() {
    // Without a menu bar this is 0 and the client area fills the widget.
    int top = MenuBarHeight();
    if (menuBar_) menuBar_->setGeometry(0, 0, width(), top);
    client_->setGeometry(0, top, width(), height() - top);
}
