/*
 * Deletes the selected files one by one, after a question if gcDeleteVerify is on, and moves the
 * progress bar along. A file that cannot be removed does not stop the run: its name is kept, and
 * one message lists all such names after the file list has been re-read.
 */
#include "deletefiles.h"

#include "browser/chosenfiles.h"
#include "browser/frmMain.h"
#include "browser/preview.h"
#include "platform/win/files.h"
#include "platform/win/windows.h"
#include "shell/common.h"
#include "shell/globals.h"

void DeleteGraphicFiles() {
    win::LongCommand command;
    if (!command.Began()) return;
    // The set and its folder are fixed here: the files named in the question are exactly
    // those deleted.
    const std::string folder = gszCurrentGraphicPath;
    const std::vector<std::string> chosen = ChosenFileNames();
    const int total = static_cast<int>(chosen.size());
    if (total == 0) return;
    if (gcDeleteVerify) {
        std::string question;
        MakeString(question, {"Are you sure you want to delete ", ListForMessage(chosen, ", "), "?", ""});
        if (AskYesNo(question) == IDNO) return;
    }
    TProgressBar* progress = frmMain->progress1;
    progress->SetPosition(0);
    progress->SetVisible(true);
    std::vector<std::string> kept;  // the files that could not be removed
    int handled = 0;
    std::string path;
    for (const std::string& name : chosen) {
        MakeFullPath(folder, name, path);
        if (!win::DeleteFile(path)) kept.push_back(name);
        ClearPreviewWindow();
        // Failed files count too, so the bar still ends at 100: three files give 33, 66 and 100.
        ++handled;
        progress->SetPosition(handled * 100 / total);
        DoEvents();
    }
    progress->SetVisible(false);
    frmMain->filelist1->Update();
    DoEvents();
    if (!kept.empty()) ErrorMessage("The following files could not be deleted: " + ListForMessage(kept, ", "));
}
