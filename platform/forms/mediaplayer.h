// The media player component: the file it opens and the window it shows the film in.
#pragma once
#include <string>

class TForm;

class TMediaPlayer {
public:
    std::string FileName;
    TForm* Display = nullptr;
};
