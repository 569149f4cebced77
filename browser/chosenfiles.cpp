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

std::string ListForMessage(const std::vector<std::string>& entries, const std::string& separator) {
    std::string text;
    size_t shown = 0;
    for (; shown < entries.size(); ++shown) {
        const std::string& entry = entries[shown];
        size_t length = text.size() + (shown > 0 ? separator.size() : 0) + entry.size();
        if (shown > 0 && length > kMessageListLimit) break;
        if (shown > 0) text += separator;
        text += entry;
    }
    if (shown < entries.size()) text += " and " + std::to_string(entries.size() - shown) + " more";
    return text;
}
