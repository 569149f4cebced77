/*
 * Makes a borderless form filled with solid black, named for screen readers.
 */
#include "frmBlack.h"

TfrmBlack::TfrmBlack() {
    SetBorderStyle(bsNone);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setAccessibleName("Slide show");
}
