// The form: a top-level window with a caption, border, client area, optional menu bar and
// popup menu, modal showing and the form events.
//
// Sizes follow one rule, with the edge and caption metrics of the Windows layer: the outer
// width is the client width plus two edges; the outer height is the client height plus the
// caption, the menu bar (when the form has one) and two edges. Left and Top place the outer
// rectangle.
#pragma once
#include <QWidget>
#include <functional>
#include <string>

#include "platform/forms/controls.h"
#include "platform/win/dc.h"
#include "platform/win/windows.h"

class QEventLoop;
class QMenuBar;
class QShortcut;
class TMainMenu;
class TPopupMenu;

enum TPosition { poDesigned, poScreenCenter };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Border icons, as a set of bits.
using TBorderIcons = unsigned;
constexpr TBorderIcons biSystemMenu = 1;
constexpr TBorderIcons biMinimize = 2;
constexpr TBorderIcons biMaximize = 4;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

// The drawing surface of a window; its handle is the device context the Windows calls take,
// open for painting while the form runs its paint handler.
class TCanvas {
public:
    explicit TCanvas(QWidget* owner) : dc_(owner) {}
    HDC Handle() { return &dc_; }

private:
    DeviceContext dc_;
};

class TForm : public QWidget {
public:
    TForm();
    ~TForm() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    int Width() const;
    int Height() const;
    void SetWidth(int width);
    void SetHeight(int height);
    int Left() const;
    int Top() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetBounds(int left, int top, int width, int height);

    void SetPosition(TPosition position) { position_ = position; }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    // A dialog is a dialog window to the window system (no minimise or maximise button) and
    // is announced as a dialog by screen readers.
    bool IsDialog() const { return dialog_ || borderStyle_ == bsDialog; }
    void SetDialog(bool dialog);
    // Places the form beside the other window, to its right or else to its left, level with
    // its top, and keeps it inside the screen's free area.
    void PlaceBeside(const TForm* other);

    // With key preview on, the form's OnKeyDown sees a key before the focused component;
    // setting the key to 0 there keeps it from the component.
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool preview);

    // The area the components are placed in, below the menu bar.
    QWidget* ClientArea() const { return client_; }
    void SetMenu(TMainMenu* menu);
    TMainMenu* Menu() const { return menu_; }
    // The popup opens by the right mouse button, the Menu key or Shift+F10.
    void SetPopupMenu(TPopupMenu* menu);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    // The component that gets the keyboard focus when the form is shown.
    void SetActiveControl(QWidget* control) { activeControl_ = control; }

    void Show();
    void Hide();
    bool Visible() const { return isVisible(); }
    // Closes the form: raises OnClose; a modal form ends with mrCancel; when the main form
    // closes, the application ends.
    void Close();
    // Shows the form modally over all other windows and returns when its modal result is set.
    TModalResult ShowModal();
    // Shows the form as ShowModal does without waiting: the other windows are blocked at
    // once, and the ShowModal that follows waits for it (a result set in between ends it
    // at once).
    void BeginModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result);
    // Paints the form at once.
    void Repaint();
    TCanvas* Canvas() { return &canvas_; }

    std::function<void(TObject* sender)> OnShow;
    std::function<void(TObject* sender, TCloseAction& action)> OnClose;
    std::function<void(TObject* sender, WORD& key, TShiftState shift)> OnKeyDown;
    std::function<void(TObject* sender)> OnPaint;
    std::function<void(TObject* sender)> OnDblClick;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A form centred on the screen is centred each time it is shown, once its OnShow has
    // given it its size, and when it asks again after changing its size.
    void PlaceOnScreen();

private:
    int MenuBarHeight() const;
    int EdgeWidth() const;
    int OuterExtraHeight() const;
    void ApplyWindowFlags();
    // The menu bar across the top, the client area below it.
    void LayOutClientArea();
    // Raises OnClose; false when the handler kept the form open.
    bool CloseQuery(TCloseAction defaultAction, TCloseAction& action);

    QWidget* client_;
    QMenuBar* menuBar_ = nullptr;
    TMainMenu* menu_ = nullptr;
    TPopupMenu* popupMenu_ = nullptr;
    QShortcut* popupKey_ = nullptr;
    QWidget* activeControl_ = nullptr;
    TCanvas canvas_;
    TPosition position_ = poDesigned;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    bool keyPreview_ = false;
    bool dialog_ = false;
    const QEvent* previewedKey_ = nullptr;
    QEventLoop* modalLoop_ = nullptr;
    TModalResult modalResult_ = mrNone;
};
