// The program's icon.
#pragma once
#include <QIcon>

// A 32 x 32 picture in the 16 colours of the standard palette: a framed landscape.
QIcon ZelkIcon();
