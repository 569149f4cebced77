// The AVI player window.
#pragma once
#include <memory>

#include "platform/forms/form.h"
#include "platform/forms/mediaplayer.h"

class TfrmAvi : public TForm {
public:
    TfrmAvi();
    std::unique_ptr<TMediaPlayer> media1;
};
