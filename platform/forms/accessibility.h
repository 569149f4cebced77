// How screen readers announce the forms: every form as a window (role frame) with its
// caption, and the dialogs (TForm::IsDialog) as dialogs, not as plain fillers; an area
// that shows a picture as a picture (role image), named by its accessible name; the file
// list as a list whose items can be chosen several at a time.
#pragma once

class QWidget;

// Installs the announcement of forms once; the form constructor calls it.
void InstallFormAccessibility();
// Announces the widget as a picture; its accessible name names the picture.
void AnnounceAsPicture(QWidget* widget);
