// Start-up: the application object, the seven windows and the message loop.
#pragma once
#include <string>

// Creates the application and its seven windows and runs the message loop; returns 0.
// A file given (a bare name in the current folder) opens as a double click on it does; a
// picture shows before the browser is made.
int WinMain(const std::string& startFile = "");
// Creates the seven windows in their order; the first, frmMain, is the main window.
void CreateForms();
