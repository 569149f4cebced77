// The application and screen objects, and the component library's base exception.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/windows.h"

class TForm;

// The component library's base exception class.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

using TCursor = win::Cursor;
constexpr TCursor crDefault = win::kDefaultCursor;
constexpr TCursor crHourGlass = win::kHourGlassCursor;

class TApplication {
public:
    void Initialize();
    std::string Title;
    // Creates a form; the first form created becomes the main window. A form made ahead
    // is taken in its turn instead of making another.
    template <class Form>
    void CreateForm(Form*& reference) {
        if (!TakeFormMadeAhead(reference)) reference = new Form();
        Register(reference);
    }
    // Makes a form before its turn, for a window that shows before the main window is made;
    // its CreateForm registers it in its place.
    template <class Form>
    void CreateFormAhead(Form*& reference) {
        reference = new Form();
        madeAhead_.push_back(reference);
    }
    // Gives the windows what they take from the application before the first of them
    // shows: its name, and a life that ends with the main window rather than with the last
    // window closed. Run does it too.
    void PrepareWindows();
    // Shows the main window and runs the message loop until the main window closes or the
    // application is told to terminate.
    void Run();
    void Terminate();           // ends the loop once the current handler has returned
    bool Terminated() const { return terminated_; }
    void ShowException(const std::exception& e);
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
        return ::MessageBox(text, caption, flags);
    }
    void ProcessMessages() { win::ProcessMessages(); }
    TForm* MainForm() const { return mainForm_; }
    // Destroys the forms made by CreateForm, the last made first, and those made ahead.
    void DestroyForms();

private:
    void Register(TForm* form);
    bool TakeFormMadeAhead(TForm* form);
    std::vector<TForm*> forms_;
    std::vector<TForm*> madeAhead_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

class TScreen {
public:
    TCursor Cursor() const { return win::ScreenCursor(); }
    void SetCursor(TCursor cursor) { win::SetScreenCursor(cursor); }
    int Width() const;
    int Height() const;
    // The part of the screen that windows may take, without the desktop's panels.
    int WorkAreaLeft() const;
    int WorkAreaTop() const;
    int WorkAreaWidth() const;
    int WorkAreaHeight() const;
};

extern TApplication* Application;
extern TScreen* Screen;
