// How screen readers announce the forms: every form as a window (role frame) with its
// caption, and the dialogs (TForm::IsDialog) as dialogs, not as plain fillers.
#pragma once

class TForm;

// Installs the announcement of forms once; the form constructor calls it.
void InstallFormAccessibility();
