/*
 * Walks the list from top to bottom and copies selected names, giving an empty vector when none is
 * selected.
 */
#include "chosenfiles.h"

#include "browser/frmMain.h"
#include "shell/globals.h"

std::vector<std::string> ChosenFileNames() {
    TFileListBox* list = frmMain->filelist1;
    std::vector<std::string> names;
    for (int i = 0; i < list->Count(); ++i) {
        if (list->Selected(i)) names.push_back(list->Items()[i]);
    }
    return names;
}
