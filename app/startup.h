// Start-up: the application object, the seven windows and the message loop.
#pragma once
#include <string>

class PictureAhead;

// Creates the application and its seven windows and runs the message loop; returns 0.
// A file given (a bare name in the current folder) opens as a double click on it does; a
// picture shows before the browser is made, the one `ahead` decoded when it is of that file.
int WinMain(const std::string& startFile = "");
int WinMain(const std::string& startFile, PictureAhead& ahead);
// Starts decoding the file `name` in the host folder `hostFolder` when it is a picture
// that WinMain shows before the browser, so that it finds the picture decoded.
void DecodeStartPictureAhead(const std::string& hostFolder, const std::string& name, PictureAhead& ahead);
// Creates the seven windows in their order; the first, frmMain, is the main window.
void CreateForms();
