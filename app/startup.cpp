#include "startup.h"

#include <exception>

#include "browser/frmMain.h"
#include "platform/forms/application.h"
#include "printing/frmPrint.h"
#include "shell/globals.h"
#include "slideshow/frmBlack.h"
#include "video/frmAvi.h"
#include "viewer/frmAmount.h"
#include "viewer/frmImage.h"
#include "viewer/frmResize.h"

void CreateForms() {
    Application->CreateForm(frmMain);
    Application->CreateForm(frmImage);
    Application->CreateForm(frmAmount);
    Application->CreateForm(frmResize);
    Application->CreateForm(frmPrint);
    Application->CreateForm(frmBlack);
    Application->CreateForm(frmAvi);
}

int WinMain() {
    try {
        Application->Initialize();
        Application->Title = "Zelk for Windows 3.01";
        CreateForms();
        Application->Run();
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
    Application->DestroyForms();
    return 0;
}
