#include "batchconvert.h"

#include "browser/chosenfiles.h"
#include "browser/frmMain.h"
#include "imaging/convertfile.h"
#include "platform/win/windows.h"
#include "shell/common.h"
#include "shell/globals.h"

namespace {
constexpr int kConvertedJpegQuality = 97;
}

void BatchConvert(const std::string& type) {
    win::LongCommand command;
    if (!command.Began()) return;
    if (frmMain->filelist1->ItemIndex() == -1) {
        ErrorMessage("You haven't chosen anything to convert!");
        return;
    }
    // Sources and targets stay in the folder the command began in.
    const std::string folder = gszCurrentGraphicPath;
    const std::vector<std::string> chosen = ChosenFileNames();
    std::vector<std::string> chosenPaths(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) MakeFullPath(folder, chosen[i], chosenPaths[i]);
    const ConversionSources sources(chosenPaths);
    const int total = static_cast<int>(chosen.size());
    TProgressBar* progress = frmMain->progress1;
    progress->SetVisible(true);
    std::vector<std::string> failures;  // "name: message| " per file that was not converted
    std::vector<std::string> damaged;   // "name: notice| " per file converted with a notice
    int done = 0;
    std::string message, notice;
    SyncNewFilesTogether together;  // the new targets reach the disk together at the end
    for (const std::string& name : chosen) {
        // Between files no slot holds memory: let the window repaint and the bar move.
        DoEvents();
        ++done;
        progress->SetPosition(done * 100 / total);
        ConvertGraphicFile(folder, name, type, kConvertedJpegQuality, sources, message, notice);
        if (!message.empty()) failures.push_back(name + ": " + message + "| ");
        if (!notice.empty()) damaged.push_back(name + ": " + notice + "| ");
    }
    progress->SetVisible(false);
    if (!together.Finish()) ErrorMessage("The converted files could not all be written to the disk.");
    if (!failures.empty()) ErrorMessage("The following files were not converted: " + ListForMessage(failures, ""));
    if (!damaged.empty())
        ErrorMessage("The following files are damaged and were converted as far as they go: " +
                     ListForMessage(damaged, ""));
    frmMain->filelist1->Update();
    GetDirectoryInfo();
}
