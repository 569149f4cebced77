#include "preview.h"

#include "browser/frmMain.h"
#include "shell/common.h"
#include "shell/globals.h"

void ShowPreview() {}

void ClearPreviewWindow() {
    // Two changes of size make the panel paint its plain background again.
    TPanel* panel = frmMain->panelPreview;
    panel->SetClientWidth(panel->ClientWidth() - 1);
    panel->SetClientWidth(panel->ClientWidth() + 1);
    DoEvents();
}

void TfrmMain::panelPreviewDblClick(TObject*) {}
