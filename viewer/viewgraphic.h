// Opening a picture in the image window: loading, the caption, the window's size and
// place, its scroll limits and the menu entries that depend on the file's type.
#pragma once
#include <string>

class PictureAhead;

// path: the file's full path; name: its bare name. Returns when the image window has closed.
void ViewGraphic(const std::string& path, const std::string& name);
// ViewGraphic in two halves, for a picture that shows while more is made behind it.
// BeginViewGraphic loads the file and shows the image window with it, modal, without
// waiting; false, with `message` set and nothing shown, when the file cannot be loaded.
// EndViewGraphic waits for that window to close and lets the picture go. The picture that
// `ahead` decoded is taken when it is of this file (LoadGraphic).
bool BeginViewGraphic(const std::string& path, const std::string& name, std::string& message, PictureAhead& ahead);
void EndViewGraphic();
// Border, caption "name(W x H x bits)", the header read again, and SizeImageForm.
void SetupDisplay(const std::string& name);
// The window's size, place and scroll limits for the picture in ImageDesc.
void SizeImageForm();
// Every Save As format but the one of the name's type is offered.
void TurnOnSaveAs();
void TurnOffSaveAs(const std::string& name);
// The menu entries of a new opening: Undo off, the Save As formats and Filter Colors
// (offered for JPG and TGA files) for the file's type. The preview's road sets them too.
void SetOpeningMenus(const std::string& name);
